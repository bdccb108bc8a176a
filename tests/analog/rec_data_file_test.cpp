/*
 * Tests that the recorder page shows a data file opened through File > Open: its points, markers,
 * remark, read-outs and time window. They also check that saving, opening and saving again gives
 * the same bytes, that Edit > Clear empties the page, that marker comments outside the code page
 * are refused, and that a cut file leaves the page as it was. The fixture opens the simulated
 * device, starts the main window and makes a data folder in the device's home. Every open or save
 * takes its file name from the fake dialogs, so a name must be queued before the menu click that
 * asks for it.
 */
#include "analog/rec_data_file.h"

#include "analog/RecInstrumentPage.h"
#include "device/rec_axes.h"
#include "app/program_windows.h"
#include "frame/remarks.h"
#include "frame/session.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/text/ansi_codec.h"
#include "support/data_file_damage.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/main_window_startup.h"
#include "support/menu_items.h"
#include "support/sim_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <cmath>

using namespace quarvel;

namespace {

class RecDataFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.Open());
        // Cleared before the window starts, so a remark left by another test cannot appear as the
        // one the file gave.
        PageRemark(kPageRec).clear();
        window = std::make_unique<TfmMain>(CreateModePage);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
        folder = QDir(device.home.path()).filePath(QStringLiteral("data"));
        QDir().mkpath(folder);
    }
    void TearDown() override { window.reset(); }
    // The cast holds only while tsRec() returns the recorder page.
    RecInstrumentPage& page() { return *static_cast<RecInstrumentPage*>(window->tsRec()); }
    QString file(const QString& name) const { return QDir(folder).filePath(name); }
    // The fake open dialog answers with the queued name, so the name goes in before the click.
    void Open(const QString& name) {
        dialogs.openFiles.push_back(name);
        window->miFileOpenClick(MenuItemNamed(*window, QStringLiteral("miFileOpen")));
    }

    SimDeviceSetup device;
    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> window;
    QString folder;
};

} // namespace

// Times are in days: 1.0 / 86400 is one second, and channel 2's points lie half a second after
// channel 1's.
TEST_F(RecDataFileTest, ReferenceFileGivesItsPointsAndExactlyItsMarkers) {
    const QString name = file(QStringLiteral("rec.dat"));
    WriteFileBytes(name, ReferenceBytes(kRecReference));
    Open(name);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageRec);
    const RecPointStore& store = page().Store();
    ASSERT_EQ(store.Published(), 2);
    EXPECT_DOUBLE_EQ(store.TimeOf(1, 0), 0.0);
    EXPECT_DOUBLE_EQ(store.TimeOf(1, 1), 1.0 / 86400);
    EXPECT_DOUBLE_EQ(store.TimeOf(2, 0), 0.5 / 86400);
    EXPECT_DOUBLE_EQ(store.TimeOf(2, 1), 1.5 / 86400);
    EXPECT_EQ(store.Channel(1).Value(1), 2.0);
    EXPECT_EQ(store.Channel(2).Value(1), -2.0);
    std::vector<int> used;
    // Marker slots are numbered from 1 to kSlots inclusive; only slots 3 and 7 may be in use.
    for (int slot = 1; slot <= RecMarkerTable::kSlots; ++slot)
        if (page().Markers().Used(slot)) used.push_back(slot);
    EXPECT_EQ(used, (std::vector<int>{3, 7}));
    EXPECT_EQ(page().Markers().Comment(3), QStringLiteral("start"));
    EXPECT_EQ(page().Markers().Colour(7), 0xFF0000u);
    EXPECT_DOUBLE_EQ(page().Markers().Time(7), 1.5 / 86400);
    EXPECT_EQ(PageRemark(kPageRec), QStringLiteral("Recorder"));
    // The run time is the span from the first to the last point: 0 to 1 s, shown as 00:00:01:000.
    EXPECT_EQ(page().frameControls().lbRecRunTime->text(), QStringLiteral("00:00:01:000"));
    // Read-outs of channels with values come from the values, not from captions cut to nine characters.
    const QString volts = Text(MessageTextId::strDim_V), millivolts = Text(MessageTextId::strDim_mV);
    EXPECT_EQ(page().frameControls().lbRecUmaxCh1->text(),
              "Umax=" + RecLevelText(2.0, 2.0, volts, millivolts));
    EXPECT_EQ(page().frameControls().lbRecUminCh2->text(),
              "Umin=" + RecLevelText(-2.0, -2.0, volts, millivolts));
    // The measurement markers stand at the edges of the loaded window.
    const ChartAxis& bottom = page().frameControls().chRec->BottomAxis();
    // One pixel's share of the bottom axis; the markers may sit up to two pixels from the edges
    // because they are placed to whole pixels.
    const double pixel =
        (bottom.Maximum() - bottom.Minimum()) / page().frameControls().chRec->PlotRect().width();
    EXPECT_NEAR(page().MarkerTimes()[0], bottom.Minimum(), 2 * pixel);
    EXPECT_NEAR(page().MarkerTimes()[1], bottom.Maximum(), 2 * pixel);

    // Save, open, save: the same bytes.
    const QString again = file(QStringLiteral("again.dat"));
    dialogs.saveFiles.push_back(again);
    // Saves the opened file, then opens that copy and saves it again, so the second write starts
    // from a file the program wrote itself.
    window->miFileSaveDataClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    const QByteArray first = ReadFileBytes(again);
    Open(again);
    const QString third = file(QStringLiteral("third.dat"));
    dialogs.saveFiles.push_back(third);
    window->miFileSaveDataClick();
    EXPECT_EQ(ReadFileBytes(third), first);
}

