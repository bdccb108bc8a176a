#include "analog/OscInstrumentPage.h"

#include "app/program_windows.h"
#include "frame/data_file.h"
#include "frame/session.h"
#include "frame/settings.h"
#include "language/message_texts.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/main_window_startup.h"
#include "support/sim_fixture.h"

#include "device/calibration.h"
#include "device/usb_decode.h"
#include "device/usb_math.h"
#include "device/usb_params.h"
#include "frame/OscKnob.h"
#include "frame/chart_colours.h"
#include "platform/chart/chart.h"
#include "platform/clock.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace quarvel;

namespace {

// The page alone (no main window) with a fake acquisition whose worker ends when the test says so.
class OscPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        page.resize(1100, 700);
        page.show();
        OscAcquisition acq;
        acq.start = [this](const OscPageSettings& s, std::shared_ptr<OscCapture> reuse, OscDoneHandler done) {
            ++starts;
            started = s;
            reused = std::move(reuse);
            this->done = std::move(done);
            return true;
        };
        acq.stop = [this] {
            ++stops;
            stopped = true;
        };
        acq.decode = [this](OscCapture&, bool, bool, bool) { ++decodes; };
        page.SetAcquisition(acq);
        QApplication::processEvents();
    }

    // A capture of count samples per channel that is on, at 1e-5 s unless said otherwise.
    static std::shared_ptr<OscCapture> Capture(int countCh1, int countCh2, double period = 1e-5) {
        auto c = std::make_shared<OscCapture>();
        c->params.AcqCh1On = countCh1 > 0;
        c->params.AcqCh2On = countCh2 > 0;
        c->params.OscSamplePeriod = period;
        c->SamplesCh1.resize(static_cast<size_t>(countCh1));
        c->SamplesCh2.resize(static_cast<size_t>(countCh2));
        c->SampleCountCh1 = countCh1;
        c->SampleCountCh2 = countCh2;
        return c;
    }
    // Runs the completion of the worker started last with the capture (complete unless it was stopped).
    void Hand(std::shared_ptr<OscCapture> capture) {
        capture->AcqReady = !stopped;
        ASSERT_TRUE(done);
        auto d = std::move(done);
        done = nullptr;
        d(std::move(capture));
    }
    // Fills a capture as a finished worker does and runs its completion.
    void Deliver(int count, bool both) {
        auto c = Capture(count, both ? count : 0);
        for (int i = 0; i < count; ++i) {
            c->SamplesCh1[static_cast<size_t>(i)] = 1.0 + std::sin(2 * std::numbers::pi * i / 64.0);
            if (both) c->SamplesCh2[static_cast<size_t>(i)] = 0.5 * std::cos(2 * std::numbers::pi * i / 64.0);
        }
        Hand(std::move(c));
    }
    void Repaint() {
        page.frameControls().chOsc->repaint();
        QApplication::processEvents();
    }
    void Mouse(QWidget* w, QEvent::Type type, QPoint p) {
        QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    template <class T = QAbstractButton> T* W(const char* name) {
        T* w = page.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    OscInstrumentPage page;
    OscDoneHandler done;
    std::shared_ptr<OscCapture> reused; // the capture the page offered the last start
    OscPageSettings started;
    int starts = 0, stops = 0, decodes = 0;
    bool stopped = false;
};

} // namespace

TEST_F(OscPageTest, SingleRunPlotsBothChannelsAndMeasures) {
    page.frameControls().sbOscOnCh2->click();
    page.frameControls().sbOscRunSingle->click();
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(started.chOnCh1 && started.chOnCh2);
    EXPECT_FALSE(page.frameControls().sbOscRun->isEnabled());
    Deliver(1024, true);
    EXPECT_FALSE(page.RunButtonDown());
    EXPECT_TRUE(page.frameControls().sbOscRun->isEnabled());
    EXPECT_FALSE(page.frameControls().sbOscRunSingle->isChecked());
    ASSERT_EQ(page.ChannelSeries(1)->Count(), 1024);
    ASSERT_EQ(page.ChannelSeries(2)->Count(), 1024);
    // B lies half a sample period after A, in the axis unit.
    EXPECT_NEAR(page.ChannelSeries(2)->XValue(0) - page.ChannelSeries(1)->XValue(0),
                0.5 * 1e-5 * page.GetOscTimeUnit(), 1e-12);
    EXPECT_NEAR(page.SignalParams(1).Uc, 1.0, 1e-9);
    EXPECT_NEAR(page.SignalParams(1).Uv, std::sqrt(0.5), 1e-9);
    EXPECT_FALSE(page.frameControls().chOsc->findChild<QLabel*>("lbOscUcCh1") != nullptr);
    EXPECT_FALSE(page.findChild<QLabel*>("lbOscUcCh1")->text().isEmpty());
}

