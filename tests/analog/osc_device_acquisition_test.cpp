#include "analog/osc_device_acquisition.h"

#include "app/program_windows.h"
#include "device/calibration.h"
#include "device/usb_math.h"
#include "frame/OscKnob.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "support/main_window_startup.h"
#include "support/worker_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// The main window on the simulated device, whose default inputs are a 1 kHz sine of 1 V on channel A and a
// 1 kHz square of 0.5 V on channel B.
class OscEndToEndTest : public WorkerTest {
protected:
    void SetUp() override {
        WorkerTest::SetUp();
        window = std::make_unique<TfmMain>(CreateModePage);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
        page().frameControls().knOscCh1->SetIndexSelectData(9); // 1 V
        page().frameControls().knOscCh2->SetIndexSelectData(9);
    }
    void TearDown() override {
        if (page().RunButtonDown()) {
            page().frameControls().sbOscRun->setChecked(false);
            page().sbOscRunClick();
        }
        PumpUntil([this] { return !page().RunButtonDown(); });
        window.reset();
        WorkerTest::TearDown();
    }
    OscInstrumentPage& page() { return *static_cast<OscInstrumentPage*>(window->tsOsc()); }
    QAbstractButton* button(const char* name) { return window->findChild<QAbstractButton*>(name); }
    // Measured values against the simulated signals.
    static void ExpectSine(const TRSignalParams& p) {
        EXPECT_NEAR(p.Uc, 0.0, 0.03);
        EXPECT_NEAR(p.Uv, 1.0 / std::sqrt(2.0), 0.03);
        EXPECT_NEAR(p.F, 1000.0, 10.0);
    }
    static void ExpectSquare(const TRSignalParams& p) {
        EXPECT_NEAR(p.Uc, 0.0, 0.06);
        EXPECT_NEAR(p.Uv, 0.5, 0.03);
        EXPECT_NEAR(p.F, 1000.0, 10.0);
    }

    std::unique_ptr<TfmMain> window;
};

} // namespace

TEST_F(OscEndToEndTest, SingleBufferedRunMeasuresBothChannels) {
    button("sbOscOnCh2")->click();
    page().frameControls().knOscTimeDiv->SetIndexSelectData(28); // 40 us: both channels buffered
    ASSERT_TRUE(page().BufferMode());
    page().SetSignalParams(1, {});
    page().SetSignalParams(2, {});
    button("sbOscRunSingle")->click();
    EXPECT_FALSE(window->NoModeRunning());
    ASSERT_TRUE(PumpUntil([this] { return !page().RunButtonDown(); }));
    EXPECT_TRUE(window->NoModeRunning());
    EXPECT_GT(page().ChannelSeries(1)->Count(), 500);
    EXPECT_GT(page().ChannelSeries(2)->Count(), 500);
    ExpectSine(page().SignalParams(1));
    ExpectSquare(page().SignalParams(2));
    EXPECT_FALSE(window->findChild<QLabel*>("lbOscFCh1")->text().isEmpty());
    EXPECT_TRUE(PumpUntil([] { return AcqWorker::Count() == 0; }));
}

TEST_F(OscEndToEndTest, CyclicStreamedRunRestartsWhenTheTriggerIsSwitchedOffAndStops) {
    page().SetCountOscIndexBuf(23); // 0.1 ms and slower are streamed
    page().SetCountOscSamplePipe(4096);
    page().frameControls().knOscTimeDiv->SetIndexSelectData(22); // 0.1 ms
    ASSERT_FALSE(page().BufferMode());
    // A level the 1 V sine never reaches: the stream worker waits for its trigger.
    page().SetSnapTriggerLevel(1, true);
    page().SetTriggerLevel(1, 1.8);
    button("sbOscTriggerOn")->click();
    page().SetSignalParams(1, {});
    button("sbOscRun")->click();
    ASSERT_TRUE(PumpUntil([] { return RunningOscPipeThread() != nullptr; }));
    device.clock.Advance(1000);
    sim().ClearLog();
    // Switching the trigger off reaches the running stream at once: its worker is stopped and the cyclic
    // run starts again without trigger.
    button("sbOscTriggerOn")->click();
    const auto log = sim().Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const usbkit::SimLogEntry& e) {
        return e.kind == usbkit::SimLogEntry::Kind::Halt;
    }));
    ASSERT_TRUE(PumpUntil([this] { return page().SignalParams(1).F != 0.0; }));
    ExpectSine(page().SignalParams(1));
    EXPECT_EQ(page().ChannelSeries(1)->Count(), 4096);
    EXPECT_TRUE(page().RunButtonDown());
    EXPECT_FALSE(window->NoModeRunning());
    EXPECT_LE(AcqWorker::Count(), 1);
    // Stop ends the run and unlocks.
    button("sbOscRun")->click();
    ASSERT_TRUE(PumpUntil([this] { return !page().RunButtonDown(); }));
    EXPECT_TRUE(window->NoModeRunning());
    ASSERT_TRUE(PumpUntil([] { return AcqWorker::Count() == 0; }));
}

