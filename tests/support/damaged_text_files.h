#pragma once
// Files that a reader of small text files (setup, channel, point and remark files) must refuse, with the
// reason each gives in the program's words.

#include "language/file_refusal.h"
#include "language/message_texts.h"

#include <QByteArray>
#include <QString>

#include <random>
#include <vector>

struct DamagedTextFile {
    const char* what;
    QByteArray bytes;
    QString why;
};

inline QByteArray RandomFileBytes(int size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray b(size, '\0');
    for (char& c : b)
        c = static_cast<char>(random());
    return b;
}

// `limit` is the reader's largest file; `fits` is text the reader would take.
inline std::vector<DamagedTextFile> DamagedTextFiles(qint64 limit, const QByteArray& fits) {
    using quarvel::FormatText;
    using quarvel::Text;
    using M = quarvel::MessageTextId;
    QByteArray oversize = fits;
    oversize.append(QByteArray(static_cast<qsizetype>(limit) + 1 - oversize.size(), ' '));
    QByteArray nul = fits;
    nul.insert(nul.size() / 2, '\0');
    return {
        {"0 bytes", QByteArray(), Text(M::strFileEmpty)},
        {"random bytes", RandomFileBytes(4096, 49), Text(M::strFileNotText)},
        {"a zero byte in the text", nul, Text(M::strFileNotText)},
        {"UTF-8 mark before Windows-1252 text", QByteArray("\xEF\xBB\xBF") + fits + "caf\xE9\r\n",
         FormatText(M::strFileBadEncoding, {QStringLiteral("UTF-8")})},
        {"UTF-16 mark before an odd byte count", QByteArray("\xFF\xFE", 2) + fits.left((fits.size() - 1) | 1),
         FormatText(M::strFileBadEncoding, {QStringLiteral("UTF-16")})},
        {"one byte over the limit", oversize, FormatText(M::strFileTooLarge, {QString::number(limit)})},
    };
}
