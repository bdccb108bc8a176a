/*
 * Checks that Button1 fills TntMemo1 with every line of the built-in English language file, and
 * TntMemo2 with what ReadSection gives for fmMain, then every section name, then one fmMain string
 * read with a fallback default.
 */
#include "frame/Ttestform.h"
#include "language/language_ini.h"
#include "language/language_list.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

TEST(TestWindow, Button1ShowsTheBuiltInEnglish) {
    Ttestform window;
    EXPECT_EQ(window.objectName(), "testform");
    window.Button1Click();
    const TQvCustomIni english = TQvCustomIni::fromBytes(*BuiltInLanguageBytes("English"));
    const QStringList lines = window.findChild<QPlainTextEdit*>("TntMemo1")->toPlainText().split(u'\n');
    EXPECT_EQ(lines, english.lines());
    const QStringList memo = window.findChild<QPlainTextEdit*>("TntMemo2")->toPlainText().split(u'\n');
    QStringList expected = english.ReadSection(u"fmMain") + english.ReadSections();
    expected.append(english.ReadString(u"fmMain", u"odOpenSetup.Filter", "prazno"));
    EXPECT_EQ(memo, expected);
    EXPECT_TRUE(memo.contains("string"));
}

} // namespace
