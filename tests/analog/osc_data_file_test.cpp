/*
 * Tests saving and opening oscilloscope data files through the main window on the simulated
 * device. The fixture builds TfmMain on the oscilloscope page with both channel knobs at index 9
 * and a data folder under the temporary home. RunOnce takes one buffered run of both channels so
 * there is something to save. Save and open go through the menu handlers, which take file names
 * and answers queued in FakeDialogs. Take snapshots all a load may change, so that a refused file
 * can be shown to leave the page, caption and recent files as they were.
 */
#include "analog/osc_data_file.h"

#include "analog/OscInstrumentPage.h"
#include "app/program_windows.h"
#include "device/usb_math.h"
#include "frame/OscKnob.h"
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
#include "support/worker_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// The main window on the simulated device (a 1 kHz sine of 1 V on channel A, a 1 kHz square of 0.5 V on
// channel B), with the dialogs answered by the test.
class OscDataFileTest : public WorkerTest {
protected:
    // The remark is cleared before the window is built so text from an earlier test cannot show;
    // the page is switched only after startup has finished.
    void SetUp() override {
        WorkerTest::SetUp();
        PageRemark(kPageOsc).clear();
        window = std::make_unique<TfmMain>(CreateModePage);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
        window->pgcntrMain()->setCurrentIndex(kPageOsc);
        page().frameControls().knOscCh1->SetIndexSelectData(9); // 1 V
        page().frameControls().knOscCh2->SetIndexSelectData(9);
        folder = QDir(device.home.path()).filePath(QStringLiteral("data"));
        QDir().mkpath(folder);
    }
    // Waits until no run is in progress before the window is destroyed.
    void TearDown() override {
        PumpUntil([this] { return !page().RunButtonDown(); });
        window.reset();
        WorkerTest::TearDown();
    }
    // tsOsc gives the page through its base type; the cast relies on that tab holding an
    // OscInstrumentPage.
    OscInstrumentPage& page() { return *static_cast<OscInstrumentPage*>(window->tsOsc()); }
    QAbstractButton* button(const char* name) { return window->findChild<QAbstractButton*>(name); }
    QString file(const QString& name) const { return QDir(folder).filePath(name); }

    // One single run of both channels on the device.
    void RunOnce() {
        // Turns channel B on so both channels are taken.
        button("sbOscOnCh2")->click();
        page().frameControls().knOscTimeDiv->SetIndexSelectData(28); // 40 us: buffered
        button("sbOscRunSingle")->click();
        ASSERT_TRUE(PumpUntil([this] { return !page().RunButtonDown(); }));
        // More than 500 points shows the run produced data for channel A.
        ASSERT_GT(page().ChannelSeries(1)->Count(), 500);
        QApplication::processEvents();
    }
    // The file name is queued before the handler runs, since the handler takes its answer from the
    // fake save dialog.
    void Save(const QString& name) {
        dialogs.saveFiles.push_back(name);
        window->miFileSaveDataClick();
    }
    // Everything a load may change: the page's record, its read-outs and caption, the recent files.
    struct Snapshot {
        QByteArray record;
        QStringList readouts;
        QString caption;
        QStringList recent;
        std::array<QString, kModePageCount> names;
        bool operator==(const Snapshot&) const = default;
    };
    // Compares field by field so a failure names the part that differed.
    static void ExpectSame(const Snapshot& a, const Snapshot& b, const char* what) {
        EXPECT_EQ(a.record, b.record) << what;
        EXPECT_EQ(a.readouts, b.readouts) << what;
        EXPECT_EQ(a.caption, b.caption) << what;
        EXPECT_EQ(a.recent, b.recent) << what;
        EXPECT_TRUE(a.names == b.names) << what;
    }
    // Labels that cannot be found are skipped rather than recorded as empty.
    Snapshot Take() {
        Snapshot s;
        s.record = DataFileBytes(page().DataFile()->Gather());
        for (const char* name : {"lbOscUcCh1", "lbOscUvCh1", "lbOscFCh1", "lbOscUcCh2", "lbOscUvCh2",
                                 "lbOscFCh2", "lbOscMarker1VoltA", "lbOscMarker1Time"})
            if (auto* l = window->findChild<QLabel*>(name)) s.readouts << l->text();
        s.caption = window->windowTitle();
        s.recent = Session().recentFiles.entries();
        s.names = window->PageFileNames;
        return s;
    }

    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> window;
    QString folder;
};

} // namespace

