#include "logic/lan_data_file.h"

#include "app/program_windows.h"
#include "device/lan_capture_rules.h"
#include "device/usb_decode.h"
#include "device/usb_params.h"
#include "device/usb_workers.h"
#include "frame/OscKnob.h"
#include "frame/TfmRemark.h"
#include "frame/remarks.h"
#include "frame/session.h"
#include "language/message_texts.h"
#include "logic/LANInstrumentPage.h"
#include "platform/chart/chart.h"
#include "support/data_file_damage.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/lan_captures.h"
#include "support/main_window_startup.h"
#include "support/menu_items.h"
#include "support/worker_fixture.h"
#include "ui_LANInstrumentPage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// The main window on the simulated device (a counter on bus A, clocks on bus B), with the dialogs answered by
// the test.
class LANDataFileTest : public WorkerTest {
protected:
    void SetUp() override {
        WorkerTest::SetUp();
        PageRemark(kPageLAN).clear();
        window = std::make_unique<TfmMain>(CreateModePage);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
        sim().Device().State().inputs.busAReversed = true; // as the page expects the newer device
        window->pgcntrMain()->setCurrentIndex(kPageLAN);
        folder = QDir(device.home.path()).filePath(QStringLiteral("data"));
        QDir().mkpath(folder);
    }
    void TearDown() override {
        PumpUntil([] { return AcqWorker::Count() == 0; });
        window.reset();
        WorkerTest::TearDown();
    }
    LANInstrumentPage& page() { return *static_cast<LANInstrumentPage*>(window->tsLAN()); }
    QString file(const QString& name) const { return QDir(folder).filePath(name); }
    // The capture the page shows; an empty one before the first.
    const LanCapture& Shown() {
        static const LanCapture none;
        const LanCapture* c = page().ShownCapture();
        return c != nullptr ? *c : none;
    }

    // One capture at a knob position, bus B as an input or not.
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
        ASSERT_EQ(Shown().LanStopCode, 0);
        QApplication::processEvents();
    }
    void Save(const QString& name) {
        dialogs.saveFiles.push_back(name);
        window->miFileSaveDataClick();
    }
    void Open(const QString& name) {
        dialogs.openFiles.push_back(name);
        window->miFileOpenClick(MenuItemNamed(*window, QStringLiteral("miFileOpen")));
    }
    static TDataBus Kept(const TDataBus& bus, std::int32_t count) {
        return TDataBus(bus.begin(), bus.begin() + std::clamp<std::ptrdiff_t>(count, 0, std::ssize(bus)));
    }
    AxisLimits Bottom() {
        const ChartAxis& a = page().ui().chLAN->BottomAxis();
        return {a.Maximum(), a.Minimum()};
    }

    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> window;
    QString folder;
};

} // namespace