// The page shows the capture it plotted; a capture nobody else holds any more lends its memory to the next
// run, one still held elsewhere (a window reading it) does not.
TEST_F(OscPageTest, ShownCaptureIsKeptAndAnUnheldOneServesTheNextRun) {
    QAbstractButton* single = page.frameControls().sbOscRunSingle;
    auto run = [&](std::shared_ptr<OscCapture> c) {
        single->click();
        Hand(std::move(c));
    };
    auto first = Capture(64, 0);
    const OscCapture* firstSeen = first.get();
    run(std::move(first));
    EXPECT_EQ(page.ShownCapture().get(), firstSeen);
    EXPECT_EQ(page.ChannelSeries(1)->Count(), 64);

    auto second = Capture(32, 0);
    const OscCapture* secondSeen = second.get();
    run(std::move(second));
    EXPECT_EQ(reused, nullptr); // nothing to lend yet
    EXPECT_EQ(page.ShownCapture().get(), secondSeen);
    EXPECT_EQ(page.ChannelSeries(1)->Count(), 32);

    // The first capture is held by nobody but the page now: the next start gets it.
    std::shared_ptr<const OscCapture> held = page.ShownCapture();
    single->click();
    EXPECT_EQ(reused.get(), firstSeen);
    reused.reset();
    Hand(Capture(16, 0));
    // The second one is still held here: the start after this gets nothing.
    single->click();
    EXPECT_EQ(reused, nullptr);
    EXPECT_EQ(held.get(), secondSeen);
    EXPECT_EQ(held->SampleCountCh1, 32);

    // A stopped run's capture is not shown.
    const OscCapture* shown = page.ShownCapture().get();
    single->click();
    EXPECT_FALSE(single->isChecked());
    ASSERT_TRUE(stopped);
    Hand(Capture(8, 0));
    EXPECT_EQ(page.ShownCapture().get(), shown);
    EXPECT_EQ(page.ChannelSeries(1)->Count(), 16);
}

TEST_F(OscPageTest, CyclicRunRestartsUntilStopped) {
    page.frameControls().sbOscRun->click();
    EXPECT_EQ(starts, 1);
    page.SetBufferMode(true); // the next start reads the buffer: at once
    Deliver(256, false);
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(page.RunButtonDown());
    page.frameControls().sbOscRun->click(); // released
    EXPECT_EQ(stops, 1);
    Deliver(256, false);
    EXPECT_FALSE(page.RunButtonDown());
    EXPECT_EQ(starts, 2);
}

TEST_F(OscPageTest, ModeRoundTripRestoresTheTimeAxisExactly) {
    page.frameControls().sbOscOnCh2->click();
    page.frameControls().sbOscRunSingle->click();
    Deliver(2048, true);
    W<QComboBox>("cbOscZoom")->setCurrentIndex(1);
    page.cbOscZoomChange();
    Repaint();
    ChartAxis& bottom = page.frameControls().chOsc->BottomAxis();
    const double lo = bottom.Minimum(), hi = bottom.Maximum(), inc = bottom.Increment();
    const QString title = bottom.Title();
    W("sbAToB")->click();
    Repaint();
    EXPECT_EQ(page.DisplayMode(), kOscAB);
    EXPECT_EQ(bottom.Title(), "Channel B");
    W("sbBToA")->click();
    Repaint();
    W("sbYToT")->click();
    Repaint();
    EXPECT_EQ(page.DisplayMode(), kOscYT);
    EXPECT_EQ(bottom.Minimum(), lo);
    EXPECT_EQ(bottom.Maximum(), hi);
    EXPECT_EQ(bottom.Increment(), inc);
    EXPECT_EQ(bottom.Title(), title);
}

TEST_F(OscPageTest, XYModesCentreTheHorizontalAxisOnZero) {
    // The horizontal channel's whole range is shown, 0 V in the middle of the plot, whichever the mode.
    ChartAxis& bottom = page.frameControls().chOsc->BottomAxis();
    struct Case {
        const char* mode;
        TOscKnob* knob;
    };
    const Case cases[] = {{"sbAToB", page.frameControls().knOscCh2},
                          {"sbBToA", page.frameControls().knOscCh1}};
    for (const Case& c : cases) {
        c.knob->SetIndexSelectData(9); // 1 V
        W(c.mode)->click();
        Repaint();
        EXPECT_DOUBLE_EQ(bottom.Minimum(), -1.0) << c.mode;
        EXPECT_DOUBLE_EQ(bottom.Maximum(), 1.0) << c.mode;
        const QRect r = page.frameControls().chOsc->PlotRect();
        EXPECT_NEAR(bottom.PixelOf(0.0), (r.left() + r.right()) / 2.0, 1.0) << c.mode;
        EXPECT_EQ(page.frameControls().imOscZeroChAB->x(), bottom.PixelOf(0.0) - 10) << c.mode;
    }
}

TEST_F(OscPageTest, ShownAxisModeFollowsTheSignalViewButtons) {
    // Other windows (the colours window) learn the view from the page, in any order of clicks.
    struct Case {
        const char* button;
        OscAxisMode mode;
    };
    const Case cases[] = {{"sbAToB", OscAxisMode::AB}, {"sbBToA", OscAxisMode::BA},
                          {"sbYToT", OscAxisMode::YT}, {"sbBToA", OscAxisMode::BA},
                          {"sbAToB", OscAxisMode::AB}, {"sbYToT", OscAxisMode::YT}};
    for (const Case& c : cases) {
        W(c.button)->click();
        EXPECT_EQ(page.ShownAxisMode(), c.mode) << c.button;
    }
}

TEST_F(OscPageTest, XYCurveUsesTheShorterChannel) {
    W("sbAToB")->click();
    page.frameControls().sbOscRunSingle->click();
    auto c = Capture(100, 100);
    for (int i = 0; i < 100; ++i) {
        c->SamplesCh1[static_cast<size_t>(i)] = i;
        c->SamplesCh2[static_cast<size_t>(i)] = -i;
    }
    c->SampleCountCh2 = 60;
    Hand(std::move(c));
    ASSERT_EQ(page.XYSeries()->Count(), 60);
    EXPECT_EQ(page.XYSeries()->XValue(59), -59.0);
    EXPECT_EQ(page.XYSeries()->YValue(59), 59.0);
    EXPECT_EQ(page.ChannelSeries(1)->Count(), 0);
}

