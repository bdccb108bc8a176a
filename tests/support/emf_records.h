/*
 * Splits an enhanced metafile's bytes into records by reading each record's little-endian type and
 * size, so tests can check what the program wrote. ParseEmf walks the records from offset 0 and
 * stops after a type 14 record. It requires the first record to be type 1, and it then reads two
 * counts from that record at offsets 48 and 52. Le32 and Le16 return 0 wherever the read would run
 * past the buffer.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Walks the records of an enhanced metafile, for tests of what the program writes.

inline quint32 Le32(const QByteArray& b, qsizetype at) {
    if (at < 0 || at + 4 > b.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

inline quint32 Le16(const QByteArray& b, qsizetype at) {
    if (at < 0 || at + 2 > b.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8;
}

struct EmfRecord {
    quint32 type = 0;
    quint32 size = 0;
    quint32 offset = 0;
};

struct EmfFile {
    bool valid = false;
    QString error;
    quint32 headerBytes = 0;
    size_t headerRecords = 0;
    std::vector<EmfRecord> records;
};

inline EmfFile ParseEmf(const QByteArray& bytes) {
    EmfFile f;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const quint32 type = Le32(bytes, at);
        const quint32 size = Le32(bytes, at + 4);
        // A size under 8 cannot hold the type and size fields, and a size of 0 would never advance
        // `at`. Every failure leaves valid false and names the offset.
        if (size < 8 || size % 4 != 0 || at + size > bytes.size()) {
            f.error = QStringLiteral("bad record size %1 at %2").arg(size).arg(at);
            return f;
        }
        f.records.push_back({type, size, static_cast<quint32>(at)});
        at += size;
        if (type == 14) break;
    }
    if (f.records.empty() || f.records.front().type != 1) {
        f.error = QStringLiteral("no header");
        return f;
    }
    // Bytes left after the type 14 record fail the parse, and so does a buffer that ends with no
    // type 14 record, since the loop then stops exactly at the end.
    if (at != bytes.size()) {
        f.error = QStringLiteral("bytes after the end record");
        return f;
    }
    // Read only after the first record has been confirmed as type 1.
    f.headerBytes = Le32(bytes, 48);
    f.headerRecords = Le32(bytes, 52);
    f.valid = true;
    return f;
}