TEST_F(LANDataFileTest, StreamedCaptureWithAHiddenLineComesBackWithItsBytes) {
    page().SetLanUseChMask(0xFE); // A.0 hidden
    Capture(20, false);           // 100 kHz: a stream
    ASSERT_EQ(Shown().params.block[0], 6);
    ASSERT_EQ(Shown().BusACount, 65536);
    const TDataBus captured = Kept(Shown().BusAData, Shown().BusACount);
    // The hidden line is plotted nowhere, yet it changes in the capture.
    ASSERT_FALSE(page().Store().Line(0).hasPoints);
    ASSERT_TRUE(std::any_of(captured.begin(), captured.end(), [](std::uint8_t v) { return v & 1; }));
    ASSERT_TRUE(std::any_of(captured.begin(), captured.end(), [](std::uint8_t v) { return !(v & 1); }));
    const double start = page().Store().FirstX(LanSource::BusA);
    const double unit = page().GetLANTimeUnit();
    const AxisLimits bottom = Bottom();
    PageRemark(kPageLAN) = QStringLiteral("pins 1-7\nA.0 off");

    Save(file(QStringLiteral("capture")));
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    const QString written = file(QStringLiteral("capture.dat"));
    const DataFileRead read = LoadDataFile(written);
    ASSERT_TRUE(read.record.has_value()) << read.refusal.toStdString();
    const auto& r = std::get<LANDataRecord>(*read.record);
    ASSERT_TRUE(r.busA.has_value());
    EXPECT_EQ(*r.busA, captured);
    EXPECT_FALSE(r.busB.has_value());
    EXPECT_EQ(r.lan_use_ch_mask, 0xFE);
    EXPECT_EQ(r.modeCode, 6);
    const QByteArray first = ReadFileBytes(written);

    // Another capture with every line shown replaces it; then File > 1 from another page.
    page().SetLanUseChMask(0xFF);
    Capture(31, false); // 1 MHz: a buffer
    ASSERT_NE(Kept(Shown().BusAData, Shown().BusACount), captured);
    PageRemark(kPageLAN).clear();
    window->PageFileNames = {};
    window->pgcntrMain()->setCurrentIndex(kPageOsc);
    QAction* recent = MenuItemNamed(*window, QStringLiteral("miFile1"));
    ASSERT_TRUE(recent && recent->isVisible() && recent->isEnabled());
    recent->trigger();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    QApplication::processEvents();

    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageLAN);
    EXPECT_EQ(Kept(Shown().BusAData, Shown().BusACount), captured);
    EXPECT_EQ(Shown().BusACount, 65536);
    EXPECT_FALSE(page().Store().Line(0).hasPoints);
    EXPECT_EQ(page().Store().Line(1).count, 65536);
    EXPECT_EQ(page().LanUseChMask(), 0xFF); // the page's own option stays
    EXPECT_EQ(page().GetLANTimeUnit(), unit);
    EXPECT_DOUBLE_EQ(page().Store().FirstX(LanSource::BusA), start);
    EXPECT_EQ(Bottom(), bottom);
    EXPECT_EQ(PageRemark(kPageLAN), QStringLiteral("pins 1-7\nA.0 off"));
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - capture.dat")));
    // Saving again writes the same bytes.
    dialogs.answers.push_back(dialogs::Answer::Yes);
    Save(written);
    EXPECT_EQ(ReadFileBytes(written), first);
}

TEST_F(LANDataFileTest, SixteenLineCaptureKeepsBothBuses) {
    Capture(20, true); // 100 kHz, bus B an input: a buffer on both buses
    ASSERT_EQ(Shown().BusACount, 772);
    ASSERT_EQ(Shown().BusBCount, 772);
    const TDataBus a = Kept(Shown().BusAData, Shown().BusACount);
    const TDataBus b = Kept(Shown().BusBData, Shown().BusBCount);
    Save(file(QStringLiteral("both.dat")));
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();

    Capture(31, false); // eight lines: bus B goes
    ASSERT_EQ(Shown().BusBCount, 0);
    Open(file(QStringLiteral("both.dat")));
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    EXPECT_TRUE(page().ui().sbLANModeBusA->isChecked());
    EXPECT_EQ(Kept(Shown().BusAData, Shown().BusACount), a);
    EXPECT_EQ(Kept(Shown().BusBData, Shown().BusBCount), b);
    EXPECT_EQ(page().Store().Line(0).count, 772);
    EXPECT_EQ(page().Store().Line(8).count, 772);
    EXPECT_TRUE(page().LANHasData());
}