TEST_F(OscPageTest, FirstRepaintPutsTheMarkersOnThePlotEdges) {
    Repaint();
    const QRect r = page.frameControls().chOsc->PlotRect();
    EXPECT_EQ(page.frameControls().imOscMarkerLine_1->x(), r.left() - 1);
    EXPECT_EQ(page.frameControls().imOscMarkerLine_2->x(), r.right() - 1);
    EXPECT_EQ(page.frameControls().imOscMarker_1->x(), r.left() - 8);
}

// In the XY modes each axis is coloured as the channel it carries; back in Y/T the trigger heads and lines
// lie on the plot again, head B straddling its right edge clear of the right axis' labels.
TEST_F(OscPageTest, XYModesColourTheirAxesAndYTPlacesTheTriggerLinesAgain) {
    Chart& ch = *page.frameControls().chOsc;
    page.frameControls().sbOscOnCh2->click();
    W("spOscTriggerAbs")->click();
    Repaint();
    const ChartColours colours = CurrentChartColours();
    W("sbBToA")->click();
    Repaint();
    EXPECT_EQ(ch.BottomAxis().LabelsColor(), colours.scaleChA);
    EXPECT_EQ(ch.LeftAxis().LabelsColor(), colours.scaleChB);
    W("sbAToB")->click();
    Repaint();
    EXPECT_EQ(ch.BottomAxis().LabelsColor(), colours.scaleChB);
    EXPECT_EQ(ch.LeftAxis().LabelsColor(), colours.scaleChA);
    W("sbYToT")->click();
    Repaint();
    const QRect r = ch.PlotRect();
    QLabel* lineB = page.frameControls().imOscTriggerMarkerLineCh2;
    EXPECT_LE(lineB->x() + lineB->width(), r.right());
    EXPECT_EQ(page.frameControls().imOscTriggerMarkerCh2->x(), r.right() - 4);
}

// The zero handles sit in the chart's outer margins, clear of the axis labels beside the plot; trigger
// head B straddles the plot's right edge as head A does the left one.
TEST_F(OscPageTest, ZeroHandlesLeaveTheAxisLabelsFree) {
    Repaint();
    const Chart& chart = *page.frameControls().chOsc;
    const QRect r = chart.PlotRect();
    const QLabel* zeroA = page.frameControls().imOscZeroCh1;
    const QLabel* zeroB = page.frameControls().imOscZeroCh2;
    EXPECT_LE(zeroA->geometry().right(), chart.Margins().left());
    EXPECT_GE(zeroB->x(), chart.width() - chart.Margins().right());
    EXPECT_EQ(page.frameControls().imOscTriggerMarkerCh1->x(), r.left() - 4);
    EXPECT_EQ(page.frameControls().imOscTriggerMarkerCh2->x(), r.right() - 4);
}

TEST_F(OscPageTest, DraggingAZeroHandleFromItsFirstPixelScrollsTheAxis) {
    Repaint();
    QLabel* handle = page.frameControls().imOscZeroCh1;
    ChartAxis& left = page.frameControls().chOsc->LeftAxis();
    const double before = left.Minimum();
    const int top = handle->y();
    Mouse(handle, QEvent::MouseButtonPress, {0, 0}); // the handle's first pixel
    Mouse(handle, QEvent::MouseMove, {0, 20});
    Mouse(handle, QEvent::MouseButtonRelease, {0, 20});
    EXPECT_EQ(handle->y(), top + 20);
    EXPECT_NE(left.Minimum(), before);
    // Zero volts now lies at the handle's middle.
    EXPECT_NEAR(left.ToPixel(0.0), handle->y() + 7, 1.0);
    // Without a press a move does nothing.
    Mouse(handle, QEvent::MouseMove, {0, 20});
    EXPECT_EQ(handle->y(), top + 20);
}

TEST_F(OscPageTest, ScrollBarStepsAreVisibleFractionsOfTheView) {
    // At 3:1 an arrow click moves the view by a tenth of what it shows, a click beside the handle by all of
    // it.
    page.frameControls().sbOscRunSingle->click();
    Deliver(2048, false);
    W<QComboBox>("cbOscZoom")->setCurrentIndex(2);
    ASSERT_EQ(W<QComboBox>("cbOscZoom")->currentText(), "3:1");
    page.cbOscZoomChange();
    Repaint();
    QScrollBar* bar = W<QScrollBar>("scbrOsc");
    ChartAxis& bottom = page.frameControls().chOsc->BottomAxis();
    bar->setValue(0);
    Repaint();
    struct Case {
        QAbstractSlider::SliderAction action;
        double share; // of the visible span
    };
    for (const Case& c :
         {Case{QAbstractSlider::SliderSingleStepAdd, 0.1}, Case{QAbstractSlider::SliderPageStepAdd, 1.0}}) {
        const double lo = bottom.Minimum(), span = bottom.Maximum() - bottom.Minimum();
        bar->triggerAction(c.action);
        Repaint();
        EXPECT_NEAR(bottom.Minimum() - lo, c.share * span, 0.01 * span) << c.share;
        EXPECT_NEAR(bottom.Maximum() - bottom.Minimum(), span, 1e-6 * span);
    }
}

