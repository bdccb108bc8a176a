/*
 * Tests reading the [string] section of language INI files and applying its texts to a
 * MessageTexts table. Built-in files are fetched by name and parsed by ReadStringSection into
 * ordered key/value entries. Those entries are either checked as they stand (encoding, line ends,
 * key order, placeholders) or passed to ApplyStringSection, which reports how many texts it took
 * and which keys it refused. Raw values keep their $13$ escapes until DecodeIniText or applying
 * turns them into characters, and EncodeIniText writes them back for the export round trip.
 * BuiltInEnglish is the reference that the order and translation checks compare against.
 */
#include "language/ini_text.h"
#include "language/language_list.h"
#include "language/string_section.h"
#include "platform/text/format.h"

#include <QDir>
#include <QMap>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// EXPECT rather than ASSERT lets this helper return a value. A missing file or section therefore
// yields an empty StringSection, and the caller's comparisons fail instead of this helper.
StringSection BuiltInEnglish() {
    const std::optional<QByteArray> bytes = BuiltInLanguageFile("English");
    EXPECT_TRUE(bytes.has_value());
    const std::optional<StringSection> section = ReadStringSection(bytes.value_or(QByteArray()));
    EXPECT_TRUE(section.has_value());
    return section.value_or(StringSection{});
}

TEST(BuiltInEnglish, FileHoldsItsStringSectionInPlainAnsi) {
    const QByteArray bytes = BuiltInLanguageFile("English").value_or(QByteArray());
    // No byte-order mark: 8-bit text with CR LF line ends. The window sections come first.
    const QByteArray start =
        "\r\n[string]\r\nstrReplaceFile=File %s already exists.$13$Would you like to replace it?\r\n"
        "strErrorInit=Unable to initialize the device$13$$13$";
    EXPECT_TRUE(bytes.startsWith("[fmMain]\r\n"));
    EXPECT_TRUE(bytes.contains(start));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // Every byte must be below 0x80, so the file is 7-bit text throughout, and every LF must
    // follow a CR. ASSERT stops at the first offending position and reports its index.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        ASSERT_LT(static_cast<unsigned char>(bytes[i]), 0x80) << "at " << i;
        if (bytes[i] == '\n') {
            ASSERT_EQ(bytes[i - 1], '\r') << "at " << i;
        }
    }
}

TEST(BuiltInEnglish, HoldsEveryKeyedTextInTableOrder) {
    const StringSection section = BuiltInEnglish();
    QStringList keys, expected;
    for (const auto& entry : section.entries)
        keys.append(entry.first);
    // The expected order is MessageTextId order with the unkeyed ids left out, since those have no
    // line in the file.
    for (int i = 0; i < kMessageTextCount; ++i)
        if (MessageTexts::isKeyed(MessageTextId(i))) expected.append(MessageTexts::name(MessageTextId(i)));
    EXPECT_EQ(expected.size(), kKeyedMessageTextCount);
    EXPECT_EQ(keys, expected);
}

TEST(BuiltInEnglish, EveryTextHasTheSamePlaceholdersAsItsDefault) {
    for (const auto& [key, value] : BuiltInEnglish().entries) {
        const std::optional<MessageTextId> id = MessageTexts::find(key);
        ASSERT_TRUE(id.has_value()) << key.toStdString();
        // The file value is decoded before its signature is taken, so $13$ escapes never count as
        // placeholders. A key unknown to MessageTexts fails the ASSERT above at once.
        EXPECT_EQ(text::PlaceholderSignature(DecodeIniText(value)),
                  text::PlaceholderSignature(MessageTexts::defaultText(*id)))
            << key.toStdString();
    }
}

