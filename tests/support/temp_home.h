#pragma once

#include "platform/paths.h"

#include <QTemporaryDir>
#include <QtGlobal>

// Points the program folder (QUARVEL_HOME) at a fresh temporary folder for the lifetime of the object. The
// executable's folder is taken to be the same one, so nothing beside the test programs counts.
class TempHome {
public:
    TempHome() : previous_(qgetenv("QUARVEL_HOME")) {
        qputenv("QUARVEL_HOME", dir_.path().toLocal8Bit());
        quarvel::SetExecutableFolder(dir_.path());
    }
    ~TempHome() {
        quarvel::SetExecutableFolder(QString());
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