TEST_F(OscPageTest, OnePointSeriesGivesEmptyReadOutsNotADivisionByZero) {
    page.ChannelSeries(1)->AddXY(5.0, 1.0);
    Repaint();
    page.chOscAfterDraw();
    EXPECT_TRUE(page.findChild<QLabel*>("lbOscMarker1VoltA")->text().isEmpty());
    EXPECT_TRUE(page.findChild<QLabel*>("lbOscMarker2Sub1VoltA")->text().isEmpty());
    QScrollBar* bar = W<QScrollBar>("scbrOsc");
    EXPECT_GE(bar->value(), 0);
    EXPECT_LE(bar->value(), 10000);
}

TEST_F(OscPageTest, ControlsAreNamedAsTheirHandlersExpect) {
    for (const char* name : {"sbOscAvtoRangeCh1",
                             "sbOscAvtoZeroCh2",
                             "spbtnDPCH1",
                             "cbOscZoom",
                             "sbOscZoomIn",
                             "sbOscZoomOut",
                             "sbOscZoomUndo",
                             "sbOscTriggerOn",
                             "sbOscTriggerSourceCh1",
                             "sbOscTriggerSourceCh2",
                             "sbOscTriggerSourceExt",
                             "sbOscTriggerEdgeRising",
                             "sbOscTriggerEdgeFailling",
                             "spOscTriggerAbs",
                             "spOscTriggerDif",
                             "edOscTriggerDif",
                             "lbOscTriggerDifDimersion",
                             "chboxOscFiltrationOnCh1",
                             "spbtOscFiltrationSetCh2",
                             "sbYToT",
                             "sbAToB",
                             "sbBToA",
                             "lsbOscSetupHide",
                             "lsbOscSetupShow",
                             "scbrOsc",
                             "pnOscScroll"})
        EXPECT_NE(page.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(W<QComboBox>("cbOscZoom")->count(), 16);
    EXPECT_EQ(page.frameControls().knOscTimeDiv->OscKnobData().size(), 39u);
    EXPECT_EQ(page.frameControls().knOscCh1->OscKnobData().size(), 29u);
    EXPECT_DOUBLE_EQ(page.frameControls().knOscTimeDiv->CurValueReal(), 5e-6);
    EXPECT_NEAR(page.frameControls().knOscTimeDiv->OscKnobData()[22].ValueReal, 1e-4, 1e-18);
}

TEST_F(OscPageTest, ZoomButtonsAtTheEndsOfTheList) {
    W<QComboBox>("cbOscZoom")->setCurrentIndex(15);
    page.cbOscZoomChange();
    EXPECT_FALSE(W("sbOscZoomIn")->isEnabled());
    EXPECT_DOUBLE_EQ(page.ZoomFactor(), 500.0);
    W("sbOscZoomUndo")->click();
    EXPECT_EQ(W<QComboBox>("cbOscZoom")->currentIndex(), 0);
    EXPECT_FALSE(W("sbOscZoomOut")->isEnabled());
    EXPECT_FALSE(W("sbOscZoomUndo")->isEnabled());
    EXPECT_TRUE(W("sbOscZoomIn")->isEnabled());
}

TEST_F(OscPageTest, StreamedPeriodMovesAnExternalTriggerSourceToA) {
    page.SetCountOscIndexBuf(23);
    page.frameControls().knOscTimeDiv->SetIndexSelectData(30); // 25 us: buffered
    EXPECT_TRUE(page.BufferMode());
    ASSERT_TRUE(W("sbOscTriggerSourceExt")->isEnabled());
    W("sbOscTriggerSourceExt")->click();
    page.frameControls().knOscTimeDiv->SetIndexSelectData(5); // 5 ms: streamed
    EXPECT_FALSE(page.BufferMode());
    EXPECT_FALSE(W("sbOscTriggerSourceExt")->isEnabled());
    EXPECT_TRUE(W("sbOscTriggerSourceCh1")->isChecked());
    EXPECT_EQ(W<QLabel>("lbOscViewReadType")->text(), "Pipe");
}

TEST_F(OscPageTest, LastChannelCannotBeSwitchedOff) {
    page.frameControls().sbOscOnCh1->click();
    EXPECT_TRUE(page.frameControls().sbOscOnCh1->isChecked());
    EXPECT_TRUE(page.ChannelOn(1));
    page.frameControls().sbOscOnCh2->click();
    EXPECT_EQ(page.frameControls().knOscTimeDiv->IndexMaxEnable(), 34);
}

namespace {

// The page inside the main window, on the simulated device.
class OscInMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.Open());
        window = std::make_unique<TfmMain>(CreateModePage);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
    }
    OscInstrumentPage& Page() { return *static_cast<OscInstrumentPage*>(window->tsOsc()); }

    SimDeviceSetup device;
    std::unique_ptr<TfmMain> window;
};

} // namespace

// Marker 1's line is purple and marker 2's green, over the whole height of the plot, on the oscilloscope and
// the spectrum analyser alike.
TEST_F(OscInMainWindowTest, MarkerLinesHaveOneColourOverTheirWholeLength) {
    Page().frameControls().chOsc->repaint();
    QApplication::processEvents();
    for (const char* name :
         {"imOscMarkerLine_1", "imOscMarkerLine_2", "imFFTMarkerLine_1", "imFFTMarkerLine_2"}) {
        SCOPED_TRACE(name);
        QLabel* line = window->findChild<QLabel*>(name);
        ASSERT_NE(line, nullptr);
        line->resize(2, 300);
        const QImage picture = line->grab().toImage();
        const QColor expected = QByteArray(name).endsWith('1') ? QColor(128, 0, 128) : QColor(0, 128, 0);
        int wrong = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                wrong += picture.pixelColor(x, y).rgb() != expected.rgb();
        EXPECT_EQ(wrong, 0);
    }
}