// Applying English decodes escapes and keeps every space. strMarkerTime keeps its six leading
// spaces and strLan1WrTblDesc its 35, so values are not trimmed.
TEST(BuiltInEnglish, ApplyingItMakesTheProgramSpeakEnglish) {
    MessageTexts texts;
    ASSERT_TRUE(ApplyBuiltInEnglishTexts(texts));
    EXPECT_EQ(texts.text(MessageTextId::strReplaceFile),
              "File %s already exists.\rWould you like to replace it?");
    EXPECT_EQ(texts.text(MessageTextId::strDim_V), " V");
    EXPECT_EQ(texts.text(MessageTextId::strMarkerTime), "      Time");
    EXPECT_EQ(texts.text(MessageTextId::strLan1WrTblDesc), QString(35, u' ') + "Description");
    EXPECT_EQ(texts.text(MessageTextId::strLangPreView), "EN");
    // The English strInitError is "Initialization error. Code: %4x", so 0x1F is formatted as hex
    // in four columns: two spaces, then 1F.
    EXPECT_EQ(texts.format(MessageTextId::strInitError, {0x1F}), "Initialization error. Code:   1F");
    // The unkeyed generator labels keep their defaults; the recent-file message follows the language.
    EXPECT_EQ(texts.text(MessageTextId::strPCAFrecGen), "Frequency generator %s");
    EXPECT_EQ(texts.text(MessageTextId::strNoFindRecentFile), MessageTexts::englishNoFindRecentFile());
    // Loading it twice gives the same state as once.
    const MessageTexts once = texts;
    ASSERT_TRUE(ApplyBuiltInEnglishTexts(texts));
    for (int i = 0; i < kMessageTextCount; ++i)
        EXPECT_EQ(texts.text(MessageTextId(i)), once.text(MessageTextId(i)));
}

// strInitError's current text has one %4x, while the file offers %s and %d. Its signature differs,
// so it is refused and keeps its text. applied is 2: strChOn and strSelectBy, whose %d..%d is
// accepted.
TEST(StringSectionApply, RefusesTextsWithOtherPlaceholdersAndKeepsMissingOnes) {
    MessageTexts texts;
    ASSERT_TRUE(ApplyBuiltInEnglishTexts(texts));
    const std::optional<StringSection> section = ReadStringSection("[string]\r\n"
                                                                   "strInitError=Code %s, step %d\r\n"
                                                                   "strChOn=An\r\n"
                                                                   "strSelectBy=Auswahl: %d..%d\r\n");
    ASSERT_TRUE(section.has_value());
    const StringSectionResult result = ApplyStringSection(texts, *section);
    EXPECT_EQ(result.applied, 2);
    EXPECT_EQ(result.refused, QStringList({"strInitError"}));
    EXPECT_EQ(texts.text(MessageTextId::strInitError), "Initialization error. Code: %4x"); // previous stays
    EXPECT_EQ(texts.text(MessageTextId::strChOn), "An");
    EXPECT_EQ(texts.text(MessageTextId::strChOff), "Off"); // missing key: unchanged
}

// With code DE the recent-file message is the English one, and a later section with RU turns it
// back to the table default. The choice is made again on the second apply, from the code that
// section carries.
TEST(StringSectionApply, RecentFileMessageFollowsTheLanguageCode) {
    MessageTexts texts;
    ApplyStringSection(texts, *ReadStringSection("[string]\r\nstrLangPreView=DE\r\n"));
    EXPECT_EQ(texts.text(MessageTextId::strNoFindRecentFile), MessageTexts::englishNoFindRecentFile());
    ApplyStringSection(texts, *ReadStringSection("[string]\r\nstrLangPreView=RU\r\n"));
    EXPECT_EQ(texts.text(MessageTextId::strNoFindRecentFile),
              MessageTexts::defaultText(MessageTextId::strNoFindRecentFile));
}

// The header is matched without regard to case, and so is the key lookup (STRCHON). The blank line
// is skipped, and an empty value reads as an empty string rather than as absent. The [fmTerminal]
// header ends the section, so its strRun is not found.
TEST(StringSectionRead, SectionBoundsEncodingsAndCase) {
    // UTF-16LE with its byte-order mark, LF line ends, a header in capitals, a following section.
    const QString text =
        QString::fromUtf16(u"[fmMain]\nx=1\n[STRING]\nstrChOn=Вкл\n\nstrChOff=\n[fmTerminal]\nstrRun=no\n");
    QByteArray utf16("\xFF\xFE");
    // The UTF-16 code units follow the two-byte mark, two bytes each, so the length is text.size()
    // * 2.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const std::optional<StringSection> section = ReadStringSection(utf16);
    ASSERT_TRUE(section.has_value());
    ASSERT_EQ(section->entries.size(), 2);
    EXPECT_EQ(section->value(u"STRCHON"), QString::fromUtf16(u"Вкл"));
    EXPECT_EQ(section->value(u"strChOff"), QString());
    EXPECT_EQ(section->value(u"strRun"), std::nullopt);

    // 8-bit text in the ANSI code page (Windows-1251), CR LF; the first line of a key wins.
    const std::optional<StringSection> ansi =
        ReadStringSection(QByteArray("[string]\r\nstrChOn=\xC2\xEA\xEB\r\nstrChOn=later\r\nstrRun=a=b"));
    ASSERT_TRUE(ansi.has_value());
    EXPECT_EQ(ansi->value(u"strChOn"), QString::fromUtf16(u"Вкл"));
    EXPECT_EQ(ansi->value(u"strRun"), "a=b");

    // Only a header spelled string in brackets at the start of a line counts: a plural name or a
    // leading space finds no section, and empty input gives nullopt.
    EXPECT_EQ(ReadStringSection("[strings]\r\nstrChOn=x\r\n"), std::nullopt);
    EXPECT_EQ(ReadStringSection(" [string]\r\nstrChOn=x\r\n"), std::nullopt);
    EXPECT_EQ(ReadStringSection(QByteArray()), std::nullopt);
}

