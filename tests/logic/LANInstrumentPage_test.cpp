/*
 * Tests the LAN instrument page, mostly with a fake acquisition whose lambdas record the settings
 * each run starts with and keep a done callback that the test fires itself, so runs begin and end
 * when the test says. The groups cover how the knob, bus modes, trigger and pulse skip set the
 * rate, buffer or stream mode, buffer size and pre-trigger count; the axes, marker read-outs and
 * scrolling; progress texts, timed with a manual clock; end-to-end runs on the simulated device
 * through real workers; and merging a kept capture with one that arrives later. Message boxes go
 * through fake dialogs whose recorded messages the tests read.
 */
#include "logic/LANInstrumentPage.h"

#include "device/lan_capture_rules.h"
#include "device/usb_decode.h"
#include "device/usb_math.h"
#include "device/usb_params.h"
#include "device/usb_workers.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/device_startup.h"
#include "frame/startup.h"
#include "language/device_texts.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/clock.h"
#include "support/fake_dialogs.h"
#include "support/lan_captures.h"
#include "support/worker_fixture.h"
#include "ui_LANInstrumentPage.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

using namespace quarvel;
using M = MessageTextId;

namespace {

// The page alone with a fake acquisition whose worker ends when the test says so.
class LanPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        page.resize(1300, 800);
        page.show();
        LanAcquisition acq;
        // Counts the start, keeps the settings and size it was given, and stores a done callback
        // rather than ending the run, so tests can look at the running state first.
        acq.start = [this](const LanPageSettings& s, std::int32_t size, auto, LanDoneHandler d) {
            ++starts;
            started = s;
            startedSize = size;
            // The run ends with an empty capture of the settings it was started with, complete unless it
            // was stopped.
            done = [this, s, d = std::move(d)] {
                // The capture carries the run's own settings; AcqReady is false only if stop was
                // called before done.
                auto capture = std::make_shared<LanCapture>();
                capture->params = BuildLanParams(s);
                capture->AcqReady = !stopped;
                d(std::move(capture));
            };
        };
        // Stop only raises the flag that the pending done callback reads.
        acq.stop = [this] { stopped = true; };
        acq.decode = [](LanCapture&) {};
        acq.releaseOutputs = [this] { ++releases; };
        // Returns the fixture's silence field at each call, so a test can change it while a run is
        // going.
        acq.silence = [this] { return silence; };
        page.SetAcquisition(acq);
        QApplication::processEvents();
    }

    const Ui::LANInstrumentPage& u() { return page.ui(); }
    Ui::LANInstrumentPage& c() { return page.ui(); }

    // Only positions the knob by index; tests that need the page's evaluation run at once also
    // call knLANFrecDivChange.
    void SetKnob(int position) { u().knLANFrecDiv->SetIndexSelectData(position); }
    void Click(QAbstractButton* b) { b->click(); }
    // A buffered capture as the decoder leaves it: bus A holds count samples of f(i).
    static std::shared_ptr<LanCapture> Buffered(int count, int pre, double period,
                                                const std::function<std::uint8_t(int)>& f) {
        // Builds a bus of count samples, sample i holding f(i).
        TDataBus bus(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            bus[static_cast<size_t>(i)] = f(i);
        // The rate passed is 1 / period, and both periods are then set to period, so a step lasts
        // exactly one sample.
        return WithPeriod(lan_test::MakeCapture(false, std::move(bus), 1.0 / period, pre), period);
    }
    // A stream capture of these samples, pre of them before the trigger.
    static std::shared_ptr<LanCapture> Stream(TDataBus bus, double period, int pre = 0) {
        return WithPeriod(lan_test::MakeCapture(true, std::move(bus), 1.0 / period, pre), period);
    }
    // The sample period and the step period are made equal, so chart steps and samples line up one
    // to one.
    static std::shared_ptr<LanCapture> WithPeriod(std::shared_ptr<LanCapture> c, double period) {
        c->params.LANSamplePeriod = c->params.LANStepPeriod = period;
        return c;
    }

    LANInstrumentPage page;
    FakeDialogs dialogs;
    int starts = 0;
    int releases = 0;
    bool stopped = false;
    // Holds what the running stream's silence callback returns; tests change it mid-run.
    StreamSilence silence; // what the running stream's worker would say
    LanPageSettings started;
    std::int32_t startedSize = 0;
    // Holds the end of the current run; calling it hands the page a capture and ends the run.
    std::function<void()> done;
};

// ---- Capture settings ---------------------------------------------------------------------------------

struct EvalCase {
    // The knob index, where 31 is 1 MHz and 36 is 8 MHz, as the fs column shows.
    int position;
    int busMode; // 0 none, 1 sixteen lines, 2 generator
    bool trigger;
    bool pass;
    // Passed to SetLanIndexBuf before the case is evaluated.
    int indexBuf;
    // The expected sample rate in hertz.
    double fs;
    bool buf;
    // The expected buffer size and pre-trigger count in samples.
    std::int64_t size;
    std::int64_t pre;
};

TEST_F(LanPageTest, EvaluationTable) {
    // With indexBuf 24, positions 24 and up buffer 1544 samples (1160 at 2.67 MHz, 128 from 4
    // MHz), while 23 and 0 stream 65536 samples. A triggered stream keeps 6554 before the trigger,
    // a tenth of 65536 rounded up. A trigger adds 32 pre-trigger samples to the 1544 buffer, but
    // pulse skip or a bus B mode makes it 0. Either bus B mode keeps position 0 buffered.
    const EvalCase cases[] = {
        {33, 0, true, false, 24, 8e6 / 3.0, true, 1160, 8},
        {33, 0, true, true, 24, 8e6 / 3.0, true, 1160, 0},
        {32, 0, false, false, 24, 2e6, true, 1160, 0},
        {34, 0, true, false, 24, 4e6, true, 128, 0},
        {36, 0, true, false, 24, 8e6, true, 128, 0},
        {31, 0, true, false, 24, 1e6, true, 1544, 32},
        {31, 0, true, true, 24, 1e6, true, 1544, 0},
        {31, 1, true, false, 24, 1e6, true, 1544, 0},
        {24, 0, true, false, 24, 300000.0, true, 1544, 32},
        {23, 0, true, false, 24, 250000.0, false, 65536, 6554},
        {23, 0, false, false, 24, 250000.0, false, 65536, 0},
        {0, 0, true, false, 0, 1000.0, true, 1544, 32},
        {0, 2, true, false, 24, 1000.0, true, 1544, 0},
        {0, 1, false, false, 24, 1000.0, true, 1544, 0},
        {0, 0, true, true, 24, 1000.0, false, 65536, 6554}, // pulse skip does not apply to streams
    };
    for (const EvalCase& k : cases) {
        SCOPED_TRACE(::testing::Message() << "position " << k.position << " mode " << k.busMode << " trigger "
                                          << k.trigger << " pass " << k.pass);
        page.SetLanIndexBuf(k.indexBuf);
        // Each case starts from 31 (1 MHz), below the 2 MHz positions that disable the bus B mode
        // buttons; the mode handler runs there, before the case's knob position.
        SetKnob(31);
        u().sbLANModeBusA->setChecked(k.busMode == 1);
        u().sbLANModeBusG->setChecked(k.busMode == 2);
        page.sbLANModeBusGClick();
        c().sbLANPassImpulsRising->setChecked(k.pass);
        c().udLANPassImpuls->setValue(k.pass ? 3 : 0);
        c().sbLANTriggerOn->setChecked(k.trigger);
        page.sbLANTriggerOnClick();
        SetKnob(k.position);
        page.knLANFrecDivChange();
        EXPECT_NEAR(page.SampleRate(), k.fs, 0.01);
        EXPECT_EQ(page.BufferMode(), k.buf);
        EXPECT_EQ(page.BufferSize(), k.size);
        EXPECT_EQ(page.PreTrigger(), k.pre);
        // Position 32 is 2 MHz; from there up, both bus B modes are switched off and disabled.
        const bool high = k.position >= 32;
        // Every evaluation enables the sixteen-line button below 2 MHz (pressing it ends the generator mode).
        EXPECT_EQ(u().sbLANModeBusA->isEnabled(), !high);
        EXPECT_EQ(u().sbLANModeBusG->isEnabled(), !high);
        EXPECT_EQ(c().sbLANExtSampling->isEnabled(), !high && k.busMode != 2);
        EXPECT_EQ(c().sbLANTriggerMaskOnBusB->isEnabled(), !high && k.busMode == 1);
        EXPECT_EQ(c().sbLANPassImpulsRising->isEnabled(), k.buf && k.position < 34);
        if (high) {
            EXPECT_FALSE(u().sbLANModeBusA->isChecked());
            EXPECT_FALSE(u().sbLANModeBusG->isChecked());
            EXPECT_EQ(c().cbLANTriggerEdgeCh->count(), 8);
            EXPECT_EQ(c().cbLANTriggerEdgeCh->itemText(0), "B.0");
        } else {
            // The trigger channel list has eight lines in generator mode or in a stream, and
            // sixteen otherwise.
            EXPECT_EQ(c().cbLANTriggerEdgeCh->count(), (k.busMode == 2 || !k.buf) ? 8 : 16);
            EXPECT_EQ(c().cbLANTriggerEdgeCh->itemText(0), "A.0");
            EXPECT_EQ(c().cbLANPassImpulsCh->count(), k.busMode == 2 ? 8 : 16);
        }
        EXPECT_GE(c().cbLANTriggerEdgeCh->currentIndex(), 0);
        EXPECT_EQ(page.ui().lbLANViewReadType->text(), k.buf ? "Buf" : "Pipe");
    }
}

