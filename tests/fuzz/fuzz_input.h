#pragma once

// Shared by the fuzz targets: the input as Qt bytes, and as a file for the readers that take a path; the
// message texts for the readers that word a refusal.

#include "language/message_texts.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace quarvel::fuzz {

inline QByteArray InputBytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Writes the input to one file of this process (rewritten by every input) and gives its path; empty when
// it cannot be written, and the input is then skipped.
inline QString InputFile(const std::uint8_t* data, std::size_t size, const char* extension) {
    static const QString stem =
        QDir(QDir::tempPath())
            .filePath(QStringLiteral("quarvel-fuzz-%1").arg(QCoreApplication::applicationPid()));
    const QString path = stem + QLatin1String(extension);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    if (file.write(InputBytes(data, size)) != static_cast<qint64>(size)) return {};
    return path;
}

// Installs the message texts a reader words its refusals from, made once as the program makes them.
inline void InstallMessageTexts() {
    static MessageTexts texts;
    static const ScopedMessages installed(texts);
}

} // namespace quarvel::fuzz