// A file that opens, but held blocks or bytes the page did not read: the page shows what it read and the
// user is told, once, what was left; a file read whole says nothing.
TEST_F(OscDataFileTest, WhatAnOpenedFileLeftUnreadIsSaid) {
    RunOnce();
    const QString written = file(QStringLiteral("whole.dat"));
    Save(written);
    ASSERT_TRUE(dialogs.messages.empty());
    const QByteArray whole = ReadFileBytes(written);
    // Five zero bytes form the end block, so appending one more gives 5 bytes after the end.
    const QByteArray endBlock(5, '\0');
    struct Case {
        const char* what;
        QByteArray bytes;
        std::vector<QString> said;
    };
    const QString name = file(QStringLiteral("opened.dat"));
    // Each case gives the bytes of the opened file and the warnings expected: 4 stray bytes, a
    // second end block counted as 5 bytes, or one block of a kind the page does not read, placed
    // before the end block.
    const Case cases[] = {
        {"read whole", whole, {}},
        {"junk after the end", whole + "junk", {FormatText(MessageTextId::strDataFileAfterEnd, {name, 4})}},
        {"two end blocks", whole + endBlock, {FormatText(MessageTextId::strDataFileAfterEnd, {name, 5})}},
        {"a block of a kind the page does not read",
         whole.left(whole.size() - 5) + QByteArray("\x55\x06\x00\x00\x00x", 6) + endBlock,
         {FormatText(MessageTextId::strDataFileUnknownBlocks, {name, 1})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(name, c.bytes);
        dialogs.messages.clear();
        // The page is cleared before each open, so the series count below shows the file's data
        // was loaded in every case.
        window->miEditClearClick();
        dialogs.openFiles.push_back(name);
        window->miFileOpenClick(MenuItemNamed(*window, QStringLiteral("miFileOpen")));
        std::vector<QString> said;
        for (const auto& m : dialogs.messages) {
            said.push_back(m.text);
            EXPECT_EQ(m.icon, dialogs::Icon::Warning);
        }
        EXPECT_EQ(said, c.said);
        EXPECT_GT(page().ChannelSeries(1)->Count(), 500);
    }
}

// Saves a run with a three-line remark, then clears the series, moves a knob, drops the remark and
// file names and switches to another page; opening from the first recent-files item must bring all
// of it back and switch to the oscilloscope page.
TEST_F(OscDataFileTest, SavedRunReopensFromTheRecentFilesAsItWas) {
    RunOnce();
    PageRemark(kPageOsc) = QStringLiteral("line one\nline two\nline three");
    const std::vector<double> ch1(page().ChannelSeries(1)->YValues().Data(),
                                  page().ChannelSeries(1)->YValues().Data() +
                                      page().ChannelSeries(1)->Count());
    const std::vector<double> x2(page().ChannelSeries(2)->XValues().Data(),
                                 page().ChannelSeries(2)->XValues().Data() +
                                     page().ChannelSeries(2)->Count());
    const Snapshot saved = Take();
    const QByteArray savedRecord = saved.record;

    // No extension is given, so "trace.dat" is expected to be written.
    Save(file(QStringLiteral("trace")));
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    const QString written = file(QStringLiteral("trace.dat"));
    ASSERT_TRUE(QFileInfo::exists(written));
    EXPECT_EQ(window->PageFileNames[kPageOsc], QStringLiteral("trace.dat"));
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - trace.dat")));
    EXPECT_EQ(Session().recentFiles.entries().value(0), written);
    // The save dialog is expected to start in the data folder, given with a trailing slash.
    EXPECT_EQ(dialogs.saveRequests.at(0).initialFolder, QDir(device.home.path()).filePath("data") + "/");

    // Cleared and changed, then opened from File > 1.
    for (ChartSeries* s : {page().ChannelSeries(1), page().ChannelSeries(2)})
        s->Clear();
    page().frameControls().knOscCh1->SetIndexSelectData(4);
    PageRemark(kPageOsc).clear();
    window->PageFileNames = {};
    window->pgcntrMain()->setCurrentIndex(kPageLAN);
    QAction* recent = MenuItemNamed(*window, QStringLiteral("miFile1"));
    ASSERT_TRUE(recent && recent->isVisible() && recent->isEnabled());
    recent->trigger();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    QApplication::processEvents();

    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageOsc);
    EXPECT_EQ(
        std::vector<double>(page().ChannelSeries(1)->YValues().Data(),
                            page().ChannelSeries(1)->YValues().Data() + page().ChannelSeries(1)->Count()),
        ch1);
    // X values are rebuilt from the first X and the period: equal but for rounding.
    ASSERT_EQ(page().ChannelSeries(2)->Count(), static_cast<int>(x2.size()));
    for (size_t i = 0; i < x2.size(); ++i)
        ASSERT_NEAR(page().ChannelSeries(2)->XValue(static_cast<int>(i)), x2[i],
                    1e-9 * std::max(1.0, std::abs(x2[i])));
    // The file restores the channel A knob to 9 although it was moved to 4.
    EXPECT_EQ(page().frameControls().knOscCh1->IndexSelectData(), 9);
    EXPECT_EQ(PageRemark(kPageOsc), QStringLiteral("line one\nline two\nline three"));
    EXPECT_EQ(window->PageFileNames[kPageOsc], QStringLiteral("trace.dat"));
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - trace.dat")));
    EXPECT_EQ(page().ShownChannelsOn(), (std::array<bool, 2>{true, true}));
    EXPECT_FALSE(window->findChild<QLabel*>("lbOscFCh1")->text().isEmpty());
    // Saving again writes the same bytes.
    EXPECT_EQ(DataFileBytes(page().DataFile()->Gather()), savedRecord);
    // The file exists now, so the replace question is answered Yes.
    dialogs.answers.push_back(dialogs::Answer::Yes);
    Save(written);
    const QByteArray first = ReadFileBytes(written);
    ASSERT_TRUE(LoadDataFile(written).record.has_value());
    EXPECT_EQ(DataFileBytes(*LoadDataFile(written).record), first);
    EXPECT_EQ(first, DataFileBytes(page().DataFile()->Gather()));
}

// The period knob follows the file, so that the next run takes the period the file shows.
TEST_F(OscDataFileTest, PeriodKnobComesBackWithTheFile) {
    // RunOnce used knob index 28 (40 us); the knob is moved to 12 and the file must bring back 28
    // and the sample period it shows.
    RunOnce();
    TOscKnob* period = page().frameControls().knOscTimeDiv;
    const double taken = page().ShownSamplePeriod();
    const QString name = file(QStringLiteral("period.dat"));
    Save(name);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    period->SetIndexSelectData(12); // 0.9 ms
    dialogs.openFiles.push_back(name);
    window->miFileOpenClick(MenuItemNamed(*window, QStringLiteral("miFileOpen")));
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    EXPECT_EQ(period->IndexSelectData(), 28);
    EXPECT_NEAR(period->CurValueReal(), 40e-6, 1e-12);
    EXPECT_EQ(page().ShownSamplePeriod(), taken);
    // The next run takes 40 us again.
    button("sbOscRunSingle")->click();
    ASSERT_TRUE(PumpUntil([this] { return !page().RunButtonDown(); }));
    // The new run's period is compared within a relative 1e-9 instead of exactly.
    EXPECT_NEAR(page().ShownSamplePeriod(), taken, taken * 1e-9);
}

// Markers are set at 25% and 60% of the bottom axis span; turning OscMarkersToEdges off lets the
// relayout keep them there.
TEST_F(OscDataFileTest, MarkerPositionsComeBackWithTheFile) {
    RunOnce();
    const OscFrameControls& f = page().frameControls();
    const ChartAxis& bottom = f.chOsc->BottomAxis();
    const double span = bottom.Maximum() - bottom.Minimum();
    page().SetMarkerTimes(bottom.Minimum() + 0.25 * span, bottom.Minimum() + 0.6 * span);
    page().RelayoutFlags().OscMarkersToEdges = false;
    page().RelayoutFlags().OscRelayout = true;
    f.chOsc->repaint();
    QApplication::processEvents();
    // Marker times are divided by the time unit to give seconds, the unit kept in the file as
    // checked at the end.
    const double seconds1 = page().MarkerTimes()[0] / page().GetOscTimeUnit();
    const double seconds2 = page().MarkerTimes()[1] / page().GetOscTimeUnit();
    const QString name = file(QStringLiteral("markers.dat"));
    Save(name);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();

    // The markers go to the edges, then the file brings them back to their times and places.
    page().RelayoutFlags().OscMarkersToEdges = true;
    page().RelayoutFlags().OscRelayout = true;
    page().RelayoutFlags().OscAxisChanged = true;
    f.chOsc->repaint();
    // Makes sure the markers really moved, or the reload below would prove nothing.
    ASSERT_NE(page().MarkerTimes()[0] / page().GetOscTimeUnit(), seconds1);
    dialogs.openFiles.push_back(name);
    window->miFileOpenClick(MenuItemNamed(*window, QStringLiteral("miFileOpen")));
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    f.chOsc->repaint();
    QApplication::processEvents();
    EXPECT_NEAR(page().MarkerTimes()[0] / page().GetOscTimeUnit(), seconds1, 1e-15);
    EXPECT_NEAR(page().MarkerTimes()[1] / page().GetOscTimeUnit(), seconds2, 1e-15);
    // Each marker line is expected one pixel left of its axis pixel.
    EXPECT_EQ(f.imOscMarkerLine_1->x(), bottom.PixelOf(page().MarkerTimes()[0]) - 1);
    EXPECT_EQ(f.imOscMarkerLine_2->x(), bottom.PixelOf(page().MarkerTimes()[1]) - 1);
    const DataFileRead read = LoadDataFile(name);
    ASSERT_TRUE(read.record.has_value());
    const auto r = std::get<OscDataRecord>(*read.record);
    ASSERT_TRUE(r.markers.has_value());
    EXPECT_EQ(*r.markers, (std::array<double, 2>{seconds1, seconds2}));
}

// The reference file holds only channel B, so channel A stays empty and off while channel B gets 8
// samples, the remark and a trigger level of -0.25.
TEST_F(OscDataFileTest, OnlyChannelBWritesOneBlockAndLoadsIntoChannelB) {
    const QString name = file(QStringLiteral("reference.dat"));
    WriteFileBytes(name, ReferenceBytes(kOscReference));
    dialogs.openFiles.push_back(name);
    window->miFileOpenClick(MenuItemNamed(*window, QStringLiteral("miFileOpen")));
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    EXPECT_EQ(page().ChannelSeries(1)->Count(), 0);
    EXPECT_EQ(page().ChannelSeries(2)->Count(), 8);
    EXPECT_EQ(page().ShownChannelsOn(), (std::array<bool, 2>{false, true}));
    EXPECT_EQ(PageRemark(kPageOsc), QStringLiteral("Channel B only\nsecond line\nthird line"));
    EXPECT_DOUBLE_EQ(page().TriggerLevel(2), -0.25);
    // Saved again: header, remark, one block 0x82 and the end block.
    const DataFileRead again = ParseDataFile(DataFileBytes(page().DataFile()->Gather()));
    ASSERT_TRUE(again.record.has_value());
    const auto& r = std::get<OscDataRecord>(*again.record);
    EXPECT_FALSE(r.ch1.has_value());
    EXPECT_EQ(*r.ch2, (std::vector<double>{0.0, 0.5, -0.5, 0.25, -0.25, 0.125, 1.0, -1.0}));
    EXPECT_DOUBLE_EQ(r.firstXCh2, -4e-6);
}

// A good file is saved first so the snapshot holds a real record; each refused file must give one
// message built from its parse result and change nothing.
TEST_F(OscDataFileTest, RefusedFilesLeaveThePageAndTheRecentFilesAlone) {
    RunOnce();
    PageRemark(kPageOsc) = QStringLiteral("kept");
    Save(file(QStringLiteral("good.dat")));
    ASSERT_TRUE(dialogs.messages.empty());
    const Snapshot before = Take();
    int i = 0;
    for (const RefusalCase& c : RefusalCases()) {
        const QString name = file(QStringLiteral("bad%1.dat").arg(i++));
        WriteFileBytes(name, c.bytes());
        dialogs.messages.clear();
        dialogs.openFiles.push_back(name);
        window->miFileOpenClick(MenuItemNamed(*window, QStringLiteral("miFileOpen")));
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.messages[0].text, DataFileRefusalText(name, ParseDataFile(c.bytes()))) << c.what;
        ExpectSame(Take(), before, c.what);
        EXPECT_EQ(PageRemark(kPageOsc), QStringLiteral("kept")) << c.what;
    }
    // An analog file in the logic-analyser-only window.
    const QString osc = file(QStringLiteral("analog.dat"));
    WriteFileBytes(osc, ReferenceBytes(kOscReference));
    // Hiding the oscilloscope tab makes the window behave as logic-analyser-only; the snapshot is
    // taken after hiding because another page then shows, with its own caption.
    window->pgcntrMain()->setTabVisible(kPageOsc, false);
    const Snapshot hidden = Take(); // hiding the shown tab shows another page, with its own caption
    dialogs.messages.clear();
    dialogs.openFiles.push_back(osc);
    window->miFileOpenClick(MenuItemNamed(*window, QStringLiteral("miFileOpen")));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, FormatText(MessageTextId::strErrDataToLoad, {osc}));
    ExpectSame(Take(), hidden, "analog file in the logic-analyser-only window");
    // Hiding the tab left the page's record as it was.
    EXPECT_EQ(hidden.record, before.record);
}