TEST_F(LanPageTest, BusBModeAsOtherWindowsSeeIt) {
    // The statistics window and the exports ask the page for bus B's mode and follow its changes, also
    // when a file or the settings set the buttons without a click.
    struct Case {
        bool generator, input;
    };
    // Each case follows the last, so only the cases that change a button must emit
    // BusBModeChanged; the third case turns the generator off, and the fourth presses the input
    // button.
    const Case cases[] = {{false, false}, {true, false}, {false, false}, {false, true}, {true, false}};
    int changes = 0;
    QObject::connect(&page, &LANInstrumentPage::BusBModeChanged, [&changes] { ++changes; });
    for (const Case& c : cases) {
        const bool wasGenerator = u().sbLANModeBusG->isChecked(), wasInput = u().sbLANModeBusA->isChecked();
        changes = 0;
        // setChecked is used rather than click, as a file or the settings would, and the signal
        // must still follow.
        u().sbLANModeBusG->setChecked(c.generator);
        u().sbLANModeBusA->setChecked(c.input);
        EXPECT_EQ(page.BusBIsGenerator(), c.generator);
        EXPECT_EQ(page.BusBIsInput(), c.input);
        EXPECT_EQ(page.BusBCarriesData(), c.generator || c.input);
        EXPECT_EQ(changes > 0, wasGenerator != c.generator || wasInput != c.input) << c.generator << c.input;
    }
}

TEST_F(LanPageTest, TypedRates) {
    SetKnob(31);
    Click(c().sbLANExtSampling);
    ASSERT_TRUE(c().sbLANExtFrec->isEnabled());
    const QString sep = QLocale().decimalPoint();
    struct Typed {
        QString text;
        QString shown;
        double fs;
    };
    // Typed rates are in kHz. "2000" is clamped to 1000 (1 MHz) and "0.5" to 1 (1 kHz). "7" is met
    // by dividing 24 MHz by 3428, which gives 7001.17 Hz, shown as 7.0012. Text that is not a
    // number puts back the rate in force.
    const Typed cases[] = {{"2000", "1000", 1e6},
                           {"0" + sep + "5", "1", 1000.0},
                           {"7", "7", 24e6 / 3428.0},
                           {"abc", "", 24e6 / 3428.0},
                           {"nan", "", 24e6 / 3428.0}};
    bool first = true;
    for (const Typed& t : cases) {
        SCOPED_TRACE(t.text.toStdString());
        c().edLANExtFrec->setText(t.text);
        if (first)
            Click(c().sbLANExtFrec); // the button applies the first rate, Enter the later ones
        else
            page.edLANExtFrecKeyPress(QChar(13));
        first = false;
        EXPECT_NEAR(page.SampleRate(), t.fs, 0.01);
        EXPECT_FALSE(u().knLANFrecDiv->isEnabled());
        if (!t.shown.isEmpty())
            EXPECT_EQ(c().edLANExtFrec->text(), t.shown);
        else // back to the rate in force
            EXPECT_EQ(c().edLANExtFrec->text(), "7" + sep + "0012");
    }
    EXPECT_NEAR(page.SampleRate(), 7001.17, 0.01);
    // The trigger still sets the pre-trigger count while the typed rate is in force.
    const bool buf = page.BufferMode();
    c().sbLANTriggerOn->setChecked(true);
    page.sbLANTriggerOnClick();
    // Buffered, the trigger gives 32 samples; streaming, it gives 10 % of the buffer size.
    EXPECT_EQ(page.PreTrigger(), buf ? 32 : LanPipePreTrigger(page.BufferSize(), 10));
    c().sbLANTriggerOn->setChecked(false);
    page.sbLANTriggerOnClick();
    EXPECT_EQ(page.PreTrigger(), 0);
    EXPECT_NEAR(page.SampleRate(), 7001.17, 0.01);
    // Releasing the external clock brings back the knob's rate.
    Click(c().sbLANExtSampling);
    EXPECT_FALSE(c().sbLANExtFrec->isChecked());
    EXPECT_TRUE(u().knLANFrecDiv->isEnabled());
    // Releasing the external clock returns to knob 31, 1 MHz.
    EXPECT_DOUBLE_EQ(page.SampleRate(), 1e6);
}

TEST_F(LanPageTest, TypedRateKeyFilter) {
    const QChar sep = QLocale().decimalPoint().front();
    c().edLANExtFrec->setText(QString());
    // Digits are accepted and letters refused.
    EXPECT_TRUE(page.edLANExtFrecKeyPress('5'));
    EXPECT_FALSE(page.edLANExtFrecKeyPress('a'));
    EXPECT_FALSE(page.edLANExtFrecKeyPress(sep)); // nothing before it
    // QChar(8), backspace, is always accepted.
    EXPECT_TRUE(page.edLANExtFrecKeyPress(QChar(8)));
    c().edLANExtFrec->setText("12");
    // A decimal separator is accepted after digits, once only.
    EXPECT_TRUE(page.edLANExtFrecKeyPress(sep));
    c().edLANExtFrec->setText(QString("1") + sep + "2");
    EXPECT_FALSE(page.edLANExtFrecKeyPress(sep));
}

TEST_F(LanPageTest, PulseCountChangesCostOneEvaluationPerTimerTick) {
    SetKnob(31);
    const int before = page.RateEvaluations();
    c().udLANPassImpuls->setValue(1);
    c().udLANPassImpuls->setValue(2);
    c().udLANPassImpuls->setValue(3);
    QTimer* timer = nullptr;
    // The pulse-count timer is the child with a 100 ms interval.
    for (QTimer* t : page.findChildren<QTimer*>())
        if (t->interval() == 100) timer = t;
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    // The automatic trigger-on runs the evaluation once; the count changes themselves wait for the timer.
    const int afterClicks = page.RateEvaluations();
    EXPECT_LE(afterClicks - before, 1);
    // One tick runs exactly one evaluation for all three count changes and stops the timer.
    page.timerChangeUpPassTimer(); // what the timer's tick runs
    EXPECT_EQ(page.RateEvaluations(), afterClicks + 1);
    EXPECT_FALSE(timer->isActive());
}

TEST_F(LanPageTest, ThePageOwnsItsTimersUnderTheirNames) {
    const std::vector<std::pair<const QTimer*, int>> timers = {
        {page.ChangeUpPassTimer(), 100},
        {page.RepeatPatchShiftTimer(), 1000},
    };
    // Each timer is owned by the page, has its interval, and is idle until something starts it.
    for (const auto& [timer, interval] : timers) {
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->parent(), &page);
        EXPECT_EQ(timer->interval(), interval) << timer->objectName().toStdString();
        EXPECT_FALSE(timer->isActive());
    }
    EXPECT_EQ(page.ChangeUpPassTimer()->objectName(), "timerChangeUpPass");
    EXPECT_EQ(page.RepeatPatchShiftTimer()->objectName(), "timerRepeatPatchShift");
}