// A file kept at a wide zoom opens on the same window in a program that shows another unit and zoom.
TEST_F(LANDataFileTest, AWideWindowComesBackWhateverTheUnitShownBefore) {
    TDataBus samples(65536);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>(i / 7);
    page().ui().knLANFrecDiv->SetIndexSelectData(23); // 250 kHz
    QComboBox* zoom = page().ui().cbLANZoom;
    zoom->setCurrentIndex(zoom->findText(QStringLiteral("1:5000000")));
    page().LANShowData(lan_test::MakeCapture(true, std::move(samples), 250000.0), false, false, 0.0);
    QApplication::processEvents();
    ASSERT_EQ(page().GetLANTimeUnit(), 1.0);
    const AxisLimits bottom = Bottom();
    Save(file(QStringLiteral("wide.dat")));
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();

    // As a program just started: the first zoom item, microseconds.
    zoom->setCurrentIndex(kLANZoomOneToOne);
    page().EditClear();
    ASSERT_EQ(page().GetLANTimeUnit(), 1e6);
    Open(file(QStringLiteral("wide.dat")));
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    QApplication::processEvents();
    const double unit = page().GetLANTimeUnit();
    EXPECT_NEAR(Bottom().minimum / unit, bottom.minimum, 1e-9);
    EXPECT_NEAR(Bottom().maximum / unit, bottom.maximum, 1e-9);
    // Zooming out shows no less.
    page().sbLANZoomOutClick();
    EXPECT_GE((Bottom().maximum - Bottom().minimum) / page().GetLANTimeUnit(),
              (bottom.maximum - bottom.minimum) * (1.0 - 1e-9));
}

// A stream file that carries a bus B block shows it too.
TEST_F(LANDataFileTest, AStreamFileWithBusBShowsBothBuses) {
    LANDataRecord r;
    r.LANCaptureFs = 100000.0;
    r.sbLANModeBusA = true;
    r.modeCode = 6;
    r.lan_use_ch_mask = 0xFF;
    r.timeUnit = 1e6;
    r.busA = TDataBus(1000, 0x01);
    r.busB = TDataBus(1000);
    for (std::size_t i = 0; i < r.busB->size(); ++i)
        (*r.busB)[i] = static_cast<std::uint8_t>(i / 10);
    const QString path = file(QStringLiteral("streamB.dat"));
    WriteFileBytes(path, DataFileBytes(r));
    Open(path);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    EXPECT_TRUE(page().ui().sbLANModeBusA->isChecked());
    EXPECT_EQ(page().Store().Line(0).count, 1000);
    EXPECT_EQ(page().Store().Line(8).count, 1000);
    EXPECT_EQ(page().Store().Level(8, 10, 20), LineLevel::High);
    EXPECT_EQ(page().Store().Level(8, 0, 10), LineLevel::Low);
    // Saved again, the bus B block is kept.
    Save(file(QStringLiteral("again.dat")));
    const DataFileRead read = LoadDataFile(file(QStringLiteral("again.dat")));
    ASSERT_TRUE(read.record.has_value()) << read.refusal.toStdString();
    EXPECT_EQ(std::get<LANDataRecord>(*read.record).busB, r.busB);
}

TEST_F(LANDataFileTest, ReferenceFileShowsItsLinesAndSavesAgainAsItWas) {
    const QString name = file(QStringLiteral("lan.dat"));
    WriteFileBytes(name, ReferenceBytes(kLANReference));
    Open(name);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageLAN);
    EXPECT_EQ(Kept(Shown().BusAData, Shown().BusACount), (TDataBus{0x01, 0x02, 0x04, 0x08, 0x10}));
    EXPECT_EQ(Shown().params.LANCaptureFs, 1e6);
    EXPECT_EQ(page().LANSamplePeriod(), 1e-6);
    EXPECT_EQ(Shown().params.block[0], 6);
    // A stream capture saved with only A.0 in its mask shows only A.0; the page's option is left alone.
    EXPECT_EQ(page().Store().Line(0).count, 5);
    for (int line = 1; line < 8; ++line)
        EXPECT_FALSE(page().Store().Line(line).hasPoints) << line;
    EXPECT_EQ(page().LanUseChMask(), 0xFF);

    // Save, open, save: the same bytes.
    const QString again = file(QStringLiteral("again.dat"));
    Save(again);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    const QByteArray first = ReadFileBytes(again);
    Open(again);
    const QString third = file(QStringLiteral("third.dat"));
    Save(third);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    EXPECT_EQ(ReadFileBytes(third), first);
}