// Every translated built-in language: UTF-16LE with its byte-order mark and CR LF, all keyed texts in the
// English order, each accepted (same placeholders as the default), and its own language code.
TEST(BuiltInTranslations, HoldEveryKeyedTextWithItsPlaceholdersAndTheirOwnCode) {
    const StringSection english = BuiltInEnglish();
    // Both spellings of the Portuguese file carry the code PO.
    const QMap<QString, QString> codes = {{"Spanish", "SP"}, {"German", "GE"},    {"French", "FR"},
                                          {"Italian", "IT"}, {"Portugues", "PO"}, {"Portuguese", "PO"}};
    // Every .ini in the :/lang resources, sorted by name, except English, is treated as a
    // translation named by its file name without ".ini".
    const QStringList files = QDir(":/lang").entryList({"*.ini"}, QDir::Files, QDir::Name);
    QStringList translated;
    for (const QString& file : files)
        if (file != "English.ini") translated.append(file.chopped(4));
    EXPECT_TRUE(translated.contains("German"));
    EXPECT_TRUE(translated.contains("French"));
    for (const QString& name : translated) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(codes.contains(name));
        const QByteArray bytes = BuiltInLanguageFile(name).value_or(QByteArray());
        ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
        ASSERT_EQ(bytes.size() % 2, 0);
        // The text starts after the two-byte mark, so its length in UTF-16 units is bytes.size() /
        // 2 - 1.
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                                bytes.size() / 2 - 1);
        EXPECT_TRUE(text.endsWith("\r\n"));
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text.at(i) == u'\n') {
                ASSERT_EQ(text.at(i - 1), u'\r') << "at " << i;
            }
        const std::optional<StringSection> section = ReadStringSection(bytes);
        ASSERT_TRUE(section.has_value());
        QStringList keys, englishKeys;
        for (const auto& entry : section->entries)
            keys.append(entry.first);
        for (const auto& entry : english.entries)
            englishKeys.append(entry.first);
        // Key order must match English line for line, not only the key set.
        EXPECT_EQ(keys, englishKeys);
        MessageTexts texts;
        const StringSectionResult result = ApplyStringSection(texts, *section);
        EXPECT_EQ(result.refused, QStringList());
        // Every keyed text is accepted, so the placeholders of each translation agree with the
        // defaults.
        EXPECT_EQ(result.applied, kKeyedMessageTextCount);
        EXPECT_EQ(texts.text(MessageTextId::strLangPreView), codes.value(name));
    }
}

// ReadStringSection returns raw values: $13$ stays an escape, and the accented letters come
// through from the UTF-16 file unchanged.
TEST(BuiltInTranslations, KeepTheirLettersInTheFile) {
    const std::optional<StringSection> german = ReadStringSection(BuiltInLanguageFile("German").value_or(""));
    ASSERT_TRUE(german.has_value());
    EXPECT_EQ(german->value(u"strReplaceFile"),
              QString::fromUtf16(u"Die Datei %s existiert bereits.$13$Möchten Sie sie ersetzen?"));
    const std::optional<StringSection> french = ReadStringSection(BuiltInLanguageFile("French").value_or(""));
    ASSERT_TRUE(french.has_value());
    EXPECT_EQ(
        french->value(u"strTableCut"),
        QString::fromUtf16(u"Le tableau dépasse 32 Mio : seules ses %d premières lignes ont été écrites."));
}