TEST_F(OscEndToEndTest, LevelTriggerFiresInBothInputRangesAtEveryVoltsPosition) {
    // One channel alone, trigger on that channel's level inside its 1 V sine, 5 us period (buffered): the
    // run completes and the level lies between the trigger point and the point before it, give or take one
    // converter step of the range in use.
    struct Channel {
        int number;
        const char* on;
        const char* source;
    };
    for (const Channel ch : {Channel{1, "sbOscOnCh1", "sbOscTriggerSourceCh1"},
                             Channel{2, "sbOscOnCh2", "sbOscTriggerSourceCh2"}}) {
        if (!button(ch.on)->isChecked()) button(ch.on)->click();
        const char* other = ch.number == 1 ? "sbOscOnCh2" : "sbOscOnCh1";
        if (button(other)->isChecked()) button(other)->click();
        TOscKnob* volts = ch.number == 1 ? page().frameControls().knOscCh1 : page().frameControls().knOscCh2;
        const int positions = static_cast<int>(volts->OscKnobData().size());
        for (int position = 0; position < positions; ++position) {
            // Channel B in the two positions around the range switch only: the rest is channel A's table.
            if (ch.number == 2 && position != 10 && position != 11) continue;
            for (bool rising : {true, false}) {
                SCOPED_TRACE(testing::Message() << "channel " << ch.number << ", position " << position
                                                << (rising ? ", rising" : ", falling"));
                volts->SetIndexSelectData(position);
                page().frameControls().knOscTimeDiv->SetIndexSelectData(38); // 5 us
                QApplication::processEvents();
                const double level = 0.25;
                page().SetSnapTriggerLevel(ch.number, true);
                page().SetTriggerLevel(ch.number, level);
                if (!button("sbOscTriggerOn")->isChecked()) button("sbOscTriggerOn")->click();
                button(ch.source)->click();
                button(rising ? "sbOscTriggerEdgeRising" : "sbOscTriggerEdgeFailling")->click();
                button("spOscTriggerAbs")->click();
                ASSERT_TRUE(page().BufferMode());
                button("sbOscRunSingle")->click();
                ASSERT_TRUE(PumpUntil([this] { return !page().RunButtonDown(); }));
                ASSERT_NE(page().ShownCapture(), nullptr);
                const OscCapture& shown = *page().ShownCapture();
                const auto& samples = ch.number == 1 ? shown.SamplesCh1 : shown.SamplesCh2;
                const int at = ch.number == 1 ? shown.TriggerIndexCh1 : shown.TriggerIndexCh2;
                ASSERT_GT(at, 0);
                const TRActiveCalibration& cal = shown.params.ActiveCalibration;
                const double k = ch.number == 1 ? cal.Ch1K : cal.Ch2K;
                const double step = 64.0 * k;
                const double before = samples[static_cast<size_t>(at - 1)];
                const double after = samples[static_cast<size_t>(at)];
                EXPECT_GE(level, std::min(before, after) - step) << before << " " << after;
                EXPECT_LE(level, std::max(before, after) + step) << before << " " << after;
                EXPECT_EQ(after > before, rising) << before << " " << after;
            }
        }
    }
}

TEST_F(OscEndToEndTest, RunWaitingForItsTriggerSaysSoAndTakesADraggedLevel) {
    // A level the 1 V sine never reaches (40 us, buffered): the status bar says the run waits for its
    // trigger; dragging the level into the signal while the single run waits gives the run its measurement.
    // (A streamed worker's restart with the new level is the run cycle's, tested there.)
    page().frameControls().knOscTimeDiv->SetIndexSelectData(28);
    ASSERT_TRUE(page().BufferMode());
    page().SetSnapTriggerLevel(1, true);
    page().SetTriggerLevel(1, 1.8);
    page().RelayoutFlags().OscRelayout = true;
    page().frameControls().chOsc->repaint();
    button("sbOscTriggerOn")->click();
    page().SetSignalParams(1, {});
    button("sbOscRunSingle")->click();
    ASSERT_TRUE(PumpUntil([this] { return window->StatusText() == Text(MessageTextId::strWaitTrigger); }));
    EXPECT_TRUE(page().RunButtonDown());
    device.clock.Advance(1000);

    // Drag channel A's trigger head down to 0.5 V.
    QLabel* head = page().frameControls().imOscTriggerMarkerCh1;
    QLabel* line = page().frameControls().imOscTriggerMarkerLineCh1;
    const int dy = page().frameControls().chOsc->LeftAxis().PixelOf(0.5) - line->y();
    const auto mouse = [&](QEvent::Type type, QPoint p) {
        QMouseEvent e(type, QPointF(p), head->mapToGlobal(QPointF(p)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(head, &e);
    };
    mouse(QEvent::MouseButtonPress, {5, 5});
    mouse(QEvent::MouseMove, {5, 5 + dy});
    EXPECT_NEAR(page().TriggerLevel(1), 0.5, 0.05);
    mouse(QEvent::MouseButtonRelease, {5, 5 + dy});
    ASSERT_TRUE(PumpUntil([this] { return !page().RunButtonDown(); }));
    EXPECT_GT(page().ChannelSeries(1)->Count(), 500);
    ExpectSine(page().SignalParams(1));
    EXPECT_TRUE(window->StatusText().isEmpty()) << window->StatusText().toStdString();
}
