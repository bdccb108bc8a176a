// The logic-analyser page's capture leaving as a value change dump or a sigrok session (File > Export) and
// coming back through File > Open: the same samples, rate, trigger and line names; a refused file changes
// nothing on the page.
#include "logic/lan_export.h"

#include "app/program_windows.h"
#include "device/lan_store.h"
#include "device/usb_math.h"
#include "device/usb_workers.h"
#include "formats/sigrok_session.h"
#include "formats/vcd_file.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/data_file.h"
#include "language/message_texts.h"
#include "logic/LANChannelCaptions.h"
#include "logic/LANFindPanel.h"
#include "logic/LANInstrumentPage.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/main_window_startup.h"
#include "support/menu_items.h"
#include "support/worker_fixture.h"
#include "ui_LANInstrumentPage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// The main window on the simulated device with the logic-analyser page selected and a fresh folder
// for the files each test writes and reads back.
class LANExportTest : public WorkerTest {
protected:
    void SetUp() override {
        WorkerTest::SetUp();
        window = std::make_unique<TfmMain>(CreateModePage);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
        // Set before the page is selected and before any capture, so every run in these tests
        // reads bus A the same way.
        sim().Device().State().inputs.busAReversed = true;
        window->pgcntrMain()->setCurrentIndex(kPageLAN);
        folder = QDir(device.home.path()).filePath(QStringLiteral("files"));
        QDir().mkpath(folder);
    }
    // Waits until no acquisition worker is left before the window is destroyed, so the page a
    // worker reports to is still alive while it finishes.
    void TearDown() override {
        PumpUntil([] { return AcqWorker::Count() == 0; });
        window.reset();
        WorkerTest::TearDown();
    }
    LANInstrumentPage& page() { return *static_cast<LANInstrumentPage*>(window->tsLAN()); }
    QString file(const QString& name) const { return QDir(folder).filePath(name); }

    // Only toggles the bus mode when it differs, and calls the click handler by hand because a
    // programmatic setChecked does not emit clicked; a failed ASSERT here returns from this helper
    // only, not from the test.
    void Capture(int knob, bool sixteenLines) {
        const Ui::LANInstrumentPage& u = page().ui();
        if (u.sbLANModeBusA->isChecked() != sixteenLines) {
            u.sbLANModeBusA->setChecked(sixteenLines);
            page().sbLANModeBusGClick();
        }
        u.knLANFrecDiv->SetIndexSelectData(knob);
        u.sbLANRun->setChecked(true);
        page().sbLANRunClick();
        ASSERT_TRUE(PumpUntil([&] { return !u.sbLANRun->isChecked() && AcqWorker::Count() == 0; }));
        QApplication::processEvents();
    }
    // What the page holds: bus A, bus B (shown), the rate, the trigger's sample.
    struct Held {
        std::vector<std::uint8_t> a, b;
        double rate = 0.0;
        std::optional<std::int64_t> trigger;
        QStringList names;
        bool operator==(const Held&) const = default;
    };
    // Reads the same view LANExportCapture hands to the writers, plus the line names, so a
    // before/after comparison covers what an export carries; the defaulted == compares all five
    // fields.
    Held Holding() {
        const LanExport e = LANExportCapture(page());
        Held h;
        h.a.assign(e.view.busA.begin(), e.view.busA.end());
        h.b.assign(e.view.busB.begin(), e.view.busB.end());
        h.rate = e.view.sampleRate;
        h.trigger = e.view.trigger;
        h.names = page().ChannelNames();
        return h;
    }
    void Save(const QString& path) {
        dialogs.saveFiles.push_back(path);
        window->miFileSaveDataClick();
    }
    // The queued path answers the fake save dialog that the export menu action opens.
    void Export(formats::FormatKind kind, const QString& path) {
        dialogs.saveFiles.push_back(path);
        window->ExportItem(kind)->trigger();
    }

    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> window;
    QString folder;
};

} // namespace