TEST_F(LanPageTest, StartUpColoursTheWirePanelsAndSetsTheGeneratorMarker) {
    using S = StartupStepId;
    u().sbLANModeBusG->setChecked(true);
    StartupSequence sequence;
    page.AddStartupSteps(sequence);
    // Only the wire-colour and generator-marker steps are run; the generator mode is checked
    // beforehand so the marker step has something to place.
    sequence.run([](S id) { return id == S::WireColours || id == S::GeneratorMarker; });
    // Panels 1 and 16 are red and panel 9 is white; each fills its own background so the colour
    // shows.
    for (const auto& [panel, colour] : {std::pair{u().pnlWireClr1, QColor(255, 0, 0)},
                                        {u().pnlWireClr9, QColor(255, 255, 255)},
                                        {u().pnlWireClr16, QColor(255, 0, 0)}}) {
        EXPECT_EQ(panel->palette().color(QPalette::Window), colour) << panel->objectName().toStdString();
        EXPECT_TRUE(panel->autoFillBackground());
    }
    EXPECT_DOUBLE_EQ(page.MarkerTime(2), 128.0);
}

TEST_F(LanPageTest, TriggerOffMeansNoPreTriggerRingForTheWorker) {
    // At 100 kHz the page streams, which the run's size of 65536 and bufMode false confirm.
    SetKnob(20); // 100 kHz: a stream
    c().sbLANTriggerOn->setChecked(true);
    page.sbLANTriggerOnClick();
    // Switching the trigger on gives a pre-trigger count; switching it off must give the worker 0,
    // not the earlier count.
    ASSERT_GT(page.PreTrigger(), 0);
    c().sbLANTriggerOn->setChecked(false);
    page.sbLANTriggerOnClick();
    u().sbLANRun->setChecked(true);
    page.sbLANRunClick();
    ASSERT_EQ(starts, 1);
    EXPECT_EQ(started.preTrg, 0);
    EXPECT_FALSE(started.bufMode);
    EXPECT_EQ(startedSize, 65536);
}

// ---- Axes, read-outs, scrolling -----------------------------------------------------------------------

TEST_F(LanPageTest, AxesBeforeAnyData) {
    // 8 MHz, 128 samples, 500:1: the unit stops at us, the window is 0.032 us wide.
    SetKnob(36);
    // 128 samples at 8 MHz last 16 us; at 500:1 the window is 16 / 500 = 0.032 us, and no wider
    // zoom-in remains.
    page.knLANFrecDivChange();
    c().cbLANZoom->setCurrentIndex(c().cbLANZoom->count() - 1);
    EXPECT_EQ(page.GetLANTimeUnit(), 1e6);
    const ChartAxis& axis = u().chLAN->BottomAxis();
    EXPECT_NEAR(axis.Maximum() - axis.Minimum(), 0.032, 1e-9);
    EXPECT_FALSE(c().sbLANZoomIn->isEnabled());
    EXPECT_TRUE(c().sbLANZoomUndo->isEnabled());
    // Undo returns to 1:1 and then disables itself.
    Click(c().sbLANZoomUndo);
    EXPECT_EQ(c().cbLANZoom->currentText(), "1:1");
    EXPECT_FALSE(c().sbLANZoomUndo->isEnabled());
    // A capture with pre-trigger samples starts before 0.
    SetKnob(31);
    c().sbLANTriggerOn->setChecked(true);
    page.sbLANTriggerOnClick();
    // With 32 pre-trigger samples at 1 MHz the axis starts at 1 - 32 = -31 us and spans the 1544
    // samples to 1513 us.
    EXPECT_NEAR(axis.Minimum(), (1 - 32) * 1.0, 1e-9);
    EXPECT_NEAR(axis.Maximum(), (1 - 32) + 1544.0, 1e-9);
}

// Before the data come, a wide zoom shows the coming capture, not hundreds of times its length.
TEST_F(LanPageTest, AxesBeforeAStreamSpanTheComingCapture) {
    // A 2^28-sample stream at 500 kHz with no pre-trigger; at 2 us a sample it lasts about 536.9
    // s.
    page.SetCapture(500000.0, false, std::int64_t{1} << 28, 0);
    const double capture = 268435456 * 2e-6; // seconds
    const ChartAxis& axis = u().chLAN->BottomAxis();
    // At 1:1 and every narrower zoom, the window is capped at the capture itself, shown in
    // seconds.
    for (const char* zoom : {"1:1", "1:2", "1:400", "1:500"}) {
        SCOPED_TRACE(zoom);
        c().cbLANZoom->setCurrentIndex(c().cbLANZoom->findText(zoom));
        page.LANSetAxes();
        EXPECT_EQ(page.GetLANTimeUnit(), 1.0);
        EXPECT_NEAR(axis.Minimum(), 0.0, 1e-9);
        EXPECT_NEAR(axis.Maximum(), capture, 1e-9);
    }
    c().cbLANZoom->setCurrentIndex(c().cbLANZoom->findText("2:1"));
    // 2:1 halves the window, to about 268.4 s.
    EXPECT_NEAR(axis.Maximum() - axis.Minimum(), capture / 2, 1e-9);
}

// The widest zoom shows the whole of the largest stream capture; data files keep the item indexes they had
// before the wider items came.
TEST_F(LanPageTest, WidestZoomShowsTheWholeCapture) {
    const QStringList items = LANZoomItems();
    // The first, widest item at 128 samples per window covers at least the largest stream size.
    EXPECT_GE(128.0 / LANZoomOfItem(items.first()), static_cast<double>(LANPipeSizeTable(16)));
    EXPECT_EQ(items[kLANZoomOneToOne], "1:1");
    // Items from 1:500 outward are stored as index 0 in files; 1:1 is stored as 15, 2:1 as 16 and
    // 500:1 as 30, and those indexes map back to the same items.
    const std::pair<const char*, int> stored[] = {{"1:5000000", 0}, {"1:1000", 0}, {"1:500", 0},
                                                  {"1:1", 15},      {"2:1", 16},   {"500:1", 30}};
    for (const auto& [item, index] : stored) {
        EXPECT_EQ(LANZoomFileIndex(static_cast<int>(items.indexOf(item))), index) << item;
        if (index > 0) {
            EXPECT_EQ(items[LANZoomItemOfFile(index)], item);
        }
    }

    // 2^20 samples at 2 us last about 2.1 s; at 1:10000 the window is pinned to the line's first
    // and last times.
    const std::int32_t n = 1 << 20;
    TDataBus bus(static_cast<size_t>(n), 0);
    for (std::int32_t i = 0; i < n; i += 3)
        bus[static_cast<size_t>(i)] = 1;
    page.LANShowData(Stream(std::move(bus), 2e-6), false, false, 0.0);
    c().cbLANZoom->setCurrentIndex(c().cbLANZoom->findText("1:10000"));
    const ChartAxis& axis = u().chLAN->BottomAxis();
    const LanLineFacts line = page.Store().Line(0);
    EXPECT_NEAR(axis.Minimum(), line.first, 0.002);
    EXPECT_NEAR(axis.Maximum(), line.last, 0.002);
}

// A stream run tells how long it has read and how long the whole capture takes.
TEST_F(LanPageTest, StreamRunShowsItsProgress) {
    ManualClock clock;
    SetClock(&clock);
    const struct {
        int knob;
        int memoryIndex;
        std::uint32_t elapsedMs;
        const char* shown;
    } cases[] = {
        {20, 4, 300, "0.3 / 0.7"},   // 65,536 samples at 100 kHz
        {26, 16, 12400, "12 / 537"}, // 268,435,456 samples at 500 kHz
    };
    const QLocale locale;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        page.SetLanMemSizeIndex(c.memoryIndex);
        page.SetLanIndexBuf(30); // streams up to 900 kHz
        SetKnob(c.knob);
        page.knLANFrecDivChange();
        ASSERT_FALSE(page.BufferMode());
        u().sbLANRun->setChecked(true);
        page.sbLANRunClick();
        clock.Advance(c.elapsedMs);
        // The text uses the locale's decimal separator, so the dots in the cases are swapped for
        // it.
        EXPECT_EQ(page.LANRunProgressText(), Text(M::strWaitReset) + "  " +
                                                 QString(c.shown).replace('.', locale.decimalPoint()) +
                                                 Text(M::strDim_sek));
        ASSERT_TRUE(done);
        // Ending the run lets the next case start a new one.
        done();
    }
    SetClock(nullptr);
}

