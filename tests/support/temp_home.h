#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

// Points the program folder (QUARVEL_HOME) at a fresh temporary folder for the lifetime of the object.
class TempHome {
public:
    TempHome() : previous_(qgetenv("QUARVEL_HOME")) { qputenv("QUARVEL_HOME", dir_.path().toLocal8Bit()); }
    ~TempHome() {
        if (previous_.isEmpty())
            qunsetenv("QUARVEL_HOME");
        else
            qputenv("QUARVEL_HOME", previous_);
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};