// The comments window shows the remark of the file just opened: what it shows is what the next save writes,
// and an edit there goes on from the file's remark, not from the one the file replaced.
TEST_F(LANDataFileTest, CommentsWindowShowsTheOpenedFilesRemark) {
    TfmRemark remarks;
    remarks.show();
    Capture(kLANKnobInitial, false);
    QPlainTextEdit* memo = remarks.Memo(kPageLAN);
    memo->setPlainText(QStringLiteral("first remark"));
    const QString name = file(QStringLiteral("remark.dat"));
    Save(name);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    memo->setPlainText(QStringLiteral("second"));

    Open(name);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("first remark"));
    EXPECT_EQ(PageRemark(kPageLAN), QStringLiteral("first remark"));
    remarks.hide();
}

// A buffered run at another rate stopped before its capture came shows nothing new: what is shown, and so
// what a data file holds, keeps the rate and reading form it was captured with.
TEST_F(LANDataFileTest, RunStoppedBeforeItsCaptureLeavesTheShownCaptureAsItWas) {
    Capture(31, false); // 1 MHz: a buffer
    const auto before = std::get<LANDataRecord>(page().DataFile()->Gather());
    ASSERT_EQ(before.LANCaptureFs, 1e6);
    const Ui::LANInstrumentPage& u = page().ui();
    u.knLANFrecDiv->SetIndexSelectData(24); // 300 kHz: a buffer as well
    ASSERT_TRUE(page().BufferMode());
    u.sbLANRun->setChecked(true);
    page().sbLANRunClick();
    u.sbLANRun->setChecked(false);
    page().sbLANRunClick();
    ASSERT_TRUE(PumpUntil([&] { return AcqWorker::Count() == 0; }));
    QApplication::processEvents();
    const auto after = std::get<LANDataRecord>(page().DataFile()->Gather());
    EXPECT_EQ(after.LANCaptureFs, 1e6);
    EXPECT_EQ(after.modeCode, before.modeCode);
    EXPECT_EQ(after.busA, before.busA);
    EXPECT_EQ(page().LANSamplePeriod(), 1e-6);
    EXPECT_EQ(page().Store().LANChannelPeriod(0), 1e-6);
}

TEST_F(LANDataFileTest, RefusedFilesLeaveTheCapture) {
    Capture(20, true);
    Save(file(QStringLiteral("good.dat")));
    ASSERT_TRUE(dialogs.messages.empty());
    const QByteArray before = DataFileBytes(page().DataFile()->Gather());
    const TDataBus a = Kept(Shown().BusAData, Shown().BusACount);
    const QStringList recent = Session().recentFiles.entries();
    int i = 0;
    for (const RefusalCase& c : RefusalCases()) {
        const QString name = file(QStringLiteral("bad%1.dat").arg(i++));
        WriteFileBytes(name, c.bytes());
        dialogs.messages.clear();
        Open(name);
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.messages[0].text, DataFileRefusalText(name, ParseDataFile(c.bytes()))) << c.what;
        EXPECT_EQ(DataFileBytes(page().DataFile()->Gather()), before) << c.what;
        EXPECT_EQ(Kept(Shown().BusAData, Shown().BusACount), a) << c.what;
        EXPECT_EQ(Session().recentFiles.entries(), recent) << c.what;
        EXPECT_EQ(window->PageFileNames[kPageLAN], QStringLiteral("good.dat")) << c.what;
    }
}

TEST_F(LANDataFileTest, NothingToSaveComesFromTheCapture) {
    window->miFileSaveDataClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text(MessageTextId::strNoDataToSave));
    EXPECT_TRUE(dialogs.saveRequests.empty());

    // A stream capture whose shown lines are all masked out still holds its samples.
    page().SetLanUseChMask(0x00);
    page().LANShowData(lan_test::MakeCapture(true, TDataBus(300, 0x5A), 1e5), false, false, 0.0);
    for (int line = 0; line < 16; ++line)
        ASSERT_FALSE(page().Store().Line(line).hasPoints);
    EXPECT_TRUE(page().DataFile()->HasData());
    const auto r = std::get<LANDataRecord>(page().DataFile()->Gather());
    EXPECT_EQ(*r.busA, TDataBus(300, 0x5A));
}