// A triggered stream that has run longer than its capture takes says it waits for the trigger.
TEST_F(LanPageTest, StreamRunPastItsTimeWaitsForTheTrigger) {
    ManualClock clock;
    SetClock(&clock);
    page.SetLanMemSizeIndex(4); // 65,536 samples at 100 kHz: 0.7 s
    page.SetLanIndexBuf(30);
    SetKnob(20);
    page.knLANFrecDivChange();
    ASSERT_FALSE(page.BufferMode());
    for (const bool trigger : {false, true}) {
        SCOPED_TRACE(trigger);
        u().sbLANTriggerOn->setChecked(trigger);
        page.sbLANTriggerOnClick();
        u().sbLANRun->setChecked(true);
        page.sbLANRunClick();
        // 0.5 s is within the 0.7 s capture, so no wait text shows; at 4.3 s it shows only when
        // the trigger is on.
        clock.Advance(500);
        EXPECT_FALSE(page.LANRunProgressText().contains(Text(M::strLanWaitTrigger)));
        clock.Advance(3800);
        EXPECT_EQ(page.LANRunProgressText().endsWith(", " + Text(M::strLanWaitTrigger)), trigger);
        ASSERT_TRUE(done);
        done();
    }
    SetClock(nullptr);
}

// A stream whose device stopped sending says so while it runs, and a Stop then says why the capture ends
// early; a stream that is only slow says nothing of the kind.
TEST_F(LanPageTest, AStreamWithoutDataForSecondsSaysTheDeviceStoppedAnswering) {
    page.SetLanMemSizeIndex(16); // 268,435,456 samples
    page.SetLanIndexBuf(30);
    SetKnob(26);
    page.knLANFrecDivChange();
    ASSERT_FALSE(page.BufferMode());
    const struct {
        const char* what;
        StreamSilence silence;
    } cases[] = {{"data came 0.9 s ago", {900, false}}, {"no data for 9.4 s", {9400, true}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.messages.clear();
        stopped = false;
        silence = {};
        u().sbLANRun->setChecked(true);
        page.sbLANRunClick();
        // Set after Run, since the page asks the acquisition about silence only while the stream
        // runs.
        silence = c.silence;
        EXPECT_EQ(page.LANRunProgressText().endsWith(" - " + StreamSilenceText(9400)), c.silence.stalled);
        u().sbLANRun->setChecked(false);
        page.sbLANRunClick();
        ASSERT_TRUE(done);
        done();
        // Stopping a stalled stream shows one message giving the silent time; a slow one shows
        // nothing.
        if (c.silence.stalled) {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].text, StoppedInSilenceText(9400));
            EXPECT_TRUE(dialogs.messages[0].text.contains("9"));
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
        }
    }
}

// A triggered buffered run that has not ended long after its capture's time says it waits for the trigger,
// as a stream does.
TEST_F(LanPageTest, BufferedRunPastItsTimeWaitsForTheTrigger) {
    ManualClock clock;
    SetClock(&clock);
    ASSERT_TRUE(page.BufferMode());
    for (const bool trigger : {false, true}) {
        SCOPED_TRACE(trigger);
        u().sbLANTriggerOn->setChecked(trigger);
        page.sbLANTriggerOnClick();
        u().sbLANRun->setChecked(true);
        page.sbLANRunClick();
        // A named timer drives the progress text while a buffered run lasts and stops when the run
        // ends.
        auto* progress = page.findChild<QTimer*>("timerLANRunProgress");
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->isActive());
        EXPECT_EQ(page.LANRunProgressText(), Text(M::strWaitReset));
        // 4.3 s is long past a 1544-sample buffer at 1 MHz, so a triggered run adds the wait text.
        clock.Advance(4300);
        EXPECT_EQ(page.LANRunProgressText(), trigger
                                                 ? Text(M::strWaitReset) + ", " + Text(M::strLanWaitTrigger)
                                                 : Text(M::strWaitReset));
        ASSERT_TRUE(done);
        done();
        EXPECT_FALSE(progress->isActive());
    }
    SetClock(nullptr);
}

TEST_F(LanPageTest, StreamOfAThousandSamplesASecondShowsMilliseconds) {
    TDataBus bus(65536, 0);
    for (size_t i = 0; i < bus.size(); ++i)
        bus[i] = static_cast<std::uint8_t>(i / 10);
    SetKnob(0);
    page.knLANFrecDivChange();
    // At 1 kHz the unit is milliseconds, the default window of 128 samples is 0 to 128 ms, and a
    // step is 1 ms.
    page.LANShowData(Stream(std::move(bus), 1e-3), false, false, 0.0);
    EXPECT_EQ(page.GetLANTimeUnit(), 1000.0);
    const ChartAxis& axis = u().chLAN->BottomAxis();
    EXPECT_NEAR(axis.Minimum(), 0.0, 1e-9);
    EXPECT_NEAR(axis.Maximum(), 128.0, 1e-9);
    EXPECT_FALSE(page.LANHasData());
    const LanLineFacts f = page.Store().Line(0);
    EXPECT_EQ(f.count, 65536);
    EXPECT_DOUBLE_EQ(f.step, 1.0);
}

TEST_F(LanPageTest, StreamTriggerSampleIsAtTimeZero) {
    TDataBus bus(1000, 0);
    for (size_t i = 100; i < bus.size(); ++i)
        bus[i] = 0x20; // A.5 rises at sample 100, the newest of a 101-sample ring
    page.LANShowData(Stream(std::move(bus), 1e-5, 101), false, false, 0.0);
    const LanLineFacts f = page.Store().Line(5);
    // LANSampleAt maps time 0 to index 100, which must be high with the sample before it low.
    const std::int64_t zero = LANSampleAt(0.0, f.first, f.step, f.count);
    EXPECT_EQ(zero, 100);
    EXPECT_EQ(page.Store().Level(5, zero, zero + 1), LineLevel::High);
    EXPECT_EQ(page.Store().Level(5, zero - 1, zero), LineLevel::Low);
}

TEST_F(LanPageTest, StreamMaskHidesLines) {
    page.SetLanUseChMask(0x05);
    page.LANShowData(Stream(TDataBus(100, 0xFF), 1e-6), false, false, 0.0);
    EXPECT_TRUE(page.Store().Line(0).hasPoints);
    EXPECT_FALSE(page.Store().Line(1).hasPoints);
    EXPECT_TRUE(page.Store().Line(2).hasPoints);
    // Only eight line bits are kept, so 511 reads back as 255.
    page.SetLanUseChMask(511);
    EXPECT_EQ(page.LanUseChMask(), 255);
}

TEST_F(LanPageTest, StopCodesWarnAndShowNothing) {
    // Stop codes 2 and 3 each show their message and leave the chart empty.
    const std::pair<int, M> codes[] = {{2, M::strLanErrOutMemAs}, {3, M::strLanErrOutMemRe}};
    for (const auto& [code, text] : codes) {
        auto failed = Stream({}, 1e-6);
        failed->LanStopCode = static_cast<std::uint16_t>(code);
        page.LANShowData(failed, false, false, 0.0);
        ASSERT_FALSE(dialogs.messages.empty());
        EXPECT_EQ(dialogs.messages.back().text, Text(text));
        EXPECT_FALSE(page.Store().Line(0).hasPoints);
    }
    // A read error shows what was read before it, then says so once: without a device held, as such.
    dialogs.messages.clear();
    auto cut = Stream(TDataBus(300, 0x01), 1e-6);
    // Code 1 still shows the 300 samples read and says once that there is no device.
    cut->LanStopCode = 1;
    page.LANShowData(cut, false, false, 0.0);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages.back().text, Text(M::strNoDevice));
    EXPECT_EQ(page.ShownCapture(), cut.get());
    EXPECT_EQ(page.Store().Line(0).count, 300);
    // A stored stream capture is shown whatever the last capture's outcome.
    page.LANShowData(Stream(TDataBus(300, 0x01), 1e-6), true, true, -5.0);
    EXPECT_TRUE(page.Store().Line(0).hasPoints);
    EXPECT_DOUBLE_EQ(page.Store().Line(0).first, -5.0);
}