// The four cases cover both formats, eight and sixteen lines, and both buffered and streamed
// captures.
TEST_F(LANExportTest, AnExportedCaptureOpensAgainSampleForSample) {
    struct Case {
        const char* name;
        formats::FormatKind kind;
        int knob;
        bool sixteen;
    };
    const Case cases[] = {
        {"VCD, 8 lines, buffered at 1 MHz", formats::FormatKind::Vcd, 31, false},
        {"VCD, 16 lines, buffered at 1 MHz", formats::FormatKind::Vcd, 31, true},
        {"session, 8 lines, streamed at 100 kHz", formats::FormatKind::SigrokSession, 20, false},
        {"session, 16 lines, buffered at 1 MHz", formats::FormatKind::SigrokSession, 31, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Capture(c.knob, c.sixteen);
        LanChannelSetup setup = page().Captions().CurrentSetup();
        // A name with a space, a dollar sign and quotes has to survive either format's line names
        // unchanged.
        setup.names[0] = QStringLiteral("S D$A \"1\"");
        setup.names[9] = QStringLiteral("clk");
        page().Captions().ApplySetup(setup);
        const Held before = Holding();
        ASSERT_FALSE(before.a.empty());
        ASSERT_EQ(before.b.empty(), !c.sixteen);

        // The first eleven characters keep the four files apart, e.g. "VCD, 8 line.vcd" and "VCD,
        // 16 lin.vcd".
        const QString path = file(QString::fromLatin1(c.name).left(11) +
                                  (c.kind == formats::FormatKind::Vcd ? ".vcd" : ".sr"));
        Export(c.kind, path);
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
        ASSERT_TRUE(QFileInfo::exists(path));

        // Another capture and other names in between; the file comes back from another page.
        Capture(25, !c.sixteen);
        setup.names[0] = QStringLiteral("other");
        page().Captions().ApplySetup(setup);
        window->pgcntrMain()->setCurrentIndex(kPageOsc);
        // A nullopt result means the file was taken; on refusal the result is the message text.
        EXPECT_EQ(window->OpenDataFile(path), std::nullopt);
        EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageLAN);
        const Held after = Holding();
        EXPECT_EQ(after.a, before.a);
        EXPECT_EQ(after.b, before.b);
        EXPECT_DOUBLE_EQ(after.rate, before.rate);
        EXPECT_EQ(after.names, before.names);
        // The trigger sample is compared for VCD files only.
        if (c.kind == formats::FormatKind::Vcd) {
            EXPECT_EQ(after.trigger, before.trigger);
        }
        EXPECT_TRUE(window->windowTitle().endsWith(QFileInfo(path).fileName()));

        // Save data keeps it in the program's own format.
        const DataRecord record = page().DataFile()->Gather();
        // After an import the program's own data record carries the file's rate and bus A, so a
        // later Save data keeps them.
        EXPECT_EQ(std::get<LANDataRecord>(record).LANCaptureFs, before.rate);
        EXPECT_EQ(std::vector<std::uint8_t>(std::get<LANDataRecord>(record).busA->begin(),
                                            std::get<LANDataRecord>(record).busA->end()),
                  before.a);
    }
}

TEST_F(LANExportTest, ASearchInAnOpenedCaptureStartsAtMarker1) {
    struct Case {
        const char* file;
        std::optional<formats::FormatKind> kind; // none: Save data
    };
    const Case cases[] = {
        {"search.sr", formats::FormatKind::SigrokSession},
        {"search.vcd", formats::FormatKind::Vcd},
        {"search.dat", std::nullopt},
    };
    Ui::LANInstrumentPage& find = page().Find().controls();
    find.rbLANFindSourceEdgeRising->setChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Capture(31, false);
        const Held held = Holding();
        // The line with the most rising edges; sample k rises where k - 1 is low and k high.
        const auto rises = [&](int bit, std::size_t k) {
            return k > 0 && k < held.a.size() && ((held.a[k - 1] >> bit) & 1) == 0 &&
                   ((held.a[k] >> bit) & 1) == 1;
        };
        // Picks the bit with the most rising edges; at least four are required so the searches
        // below still leave edges after the last hit.
        int line = 0;
        std::size_t most = 0;
        for (int bit = 0; bit < 8; ++bit) {
            std::size_t n = 0;
            for (std::size_t k = 1; k < held.a.size(); ++k)
                n += rises(bit, k) ? 1 : 0;
            if (n > most) {
                most = n;
                line = bit;
            }
        }
        ASSERT_GE(most, 4u);
        const QString path = file(QString::fromLatin1(c.file));
        if (c.kind)
            Export(*c.kind, path);
        else
            Save(path);
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();

        // Searches far into this capture from its start, then the file opens.
        find.cbLANFindCh->setCurrentIndex(line);
        page().LANPutMarker(1, page().Store().Line(line).first);
        // Starting from marker 1 on the line's first sample, this clicks most - 2 times, e.g. 8
        // clicks for 10 edges, leaving the search position deep in this capture and short of its
        // last edge.
        for (std::size_t hit = 0; hit + 2 < most; ++hit)
            find.spbtOpenLANFindForward->click();
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
        // Opening replaces the capture; its samples match here because the file was written from
        // this same capture.
        EXPECT_EQ(window->OpenDataFile(path), std::nullopt);
        ASSERT_EQ(Holding().a, held.a);

        // The next search goes on from marker 1, not from the last hit of the capture before.
        const LanCaptureStore& store = page().Store();
        // The reference is marker 1 as it stands after opening; the next hit must be the first
        // rising edge after it, with none skipped in between.
        const std::int64_t from = store.LANTimeToIndex(line, page().MarkerTime(1));
        find.spbtOpenLANFindForward->click();
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
        const std::int64_t hit = store.LANTimeToIndex(line, page().MarkerTime(1));
        ASSERT_GT(hit, from);
        EXPECT_TRUE(rises(line, static_cast<std::size_t>(hit))) << hit;
        for (std::int64_t k = from + 1; k < hit; ++k)
            EXPECT_FALSE(rises(line, static_cast<std::size_t>(k))) << "an edge at " << k << " was passed";
    }
}