// With nothing measured, the markers stand on the plot at every period and window size, at its two ends.
TEST_F(OscInMainWindowTest, DefaultMarkersLieOnThePlotAtEveryPeriod) {
    window->pgcntrMain()->setCurrentIndex(kPageOsc);
    const OscFrameControls& f = Page().frameControls();
    for (const QSize size : {QSize(1179, 758), QSize(900, 650), QSize(1500, 950)}) {
        window->resize(size);
        for (int i = f.knOscTimeDiv->IndexMinEnable(); i <= f.knOscTimeDiv->IndexMaxEnable(); ++i) {
            SCOPED_TRACE(testing::Message() << size.width() << " " << i);
            f.knOscTimeDiv->SetIndexSelectData(i);
            QApplication::processEvents();
            f.chOsc->repaint();
            QApplication::processEvents();
            const ChartAxis& bottom = f.chOsc->BottomAxis();
            const double pixel = (bottom.Maximum() - bottom.Minimum()) / f.chOsc->PlotRect().width();
            EXPECT_NEAR(Page().MarkerTimes()[0], bottom.Minimum(), pixel);
            EXPECT_NEAR(Page().MarkerTimes()[1], bottom.Maximum(), 2 * pixel);
        }
    }
}

TEST_F(OscInMainWindowTest, SettingsRoundTripOfThePage) {
    OscInstrumentPage& p = Page();
    p.SetTriggerLevel(1, 1.25);
    p.SetTriggerLevel(2, -0.75);
    p.SetWaitResetTrigger(450);
    p.SetCountOscIndexBuf(23);
    p.SetSnapTriggerLevel(2, true);
    p.frameControls().knOscCh1->SetIndexSelectData(12);
    p.frameControls().knOscTimeDiv->SetIndexSelectData(20);
    p.findChild<QAbstractButton*>("sbOscAvtoRangeCh1")->click();
    FrameSettings frame;
    SettingsIni settings;
    ASSERT_TRUE(settings.open());
    settings.setTable(SettingsTable(frame, window.get()));
    ASSERT_TRUE(settings.writeAll());
    EXPECT_EQ(settings.file().readInteger(u"system", u"wait_reset_trigger", 0), 450);
    EXPECT_EQ(settings.file().readInteger(u"opt", u"count_osc_index_buf", 0), 23);

    window = std::make_unique<TfmMain>(CreateModePage);
    FrameSettings loadedFrame;
    SettingsIni loaded;
    ASSERT_TRUE(loaded.open());
    loaded.setTable(SettingsTable(loadedFrame, window.get()));
    loaded.readAll();
    OscInstrumentPage& q = Page();
    EXPECT_DOUBLE_EQ(q.TriggerLevel(1), 1.25);
    EXPECT_DOUBLE_EQ(q.TriggerLevel(2), -0.75);
    EXPECT_EQ(q.WaitResetTrigger(), 450);
    EXPECT_EQ(q.CountOscIndexBuf(), 23);
    EXPECT_TRUE(q.SnapTriggerLevel(2));
    EXPECT_EQ(q.frameControls().knOscCh1->IndexSelectData(), 12);
    EXPECT_EQ(q.frameControls().knOscTimeDiv->IndexSelectData(), 20);
    EXPECT_TRUE(q.findChild<QAbstractButton*>("sbOscAvtoRangeCh1")->isChecked());
    // The channel knob's change handler ran: the axis shows plus and minus 4 V.
    EXPECT_DOUBLE_EQ(
        q.frameControls().chOsc->LeftAxis().Maximum() - q.frameControls().chOsc->LeftAxis().Minimum(), 8.0);
}

TEST_F(OscPageTest, ZeroSplitMenuSharesTheSpanAroundZero) {
    page.ZeroMenu(1)->findChild<QAction*>("miOscZeroCh1_30")->trigger();
    ChartAxis& left = page.frameControls().chOsc->LeftAxis();
    EXPECT_DOUBLE_EQ(left.Minimum(), -28.0); // knob at 20 V: span 40, 30 % of it above zero
    EXPECT_DOUBLE_EQ(left.Maximum(), 12.0);
}

TEST_F(OscPageTest, TriggerLevelFollowsTheScreenOrTheSignal) {
    for (bool signal : {false, true}) {
        SCOPED_TRACE(signal);
        page.SetSnapTriggerLevel(1, signal);
        page.frameControls().knOscCh1->SetIndexSelectData(13); // 5 V
        page.SetTriggerLevel(1, 2.0);
        page.chOscResize();
        Repaint();
        QLabel* line = page.frameControls().imOscTriggerMarkerLineCh1;
        const int y = line->y();
        page.frameControls().knOscCh1->SetIndexSelectData(9); // 1 V
        Repaint();
        if (signal) {
            EXPECT_DOUBLE_EQ(page.TriggerLevel(1), 2.0);
            EXPECT_NE(line->y(), y); // beyond the new span: at the plot's edge
            EXPECT_EQ(line->y(), page.frameControls().chOsc->PlotRect().top());
        } else {
            EXPECT_EQ(line->y(), y);
            EXPECT_NEAR(page.TriggerLevel(1), 0.4, 0.05);
        }
    }
}

