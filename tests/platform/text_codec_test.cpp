/*
 * Tests conversion between text and the single-byte code pages Windows-1251 and Windows-1252. It
 * covers byte round trips, known mappings, ? as the substitute, listing characters a page lacks,
 * choosing a page from a locale, and a program-wide page used by ThroughAnsi.
 */
#include "platform/text/ansi_codec.h"

#include <gtest/gtest.h>

using namespace quarvel::text;

namespace {

QByteArray AllBytes() {
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(static_cast<char>(b));
    return bytes;
}

// All 256 bytes must decode to exactly 256 characters and encode back unchanged, including bytes a
// page leaves undefined.
TEST(AnsiCodec, EveryByteSurvivesARoundTrip) {
    for (CodePage page : {CodePage::Windows1251, CodePage::Windows1252}) {
        const QString text = DecodeAnsi(AllBytes(), page);
        ASSERT_EQ(text.size(), 256);
        EXPECT_EQ(EncodeAnsi(text, page), AllBytes()) << int(page);
    }
}

// Each case is checked in both directions. A byte undefined in a page maps to the control
// character of the same number.
TEST(AnsiCodec, KnownCharacters) {
    struct Case {
        CodePage page;
        unsigned char byte;
        char16_t character;
    };
    const Case cases[] = {
        {CodePage::Windows1251, 0x41, u'A'},      {CodePage::Windows1251, 0xC0, u'А'},
        {CodePage::Windows1251, 0xDF, u'Я'},      {CodePage::Windows1251, 0xE0, u'а'},
        {CodePage::Windows1251, 0xFF, u'я'},      {CodePage::Windows1251, 0xA8, u'Ё'},
        {CodePage::Windows1251, 0xB8, u'ё'},      {CodePage::Windows1251, 0xB9, u'№'},
        {CodePage::Windows1251, 0x88, u'€'},      {CodePage::Windows1251, 0xA5, u'Ґ'},
        {CodePage::Windows1251, 0x98, u'\u0098'}, // undefined in the page
        {CodePage::Windows1252, 0x80, u'€'},      {CodePage::Windows1252, 0x9F, u'Ÿ'},
        {CodePage::Windows1252, 0xE9, u'é'},      {CodePage::Windows1252, 0x81, u'\u0081'},
    };
    for (const Case& c : cases) {
        const QByteArray byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(DecodeAnsi(byte, c.page), QString(QChar(c.character))) << int(c.byte);
        EXPECT_EQ(EncodeAnsi(QString(QChar(c.character)), c.page), byte) << int(c.byte);
    }
}

// Each missing character gives one ?, and a surrogate pair counts as one character.
TEST(AnsiCodec, MissingCharactersBecomeQuestionMarks) {
    EXPECT_EQ(EncodeAnsi(QString::fromUtf16(u"Größe"), CodePage::Windows1251), "Gr??e");
    EXPECT_EQ(EncodeAnsi(QString::fromUtf16(u"Файл ok"), CodePage::Windows1252), "???? ok");
    // a character outside the BMP is one character: one substitute
    EXPECT_EQ(EncodeAnsi(QString::fromUtf16(u"a\U0001F600b"), CodePage::Windows1251), "a?b");
    EXPECT_EQ(EncodeAnsi(QString(), CodePage::Windows1251), QByteArray());
}

// Lists each character the page lacks once, in order of first appearance, so 漢 appearing twice is
// named once. The result is empty when everything fits.
TEST(AnsiCodec, CharactersOutsideAreNamedOnceEach) {
    const struct {
        const char16_t* text;
        CodePage page;
        const char16_t* outside;
    } cases[] = {
        {u"Größe é ß", CodePage::Windows1252, u""},    {u"Größe", CodePage::Windows1251, u"öß"},
        {u"Файл", CodePage::Windows1251, u""},         {u"Файл ok", CodePage::Windows1252, u"Файл"},
        {u"漢 a 漢 😀", CodePage::Windows1252, u"漢😀"}, {u"", CodePage::Windows1251, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharactersOutside(QString::fromUtf16(c.text), c.page), QString::fromUtf16(c.outside))
            << QString::fromUtf16(c.text).toStdString();
}

// Cyrillic-script locales give 1251. Serbian written in Latin script, and every other locale here
// including C, gives 1252.
TEST(AnsiCodec, SystemCodePageFollowsTheLocalesScript) {
    const struct {
        const char* locale;
        CodePage page;
    } cases[] = {
        {"ru_RU", CodePage::Windows1251},      {"uk_UA", CodePage::Windows1251},
        {"bg_BG", CodePage::Windows1251},      {"sr_RS", CodePage::Windows1251},
        {"sr_Latn_RS", CodePage::Windows1252}, {"de_DE", CodePage::Windows1252},
        {"en_US", CodePage::Windows1252},      {"C", CodePage::Windows1252},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodePageOfLocale(QLocale(QLatin1String(c.locale))), c.page) << c.locale;
    EXPECT_EQ(CodePageName(CodePage::Windows1251), "Windows-1251");
    EXPECT_EQ(CodePageName(CodePage::Windows1252), "Windows-1252");
}

// Expects the program page to start as 1251 and restores it at the end, because the setting
// outlives the test. ThroughAnsi encodes and then decodes, so characters the page lacks come back
// as ?.
TEST(AnsiCodec, ProgramCodePageIsASetting) {
    ASSERT_EQ(AnsiCodePage(), CodePage::Windows1251);
    EXPECT_EQ(ThroughAnsi(QString::fromUtf16(u"Код é")), QString::fromUtf16(u"Код ?"));
    SetAnsiCodePage(CodePage::Windows1252);
    EXPECT_EQ(ThroughAnsi(QString::fromUtf16(u"Код é")), QString::fromUtf16(u"??? é"));
    SetAnsiCodePage(CodePage::Windows1251);
}

} // namespace
