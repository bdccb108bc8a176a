#include "language/language_choice.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// The language the user chose, read from the settings file and applied to the message texts as the window's
// start-up selects it: without the window's menu, as quarvel-cli does.
class StoredLanguageTexts : public ::testing::Test {
protected:
    void Write(const QString& name, const QByteArray& bytes) const {
        QFile file(QDir(home_.path()).filePath(name));
        ASSERT_TRUE(QDir(home_.path()).mkpath(QFileInfo(file).path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString SettingsPath() const { return QDir(home_.path()).filePath("Quarvel.ini"); }

    QTemporaryDir home_;
    ScopedEnvironmentVariable homeSet_{"QUARVEL_HOME", home_.path().toLocal8Bit()};
};

TEST_F(StoredLanguageTexts, TheSettingsFileNamesTheLanguageAsTheWindowStoresIt) {
    const struct {
        const char* settings; // empty: no file
        const char* name;
        bool internal;
    } cases[] = {
        {"", "English", true},
        {"[misc]\r\n", "English", true},
        {"[misc]\r\nlang=German\r\nlang_internal=1\r\n", "German", true},
        {"[misc]\r\nlang=Mine.ini\r\nlang_internal=0\r\n", "Mine.ini", false},
        {"[opt]\r\nlang=French\r\n", "English", true},
    };
    for (const auto& c : cases) {
        QFile::remove(SettingsPath());
        if (*c.settings) Write("Quarvel.ini", c.settings);
        const StoredLanguage stored = ReadStoredLanguage(SettingsPath());
        EXPECT_EQ(stored.name, QString::fromLatin1(c.name)) << c.settings;
        EXPECT_EQ(stored.internal, c.internal) << c.settings;
    }
}

TEST_F(StoredLanguageTexts, TheChosenLanguagesTextsAreLaidOverEnglish) {
    Write("lang/Mine.ini", "[string]\r\nstrCliUnknownOption=mine %s\r\n");
    Write("lang/NoStrings.ini", "[fmMain]\r\nfmMain.Caption=x\r\n");
    const struct {
        const char* name;
        bool internal;
        bool applied;
        const char* unknownOption;
    } cases[] = {
        {"German", true, true, "unbekannte Option '%s'"},
        {"german", true, true, "unbekannte Option '%s'"},
        {"Mine.ini", false, true, "mine %s"},
        // A stored built-in name with the ".ini" of a file is that file, found by its name as it stands.
        {"Mine.ini", true, true, "mine %s"},
        {"mine.INI", true, true, "unknown option '%s'"},
        // A file without a [string] section changes no message text.
        {"NoStrings.ini", false, true, "unknown option '%s'"},
        // A file that has gone falls back to English, a name in no entry selects nothing.
        {"Gone.ini", false, true, "unknown option '%s'"},
        {"Klingon", true, false, "unknown option '%s'"},
    };
    for (const auto& c : cases) {
        MessageTexts texts;
        ASSERT_TRUE(ApplyBuiltInEnglishTexts(texts));
        EXPECT_EQ(ApplyStoredLanguageTexts(texts, {QString::fromLatin1(c.name), c.internal}), c.applied)
            << c.name;
        EXPECT_EQ(texts.text(MessageTextId::strCliUnknownOption), QString::fromUtf8(c.unknownOption))
            << c.name;
    }
}

} // namespace
