#include "language/ini_text.h"
#include "language/language_ini.h"

#include <QDir>

#include <gtest/gtest.h>

#include <random>

using quarvel::DecodeIniText;
using quarvel::EncodeIniText;

namespace {

std::string Show(const QString& s) {
    QString out;
    for (QChar c : s)
        out += c == u'\r' ? QStringLiteral("\\r") : c == u'\n' ? QStringLiteral("\\n") : QString(c);
    return out.toStdString();
}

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
        {u"$13$13$", u"\r13$"},
        {u"$10$13$13$", u"\n13\r"}, // left to right: the line feed's code is not cut by a later one
        {u"a$36$13$", u"a$13$"},
        {u"$36$x", u"$x"},
        {u"$1$3$", u" 1$3$"},
        {u"Код", u"Код"},
        {u"Größe", u"Größe"}, // no code page in between: nothing becomes "?"
        {u"é ü ç ã ñ", u"é ü ç ã ñ"},
    };
    for (const auto& [file, memory] : cases)
        EXPECT_EQ(DecodeIniText(QString::fromUtf16(file)), QString::fromUtf16(memory))
            << Show(QString::fromUtf16(file));
}

TEST(IniText, Encoding) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u" a\rb", u"$a$13$b"},
        {u"a\nb", u"a$10$b"},
        {u"", u""},
        {u" ", u"$"},
        {u"$x", u"$36$x"},          // a "$" in first place would come back as a blank
        {u"a$b $ 5$", u"a$b $ 5$"}, // other "$" stay as they are
        {u"\n13\r", u"$10$13$13$"},
        {u"a$13$", u"a$36$13$"}, // would read as a carriage return
        {u"a$10\r", u"a$36$10$13$"},
        {u"a$36$", u"a$36$36$"},
        {u"a$13", u"a$13"}, // no closing "$": not a
                            // code
        {u" 13$", u" 13$"}, // "$13$" would be a carriage return, so the blank stays a blank
        {u"Größe", u"Größe"},
    };
    for (const auto& [memory, file] : cases) {
        const QString text = QString::fromUtf16(memory);
        EXPECT_EQ(EncodeIniText(text), QString::fromUtf16(file)) << Show(text);
        EXPECT_EQ(DecodeIniText(EncodeIniText(text)), text) << Show(text);
    }
}

// Every text of up to five characters over the letters that take part in the codes comes back whole.
TEST(IniText, EveryShortTextRoundTrips) {
    const QString alphabet = QStringLiteral("$130 6\r\nx");
    QString text;
    int checked = 0;
    auto visit = [&](auto&& self, int depth) -> void {
        ++checked;
        ASSERT_EQ(DecodeIniText(EncodeIniText(text)), text)
            << Show(text) << " -> " << Show(EncodeIniText(text));
        if (depth == 5) return;
        for (QChar c : alphabet) {
            text.append(c);
            self(self, depth + 1);
            text.chop(1);
            if (::testing::Test::HasFatalFailure()) return;
        }
    };
    visit(visit, 0);
    EXPECT_GT(checked, 60000);
}

TEST(IniText, RandomTextsRoundTrip) {
    std::mt19937 rng(28);
    const std::u16string alphabet = u"$$$1133006 \r\n\r\naé€Я\t=";
    std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int n = 0; n < 20000; ++n) {
        QString text;
        for (int i = length(rng); i > 0; --i)
            text.append(QChar(alphabet[letter(rng)]));
        const QString file = EncodeIniText(text);
        ASSERT_FALSE(file.contains(u'\r') || file.contains(u'\n')) << Show(text);
        ASSERT_EQ(DecodeIniText(file), text) << Show(text) << " -> " << Show(file);
    }
}

// The files as written so far hold no "$36$" and never put "$10$" against a "$13$": they read exactly as
// they always did, with the codes replaced one kind after the other and the leading "$" looked at last.
QString DecodeOneKindAfterTheOther(QString value) {
    for (const auto& [code, c] : {std::pair{u"$13$", u'\r'}, std::pair{u"$10$", u'\n'}})
        for (qsizetype at = value.indexOf(code); at >= 0; at = value.indexOf(code))
            value.replace(at, 4, QChar(c));
    if (value.startsWith(u'$')) value[0] = u' ';
    return value;
}

TEST(IniText, ShippedLanguageFilesReadAsBefore) {
    const QDir dir(QStringLiteral(QUARVEL_SOURCE_DIR "/resources/lang"));
    const QStringList files = dir.entryList({"*.ini"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        const std::optional<quarvel::TQvCustomIni> ini = quarvel::TQvCustomIni::fromFile(dir.filePath(name));
        ASSERT_TRUE(ini.has_value()) << name.toStdString();
        for (const auto& [key, value] : ini->entries(u"string")) {
            EXPECT_FALSE(value.contains(u"$36$")) << name.toStdString() << " " << key.toStdString();
            EXPECT_EQ(DecodeIniText(value), DecodeOneKindAfterTheOther(value))
                << name.toStdString() << " " << key.toStdString();
        }
    }
}

} // namespace