TEST_F(LANDataFileTest, BusesOfUnequalLengthAreSavedOverTheLongerOne) {
    // A join of a capture without bus B leaves bus B shorter than bus A.
    page().ui().sbLANModeBusA->setChecked(true);
    page().LANShowData(lan_test::MakeCapture(false, TDataBus(100, 0x11), 1e6, 0, TDataBus(60, 0x22)), true,
                       true, 0.0);
    const auto r = std::get<LANDataRecord>(page().DataFile()->Gather());
    ASSERT_TRUE(r.busA && r.busB);
    EXPECT_EQ(*r.busA, TDataBus(100, 0x11));
    TDataBus b(100, 0);
    std::fill(b.begin(), b.begin() + 60, 0x22);
    EXPECT_EQ(*r.busB, b);
    EXPECT_TRUE(ParseDataFile(DataFileBytes(r)).record.has_value());
}

TEST_F(LANDataFileTest, CaptureStartingAfterZeroKeepsItsStart) {
    page().LANShowData(lan_test::MakeCapture(true, TDataBus(200, 0x0F), 1e5), true, true, 5.0);
    ASSERT_DOUBLE_EQ(page().Store().FirstX(LanSource::BusA), 5.0);
    EXPECT_DOUBLE_EQ(std::get<LANDataRecord>(page().DataFile()->Gather()).busAStartTime, 5.0);
}

// A long capture opened from another page shows its markers inside it, on samples the window shows, whatever
// the markers' times were before.
TEST_F(LANDataFileTest, ReopenedCaptureKeepsTheMarkersInsideIt) {
    const std::size_t n = std::size_t{1} << 20;
    TDataBus samples(n);
    for (std::size_t i = 0; i < n; ++i)
        samples[i] = static_cast<std::uint8_t>(1 + i % 200); // never 0
    // 500 kHz into the largest stream memory, seen at a wide zoom.
    page().SetLanMemSizeIndex(16);
    page().ui().knLANFrecDiv->SetIndexSelectData(26);
    QComboBox* zoom = page().ui().cbLANZoom;
    zoom->setCurrentIndex(zoom->findText(QStringLiteral("1:400")));
    page().LANShowData(lan_test::MakeCapture(true, std::move(samples), 5e5), false, false, 0.0);
    QApplication::processEvents();
    QScrollBar* bar = page().ui().scbrLAN;
    bar->setValue(bar->maximum());
    page().ui().chLAN->repaint();
    QApplication::processEvents();
    const double step = page().Store().StepX(LanSource::BusA);
    page().LANPutMarker(1, static_cast<double>(n - 40) * step);
    page().LANPutMarker(2, static_cast<double>(n - 38) * step);
    const AxisLimits bottom = Bottom();
    Save(file(QStringLiteral("long.dat")));
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();

    // The file opened from another page.
    window->pgcntrMain()->setCurrentIndex(kPageOsc);
    QApplication::processEvents();
    Open(file(QStringLiteral("long.dat")));
    ASSERT_EQ(window->pgcntrMain()->currentIndex(), kPageLAN);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    page().ui().chLAN->repaint();
    QApplication::processEvents();
    ASSERT_EQ(Shown().BusACount, static_cast<std::int32_t>(n));
    EXPECT_EQ(Bottom(), bottom);
    const LanLineFacts line = page().Store().Line(0);
    for (const double t : {page().MarkerTime(1), page().MarkerTime(2)}) {
        EXPECT_GE(t, bottom.minimum);
        EXPECT_LE(t, std::min(bottom.maximum, line.last));
    }
    const auto value = [&](double t) {
        return Shown().BusAData[static_cast<std::size_t>(std::llround((t - line.first) / step))];
    };
    EXPECT_EQ(page().ui().lbLANMarker1BusAHex->text(), LANHexText(value(page().MarkerTime(1))));
    EXPECT_EQ(page().ui().lbLANMarker2BusAHex->text(), LANHexText(value(page().MarkerTime(2))));
    EXPECT_NE(page().ui().lbLANMarker2BusAHex->text(), "0x00");
}