// In B/A the left axis carries channel B, in A/B the bottom axis does: a visit to either mode, however often,
// leaves both trigger levels as they were, and back in Y/T their lines lie at those levels again.
TEST_F(OscPageTest, XYModeVisitsLeaveTheTriggerLevels) {
    const OscFrameControls& f = page.frameControls();
    Chart& ch = *f.chOsc;
    f.sbOscOnCh2->click();
    W("spOscTriggerAbs")->click();
    struct Case {
        const char* mode;
        int knobA, knobB; // 28: 20 V, 18: 10 V, 10: 2 V, 9: 1 V
        double levelA, levelB;
        bool toSignal;
    };
    const Case cases[] = {
        {"sbBToA", 28, 18, 2.0, -2.0, false}, {"sbBToA", 9, 10, 0.1, -0.5, false},
        {"sbBToA", 9, 10, 0.1, -0.5, true},   {"sbAToB", 28, 18, 2.0, -2.0, false},
        {"sbAToB", 9, 10, 0.1, 1.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.mode << " A " << c.knobA << " B " << c.knobB << " signal " << c.toSignal);
        W("sbYToT")->click();
        page.SetSnapTriggerLevel(1, c.toSignal);
        page.SetSnapTriggerLevel(2, c.toSignal);
        f.knOscCh1->SetIndexSelectData(c.knobA);
        f.knOscCh2->SetIndexSelectData(c.knobB);
        Repaint();
        page.SetTriggerLevel(1, c.levelA);
        page.SetTriggerLevel(2, c.levelB);
        page.chOscResize();
        Repaint();
        for (int visit = 0; visit < 4; ++visit) {
            W(c.mode)->click();
            Repaint();
            W("sbYToT")->click();
            Repaint();
            EXPECT_DOUBLE_EQ(page.TriggerLevel(1), c.levelA) << "visit " << visit;
            EXPECT_DOUBLE_EQ(page.TriggerLevel(2), c.levelB) << "visit " << visit;
        }
        EXPECT_EQ(f.imOscTriggerMarkerLineCh1->y(), ch.LeftAxis().PixelOf(c.levelA));
        EXPECT_EQ(f.imOscTriggerMarkerLineCh2->y(), ch.RightAxis().PixelOf(c.levelB));
    }
}

// The options window's OK runs the period knob again, which asks the next paint to read the marker times
// from their lines; an XY mode shown before that paint has volts on the bottom axis. The markers come back
// to Y/T where they were, with their times.
TEST_F(OscPageTest, MarkersKeepTheirPlacesThroughAnXYModeAfterTheOptions) {
    const OscFrameControls& f = page.frameControls();
    for (const char* mode : {"sbAToB", "sbBToA"}) {
        Repaint();
        const int x1 = f.imOscMarkerLine_1->x(), x2 = f.imOscMarkerLine_2->x();
        const QString t1 = f.lbOscMarker1Time->text(), t2 = f.lbOscMarker2Time->text();
        page.ApplyOptionLimits();
        W(mode)->click();
        Repaint();
        W("sbYToT")->click();
        Repaint();
        EXPECT_EQ(f.imOscMarkerLine_1->x(), x1) << mode;
        EXPECT_EQ(f.imOscMarkerLine_2->x(), x2) << mode;
        EXPECT_EQ(f.lbOscMarker1Time->text(), t1) << mode;
        EXPECT_EQ(f.lbOscMarker2Time->text(), t2) << mode;
    }
}

TEST(OscStartup, StoredSettingsAreAppliedThroughThePageHandlers) {
    SimDeviceSetup device;
    FakeDialogs dialogs;
    WriteFileBytes(SettingsIni::DefaultPath(), "[opt]\r\ncount_osc_index_buf=23\r\n"
                                               "[main]\r\nsbOscOnCh2=1\r\nsbYToT=0\r\nsbAToB=1\r\n"
                                               "sbOscAvtoRangeCh1=1\r\nknOscTimeDivIndexSelectData=30\r\n");
    TfmMain window(CreateModePage);
    window.show(); // runs the start-up sequence
    FinishMainWindowStartup();
    QApplication::processEvents();
    auto& page = *static_cast<OscInstrumentPage*>(window.tsOsc());
    EXPECT_EQ(page.DisplayMode(), kOscAB);
    EXPECT_TRUE(page.ChannelOn(2));
    EXPECT_EQ(page.frameControls().knOscTimeDiv->IndexMaxEnable(), 34);
    EXPECT_TRUE(page.BufferMode()); // 25 us with both channels: below the doubled threshold of 0.2 ms
    EXPECT_TRUE(page.findChild<QWidget*>("sbOscAvtoZeroCh1")->isEnabled());
    EXPECT_FALSE(page.findChild<QWidget*>("sbOscAvtoZeroCh2")->isEnabled());
    EXPECT_EQ(page.frameControls().chOsc->BottomAxis().Title(), "Channel B");
}

TEST_F(OscPageTest, LongAcquisitionSwitchesTheTimeAxisToSeconds) {
    page.frameControls().sbOscRunSingle->click();
    Hand(Capture(8192, 0, 10e-3));
    EXPECT_DOUBLE_EQ(page.GetOscTimeUnit(), 1.0);
    EXPECT_NEAR(page.ChannelSeries(1)->XValues().Last(), 81.91, 1e-9);
    EXPECT_NEAR(page.frameControls().chOsc->BottomAxis().Maximum(), 81.91, 1e-9);
    EXPECT_EQ(page.frameControls().chOsc->BottomAxis().Title(), Text(MessageTextId::strOscTime_sek));
}