TEST(LanMarkerTimeText, AValueThatRoundsToZeroHasNoMinusSign) {
    const QString dot = QLocale().decimalPoint();
    const struct {
        double t;
        QString shown;
    } cases[] = {
        {0.0, " 0" + dot + "00"},     {-0.0, " 0" + dot + "00"},      {-0.001, " 0" + dot + "00"},
        {-0.0049, " 0" + dot + "00"}, {0.004, " 0" + dot + "00"},     {-0.006, "-0" + dot + "01"},
        {-0.01, "-0" + dot + "01"},   {-99.999, "-100" + dot + "00"}, {-100.04, "-100" + dot + "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(LANTimeText(c.t).toStdString(), c.shown.toStdString());
    }
}

TEST_F(LanPageTest, MarkerReadOuts) {
    // The binary text splits the byte into nibbles with a dot.
    EXPECT_EQ(LANBinText(0x5C), "0101.1100");
    EXPECT_EQ(LANHexText(0x5C), "0x5C");
    EXPECT_EQ(LANHexText(0x0A), "0x0A");
    const QString dot = QLocale().decimalPoint();
    // 1234.4 keeps no decimals and -150.25 keeps one, while 3.14159 keeps two.
    EXPECT_EQ(LANTimeText(1234.4), " 1234");
    EXPECT_EQ(LANTimeText(-150.25), "-150" + dot + "2");
    EXPECT_EQ(LANTimeText(3.14159), " 3" + dot + "14");
    page.LANShowData(Buffered(1544, 0, 1e-6, [](int i) { return static_cast<std::uint8_t>(i); }), false,
                     false, 0.0);
    u().chLAN->repaint();
    QApplication::processEvents();
    // The first after-draw puts marker 1 at the plot's left edge: sample 0.
    EXPECT_EQ(u().lbLANMarker1BusAHex->text(), "0x00");
    EXPECT_EQ(u().lbLANMarker1BusABin->text(), "0000.0000");
}

// Markers put on samples (a search hit, a protocol window's row) show those samples' own times and values,
// late in a long capture and whatever a pixel is worth.
TEST_F(LanPageTest, MarkersKeepTheExactTimesOfTheirSamples) {
    const std::int64_t n = std::int64_t{1} << 20;
    TDataBus bus(static_cast<size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        bus[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    const TDataBus kept = bus;
    page.LANShowData(Stream(std::move(bus), 2e-6), false, false, 0.0); // 500 kHz
    u().chLAN->repaint();
    QApplication::processEvents();
    ASSERT_EQ(page.GetLANTimeUnit(), 1e6);
    const QString us = Text(M::strDim_us);
    for (const std::int64_t i1 : {std::int64_t{1000}, n - 1001, n - 3}) {
        SCOPED_TRACE(i1);
        // Marker 1 jumps to sample i1, and marker 2 is put two samples on (in us, 2 us a sample);
        // the difference reads exactly 4 us, even near the end of the 2^20 samples.
        page.LANGotoTime(0, 1, static_cast<double>(i1) * 2e-6);
        page.LANPutMarker(2, static_cast<double>(i1 + 2) * 2.0);
        EXPECT_EQ(u().lbLANMarker2Sub1Time->text(), LANTimeText(4.0) + us);
        EXPECT_EQ(u().lbLANMarker1Time->text(), LANTimeText(static_cast<double>(i1) * 2.0) + us);
        EXPECT_EQ(u().lbLANMarker1BusAHex->text(), LANHexText(kept[static_cast<size_t>(i1)]));
        EXPECT_EQ(u().lbLANMarker2BusAHex->text(), LANHexText(kept[static_cast<size_t>(i1 + 2)]));
    }
}

// At the widest zoom a triggered 1 MHz capture is shown in seconds: the window is the capture, no more, and
// the read-outs still tell its samples apart.
TEST_F(LanPageTest, AWideZoomKeepsTheWindowOnTheCaptureAndTheReadOutsExact) {
    // The widest zoom, in seconds, pins the window to the capture's own first and last times.
    c().cbLANZoom->setCurrentIndex(c().cbLANZoom->findText("1:5000000"));
    page.LANShowData(Buffered(1544, 32, 1e-6, [](int i) { return static_cast<std::uint8_t>(i); }), false,
                     false, 0.0);
    u().chLAN->repaint();
    QApplication::processEvents();
    ASSERT_EQ(page.GetLANTimeUnit(), 1.0);
    const ChartAxis& axis = u().chLAN->BottomAxis();
    const LanLineFacts line = page.Store().Line(0);
    EXPECT_NEAR(axis.Minimum(), line.first, 1e-9);
    EXPECT_NEAR(axis.Maximum(), line.last, 1e-9);
    const QString sec = Text(M::strDim_sek), dot = QLocale().decimalPoint();
    // Marker 1 at -10 us, within the 32 pre-trigger samples, reads "-0.000010"; the difference to
    // marker 2 at 761 us is 771 us.
    page.LANPutMarker(1, -10e-6);
    page.LANPutMarker(2, 761e-6);
    EXPECT_EQ(u().lbLANMarker1Time->text(), "-0" + dot + "000010" + sec);
    EXPECT_EQ(u().lbLANMarker2Time->text(), "0" + dot + "000761" + sec);
    EXPECT_EQ(u().lbLANMarker2Sub1Time->text(), "0" + dot + "000771" + sec);
    // With 32 pre-trigger samples, time 761 us is sample 32 + 761, and the value is that index cut
    // to 8 bits.
    EXPECT_EQ(u().lbLANMarker2BusAHex->text(), LANHexText(static_cast<std::uint8_t>(32 + 761)));
    // Without a sample step the two decimals stand.
    EXPECT_EQ(LANTimeText(0.25, 0.0), " 0" + dot + "25");
    // With a 1e-5 step, five decimals are shown; with no step, the usual two decimals with a
    // leading space.
    EXPECT_EQ(LANTimeText(0.25, 1e-5), "0" + dot + "25000");
}

// The markers' read-outs name times inside the window their lines stand in, after the generator comes on
// and the rate changes under them.
TEST_F(LanPageTest, ReadOutsFollowTheMarkersAfterGeneratorAndRateChange) {
    c().cbLANZoom->setCurrentIndex(c().cbLANZoom->findText("1:5000000"));
    page.LANShowData(Buffered(1544, 0, 1e-6, [](int i) { return static_cast<std::uint8_t>(i); }), false,
                     false, 0.0);
    u().chLAN->repaint();
    QApplication::processEvents();
    page.LANPutMarker(1, 700e-6 * page.GetLANTimeUnit());
    page.LANPutMarker(2, 1500e-6 * page.GetLANTimeUnit());
    c().sbLANModeBusG->setChecked(true);
    page.sbLANModeBusGClick();
    u().chLAN->repaint();
    QApplication::processEvents();
    // At 100 kHz the 1544-step generator table lasts 15.44 ms against 1.544 ms for the 1 MHz
    // capture.
    SetKnob(20); // 100 kHz: the generator's table runs ten times longer than the capture
    page.knLANFrecDivChange();
    u().chLAN->repaint();
    QApplication::processEvents();
    const ChartAxis& axis = u().chLAN->BottomAxis();
    // The read-out may differ from the time at the line by up to two pixels' worth of time.
    const double pixel = (axis.Maximum() - axis.Minimum()) / u().chLAN->PlotRect().width();
    const QString unit = Text(page.GetLANTimeUnit() == 1.0      ? M::strDim_sek
                              : page.GetLANTimeUnit() == 1000.0 ? M::strDim_ms
                                                                : M::strDim_us);
    const std::pair<QLabel*, QLabel*> markers[] = {{u().lbLANMarker1Time, u().imLANMarkerLine_1},
                                                   {u().lbLANMarker2Time, u().imLANMarkerLine_2}};
    for (const auto& [label, line] : markers) {
        QString text = label->text();
        ASSERT_TRUE(text.endsWith(unit)) << text.toStdString();
        text.chop(unit.size());
        // The time is read one pixel right of the line widget's left edge.
        EXPECT_NEAR(QLocale().toDouble(text.trimmed()), axis.ValueAt(line->x() + 1), 2.0 * pixel)
            << label->text().toStdString();
    }
}

// The frequency generator's read-outs beside B.0-B.4 show their whole texts, in any language.
TEST_F(LanPageTest, GeneratorInfoShowsItsWholeText) {
    QLabel* const labels[] = {u().lbPCAInfoCh0, u().lbPCAInfoCh1, u().lbPCAInfoCh4};
    const QString texts[] = {"Frequency generator 7.04 kHz", "PWM duty ratio 0.39 %, frequency 7.8125 kHz",
                             QString::fromUtf8("Relación de trabajo PWM 50,00 %, frecuencia 7,8125 kHz")};
    for (int k = 0; k < 3; ++k) {
        const int channel = k == 2 ? 4 : k;
        // Channel 4's label is the third one checked; the Spanish text tests a wider, non-ASCII
        // string.
        page.ShowGeneratorInfo(channel, texts[k]);
        QApplication::processEvents();
        EXPECT_TRUE(labels[k]->isVisible());
        EXPECT_GE(labels[k]->width(), labels[k]->fontMetrics().horizontalAdvance(texts[k]))
            << texts[k].toStdString();
    }
    // No text hides the label.
    page.ShowGeneratorInfo(0, std::nullopt);
    EXPECT_FALSE(labels[0]->isVisible());
}

// The lines apart, and each marker's time that of the sample at its line (within `sample`, chart units).
void ExpectMarkersApartAndReadWhereTheyStand(const LANInstrumentPage& page, double sample) {
    const Ui::LANInstrumentPage& u = page.ui();
    const ChartAxis& axis = u.chLAN->BottomAxis();
    EXPECT_NE(u.imLANMarkerLine_1->x(), u.imLANMarkerLine_2->x());
    EXPECT_NE(u.lbLANMarker1Time->text(), u.lbLANMarker2Time->text());
    for (const auto& [marker, line] :
         {std::pair{1, u.imLANMarkerLine_1}, std::pair{2, u.imLANMarkerLine_2}}) {
        // Each marker's time matches the time under its line within one sample, and lies within
        // the window give or take a sample.
        EXPECT_NEAR(page.MarkerTime(marker), axis.ValueAt(line->x() + 1), sample) << marker;
        EXPECT_GE(page.MarkerTime(marker), axis.Minimum() - sample) << marker;
        EXPECT_LE(page.MarkerTime(marker), axis.Maximum() + sample) << marker;
    }
}

// The view jumping away from both markers while the plot changes size (the generator's group comes in
// beside it) leaves them apart, each reading the time where it stands.
TEST_F(LanPageTest, MarkersStayApartWhenTheViewJumpsAwayFromBoth) {
    SetKnob(36); // 8 MHz
    page.knLANFrecDivChange();
    // 128 samples at 8 MHz with distinct values, so the two markers first read different times.
    page.LANShowData(Buffered(128, 0, 0.125e-6, [](int i) { return static_cast<std::uint8_t>(i); }), false,
                     false, 0.0);
    u().chLAN->repaint();
    QApplication::processEvents();
    ASSERT_NE(u().lbLANMarker1Time->text(), u().lbLANMarker2Time->text());
    SetKnob(31); // 1 MHz
    page.knLANFrecDivChange();
    const int plotWidth = u().chLAN->PlotRect().width();
    // The switch to 1 MHz and the generator group appearing together move the view and narrow the
    // plot.
    c().sbLANModeBusG->setChecked(true);
    page.sbLANModeBusGClick();
    // Several passes let the deferred layout and repaints settle.
    for (int k = 0; k < 3; ++k) {
        QApplication::processEvents();
        u().chLAN->repaint();
    }
    ASSERT_NE(u().chLAN->PlotRect().width(), plotWidth); // the case: a resize with the jump
    ExpectMarkersApartAndReadWhereTheyStand(page, 1.0);
}

// The time axis' labels widen and narrow with its unit and zoom, and the plot's edges move with them: the
// markers stay on the plot, each head over its line.
TEST_F(LanPageTest, MarkersStayOnThePlotWhenItsEdgesMove) {
    Chart& chart = *u().chLAN;
    auto repaint = [&] {
        chart.repaint();
        QApplication::processEvents();
    };
    auto zoomTo = [&](const char* item) {
        const int i = c().cbLANZoom->findText(QString::fromLatin1(item));
        ASSERT_GE(i, 0) << item;
        c().cbLANZoom->setCurrentIndex(i);
    };
    repaint();
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"1 kHz", [&] { SetKnob(0); }},         {"zoom 20:1", [&] { zoomTo("20:1"); }},
        {"zoom 1:1", [&] { zoomTo("1:1"); }},   {"1 MHz", [&] { SetKnob(31); }},
        {"zoom 20:1", [&] { zoomTo("20:1"); }}, {"1 kHz", [&] { SetKnob(0); }},
    };
    // Records each left plot edge seen; the test needs more than one to have checked a moving
    // edge.
    std::set<int> lefts{chart.PlotRect().left()};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        repaint();
        const QRect plot = chart.PlotRect();
        lefts.insert(plot.left());
        for (const auto& [line, head] : {std::pair{u().imLANMarkerLine_1, u().imLANMarker_1},
                                         std::pair{u().imLANMarkerLine_2, u().imLANMarker_2}}) {
            // Each line stays within the plot, and its head widget stands 7 px left of it.
            EXPECT_GE(line->x(), plot.left() - 1);
            EXPECT_LE(line->x(), plot.right() - 1);
            EXPECT_EQ(head->x(), line->x() - 7);
        }
    }
    EXPECT_GT(lefts.size(), 1u); // the labels did change the plot's width
}