// Edit > Clear empties the recorder as it does the other pages: the chart, what a save would write and the
// level read-outs.
TEST_F(RecDataFileTest, EditClearEmptiesTheRecording) {
    const QString name = file(QStringLiteral("rec.dat"));
    WriteFileBytes(name, ReferenceBytes(kRecReference));
    Open(name);
    ASSERT_EQ(page().Store().Published(), 2);
    ASSERT_GT(page().ChannelSeries(1)->Count(), 0);
    // Each check below looks at a different place the recording lives: the store, the chart
    // series, what a save would write and the read-outs.
    window->miEditClearClick();
    EXPECT_EQ(page().Store().Published(), 0);
    EXPECT_EQ(page().ChannelSeries(1)->Count(), 0);
    EXPECT_EQ(page().ChannelSeries(2)->Count(), 0);
    EXPECT_FALSE(page().DataFile()->HasData());
    EXPECT_TRUE(page().frameControls().lbRecUmaxCh1->text().isEmpty());
}

// A marker comment the code page cannot hold is refused as the page's comment is, not saved as "?".
TEST_F(RecDataFileTest, MarkerCommentsOutsideTheCodePageAreRefused) {
    const QString name = file(QStringLiteral("rec.dat"));
    WriteFileBytes(name, ReferenceBytes(kRecReference));
    Open(name);
    ASSERT_TRUE(dialogs.messages.empty());
    // In Windows-1252 "äöü é" can be encoded but "Ж" cannot, so the comment is refused and the
    // message quotes the one character that failed.
    text::SetAnsiCodePage(text::CodePage::Windows1252);
    RecMarkerTable& markers = page().Markers();
    // Rewrites only slot 3's comment and keeps its colour and time.
    auto comment = [&](const char16_t* text) {
        markers.RecMarkerSet(3, markers.Colour(3), true, QString::fromUtf16(text), markers.Time(3));
    };
    auto save = [&](const QString& target) {
        dialogs.saveFiles.push_back(target);
        window->miFileSaveDataClick();
    };
    comment(u"Peak äöü é Ж");
    const QString refused = file(QStringLiteral("refused.dat"));
    save(refused);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              FormatText(MessageTextId::strRemarkOutsideCodePage,
                         {text::CodePageName(text::CodePage::Windows1252), QStringLiteral("\"Ж\"")}));
    EXPECT_FALSE(QFileInfo::exists(refused));
    // Refused before the file dialog opened.
    EXPECT_EQ(dialogs.saveFiles.size(), 1u);
    // Dropped so the leftover name does not answer the next save.
    dialogs.saveFiles.clear();
    // What the code page holds is saved as typed.
    comment(u"Peak äöü é");
    const QString saved = file(QStringLiteral("saved.dat"));
    save(saved);
    // Still one message: the second save adds none.
    EXPECT_EQ(dialogs.messages.size(), 1u);
    const auto record = std::get<RecDataRecord>(*ParseDataFile(ReadFileBytes(saved)).record);
    // markers[2] is slot 3, because the record's list counts from zero; the bytes are the
    // Windows-1252 codes of "äöü é".
    EXPECT_EQ(record.markers[2].comment, QByteArray("Peak \xE4\xF6\xFC \xE9"));
    // The code page is set to Windows-1251 again, so this test's change does not carry into later
    // tests.
    text::SetAnsiCodePage(text::CodePage::Windows1251);
}