TEST(OscStartup, CaptionsSetBeforeTheLanguageStepAreEnglish) {
    SimDeviceSetup device;
    FakeDialogs dialogs;
    Messages().resetToDefaults(); // the compiled-in Russian, as at program start
    TfmMain window(CreateModePage);
    window.show(); // runs the start-up sequence
    FinishMainWindowStartup();
    QApplication::processEvents();
    auto& page = *static_cast<OscInstrumentPage*>(window.tsOsc());
    EXPECT_EQ(page.findChild<QAbstractButton*>("sbOscOnCh1")->text(), "On");
    EXPECT_EQ(page.frameControls().chOsc->BottomAxis().Title(), Text(MessageTextId::strOscTime_us));
    EXPECT_TRUE(page.frameControls().chOsc->BottomAxis().Title().startsWith("Time"));
}

// The deferred re-send tests the waiting time once when its timer fires and never re-arms itself, so the
// timer must not fire early: a coarse timer may fire up to 5 % before its interval, and a change made just
// after the start of an acquisition then never reaches the device.
TEST_F(OscPageTest, DeferredResendTimerNeverFiresBeforeTheWaitingTime) {
    W("sbOscTriggerOn")->click();
    ASSERT_TRUE(W("sbOscTriggerOn")->isChecked());
    page.frameControls().sbOscRun->click();
    page.OscApplySettings(false);
    QTimer* armed = nullptr;
    for (QTimer* t : page.findChildren<QTimer*>())
        if (t->isActive() && t->interval() == page.WaitResetTrigger()) armed = t;
    ASSERT_NE(armed, nullptr);
    EXPECT_EQ(armed->timerType(), Qt::PreciseTimer);
    page.frameControls().sbOscRun->click();
    Deliver(16, false);
}

TEST_F(OscPageTest, TriggerSourceEdgeAndKindAreThreeIndependentChoices) {
    W("sbOscOnCh2")->click();
    page.frameControls().knOscTimeDiv->SetIndexSelectData(38); // buffered: the external source is offered
    ASSERT_TRUE(page.BufferMode());
    // The start state: one button down in each group.
    EXPECT_TRUE(W("sbOscTriggerSourceCh1")->isChecked());
    EXPECT_TRUE(W("sbOscTriggerEdgeRising")->isChecked());
    EXPECT_TRUE(W("spOscTriggerAbs")->isChecked());
    W("sbOscTriggerOn")->click();
    const char* const sources[] = {"sbOscTriggerSourceCh1", "sbOscTriggerSourceCh2", "sbOscTriggerSourceExt"};
    const char* const edges[] = {"sbOscTriggerEdgeRising", "sbOscTriggerEdgeFailling"};
    const char* const kinds[] = {"spOscTriggerAbs", "spOscTriggerDif"};
    for (int source = 0; source < 3; ++source) {
        for (int edge = 0; edge < 2; ++edge) {
            for (int kind = 0; kind < 2; ++kind) {
                SCOPED_TRACE(testing::Message()
                             << sources[source] << " " << edges[edge] << " " << kinds[kind]);
                // Kind first: the external source disables the kind buttons and keeps the kind chosen.
                W(sources[0])->click();
                W(kinds[kind])->click();
                W(sources[source])->click();
                W(edges[edge])->click();
                for (const auto& group : {std::vector<const char*>(std::begin(sources), std::end(sources)),
                                          std::vector<const char*>(std::begin(edges), std::end(edges)),
                                          std::vector<const char*>(std::begin(kinds), std::end(kinds))}) {
                    int down = 0;
                    for (const char* name : group)
                        down += W(name)->isChecked() ? 1 : 0;
                    EXPECT_EQ(down, 1);
                }
                EXPECT_TRUE(W(sources[source])->isChecked());
                EXPECT_TRUE(W(edges[edge])->isChecked());
                EXPECT_TRUE(W(kinds[kind])->isChecked());
                const OscParamsResult r = BuildOscParams(page.GatherSettings(), kStartCalibCoefs);
                const bool ext = source == 2, rising = edge == 0, level = kind == 0;
                std::uint8_t flags = 0x40;
                if (ext)
                    flags |= 0x10 | (rising ? 0x20 : 0);
                else
                    flags |= (rising ? 0 : 0x20) | (level ? 0 : 0x08);
                EXPECT_EQ(r.block[0] & 0x78, flags);
                const auto code = static_cast<std::int16_t>(r.request.index.value_or(0));
                if (ext)
                    EXPECT_EQ(code, 0);
                else if (!level)
                    EXPECT_EQ(code < 0, rising);
                else
                    EXPECT_GT(r.request.index.value_or(0), 0);
            }
        }
    }
}

TEST_F(OscPageTest, ARunTheDeviceRefusesSaysWhyOncePerPress) {
    FakeDialogs dialogs;
    OscAcquisition none;
    none.start = [](const OscPageSettings&, std::shared_ptr<OscCapture>, OscDoneHandler) { return false; };
    page.SetAcquisition(none);
    for (const char* name : {"sbOscRunSingle", "sbOscRun"}) {
        SCOPED_TRACE(name);
        dialogs.messages.clear();
        W(name)->click();
        EXPECT_FALSE(page.RunButtonDown());
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages.front().text, Text(MessageTextId::strErrorInit));
    }
}