TEST_F(LanPageTest, ScrollMovesTheWindowBySpanFractions) {
    page.LANShowData(Buffered(1544, 0, 1e-6, [](int i) { return static_cast<std::uint8_t>(i); }), false,
                     false, 0.0);
    u().chLAN->repaint();
    QApplication::processEvents();
    const ChartAxis& axis = u().chLAN->BottomAxis();
    ASSERT_NEAR(axis.Minimum(), 0.0, 1e-9);
    ASSERT_NEAR(axis.Maximum(), 128.0, 1e-9);
    QScrollBar* bar = c().scbrLAN;
    // 1544 samples at 1 us run from 0 to 1543 us.
    const double span = 1543.0;
    // The scroll bar works in kScrollScale units over the span, so a page is the 128 us window's
    // share of 1543.
    EXPECT_EQ(bar->pageStep(), static_cast<int>(std::round(128.0 / span * kScrollScale)));
    // A quarter of the scale moves the window's start to 1543 / 4 = 385.75 us and keeps its 128 us
    // width.
    bar->setValue(static_cast<int>(kScrollScale / 4));
    EXPECT_NEAR(axis.Minimum(), span / 4, 0.002);
    EXPECT_NEAR(axis.Maximum() - axis.Minimum(), 128.0, 0.002);
    bar->setValue(bar->maximum());
    EXPECT_NEAR(axis.Maximum(), span, 0.002);
}

// ---- End to end on the simulated device ----------------------------------------------------------------

