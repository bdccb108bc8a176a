#pragma once
// The folder a benchmark program writes its files in: a fresh one below QUARVEL_BENCH_DIR (a disk of the
// caller's choice) or the temporary folder, removed at the program's end.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace quarvel::bench {

inline QTemporaryDir& Folder() {
    static QTemporaryDir dir(qEnvironmentVariableIsEmpty("QUARVEL_BENCH_DIR")
                                 ? QDir::temp().filePath(QStringLiteral("quarvel-bench-XXXXXX"))
                                 : QDir(qEnvironmentVariable("QUARVEL_BENCH_DIR"))
                                       .filePath(QStringLiteral("quarvel-bench-XXXXXX")));
    return dir;
}

inline QString PathOf(const QString& name) {
    return Folder().filePath(name);
}

} // namespace quarvel::bench