// A damaged or hostile settings file: every value outside what the page can take leaves the page's own.
TEST_F(OscInMainWindowTest, ValuesOutOfRangeLeaveThePagesOwn) {
    OscInstrumentPage& p = Page();
    ChartAxis& left = p.frameControls().chOsc->LeftAxis();
    ChartAxis& right = p.frameControls().chOsc->RightAxis();
    ChartAxis& bottom = p.frameControls().chOsc->BottomAxis();
    const double leftMin = left.Minimum(), leftMax = left.Maximum();
    const double bottomMin = bottom.Minimum(), bottomMax = bottom.Maximum();
    WriteFileBytes(SettingsIni::DefaultPath(),
                   "[system]\r\nwait_reset_trigger=-1\r\n"
                   "[opt]\r\ncount_osc_index_buf=40\r\ncount_osc_sample_pipe=-2147483648\r\n"
                   "count_osc_pass_sample_buf=5000\r\ncount_osc_pass_sample_pipe=-1\r\n"
                   "[main]\r\nchOscLeftAxisMinimum=1e308\r\nchOscLeftAxisMaximum=-1e308\r\n"
                   "chOscRightAxisMinimum=-3\r\nchOscRightAxisMaximum=7\r\n"
                   "chOscBottomAxisMinimum=-1.7e308\r\nchOscBottomAxisMaximum=1.7e308\r\n");
    FrameSettings frame;
    SettingsIni settings;
    ASSERT_TRUE(settings.open());
    settings.setTable(SettingsTable(frame, window.get()));
    settings.readAll();
    EXPECT_EQ(p.WaitResetTrigger(), 300);
    EXPECT_EQ(p.CountOscIndexBuf(), 0);
    EXPECT_EQ(p.CountOscSamplePipe(), 8192);
    EXPECT_EQ(p.CountOscPassSampleBuf(), 100);
    EXPECT_EQ(p.CountOscPassSamplePipe(), 100);
    EXPECT_EQ(left.Minimum(), leftMin);
    EXPECT_EQ(left.Maximum(), leftMax);
    EXPECT_EQ(bottom.Minimum(), bottomMin);
    EXPECT_EQ(bottom.Maximum(), bottomMax);
    // A pair that makes an axis is taken.
    EXPECT_EQ(right.Minimum(), -3.0);
    EXPECT_EQ(right.Maximum(), 7.0);

    // What is written back reads back, and is again within range.
    ASSERT_TRUE(settings.writeAll());
    EXPECT_EQ(settings.file().readInteger(u"opt", u"count_osc_sample_pipe", 0), 8192);
    EXPECT_EQ(settings.file().readReal(u"main", u"chOscLeftAxisMinimum", 1e9), leftMin);
}

// A settings file whose axis limit or trigger level would break the page (labels hundreds of digits long, a
// run that shows nothing): the start names the key and its value, the page keeps its own, and what is
// written back at the end is the page's own again.
TEST(OscStartup, FiguresBeyondWhatThePageShowsAreNamedAndNotKept) {
    SimDeviceSetup device;
    FakeDialogs dialogs;
    struct Case {
        const char* key;
        const char* value;
        const char* named;
    } cases[] = {
        {"chOscLeftAxisMaximum", "1e308", "chOscLeftAxisMaximum = 1e+308"},
        {"chOscRightAxisMinimum", "-1E+13", "chOscRightAxisMinimum = -1e+13"},
        {"chOscBottomAxisMaximum", "1.7e308", "chOscBottomAxisMaximum = 1.7e+308"},
        {"chRecLeftAxisMaximum", "1e300", "chRecLeftAxisMaximum = 1e+300"},
        {"trigger_level_ch1", "-1e308", "trigger_level_ch1 = -1e+308"},
        {"trigger_level_ch2", "2e6", "trigger_level_ch2 = 2e+06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        dialogs.messages.clear();
        WriteFileBytes(SettingsIni::DefaultPath(), QByteArray("[misc]\r\nActivePageIndex=0\r\n[main]\r\n") +
                                                       c.key + "=" + c.value + "\r\n");
        {
            TfmMain window(CreateModePage);
            window.show();
            FinishMainWindowStartup();
            QApplication::processEvents();
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].text,
                      RefusedFiguresText(SettingsIni::DefaultPath(), {QString::fromLatin1(c.named)}));
            ASSERT_TRUE(Session().settings->writeAll());
        }
        IniFile written;
        ASSERT_TRUE(written.open(SettingsIni::DefaultPath(), IniFile::OpenMode::MustExist));
        const double kept = written.readReal(u"main", QString::fromLatin1(c.key), std::nan(""));
        EXPECT_TRUE(datafile::FigureWithin(kept, 1e12)) << kept;
    }
}

// A trigger level far off its axis is shown on the nearer edge of the plot: far below at the bottom.
TEST(OscStartup, TriggerLevelFarBelowTheAxisIsShownAtTheBottom) {
    SimDeviceSetup device;
    FakeDialogs dialogs;
    for (const char* level : {"-1e6", "1e6"}) {
        SCOPED_TRACE(level);
        WriteFileBytes(SettingsIni::DefaultPath(),
                       QByteArray("[misc]\r\nActivePageIndex=0\r\n[main]\r\ntrigger_level_ch1=") + level +
                           "\r\n");
        TfmMain window(CreateModePage);
        window.show(); // runs the start-up sequence
        FinishMainWindowStartup();
        QApplication::processEvents();
        auto& page = *static_cast<OscInstrumentPage*>(window.tsOsc());
        Chart& chart = *page.frameControls().chOsc;
        chart.repaint();
        QApplication::processEvents();
        const int expected = level[0] == '-' ? chart.PlotRect().bottom() : chart.PlotRect().top();
        EXPECT_EQ(page.frameControls().imOscTriggerMarkerLineCh1->y(), expected);
    }
}
