// The generator's pattern file read below the windows: the bytes as they stand, a short file padded with 0,
// and the failures that leave the table as it was.
#include "device/generator_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace quarvel;

TEST(GeneratorFile, ReadsTheStepsAsTheyStandAndLeavesTheTableOnFailure) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes; // empty name: no file at all
        bool ok;
        bool empty;
        QByteArray table; // the first steps after the read (the rest 0 on success, 0x55 on failure)
    } cases[] = {
        {"short.bin", QByteArray("\x01\x02\xFF", 3), true, false, QByteArray("\x01\x02\xFF\x00", 4)},
        {"long.bin", QByteArray(GeneratorTableSize + 10, '\x07'), true, false, QByteArray(4, '\x07')},
        {"empty.bin", QByteArray(), false, true, QByteArray(4, '\x55')},
        {"", QByteArray(), false, false, QByteArray(4, '\x55')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(*c.name ? QString::fromLatin1(c.name) : QStringLiteral("none.bin"));
        if (*c.name) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        std::array<std::uint8_t, GeneratorTableSize> table;
        table.fill(0x55);
        const GeneratorBytesRead r = GeneratorReadBytes(path, table);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.empty, c.empty);
        EXPECT_EQ(r.error.isEmpty(), c.ok || c.empty);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(table.data()), 4), c.table);
        EXPECT_EQ(table.back(), c.ok ? c.bytes.size() > GeneratorTableSize ? 0x07 : 0x00 : 0x55);
    }
}
