#include "language/ini_text.h"

#include <gtest/gtest.h>

using quarvel::DecodeIniText;
using quarvel::EncodeIniText;

namespace {

TEST(IniText, Decoding) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"$sec", u" sec"},
        {u"$     Time", u"      Time"},
        {u"$13$x", u"\rx"}, // the code is replaced before the leading "$" is looked at
        {u"a$13$b$10$c", u"a\rb\nc"},
        {u"$", u" "},
        {u"", u""},
        {u"$$x", u" $x"},
        {u"50$ a$b", u"50$ a$b"}, // a "$" elsewhere stays
        {u"$13$$13$", u"\r\r"},
        {u"Код", u"Код"},     // the ANSI code page (Windows-1251) has it
        {u"Größe", u"Gr??e"}, // it lacks these
    };
    for (const auto& [file, memory] : cases)
        EXPECT_EQ(DecodeIniText(QString::fromUtf16(file)), QString::fromUtf16(memory))
            << QString::fromUtf16(file).toStdString();
}

TEST(IniText, EncodingAndRoundTrip) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u" a\rb", u"$a$13$b"},
        {u"a\nb", u"a$10$b"},
        {u"", u""},
        {u"$x", u"$x"}, // written unchanged; reading it back gives a blank
    };
    for (const auto& [memory, file] : cases)
        EXPECT_EQ(EncodeIniText(QString::fromUtf16(memory)), QString::fromUtf16(file));
    EXPECT_EQ(DecodeIniText(EncodeIniText(" Time\r\nx")), " Time\r\nx");
    EXPECT_EQ(DecodeIniText(EncodeIniText("$x")), " x");
}

} // namespace
