#pragma once
// The environment quarvel-cli runs in under the tests, as a script on a machine without a screen runs it: the
// simulated device with its default signals, a settings folder of the test's own, nothing of a display.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

inline QProcessEnvironment CliEnvironment(const QString& home, const QStringList& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUARVEL_SIM_LINES", "QUARVEL_SIM_FAULTS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QUARVEL_DEVICE"), QStringLiteral("sim"));
    env.insert(QStringLiteral("QUARVEL_HOME"), home);
    // NAME=VALUE items, set after the defaults.
    for (const QString& item : extra)
        env.insert(item.section(QLatin1Char('='), 0, 0), item.section(QLatin1Char('='), 1));
    return env;
}