TEST_F(OscDataFileTest, RefusedRecentFileLeavesTheList) {
    const QString name = file(QStringLiteral("damaged.dat"));
    // The first 100 bytes of the reference file are refused as cut, and the refusal also removes
    // the name from the recent files.
    WriteFileBytes(name, ReferenceBytes(kOscReference).left(100));
    Session().recentFiles.AddRecentFile(name);
    MenuItemNamed(*window, QStringLiteral("miFile1"))->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              FormatText(MessageTextId::strErrFileToLoad, {name, Text(MessageTextId::strDataFileCut)}));
    EXPECT_FALSE(Session().recentFiles.entries().contains(name));
}

// The comment is kept in the system's 8-bit code page, byte for byte as older readers take it; a character
// the page has no byte for refuses the save with a message instead of turning into "?".
TEST_F(OscDataFileTest, CommentKeepsWhatTheCodePageHoldsAndRefusesTheRest) {
    RunOnce();
    using text::CodePage;
    // Each case gives a code page, a remark and its expected bytes in the file; empty bytes mean
    // the save must be refused. A newline is expected as CR LF.
    const struct {
        CodePage page;
        const char16_t* comment;
        QByteArray bytes; // of the comment in the file; empty: refused
    } cases[] = {
        {CodePage::Windows1252, u"Umlaut check: äöü é", QByteArray("Umlaut check: \xE4\xF6\xFC \xE9")},
        {CodePage::Windows1252, u"ß\nü", QByteArray("\xDF\r\n\xFC")},
        {CodePage::Windows1251, u"Щуп Ж", QByteArray("\xD9\xF3\xEF \xC6")},
        {CodePage::Windows1252, u"a 漢 b", {}},
        {CodePage::Windows1251, u"漢", {}},
        {CodePage::Windows1251, u"é", {}},
        {CodePage::Windows1252, u"Щуп", {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        text::SetAnsiCodePage(c.page);
        const QString comment = QString::fromUtf16(c.comment);
        const QString name = file(QStringLiteral("comment%1.dat").arg(++n));
        dialogs.messages.clear();
        PageRemark(kPageOsc) = comment;
        Save(name);
        if (c.bytes.isEmpty()) {
            ASSERT_EQ(dialogs.messages.size(), 1u) << name.toStdString();
            // The refusal names the code page and quotes the characters outside it; no file is
            // written and the remark stays as typed.
            EXPECT_EQ(dialogs.messages[0].text,
                      FormatText(MessageTextId::strRemarkOutsideCodePage,
                                 {text::CodePageName(c.page),
                                  QStringLiteral("\"%1\"").arg(text::CharactersOutside(comment, c.page))}));
            EXPECT_FALSE(QFileInfo::exists(name)) << name.toStdString();
            EXPECT_EQ(PageRemark(kPageOsc), comment);
            continue;
        }
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
        // The remark block follows the 1206-byte header: type 1, size, length, the text.
        const QByteArray bytes = ReadFileBytes(name);
        ASSERT_GT(bytes.size(), 1206 + 9 + c.bytes.size());
        EXPECT_EQ(bytes.at(1206), 0x01);
        // The text starts 9 bytes into the remark block, after its type, size and length.
        EXPECT_EQ(bytes.mid(1206 + 9, c.bytes.size()), c.bytes);
        PageRemark(kPageOsc).clear();
        ASSERT_FALSE(window->OpenDataFile(name));
        EXPECT_EQ(PageRemark(kPageOsc), comment);
    }
    // Sets the code page back to Windows1251 so later tests start from it.
    text::SetAnsiCodePage(CodePage::Windows1251);
}

TEST_F(OscDataFileTest, NothingToSaveWithoutData) {
    // With no run there is no data: one message and no save dialog.
    window->miFileSaveDataClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text(MessageTextId::strNoDataToSave));
    EXPECT_TRUE(dialogs.saveRequests.empty());
}

TEST_F(OscDataFileTest, DefaultExtensionLooksAtTheNameOnly) {
    RunOnce();
    QDir().mkpath(file(QStringLiteral("my.data")));
    struct Case {
        QString chosen, written;
    };
    // An extension is added only when the file name has none: "a.DAT" keeps its upper case,
    // "c.dat.txt" is kept, and a folder named my.data does not count as an extension of "trace".
    const Case cases[] = {
        {file("a.DAT"), file("a.DAT")},
        {file("b"), file("b.dat")},
        {file("c.dat.txt"), file("c.dat.txt")},
        {file("my.data/trace"), file("my.data/trace.dat")},
    };
    for (const Case& c : cases) {
        Save(c.chosen);
        EXPECT_TRUE(QFileInfo(c.written).isFile()) << c.written.toStdString();
        EXPECT_EQ(Session().recentFiles.entries().value(0), c.written);
    }
    EXPECT_FALSE(QFileInfo::exists(file("my.data/trace")));
}

TEST_F(OscDataFileTest, ReplaceQuestionNoKeepsTheFile) {
    RunOnce();
    const QString name = file(QStringLiteral("kept.dat"));
    WriteFileBytes(name, "old");
    // No answers the replace question, so the old bytes stay and nothing enters the recent files.
    dialogs.answers.push_back(dialogs::Answer::No);
    Save(name);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, FormatText(MessageTextId::strReplaceFile, {name}));
    EXPECT_EQ(ReadFileBytes(name), QByteArray("old"));
    EXPECT_TRUE(Session().recentFiles.entries().isEmpty());
}

