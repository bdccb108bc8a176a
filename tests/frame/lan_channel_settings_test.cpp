/*
 * Checks that the [ch] section of the settings file reaches the LAN page's channel captions and is
 * written back. The test writes line names and colours into an ini file by hand. It then merges
 * the LAN page's rows into the frame's settings table and reads only the Ch step. Finally it
 * compares the labels' text and palette, the order in which sections are written, and the values
 * stored again.
 */
#include "frame/lan_channel_settings.h"

#include "app/program_windows.h"
#include "frame/session.h"
#include "frame/window_settings.h"
#include "support/temp_home.h"

#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// Gives the colour a caption label is drawn in. The label must exist, since the result of
// findChild is used without a check.
QColor CaptionColour(QWidget& page, const char* name) {
    return page.findChild<QLabel*>(name)->palette().color(QPalette::WindowText);
}

TEST(LanChannelSettings, SectionChIsReadIntoTheCaptionsAndWrittenBack) {
    QTemporaryDir dir;
    TfmMain window(CreateModePage);
    QWidget& lan = *window.tsLAN();
    const QString path = dir.filePath("Quarvel.ini");
    {
        // The inner scope ends this IniFile's life before SettingsIni opens the same path below.
        IniFile ini;
        ASSERT_TRUE(ini.open(path));
        ini.writeString(u"ch", u"name_a0", u"CLK");
        ini.writeString(u"ch", u"name_b7", QString::fromUtf8("ДАННЫЕ"));
        ini.writeString(u"ch", u"color_a1", u"65280");      // green
        ini.writeString(u"ch", u"color_a2", u"0x1FFFFFFF"); // names no colour: the line keeps its own
    }
    SettingsIni settings;
    std::vector<SettingsRow> rows = SettingsTable(Session().frame, &window);
    // The page's rows are placed among the frame's rows by their step, so readStep(Ch) below
    // reaches them.
    InsertSettingsRowsByStep(rows, LanChannelSettingsRows(&window));
    settings.setTable(rows);
    ASSERT_TRUE(settings.open(path));
    settings.readStep(SettingsStep::Ch);
    EXPECT_EQ(lan.findChild<QLabel*>("lbLANChA0Caption")->text(), "CLK");
    EXPECT_EQ(lan.findChild<QLabel*>("lbLANChB7Caption")->text(), QString::fromUtf8("ДАННЫЕ"));
    EXPECT_EQ(CaptionColour(lan, "lbLANChA1Caption"), QColor(0, 255, 0));
    EXPECT_EQ(CaptionColour(lan, "lbLANChA2Caption"), QColor(255, 0, 0));
    // Start-up then applies them to the lines and lists.
    static_cast<LANInstrumentPage&>(lan).LANApplyChannelCaptions();
    // Series()[1] is the line behind caption A1, so it takes the green read into that caption.
    EXPECT_EQ(static_cast<LANInstrumentPage&>(lan).Series()[1]->Color(), QColor(0, 255, 0));

    // Written in section order: ch right after menu, before opt.
    QStringList sections;
    // The section names are gathered in the order they first appear among the rows to be written.
    for (const SettingsRow* row : settings.writeOrder())
        if (!sections.contains(row->section)) sections << row->section;
    const auto at = [&sections](const char* s) { return sections.indexOf(QLatin1String(s)); };
    ASSERT_GE(at("ch"), 0);
    EXPECT_LT(at("pos"), at("ch"));
    EXPECT_LT(at("ch"), at("opt"));
    ASSERT_TRUE(settings.writeAll());
    IniFile back;
    ASSERT_TRUE(back.open(path, IniFile::OpenMode::MustExist));
    EXPECT_EQ(back.readString(u"ch", u"name_a0", {}), "CLK");
    // 65280 is 0x00FF00, so the value read in is stored back unchanged.
    EXPECT_EQ(back.readInteger(u"ch", u"color_a1", 0), 65280);
    EXPECT_EQ(back.readInteger(u"ch", u"color_b0", 0), 0xFF0000); // blue, red in the low byte
}

} // namespace