class LanPageDeviceTest : public WorkerTest {
protected:
    void SetUp() override {
        WorkerTest::SetUp();
        // The simulated device is set with bus A reversed, and the page is told to match, so bus A
        // data read straight.
        sim().Device().State().inputs.busAReversed = true; // the newer device the built-in setting expects
        page.SetBusAInverse(true);
        page.resize(1300, 800);
        page.show();
        QApplication::processEvents();
    }
    // Presses Run and waits for the capture's end.
    bool Run() {
        // Run is only done when the button has unchecked itself and no worker remains. On a
        // timeout the simulator's log and that state are printed to help find where the run stuck.
        page.ui().sbLANRun->setChecked(true);
        page.sbLANRunClick();
        const bool ok =
            PumpUntil([this] { return !page.ui().sbLANRun->isChecked() && AcqWorker::Count() == 0; });
        if (!ok) {
            for (const auto& e : sim().Log())
                std::fprintf(stderr, "log kind %d status %d bytes %zu first %d\n", static_cast<int>(e.kind),
                             static_cast<int>(e.status), e.bytes.size(), e.bytes.empty() ? -1 : e.bytes[0]);
            std::fprintf(stderr, "checked %d workers %d\n", page.ui().sbLANRun->isChecked(),
                         AcqWorker::Count());
        }
        return ok;
    }
    // The capture the page shows; an empty one before the first.
    const LanCapture& Shown() const {
        // A static empty capture stands in before any capture is shown, so tests read counts of 0
        // rather than dereferencing null.
        static const LanCapture none;
        return page.ShownCapture() != nullptr ? *page.ShownCapture() : none;
    }
    LANInstrumentPage page;
    FakeDialogs dialogs;
};

