/*
 * Checks that DetectFormat decides by leading bytes first and uses the name only where the content
 * is not decisive, and that FormatForExtension maps extensions regardless of case.
 */
#include "formats/format_kind.h"

#include <gtest/gtest.h>

using formats::DetectFormat;
using formats::FormatKind;

TEST(FormatKind, ContentDecidesOverTheExtension) {
    struct Case {
        QByteArray head;
        QString name;
        FormatKind kind;
    };
    // A ZIP signature wins over a .vcd name, RIFF counts only with WAVE, and VCD keywords may
    // follow whitespace. CSV text needs a .csv name in any case and is refused if it holds a NUL
    // byte.
    const Case cases[] = {
        {QByteArray("PK\x03\x04\x14\x00", 6), "capture.vcd", FormatKind::SigrokSession},
        {QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16), "trace.csv", FormatKind::Wav},
        {"RIFF\x24\x00\x00\x00AVI ", "trace.wav", FormatKind::Unknown},
        {"\n  $timescale 1 us $end", "x.sr", FormatKind::Vcd},
        {"$date today $end", "noext", FormatKind::Vcd},
        {"time_s,A_V\r\n0,1\r\n", "trace.CSV", FormatKind::Csv},
        {"time_s,A_V\r\n0,1\r\n", "trace.txt", FormatKind::Unknown},
        {QByteArray("a,b\0c", 5), "bin.csv", FormatKind::Unknown},
        {"", "empty.wav", FormatKind::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetectFormat(c.head, c.name), c.kind)
            << c.name.toStdString() << ": " << c.head.toStdString();
    }
}

TEST(FormatKind, ExtensionsNameTheirFormats) {
    EXPECT_EQ(formats::FormatForExtension("a/b.Sr"), FormatKind::SigrokSession);
    EXPECT_EQ(formats::FormatForExtension("b.vcd"), FormatKind::Vcd);
    EXPECT_EQ(formats::FormatForExtension("b.wav"), FormatKind::Wav);
    EXPECT_EQ(formats::FormatForExtension("b.csv"), FormatKind::Csv);
    EXPECT_EQ(formats::FormatForExtension("b.dat"), FormatKind::Unknown);
    // A name with no dot has no extension, even if it equals one.
    EXPECT_EQ(formats::FormatForExtension("csv"), FormatKind::Unknown);
}