TEST_F(OscDataFileTest, FailedSaveNamesTheFileAndChangesNothing) {
    RunOnce();
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
    // A name that leads to a full device, and a name that is a folder.
    const QString full = file(QStringLiteral("full.dat"));
    // Writes to /dev/full fail with no space left, and a folder cannot be opened as a file, so
    // both saves must fail.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
    const QString folderName = file(QStringLiteral("folder.dat"));
    ASSERT_TRUE(QDir().mkpath(folderName));
    for (const QString& name : {full, folderName}) {
        dialogs.messages.clear();
        dialogs.answers.push_back(dialogs::Answer::Yes); // replace
        Save(name);
        // Two messages: the replace question, then the error, which begins with the message given
        // an empty reason and is longer, so a reason was added.
        ASSERT_EQ(dialogs.messages.size(), 2u) << name.toStdString();
        const QString shown = dialogs.messages[1].text;
        EXPECT_TRUE(shown.startsWith(FormatText(MessageTextId::strErrDataToSave, {name, QString()})))
            << shown.toStdString();
        EXPECT_GT(shown.size(), FormatText(MessageTextId::strErrDataToSave, {name, QString()}).size());
        EXPECT_TRUE(Session().recentFiles.entries().isEmpty());
        EXPECT_TRUE(window->PageFileNames[kPageOsc].isEmpty());
        EXPECT_EQ(window->windowTitle(), QString::fromLatin1(kProgramTitle));
    }
    EXPECT_TRUE(QFileInfo(folderName).isDir());
    // Only the link remains in the folder, so a failed save leaves no file behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({"full.dat"}));
}

TEST_F(OscDataFileTest, XYModeKeepsTheTimeAxisInTheFile) {
    RunOnce();
    const ChartAxis& bottom = page().frameControls().chOsc->BottomAxis();
    const AxisLimits timeAxis{bottom.Maximum(), bottom.Minimum()};
    // Each XY mode puts volts on the bottom axis, yet the gathered record still keeps the time
    // axis taken before; sbYToT returns to time mode before the next mode.
    for (const char* mode : {"sbAToB", "sbBToA"}) {
        button(mode)->click();
        QApplication::processEvents();
        // The bottom axis now shows volts.
        ASSERT_NE((AxisLimits{bottom.Maximum(), bottom.Minimum()}), timeAxis) << mode;
        const DataRecord record = page().DataFile()->Gather();
        EXPECT_EQ(std::get<OscDataRecord>(record).bottom, timeAxis) << mode;
        button("sbYToT")->click();
        QApplication::processEvents();
    }
}