TEST_F(RecDataFileTest, RefusedFileKeepsTheMarkers) {
    const QString name = file(QStringLiteral("rec.dat"));
    WriteFileBytes(name, ReferenceBytes(kRecReference));
    Open(name);
    ASSERT_TRUE(dialogs.messages.empty());
    // The page's state before the failed open, in the bytes a save would write; it must match
    // after the refused file.
    const QByteArray before = DataFileBytes(page().DataFile()->Gather());
    const QString bad = file(QStringLiteral("bad.dat"));
    // The reference file is cut short, so opening it must fail with the "file cut" reason.
    WriteFileBytes(bad, ReferenceBytes(kRecReference).left(15227 + 20));
    Open(bad);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              FormatText(MessageTextId::strErrFileToLoad, {bad, Text(MessageTextId::strDataFileCut)}));
    EXPECT_EQ(DataFileBytes(page().DataFile()->Gather()), before);
    EXPECT_TRUE(page().Markers().Used(3));
}

// A recording opened and saved again keeps its bytes, the time axis's window among them: the page's own
// handlers, run while the file is put back, must not move the window the file holds by a rounding.
TEST_F(RecDataFileTest, OpenedRecordingIsSavedAgainByteForByte) {
    // Each case is a recording of its own, with a bottom-axis window that loading and saving must
    // keep.
    struct Window {
        const char* what;
        double period;
        int points;
        AxisLimits bottom; // days
    };
    // In seconds: the 1 ms case's limits are about 2.2274 s and 1.2274 s, one second ending at the
    // last of 2228 points. 1.0 / 8640 days is 10 s, twice the 5 s that 500 points at 10 ms cover.
    // 0.0301 and 0.0123 days are about 2600.6 s and 1062.7 s, a zoom inside 4000 s of points.
    const Window windows[] = {
        {"scrolled into a 1 ms recording", 0.001, 2228, {2.5780590277777778e-05, 1.4206516203703705e-05}},
        {"start of a 10 ms recording", 0.01, 500, {1.0 / 8640, 0.0}},
        {"zoomed into a 1 s recording", 1.0, 4000, {0.0301, 0.0123}},
    };
    int n = 0;
    for (const Window& w : windows) {
        SCOPED_TRACE(w.what);
        // The case number in each file name keeps the cases from overwriting each other's files.
        const QString tag = QString::number(++n);
        // Starts from the reference record and replaces only the period, channel 1's points,
        // channel 2 and the window.
        RecDataRecord r = std::get<RecDataRecord>(*ParseDataFile(ReferenceBytes(kRecReference)).record);
        r.RecRealPeriod = w.period;
        r.ch1 = std::vector<double>(static_cast<size_t>(w.points));
        for (int i = 0; i < w.points; ++i)
            (*r.ch1)[static_cast<size_t>(i)] = std::sin(i * 0.01);
        r.ch2.reset();
        r.bottom = w.bottom;
        const QString name = file(tag + QStringLiteral("window.dat"));
        WriteFileBytes(name, DataFileBytes(r));
        Open(name);
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
        const QString first = file(tag + QStringLiteral("first.dat"));
        dialogs.saveFiles.push_back(first);
        window->miFileSaveDataClick();
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
        const QByteArray firstBytes = ReadFileBytes(first);
        // The header's bottom axis limits, as the file gave them.
        EXPECT_EQ(firstBytes.mid(56, 16), DataFileBytes(r).mid(56, 16));
        Open(first);
        const QString second = file(tag + QStringLiteral("second.dat"));
        dialogs.saveFiles.push_back(second);
        window->miFileSaveDataClick();
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
        // The second save must equal the first, so the window does not drift when the file is
        // opened again.
        EXPECT_EQ(ReadFileBytes(second), firstBytes);
    }
}