TEST_F(LANExportTest, ARefusedFileLeavesThePageAsItWas) {
    Capture(31, true);
    const Held before = Holding();
    // Seventeen one-bit lines named 'a' to 'q', one more than the page's sixteen.
    QByteArray seventeen = "$timescale 1 us $end\n";
    for (int i = 0; i < 17; ++i)
        seventeen += "$var wire 1 " + QByteArray(1, static_cast<char>('a' + i)) + " l $end\n";
    seventeen += "$enddefinitions $end\n#0\n#1\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        MessageTextId reason;
    };
    // The cases are a value change on an identifier that was never declared, seventeen lines, a
    // picosecond timescale, and a file that starts like a zip archive but is cut short.
    const Case cases[] = {
        {"a.vcd", "$timescale 1 us $end\n$var wire 1 ! a $end\n$enddefinitions $end\n#0\n1?\n#1\n",
         MessageTextId::strLogicFileDamaged},
        {"b.vcd", seventeen, MessageTextId::strLogicFileTooManyLines},
        {"c.vcd", "$timescale 1 ps $end\n$var wire 1 ! a $end\n$enddefinitions $end\n#0\n#1\n",
         MessageTextId::strLogicFileRate},
        {"d.dat", QByteArray("PK\x03\x04 cut short", 15), MessageTextId::strLogicFileDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(file(c.name), c.bytes);
        const std::optional<QString> refused = window->OpenDataFile(file(c.name));
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->contains(file(c.name))) << refused->toStdString();
        // Only the fixed text before the first %s is compared, since the rest is filled in from
        // the file.
        const QString reason = Text(c.reason).section(QStringLiteral("%s"), 0, 0);
        EXPECT_TRUE(refused->contains(reason)) << refused->toStdString();
        // A refused file must leave the samples, rate, trigger and names exactly as the capture
        // before.
        EXPECT_EQ(Holding(), before);
    }
}

TEST_F(LANExportTest, FileMenuOffersTheLogicFormatsOnTheLogicPageOnly) {
    // Both logic export items are visible only while the logic-analyser page is current.
    for (int index : {kPageOsc, kPageFFT, kPageRec, kPageLAN}) {
        window->pgcntrMain()->setCurrentIndex(index);
        for (const formats::FormatKind kind : {formats::FormatKind::Vcd, formats::FormatKind::SigrokSession})
            EXPECT_EQ(window->ExportItem(kind)->isVisible(), index == kPageLAN) << index;
    }
    // Without a capture the command says so and writes nothing.
    dialogs.saveFiles.push_back(file("none.vcd"));
    // Without any capture the command shows the no-data message and the queued path is never
    // written.
    window->ExportItem(formats::FormatKind::Vcd)->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text(MessageTextId::strNoDataToSave));
    EXPECT_FALSE(QFileInfo::exists(file("none.vcd")));
}

// LANImportRate snaps a file's rate to a device rate within half a hertz: with the 24 MHz base
// clock the case comments take, 24 MHz / 7 = 3428571.43 is within 0.5 of 3428571 and 24 MHz /
// 65536 = 366.2 of 366, while 1234567 lies near no device rate and is kept.
TEST(LANImportRate, TheDevicesRateWithinHalfAHertz) {
    struct Case {
        double file, shown;
    };
    const Case cases[] = {
        {3428571.0, BaseClockHz / 7}, // a session's whole hertz
        {366.0, BaseClockHz / 65536}, // the slowest rate, whole hertz
        {BaseClockHz, BaseClockHz},   // the fastest
        {200000.0, 200000.0},         // 24 MHz / 120
        {1234567.0, 1234567.0},       // no rate of the device near it: the file's own (an external clock)
        {500.0, 500.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(LANImportRate(c.file), c.shown) << c.file;
}