// Texts come from the file as they stand: no code page in between, and a key the file lacks leaves the text
// exactly as it was (it is not decoded a second time).
TEST(StringSectionApply, KeepsEveryLetterAndLeavesMissingTextsAlone) {
    MessageTexts texts;
    // A literal escape is set directly, so that a later apply that lacks this key can show whether
    // the text is decoded again.
    ASSERT_TRUE(texts.set(MessageTextId::strChOff, "$13$ stays"));
    // The ini is built from UTF-8 bytes with no mark, and ApplyStringSection takes the
    // TQvCustomIni itself rather than a StringSection.
    const TQvCustomIni language = TQvCustomIni::fromBytes(
        QString::fromUtf16(u"[string]\r\nstrChOn=Größe é ü ç ã ñ\r\nstrDim_V=$13$\r\n").toUtf8());
    const StringSectionResult result = ApplyStringSection(texts, language);
    EXPECT_EQ(result.applied, 2);
    EXPECT_EQ(texts.text(MessageTextId::strChOn), QString::fromUtf16(u"Größe é ü ç ã ñ"));
    // Applying decodes $13$ to a single carriage return.
    EXPECT_EQ(texts.text(MessageTextId::strDim_V), "\r");
    EXPECT_EQ(texts.text(MessageTextId::strChOff), "$13$ stays");
    const std::optional<TQvCustomIni> german = BuiltInLanguage("German");
    ASSERT_TRUE(german.has_value());
    // The parsed German built-in goes through the same path, and its escape becomes a carriage
    // return beside the umlaut.
    ApplyStringSection(texts, *german);
    EXPECT_EQ(texts.text(MessageTextId::strReplaceFile),
              QString::fromUtf16(u"Die Datei %s existiert bereits.\rMöchten Sie sie ersetzen?"));
}

// What the exporter writes reads back as the same texts.
TEST(StringSectionApply, EncodedTextsReadBackWhole) {
    MessageTexts english;
    ASSERT_TRUE(ApplyBuiltInEnglishTexts(english));
    TQvCustomIni file = TQvCustomIni::fromBytes("[string]\r\n");
    // Keys are written in reverse id order, so reading back must go by key name and not by
    // position. Each value is written through EncodeIniText.
    for (int i = kMessageTextCount - 1; i >= 0; --i)
        if (MessageTexts::isKeyed(MessageTextId(i)))
            file.WriteString(u"string", MessageTexts::name(MessageTextId(i)),
                             EncodeIniText(english.text(MessageTextId(i))));
    MessageTexts read;
    // The file is serialized as UTF-16LE bytes and parsed again. Every keyed text must be applied,
    // and every id, unkeyed ones included, must equal English.
    EXPECT_EQ(ApplyStringSection(read, TQvCustomIni::fromBytes(file.toUtf16LeBytes())).applied,
              kKeyedMessageTextCount);
    for (int i = 0; i < kMessageTextCount; ++i)
        EXPECT_EQ(read.text(MessageTextId(i)), english.text(MessageTextId(i))) << i;
}

} // namespace

// quarvel-cli's texts, in every built-in language: present, whole (a help text cut at the length limit would
// lose its end without a word) and translated in the languages other than English.
TEST(BuiltInTranslations, CarryEveryCommandLineTextWhole) {
    const StringSection english = BuiltInEnglish();
    QStringList cliKeys;
    // The command-line keys are picked by their strCli name prefix from the whole id range.
    for (int i = 0; i < kMessageTextCount; ++i)
        if (MessageTexts::name(MessageTextId(i)).startsWith("strCli"))
            cliKeys.append(MessageTexts::name(MessageTextId(i)));
    ASSERT_FALSE(cliKeys.isEmpty());
    for (const QString& name : BuiltInLanguageNames()) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<StringSection> section =
            ReadStringSection(BuiltInLanguageFile(name).value_or(""));
        ASSERT_TRUE(section.has_value());
        for (const QString& key : cliKeys) {
            SCOPED_TRACE(key.toStdString());
            const std::optional<QString> value = section->value(key);
            ASSERT_TRUE(value.has_value());
            const QString text = DecodeIniText(*value);
            EXPECT_FALSE(text.trimmed().isEmpty());
            // A decoded text longer than kLanguageTextLimit would be cut when loaded, so each must
            // fit within it.
            EXPECT_LE(text.size(), kLanguageTextLimit);
            if (name != "English") {
                // The raw values are compared, so a translation counts as done only if its line
                // differs from the English line.
                EXPECT_NE(*value, english.value(key).value_or(QString()));
            }
        }
    }
}