TEST_F(LanPageDeviceTest, OneMegahertzBufferShowsTheCounter) {
    page.ui().knLANFrecDiv->SetIndexSelectData(31);
    ASSERT_TRUE(Run());
    ASSERT_EQ(Shown().BusACount, 1544);
    EXPECT_TRUE(page.LANHasData());
    int steps = 0;
    // The simulated counter on bus A's low six bits rises by one at a time; 1544 samples at ten a
    // step give about 154 steps.
    for (int i = 1; i < Shown().BusACount; ++i)
        if ((Shown().BusAData[i] & 0x3F) != (Shown().BusAData[i - 1] & 0x3F)) {
            ++steps;
            ASSERT_EQ((Shown().BusAData[i] - Shown().BusAData[i - 1]) & 0x3F, 1) << i;
        }
    EXPECT_NEAR(steps, 154, 2); // ten samples a step
    EXPECT_EQ(page.Store().Line(0).count, 1544);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(LanPageDeviceTest, StreamTriggeredOnARisingEdgeHasItAtTimeZero) {
    page.ui().knLANFrecDiv->SetIndexSelectData(20); // 100 kHz: "Pipe"
    page.ui().cbLANTriggerEdgeCh->setCurrentIndex(5);
    page.ui().sbLANTriggerEdgeRising->setChecked(true);
    // The trigger mask handler switches the trigger on itself; at 100 kHz this gives a
    // 65536-sample stream with 6554 samples before the trigger.
    page.sbLANTriggerMaskOnBusAClick(); // switches the trigger on
    ASSERT_TRUE(page.ui().sbLANTriggerOn->isChecked());
    ASSERT_FALSE(page.BufferMode());
    ASSERT_EQ(page.BufferSize(), 65536);
    ASSERT_EQ(page.PreTrigger(), 6554);
    ASSERT_TRUE(Run());
    ASSERT_EQ(Shown().LanStopCode, 0);
    ASSERT_EQ(Shown().BusACount, 65536);
    const LanLineFacts f = page.Store().Line(5);
    ASSERT_EQ(f.count, 65536);
    const std::int64_t zero = LANSampleAt(0.0, f.first, f.step, f.count);
    ASSERT_GE(zero, 1);
    EXPECT_EQ(page.Store().Level(5, zero, zero + 1), LineLevel::High);
    EXPECT_EQ(page.Store().Level(5, zero - 1, zero), LineLevel::Low);
    // The rising edge on A.5 lands at index 6553, where time 0 maps.
    EXPECT_EQ(zero, 6553);
}

TEST_F(LanPageDeviceTest, SixteenLinesShowBusBClocks) {
    page.ui().knLANFrecDiv->SetIndexSelectData(20); // 100 kHz
    page.ui().sbLANModeBusA->setChecked(true);
    // The sixteen-line mode is taken up by calling the bus mode handler, which keeps the 100 kHz
    // run buffered.
    page.sbLANModeBusGClick();
    ASSERT_TRUE(page.BufferMode());
    ASSERT_TRUE(Run());
    // In sixteen-line mode bus B holds 772 samples, half of the 1544.
    ASSERT_EQ(Shown().BusBCount, 772);
    // B.0 is the 1 kHz clock: a period of 100 samples.
    std::vector<int> rises;
    for (int i = 1; i < Shown().BusBCount; ++i)
        if ((Shown().BusBData[i] & 1) && !(Shown().BusBData[i - 1] & 1)) rises.push_back(i);
    ASSERT_GE(rises.size(), 3u);
    // At 100 kHz a 1 kHz clock rises every 100 samples.
    for (size_t k = 1; k < rises.size(); ++k)
        EXPECT_EQ(rises[k] - rises[k - 1], 100);
    EXPECT_EQ(page.Store().Line(8).count, 772);
}

TEST_F(LanPageDeviceTest, ExternalClockOnB3AdvancesTheCounterTenASample) {
    // The external clock on B.3 advances the counter by ten per sample, so the 99 differences
    // among the first 100 samples sum to about 990.
    page.SetLanChExtSmpl(3);
    page.ui().knLANFrecDiv->SetIndexSelectData(31);
    page.ui().sbLANExtSampling->click();
    ASSERT_TRUE(Run());
    ASSERT_GT(Shown().BusACount, 100);
    int total = 0;
    for (int i = 1; i < 100; ++i)
        total += (Shown().BusAData[i] - Shown().BusAData[i - 1]) & 0x3F;
    EXPECT_NEAR(total, 990, 1);
}

TEST_F(LanPageDeviceTest, EightMegahertz) {
    page.ui().knLANFrecDiv->SetIndexSelectData(36);
    ASSERT_TRUE(Run());
    EXPECT_EQ(Shown().BusACount, 128);
    EXPECT_EQ(page.Store().Line(0).count, 128);
}

TEST_F(LanPageDeviceTest, StopDuringAStreamShowsWhatWasCaptured) {
    // Four million samples at 1 kHz give time to stop the run while transfers are slowed.
    page.SetLanMemSizeIndex(10); // four million samples: long enough to stop it on the way
    page.ui().knLANFrecDiv->SetIndexSelectData(0);
    page.ui().sbLANRun->setChecked(true);
    page.sbLANRunClick();
    ASSERT_EQ(AcqWorker::Count(), 1);
    ASSERT_TRUE(SlowTransfersAfter(20));
    page.ui().sbLANRun->setChecked(false);
    page.sbLANRunClick();
    // After Stop the worker ends, the button reads Start again, and what was read before the stop
    // is shown, more than nothing and less than the full 2^22.
    ASSERT_TRUE(PumpUntil([] { return AcqWorker::Count() == 0; }));
    QApplication::processEvents();
    EXPECT_EQ(AcqWorker::Count(), 0);
    EXPECT_FALSE(page.ui().sbLANRun->isChecked());
    EXPECT_EQ(page.ui().sbLANRun->text(), Text(M::strStart));
    ASSERT_GT(Shown().BusACount, 0);
    ASSERT_LT(Shown().BusACount, 1 << 22);
    EXPECT_TRUE(page.Store().Line(0).hasPoints);
    EXPECT_EQ(page.Store().Line(0).count, Shown().BusACount);
    EXPECT_TRUE(dialogs.messages.empty());
}

// ---- Merge --------------------------------------------------------------------------------------------

class LanMergeTest : public LanPageTest {
protected:
    const LanCapture& Shown() const { return *page.ShownCapture(); }
    // The kept capture holds i & 0x7F; the chart unit is set first, then merge mode is switched
    // on.
    void Keep(double period, double unit) {
        page.SetLANTimeUnit(unit);
        page.LANShowData(Buffered(1544, 0, period, [](int i) { return static_cast<std::uint8_t>(i & 0x7F); }),
                         false, false, 0.0);
        page.miLANPatchClick(); // merge mode on
        ASSERT_TRUE(page.MergeMode());
    }
    void Reset() {
        // Turns merge mode off if on and clears every series, so each case starts without a kept
        // capture.
        if (page.MergeMode()) page.miLANPatchClick();
        page.LANClearSeries(0, kLANSeriesCount - 1);
    }
    void Arrive(double period) {
        page.LANShowData(
            Buffered(1544, 0, period, [](int i) { return static_cast<std::uint8_t>(0x80 | (i & 0x7F)); }),
            false, false, 0.0);
    }
};

TEST_F(LanMergeTest, TwoFullCapturesJoinWithTheirOneSampleOverlap) {
    Keep(1e-6, 1e6);
    Arrive(1e-6);
    EXPECT_FALSE(u().spbtPatch->isHidden());
    EXPECT_EQ(page.MergeOffset(), 1543);
    EXPECT_EQ(page.Store().Line(16).count, 1544);
    Click(u().spbtPatch);
    // 1543 kept samples plus 1544 arriving ones give 3087; index 1543 is the arrival's first
    // sample, 0x80.
    ASSERT_EQ(Shown().BusAData.size(), 3087u);
    EXPECT_EQ(Shown().BusACount, 3087);
    EXPECT_EQ(Shown().BusAData[1542], 1542 & 0x7F);
    EXPECT_EQ(Shown().BusAData[1543], 0x80);
    EXPECT_EQ(Shown().BusAData[3086], 0x80 | (1543 & 0x7F));
    EXPECT_TRUE(u().spbtPatch->isHidden());
    EXPECT_FALSE(page.Store().Line(16).hasPoints);
    EXPECT_EQ(page.Store().Line(0).count, 3087);
}

// A marker over the dotted capture reads its own time there, before the merge and after it, with the
// joined record's values.
TEST_F(LanMergeTest, AMarkerOverTheMergeCaptureReadsWhereItStands) {
    Keep(1e-6, 1e6);
    Arrive(1e-6);
    u().chLAN->repaint();
    QApplication::processEvents();
    const QString us = Text(M::strDim_us);
    // Times past the kept capture fall on the dotted arriving capture and must read exactly their
    // own time.
    for (const double t : {1644.0, 1600.0, 2000.0}) {
        SCOPED_TRACE(t);
        page.LANPutMarker(2, t);
        EXPECT_EQ(u().lbLANMarker2Time->text(), LANTimeText(t, 1.0) + us);
    }
    page.LANPutMarker(2, 1644.0);
    Click(u().spbtPatch);
    u().chLAN->repaint();
    QApplication::processEvents();
    EXPECT_EQ(u().lbLANMarker2Time->text(), LANTimeText(1644.0, 1.0) + us);
    // After the join, 1644 us is arriving sample 1644 - 1543 = 101.
    EXPECT_EQ(u().lbLANMarker2BusAHex->text(), LANHexText(static_cast<std::uint8_t>(0x80 | (1644 - 1543))));
}

TEST_F(LanMergeTest, ShiftedJoinsLandWhereTheUserPutThem) {
    for (int position = 20; position <= 31; ++position) {
        for (double unit : {1.0, 1000.0, 1e6}) {
            SCOPED_TRACE(::testing::Message() << "position " << position << " unit " << unit);
            const double period = 1.0 / SnapFrequency(LANKnobRates()[static_cast<size_t>(position)]);
            Reset();
            Keep(period, unit);
            Arrive(period);
            // Each press shifts once: two left and one right move the offset from 1543 to 1542, so
            // the join drops one kept sample and holds 1542 + 1544 = 3086.
            page.spbtPatchShiftLeftMouseDown();
            page.spbtPatchShiftLeftMouseDown();
            page.spbtPatchShiftLeftMouseUp();
            page.spbtPatchShiftRightMouseDown();
            page.spbtPatchShiftLeftMouseUp();
            EXPECT_EQ(page.MergeOffset(), 1542);
            page.spbtPatchClick();
            ASSERT_EQ(Shown().BusAData.size(), 3086u);
            EXPECT_EQ(Shown().BusAData[1541], 1541 & 0x7F);
            EXPECT_EQ(Shown().BusAData[1542], 0x80);
            EXPECT_EQ(Shown().BusAData[3085], 0x80 | (1543 & 0x7F));
        }
    }
}

TEST_F(LanMergeTest, LeftShiftStopsAtTheKeptCapturesStart) {
    Keep(1e-6, 1e6);
    Arrive(1e-6);
    // An offset of 1 is one sample right of the kept capture's start; one left press reaches 0,
    // and no further press goes below it.
    page.LANShiftMerge(-1542); // one sample right of the kept capture's start
    ASSERT_EQ(page.MergeOffset(), 1);
    page.spbtPatchShiftLeftMouseDown();
    EXPECT_EQ(page.MergeOffset(), 0);
    page.spbtPatchShiftLeftMouseUp();
    // A tick after the release finds no button held and ends the timer.
    page.timerRepeatPatchShiftTimer(); // tag 0: the timer ends
    page.spbtPatchShiftLeftMouseDown();
    EXPECT_EQ(page.MergeOffset(), 0);
    QTimer* repeat = nullptr;
    // The repeat timer is found whichever of its two intervals it has at the time.
    for (QTimer* t : page.findChildren<QTimer*>())
        if (t->interval() == 1000 || t->interval() == 50) repeat = t;
    ASSERT_NE(repeat, nullptr);
    EXPECT_FALSE(repeat->isActive());
}

TEST_F(LanMergeTest, RepeatAfterASecondThenEveryFiftyMilliseconds) {
    Keep(1e-6, 1e6);
    Arrive(1e-6);
    // A right press shifts once, to 1544, and starts the repeat timer at 1000 ms.
    page.spbtPatchShiftRightMouseDown();
    EXPECT_EQ(page.MergeOffset(), 1544);
    QTimer* repeat = nullptr;
    for (QTimer* t : page.findChildren<QTimer*>())
        if (t->interval() == 1000) repeat = t;
    ASSERT_NE(repeat, nullptr);
    EXPECT_TRUE(repeat->isActive());
    // The first tick shifts again and drops the interval to 50 ms.
    page.timerRepeatPatchShiftTimer();
    EXPECT_EQ(repeat->interval(), 50);
    EXPECT_EQ(page.MergeOffset(), 1545);
    page.spbtPatchShiftLeftMouseUp();
    // After the release the next tick stops the timer and restores the 1000 ms delay.
    page.timerRepeatPatchShiftTimer();
    EXPECT_FALSE(repeat->isActive());
    EXPECT_EQ(repeat->interval(), 1000);
}

TEST_F(LanMergeTest, DifferentPeriodsAreRefusedLeavingEverythingAsItWas) {
    Keep(1e-6, 1e6);
    // A 2 us capture arriving beside a 1 us one warns at once; the join is refused with a second
    // message and changes nothing.
    Arrive(2e-6);
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().text, Text(M::strPathFdDiff));
    const TDataBus before = Shown().BusAData;
    page.spbtPatchClick();
    EXPECT_EQ(dialogs.messages.back().text, Text(M::strPathFdDiffErr));
    EXPECT_EQ(Shown().BusAData, before);
    EXPECT_EQ(Shown().BusACount, 1544);
    EXPECT_TRUE(page.Store().Line(16).hasPoints);
    EXPECT_FALSE(u().spbtPatch->isHidden());
}

TEST_F(LanMergeTest, StoredCaptureIsShownNotMerged) {
    Keep(1e-6, 1e6);
    Arrive(1e-6);
    // With both flags true the capture replaces the view, and the merge capture and its button go.
    page.LANShowData(Buffered(500, 0, 1e-6, [](int) { return std::uint8_t{0x03}; }), true, true, 0.0);
    EXPECT_FALSE(page.Store().Line(16).hasPoints);
    EXPECT_EQ(page.Store().Line(0).count, 500);
    EXPECT_TRUE(u().spbtPatch->isHidden());
}

TEST_F(LanMergeTest, MergeModeOffDropsTheMergeCapture) {
    Keep(1e-6, 1e6);
    Arrive(1e-6);
    page.miLANPatchClick();
    EXPECT_FALSE(page.MergeMode());
    EXPECT_FALSE(page.Store().Line(16).hasPoints);
    EXPECT_TRUE(u().spbtPatch->isHidden());
}

} // namespace
