/*
 * Tests the FFT page at three levels. Alone, it runs with a fake acquisition whose lambdas count
 * starts, stops and decodes and keep the completion handler, so each test decides exactly when a
 * worker finishes. Inside the main window it is checked for settings round trips and start-up
 * clamping. End to end, it runs on the simulated device with known signals, checking the figures
 * read from the spectrum.
 */
#include "analog/FFTInstrumentPage.h"

#include "app/program_windows.h"
#include "device/spectrum_data.h"
#include "device/usb_decode.h"
#include "device/usb_math.h"
#include "device/usb_params.h"
#include "frame/OscKnob.h"
#include "frame/settings.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/main_window_startup.h"
#include "support/sim_fixture.h"
#include "support/worker_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace quarvel;

namespace {

// The page alone (no main window) with a fake acquisition whose worker ends when the test says so.
class FFTPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // C locale, so number texts are compared with a '.' decimal point.
        QLocale::setDefault(QLocale::c());
        // A fixed size and a shown page give the chart a real plot rectangle, which the marker and
        // zoom tests measure.
        page.resize(1200, 700);
        page.show();
        FFTAcquisition acq;
        // Records the settings and keeps the completion handler for Deliver; returning true
        // reports a successful start.
        acq.start = [this](const FFTPageSettings& s, std::shared_ptr<OscCapture>, OscDoneHandler done) {
            ++starts;
            started = s;
            this->done = std::move(done);
            return true;
        };
        // The stopped flag is read by Deliver to mark the capture as not ready, as a halted worker
        // would.
        acq.stop = [this] {
            ++stops;
            stopped = true;
        };
        // The page asks this whether the worker in flight reads the buffer; the answer is the mode
        // of the last start.
        acq.runningBuffered = [this] { return started.bufMode; };
        acq.decode = [this](OscCapture&) { ++decodes; };
        page.SetAcquisition(acq);
        QApplication::processEvents();
    }

    // Fills the sample arrays as a finished worker does (A: 1 V at bin 41, B: 0.5 V at bin 82 of an n-point
    // block at the given rate) and runs its completion.
    void Deliver(int nA, int nB, double fs = 200000.0) {
        auto c = std::make_shared<OscCapture>();
        c->SamplesCh1.resize(static_cast<size_t>(nA));
        c->SamplesCh2.resize(static_cast<size_t>(nB));
        // Exactly 41 whole cycles fit the block, so the tone sits on bin 41 with no leakage. At
        // 200 kHz and 8192 points that is 41 * 200000 / 8192 = 1000.98 Hz.
        for (int i = 0; i < nA; ++i)
            c->SamplesCh1[static_cast<size_t>(i)] = std::sin(2 * std::numbers::pi * 41 * i / nA);
        for (int i = 0; i < nB; ++i)
            c->SamplesCh2[static_cast<size_t>(i)] = 0.5 * std::sin(2 * std::numbers::pi * 82 * i / nB);
        c->SampleCountCh1 = nA;
        c->SampleCountCh2 = nB;
        c->params.AcqCh1On = nA > 0;
        c->params.AcqCh2On = nB > 0;
        c->params.FFTSampleRate = fs;
        // A capture finishing after stop() was called arrives not ready.
        c->AcqReady = !stopped;
        ASSERT_TRUE(done);
        // The handler is moved out and cleared before it runs: a cyclic run may start again inside
        // it, and the start lambda then stores the new handler, which must not be wiped
        // afterwards.
        auto d = std::move(done);
        done = nullptr;
        d(std::move(c));
    }
    void Repaint() {
        // Repaints synchronously, then processes events, so the plot rectangle, axes and marker
        // positions reflect the current state.
        page.findChild<Chart*>("chFFT")->repaint();
        QApplication::processEvents();
    }
    void SingleRun(int nA, int nB) {
        page.findChild<QAbstractButton*>("sbFFTRunSingle")->click();
        Deliver(nA, nB);
    }

    FFTInstrumentPage page;
    OscDoneHandler done;
    FFTPageSettings started;
    int starts = 0, stops = 0, decodes = 0;
    bool stopped = false;
};

} // namespace

TEST_F(FFTPageTest, SingleRunPlotsTheSpectrumAndItsFigures) {
    // Channel A only: 8192 samples of the 1 V sine at bin 41.
    SingleRun(8192, 0);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(page.RunButtonDown());
    // 8192 / 2 + 1 = 4097 points, bins 0 to Nyquist.
    ASSERT_EQ(page.ChannelSeries(1)->Count(), 4097);
    EXPECT_EQ(page.ChannelSeries(2)->Count(), 0);
    // 1000.98 Hz is shown rounded to whole hertz.
    EXPECT_EQ(page.findChild<QLabel*>("lbFFTF1Ch1")->text().trimmed(), "1001");
    // A pure sine has no harmonics, so the distortion figure reads zero.
    EXPECT_EQ(page.findChild<QLabel*>("lbFFTKNI1Ch1")->text().trimmed(), "0.00");
    EXPECT_NEAR(page.Results().A1Ch1, 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(page.Results().F1Ch1, 41 * 200000.0 / 8192);
    // Half of the 200 kHz rate, in kHz.
    EXPECT_DOUBLE_EQ(page.findChild<Chart*>("chFFT")->BottomAxis().Maximum(), 100.0);
    EXPECT_FALSE(page.findChild<QLabel*>("lbFFTUvCh1")->text().isEmpty());
    EXPECT_TRUE(page.findChild<QLabel*>("lbFFTUvCh2")->text().isEmpty());
}

TEST_F(FFTPageTest, EmptyChartAxisFollowsTheRate) {
    struct Case {
        int position;
        double maximum;
        MessageTextId title;
    };
    // Position 38 gives the axis 0..100 titled in kHz, position 17 gives 0..4000 titled in Hz: the
    // unit changes with the rate.
    for (const Case cs :
         {Case{38, 100.0, MessageTextId::strFFTFrec_KHz}, Case{17, 4000.0, MessageTextId::strFFTFrec_Hz}}) {
        page.findChild<TOscKnob*>("knFFTFrecDiv")->SetIndexSelectData(cs.position);
        EXPECT_DOUBLE_EQ(page.findChild<Chart*>("chFFT")->BottomAxis().Minimum(), 0.0);
        EXPECT_DOUBLE_EQ(page.findChild<Chart*>("chFFT")->BottomAxis().Maximum(), cs.maximum);
        EXPECT_EQ(page.findChild<Chart*>("chFFT")->BottomAxis().Title(), Text(cs.title));
    }
}

TEST_F(FFTPageTest, ZoomStepsNarrowTheAxis) {
    // Empty chart at 200 kHz: around the middle of 0 .. 100 kHz.
    page.findChild<QAbstractButton*>("sbFFTZoomIn")->click(); // 2:1
    // Zooming in 2:1 on 0..100 keeps the middle, 50: a width of 50 gives 25..75.
    EXPECT_DOUBLE_EQ(page.findChild<Chart*>("chFFT")->BottomAxis().Minimum(), 25.0);
    EXPECT_DOUBLE_EQ(page.findChild<Chart*>("chFFT")->BottomAxis().Maximum(), 75.0);
    EXPECT_TRUE(page.findChild<QAbstractButton*>("sbFFTZoomOut")->isEnabled());
    // Undo restores the whole range, and with nothing left to undo, zoom out is disabled.
    page.findChild<QAbstractButton*>("sbFFTZoomUndo")->click();
    EXPECT_DOUBLE_EQ(page.findChild<Chart*>("chFFT")->BottomAxis().Maximum(), 100.0);
    EXPECT_FALSE(page.findChild<QAbstractButton*>("sbFFTZoomOut")->isEnabled());
    // With a spectrum: zooming in from the whole range starts at 0 when the data end below the axis.
    SingleRun(8192, 0);
    Repaint();
    page.findChild<QAbstractButton*>("sbFFTZoomIn")->click();
    const ChartAxis& bottom = page.findChild<Chart*>("chFFT")->BottomAxis();
    // With data the window may shift to start at 0, so only its width, half of 100 kHz, is
    // checked.
    EXPECT_NEAR(bottom.Maximum() - bottom.Minimum(), 50.0, 1e-9);
    Repaint();
    EXPECT_LT(page.findChild<QScrollBar*>("scbrFFT")->pageStep(), 10000);
}

TEST_F(FFTPageTest, RateKnobChoosesTheReadingModeByTheOption) {
    // Sets the highest knob position that still streams with one channel.
    page.SetCountFftIndexBuf(10); // position 9: 1 kHz
    struct Case {
        int position;
        bool both, buffered;
    };
    // 1 kHz streams, 2 kHz is buffered; with both channels 500 Hz streams and 700 Hz is buffered.
    for (const Case cs :
         {Case{9, false, false}, Case{10, false, true}, Case{5, true, false}, Case{6, true, true}}) {
        // Clicked only when the state differs, so each case sets channel B as it needs.
        if (page.findChild<QAbstractButton*>("sbFFTOnCh2")->isChecked() != cs.both)
            page.findChild<QAbstractButton*>("sbFFTOnCh2")->click();
        page.findChild<TOscKnob*>("knFFTFrecDiv")->SetIndexSelectData(cs.position);
        EXPECT_EQ(page.BufferMode(), cs.buffered) << cs.position;
        // Buffered reads take 1024 samples; streamed ones take 8192, the default pipe count.
        EXPECT_EQ(page.SampleCount(), cs.buffered ? 1024 : 8192);
        EXPECT_EQ(page.findChild<QLabel*>("lbFFTViewReadType")->text(), cs.buffered ? "Buf" : "Pipe");
    }
}

TEST_F(FFTPageTest, BothChannelsStopTheRateKnobAt100kHz) {
    page.findChild<QAbstractButton*>("sbFFTOnCh2")->click();
    // Channel B on limits the rate knob to index 29.
    EXPECT_EQ(page.findChild<TOscKnob*>("knFFTFrecDiv")->IndexMaxEnable(), 29);
    page.findChild<QAbstractButton*>("sbFFTOnCh1")->click();
    // With channel A off, B alone runs and the knob has no limit (-1).
    EXPECT_EQ(page.findChild<TOscKnob*>("knFFTFrecDiv")->IndexMaxEnable(), -1);
    // Clicking the last channel still on leaves it checked.
    page.findChild<QAbstractButton*>("sbFFTOnCh2")->click(); // the last channel on stays on
    EXPECT_TRUE(page.findChild<QAbstractButton*>("sbFFTOnCh2")->isChecked());
}

TEST_F(FFTPageTest, DecibelButtonsWithoutSpectrumSetTheAxis) {
    ChartAxis& left = page.findChild<Chart*>("chFFT")->LeftAxis();
    // The 0 dB = Umax button only works on the decibel scale.
    EXPECT_FALSE(page.findChild<QAbstractButton*>("spbtFFTCh10dB")->isEnabled());
    page.findChild<QAbstractButton*>("spbtFFTCh1dB")->click();
    EXPECT_TRUE(page.findChild<QAbstractButton*>("spbtFFTCh10dB")->isEnabled());
    // The decibel axis spans -60.1 to 25; 0 dB = Umax moves its top to 0.1. Going back to the
    // linear scale gives 0..20.
    EXPECT_DOUBLE_EQ(left.Minimum(), -60.1);
    EXPECT_DOUBLE_EQ(left.Maximum(), 25.0);
    page.findChild<QAbstractButton*>("spbtFFTCh10dB")->click();
    EXPECT_DOUBLE_EQ(left.Maximum(), 0.1);
    page.findChild<QAbstractButton*>("spbtFFTCh10dB")->click();
    EXPECT_DOUBLE_EQ(left.Maximum(), 25.0);
    page.findChild<QAbstractButton*>("spbtFFTCh1dB")->click();
    EXPECT_DOUBLE_EQ(left.Minimum(), 0.0);
    EXPECT_DOUBLE_EQ(left.Maximum(), 20.0);
}

TEST_F(FFTPageTest, DecibelButtonsReplotAndSetTheAxisWithASpectrum) {
    SingleRun(8192, 0);
    ChartAxis& left = page.findChild<Chart*>("chFFT")->LeftAxis();
    page.findChild<QAbstractButton*>("spbtFFTCh1dB")->click();
    EXPECT_DOUBLE_EQ(left.Maximum(), 25.0);
    // 0.775 V RMS is 0 dBu: the sine of 1 V amplitude reads -0.79 dBu, and the unit is named on the axis and
    // in the series' title (the text export's header).
    EXPECT_NEAR(page.ChannelSeries(1)->YValue(41), 20 * std::log10(std::sqrt(0.5) / 0.775), 1e-6);
    const QString dBu = Text(MessageTextId::strDim_dBu).trimmed();
    EXPECT_EQ(left.Title(), dBu);
    EXPECT_EQ(page.ChannelSeries(1)->Title(), "srFFT_Ch1, " + dBu);
    page.findChild<QAbstractButton*>("spbtFFTCh10dB")->click();
    EXPECT_DOUBLE_EQ(left.Maximum(), 0.1);
    // Against the peak as reference, the peak bin reads 0 dB.
    EXPECT_NEAR(page.ChannelSeries(1)->YValue(41), 0.0, 1e-9);
    EXPECT_EQ(left.Title(), Text(MessageTextId::strDim_dB).trimmed());
    page.findChild<QAbstractButton*>("spbtFFTCh1dB")->click();
    EXPECT_DOUBLE_EQ(left.Minimum(), 0.0);
    EXPECT_DOUBLE_EQ(left.Maximum(), 20.0);
    // Linear again: bin 41 reads the sine's 1 V amplitude.
    EXPECT_NEAR(page.ChannelSeries(1)->YValue(41), 1.0, 1e-9);
    EXPECT_EQ(left.Title(), "");
    EXPECT_EQ(page.ChannelSeries(1)->Title(), "");
}

// Markers on the plot's edges stay on the plot when the decibel axis' title and labels move its edge.
TEST_F(FFTPageTest, MarkersStayOnThePlotWhenItsEdgesMove) {
    SingleRun(8192, 0);
    Repaint();
    // The same button twice: decibels on, then off. Markers are checked after each change of the
    // axis' labels.
    for (const char* button : {"spbtFFTCh1dB", "spbtFFTCh1dB"}) {
        page.findChild<QAbstractButton*>(button)->click();
        Repaint();
        const QRect r = page.findChild<Chart*>("chFFT")->PlotRect();
        for (const char* name : {"imFFTMarkerLine_1", "imFFTMarkerLine_2"}) {
            const QLabel* line = page.findChild<QLabel*>(name);
            // Each marker line keeps within the plot rectangle, whatever the left axis now takes
            // up.
            EXPECT_GE(line->x(), r.left() - 1) << name;
            EXPECT_LE(line->x(), r.right() - 1) << name;
        }
        // A marker pushed by the moved edge never reads a negative frequency.
        EXPECT_GE(page.MarkerFrequencies()[0], 0.0);
        EXPECT_FALSE(page.findChild<QLabel*>("lbFFTMarker1Frec")->text().startsWith(u'-'));
    }
}

TEST_F(FFTPageTest, MarkerDifferencesOnlyBetweenEqualScales) {
    page.findChild<QAbstractButton*>("sbFFTOnCh2")->click();
    SingleRun(8192, 8192);
    Repaint();
    // Both markers inside the plot, whatever the decibel axes' labels do to its edges.
    for (const char* name : {"imFFTMarker_1", "imFFTMarker_2"}) {
        QLabel* head = page.findChild<QLabel*>(name);
        // Marker 1 is dragged 100 px right and marker 2 100 px left, so both end up inside the
        // plot.
        const int d = head == page.findChild<QLabel*>("imFFTMarker_1") ? 100 : -100;
        page.imFFTMarker_1MouseDown(head, {8, 4});
        page.imFFTMarker_1MouseMove(head, {8 + d, 4});
        page.imFFTMarker_1MouseUp(head);
    }
    // Both channels linear: the difference between the markers is shown in frequency and in both
    // voltages.
    EXPECT_FALSE(page.findChild<QLabel*>("lbFFTMarker2Sub1Frec")->text().isEmpty());
    EXPECT_FALSE(page.findChild<QLabel*>("lbFFTMarker2Sub1VoltA")->text().isEmpty());
    EXPECT_FALSE(page.findChild<QLabel*>("lbFFTMarker2Sub1VoltB")->text().isEmpty());
    // A in dBu, B linear: their scales differ, so the voltage differences are cleared, while
    // marker 1 reads A in dBu.
    page.findChild<QAbstractButton*>("spbtFFTCh1dB")->click();
    Repaint();
    EXPECT_TRUE(page.findChild<QLabel*>("lbFFTMarker2Sub1VoltA")->text().isEmpty());
    EXPECT_TRUE(page.findChild<QLabel*>("lbFFTMarker2Sub1VoltB")->text().isEmpty());
    EXPECT_TRUE(
        page.findChild<QLabel*>("lbFFTMarker1VoltA")->text().endsWith(Text(MessageTextId::strDim_dBu)));
    // B in dBu too: the scales match again and the differences come back in dBu.
    page.findChild<QAbstractButton*>("spbtFFTCh2dB")->click();
    Repaint();
    EXPECT_TRUE(
        page.findChild<QLabel*>("lbFFTMarker2Sub1VoltA")->text().endsWith(Text(MessageTextId::strDim_dBu)));
    EXPECT_FALSE(page.findChild<QLabel*>("lbFFTMarker2Sub1VoltB")->text().isEmpty());
    // A relative to its peak, B in dBu: the scales differ again.
    page.findChild<QAbstractButton*>("spbtFFTCh10dB")->click();
    Repaint();
    EXPECT_TRUE(page.findChild<QLabel*>("lbFFTMarker2Sub1VoltA")->text().isEmpty());
}

TEST_F(FFTPageTest, FundamentalEditClampsOnEnterAndRecomputes) {
    SingleRun(8192, 0);
    // Clicked from its checked default, so the typed frequency is used instead of the largest
    // peak.
    page.findChild<QAbstractButton*>("cbFFTKNIMax")
        ->click(); // unchecked: the typed frequency is the fundamental
    page.findChild<QLineEdit*>("edFFTKNIF")->setText("90000");
    page.edFFTKNIFKeyPress(QChar(13));
    // 90000 Hz is clamped down to 200000 / 3 Hz, shown in full precision.
    EXPECT_EQ(page.findChild<QLineEdit*>("edFFTKNIF")->text(), "66666.6666666667");
    EXPECT_DOUBLE_EQ(page.KniFrequency(), 200000.0 / 3);
    EXPECT_TRUE(page.findChild<QLabel*>("lbFFTKNI1Ch1")->text().isEmpty()); // 3 x 66.7 kHz lies above Fs / 2
    page.findChild<QLineEdit*>("edFFTKNIF")->setText("0.5");
    page.edFFTKNIFKeyPress(QChar(13));
    // 0.5 Hz is raised to 1 Hz.
    EXPECT_EQ(page.findChild<QLineEdit*>("edFFTKNIF")->text(), "1");
    // The key handler returns whether the character is accepted: digits are, letters are not.
    EXPECT_TRUE(page.edFFTKNIFKeyPress(QChar('5')));
    EXPECT_FALSE(page.edFFTKNIFKeyPress(QChar('x')));
}

TEST_F(FFTPageTest, CyclicRunRestartsBufferedAtOnceAndStreamedByTimer) {
    // Position 38 with the buffered limit at 0 reads the buffer.
    page.findChild<TOscKnob*>("knFFTFrecDiv")->SetIndexSelectData(38);
    ASSERT_TRUE(page.BufferMode()); // count_fft_index_buf 0: always buffered
    page.findChild<QAbstractButton*>("sbFFTRun")->click();
    EXPECT_EQ(starts, 1);
    // A buffered completion is decoded and the next start follows at once (starts 2).
    Deliver(1024, 0);
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(starts, 2);
    // The knob now asks for streaming: the buffered worker in flight is still decoded.
    page.SetCountFftIndexBuf(39);
    page.findChild<TOscKnob*>("knFFTFrecDiv")->SetIndexSelectData(20);
    ASSERT_FALSE(page.BufferMode());
    Deliver(1024, 0);
    EXPECT_EQ(decodes, 2);
    // A streamed restart waits for the page's timer instead.
    EXPECT_EQ(starts, 2); // the next start waits for the timer
    QTimer* timer = nullptr;
    for (QTimer* t : page.findChildren<QTimer*>())
        if (t->isActive()) timer = t;
    ASSERT_NE(timer, nullptr);
    // The timer slot is called directly, so the test does not wait for the interval.
    page.timerRunFFTTimer();
    EXPECT_EQ(starts, 3);
    EXPECT_FALSE(started.bufMode);
    // Back to buffered during the streamed acquisition: that worker is not decoded.
    page.SetCountFftIndexBuf(0);
    page.findChild<TOscKnob*>("knFFTFrecDiv")->SetIndexSelectData(38);
    // The streamed worker finishes after the switch back to buffered. It is not decoded, and a
    // buffered start follows at once (starts 4).
    Deliver(8192, 0);
    EXPECT_EQ(decodes, 2);
    EXPECT_EQ(starts, 4);
    // The second click on Run stops the cycle; the pending worker then arrives not ready, and the
    // button comes up.
    page.findChild<QAbstractButton*>("sbFFTRun")->click();
    EXPECT_EQ(stops, 1);
    Deliver(1024, 0);
    EXPECT_FALSE(page.RunButtonDown());
}

TEST_F(FFTPageTest, OptionsAreKeptWithinTheirRanges) {
    page.SetCountFftSamplePipe(100000);
    // Pipe counts are held within 4096..65536; 5000, between the limits, comes down to 4096.
    EXPECT_EQ(page.CountFftSamplePipe(), 65536);
    page.SetCountFftSamplePipe(5000);
    EXPECT_EQ(page.CountFftSamplePipe(), 4096);
    page.SetCountFftIndexBuf(77);
    // The buffered limit stops at 39, and the harmonic count stays within 2..10.
    EXPECT_EQ(page.CountFftIndexBuf(), 39);
    page.SetFftCountKniHam(1);
    EXPECT_EQ(page.FftCountKniHam(), 2);
    page.SetFftCountKniHam(11);
    EXPECT_EQ(page.FftCountKniHam(), 10);
}

TEST_F(FFTPageTest, MarkerDragReadsTheFrequency) {
    SingleRun(8192, 0);
    Repaint();
    QLabel* head = page.findChild<QLabel*>("imFFTMarker_2");
    const int x0 = head->x();
    // The drag goes through the page's mouse handlers, with points local to the marker head.
    page.imFFTMarker_1MouseDown(head, {8, 4});
    page.imFFTMarker_1MouseMove(head, {8 - 100, 4});
    page.imFFTMarker_1MouseUp(head);
    // The head follows the pointer exactly.
    EXPECT_EQ(head->x(), x0 - 100);
    // The marker's frequency is the axis value at its line's x position.
    EXPECT_NEAR(page.MarkerFrequencies()[1],
                page.findChild<Chart*>("chFFT")->BottomAxis().ValueAt(
                    page.findChild<QLabel*>("imFFTMarkerLine_2")->x()),
                1e-9);
    // It lies below the 100 kHz end of the axis.
    EXPECT_LT(page.MarkerFrequencies()[1], 100.0);
    EXPECT_FALSE(page.findChild<QLabel*>("lbFFTMarker2VoltA")->text().isEmpty());
}

TEST_F(FFTPageTest, LogarithmicAxisButton) {
    // The log axis can be set before any data, and a spectrum plotted on it keeps it.
    page.findChild<QAbstractButton*>("sbFFTFrecLog")->click();
    EXPECT_TRUE(page.findChild<Chart*>("chFFT")->BottomAxis().Logarithmic());
    SingleRun(8192, 0);
    Repaint();
    page.findChild<QAbstractButton*>("sbFFTFrecLog")->click();
    EXPECT_FALSE(page.findChild<Chart*>("chFFT")->BottomAxis().Logarithmic());
}

namespace {

// The page inside the main window.
class FFTInMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulated device must open before the window is built on it.
        ASSERT_TRUE(device.Open());
        window = std::make_unique<TfmMain>(CreateModePage);
    }
    FFTInstrumentPage& Page() { return *static_cast<FFTInstrumentPage*>(window->tsFFT()); }

    SimDeviceSetup device;
    std::unique_ptr<TfmMain> window;
};

} // namespace

TEST_F(FFTInMainWindowTest, SettingsRoundTripOfThePage) {
    FFTInstrumentPage& p = Page();
    // Each value differs from its default, so the round trip proves it was stored.
    p.SetCountFftIndexBuf(12);
    p.SetCountFftSamplePipe(32768);
    p.SetFftCountKniHam(7);
    p.SetDisableAverage(false);
    p.findChild<TOscKnob*>("knFFTCh1")->SetIndexSelectData(12);
    p.findChild<TOscKnob*>("knFFTFrecDiv")->SetIndexSelectData(20);
    p.findChild<QAbstractButton*>("sbFFTOnCh2")->click();
    p.findChild<QAbstractButton*>("spbtFFTCh2dB")->click();
    p.findChild<QAbstractButton*>("cbFFTKNIMax")->click();
    FrameSettings frame;
    SettingsIni settings;
    ASSERT_TRUE(settings.open());
    settings.setTable(SettingsTable(frame, window.get()));
    ASSERT_TRUE(settings.writeAll());
    // Options are written under [opt] and controls under [main].
    EXPECT_EQ(settings.file().readInteger(u"opt", u"fft_count_kni_ham", 0), 7);
    EXPECT_EQ(settings.file().readInteger(u"main", u"knFFTFrecDivIndexSelectData", 0), 20);

    // A fresh window starts from defaults and takes everything from the file.
    window = std::make_unique<TfmMain>(CreateModePage);
    FrameSettings loadedFrame;
    SettingsIni loaded;
    ASSERT_TRUE(loaded.open());
    loaded.setTable(SettingsTable(loadedFrame, window.get()));
    loaded.readAll();
    FFTInstrumentPage& q = Page();
    EXPECT_EQ(q.CountFftIndexBuf(), 12);
    EXPECT_EQ(q.CountFftSamplePipe(), 32768);
    EXPECT_EQ(q.FftCountKniHam(), 7);
    EXPECT_FALSE(q.DisableAverage());
    EXPECT_EQ(q.findChild<TOscKnob*>("knFFTCh1")->IndexSelectData(), 12);
    EXPECT_EQ(q.findChild<TOscKnob*>("knFFTFrecDiv")->IndexSelectData(), 20);
    EXPECT_TRUE(q.findChild<QAbstractButton*>("sbFFTOnCh2")->isChecked());
    EXPECT_TRUE(q.findChild<QAbstractButton*>("spbtFFTCh2dB")->isChecked());
    // Unchecked, as the click left it.
    EXPECT_FALSE(q.findChild<QAbstractButton*>("cbFFTKNIMax")->isChecked());
}

TEST(FFTStartup, StoredSettingsAreClampedAndAppliedThroughThePageHandlers) {
    SimDeviceSetup device;
    FakeDialogs dialogs;
    // Stored values out of range, plus decibel buttons that contradict each other: 0 dB = Umax for
    // channel A while A's decibel scale is off.
    WriteFileBytes(
        SettingsIni::DefaultPath(),
        "[opt]\r\ncount_fft_index_buf=99\r\ncount_fft_sample_pipe=1000000\r\nfft_count_kni_ham=40\r\n"
        "[main]\r\nsbFFTOnCh2=1\r\nspbtFFTCh1dB=0\r\nspbtFFTCh10dB=1\r\nspbtFFTCh2dB=1\r\n"
        "spbtFFTCh20dB=1\r\nknFFTFrecDivIndexSelectData=38\r\n");
    TfmMain window(CreateModePage);
    // Showing the window runs the start-up sequence that reads the file.
    window.show(); // runs the start-up sequence
    FinishMainWindowStartup();
    QApplication::processEvents();
    auto& page = *static_cast<FFTInstrumentPage*>(window.tsFFT());
    // 99 becomes 39, 1000000 becomes 65536 and 40 becomes 10.
    EXPECT_EQ(page.CountFftIndexBuf(), 39);
    EXPECT_EQ(page.CountFftSamplePipe(), 65536);
    EXPECT_EQ(page.FftCountKniHam(), 10);
    EXPECT_TRUE(page.ChannelOn(2));
    EXPECT_EQ(page.findChild<TOscKnob*>("knFFTFrecDiv")->IndexMaxEnable(), 29);
    // Channel B on limits the knob, so the stored 38 comes down to 28, the 100 kHz position.
    EXPECT_EQ(page.findChild<TOscKnob*>("knFFTFrecDiv")->IndexSelectData(), 28); // stopped at 100 kHz
    // 0 dB = Umax without the decibel scale is released; channel B's buttons are applied.
    EXPECT_FALSE(page.findChild<QAbstractButton*>("spbtFFTCh10dB")->isChecked());
    EXPECT_FALSE(page.findChild<QAbstractButton*>("spbtFFTCh10dB")->isEnabled());
    EXPECT_TRUE(page.findChild<QAbstractButton*>("spbtFFTCh20dB")->isEnabled());
    // Channel B relative to its peak: the right axis tops at 0.1.
    EXPECT_DOUBLE_EQ(page.findChild<Chart*>("chFFT")->RightAxis().Maximum(), 0.1);
    // Channel A stays linear, starting at 0.
    EXPECT_DOUBLE_EQ(page.findChild<Chart*>("chFFT")->LeftAxis().Minimum(), 0.0);
}

namespace {

// The main window on the simulated device: a 1 kHz sine of 1 V on channel A, a 1 kHz square of 0.5 V on B.
class FFTEndToEndTest : public WorkerTest {
protected:
    static constexpr double kFrequency = 1000.0;
    static constexpr double kSine = 1.0;
    static constexpr double kSquare = 0.5;

    void SetUp() override {
        WorkerTest::SetUp();
        QLocale::setDefault(QLocale::c());
        // A 1 V sine on A and a 0.5 V square on B, both at 1 kHz.
        SetAnalogInputs({usbkit::SimWaveform::Sine, kSine, 0.0, kFrequency},
                        {usbkit::SimWaveform::Square, kSquare, 0.0, kFrequency});
        window = std::make_unique<TfmMain>(CreateModePage);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
        // Index 9 is the 1 V range on both channels.
        Knob("knFFTCh1")->SetIndexSelectData(9); // 1 V
        Knob("knFFTCh2")->SetIndexSelectData(9);
        Button("sbFFTOnCh2")->click();
        // A window keeps the leakage of tones between bins out of the harmonics.
        window->findChild<QComboBox*>("cbFFTWinParam")->setCurrentIndex(4);
    }
    void TearDown() override {
        // A cyclic run is ended through the Run handler, as an unclick would end it, and the test
        // waits for the button to come up before the worker is stopped and the window goes.
        if (page().RunButtonDown()) {
            Button("sbFFTRun")->setChecked(false);
            page().sbFFTRunClick();
        }
        PumpUntil([this] { return !page().RunButtonDown(); });
        FFTStop();
        window.reset();
        WorkerTest::TearDown();
    }
    FFTInstrumentPage& page() { return *static_cast<FFTInstrumentPage*>(window->tsFFT()); }
    QAbstractButton* Button(const char* name) { return window->findChild<QAbstractButton*>(name); }
    TOscKnob* Knob(const char* name) { return window->findChild<TOscKnob*>(name); }
    QString Label(const char* name) { return window->findChild<QLabel*>(name)->text().trimmed(); }

    // Figures expected from the simulated signals: the sine's fundamental at its amplitude without
    // distortion, the square's fundamental at 4/pi of its amplitude with a third harmonic of a third of it;
    // the window's gain is divided out and the peaks are read between the bins.
    void ExpectFigures(double binWidth) {
        const TRFFTResults& r = page().Results();
        // Within a tenth of a bin: the peak is interpolated between bins.
        EXPECT_NEAR(r.F1Ch1, kFrequency, binWidth / 10.0);
        EXPECT_NEAR(r.F1Ch2, kFrequency, binWidth / 10.0);
        EXPECT_NEAR(r.A1Ch1, kSine, 0.01);
        // 4 / pi * 0.5 = 0.637 V.
        EXPECT_NEAR(r.A1Ch2, 4.0 / std::numbers::pi * kSquare, 0.01);
        EXPECT_LE(Label("lbFFTKNI1Ch1").toDouble(), 0.02);
        EXPECT_LE(Label("lbFFTKNI3Ch1").toDouble(), 0.02);
        // A square's third harmonic is a third of its fundamental: 0.333, within 0.03.
        EXPECT_NEAR(Label("lbFFTKNI3Ch2").toDouble(), 1.0 / 3.0, 0.03);
        // The label shows the fundamental rounded to whole hertz.
        EXPECT_EQ(Label("lbFFTF1Ch1").toDouble(), std::round(r.F1Ch1));
    }

    std::unique_ptr<TfmMain> window;
};

} // namespace

TEST_F(FFTEndToEndTest, SingleBufferedRun) {
    // With the buffered limit at 0, every position reads the buffer.
    Knob("knFFTFrecDiv")->SetIndexSelectData(24); // 50 kHz: buffered (count_fft_index_buf 0)
    ASSERT_TRUE(page().BufferMode());
    Button("sbFFTRunSingle")->click();
    ASSERT_TRUE(PumpUntil([this] { return !page().RunButtonDown(); }));
    // Both channels share the device's buffer: 512 samples each.
    EXPECT_EQ(page().SpectrumCount()[0], 512);
    EXPECT_EQ(page().SpectrumCount()[1], 512);
    // 512 / 2 + 1 = 257 points.
    EXPECT_EQ(page().ChannelSeries(1)->Count(), 257);
    // Bins are 50000 / 512 = 97.7 Hz wide.
    ExpectFigures(50000.0 / 512);
}

TEST_F(FFTEndToEndTest, SingleStreamedRun) {
    // With limit 39, 100 kHz streams even with both channels on.
    page().SetCountFftIndexBuf(39);               // up to 100 kHz with both channels streams
    Knob("knFFTFrecDiv")->SetIndexSelectData(28); // 100 kHz
    page().knFFTFrecDivChange();
    ASSERT_FALSE(page().BufferMode());
    Button("sbFFTRunSingle")->click();
    ASSERT_TRUE(PumpUntil([this] { return !page().RunButtonDown(); }));
    // A streamed block holds 8192 samples, giving 4097 points up to 50 kHz, half the rate.
    EXPECT_EQ(page().SpectrumCount()[0], 8192);
    EXPECT_EQ(page().ChannelSeries(1)->Count(), 4097);
    EXPECT_DOUBLE_EQ(page().ChannelSeries(1)->XValues().Last(), 50.0); // kHz
    // Bins are 100000 / 8192 = 12.2 Hz wide, so the frequency must land within 1.22 Hz.
    ExpectFigures(100000.0 / 8192);
}

TEST_F(FFTEndToEndTest, CyclicRunSwitchesFromStreamedToBuffered) {
    page().SetCountFftIndexBuf(39);
    Knob("knFFTFrecDiv")->SetIndexSelectData(28);
    page().knFFTFrecDivChange();
    Button("sbFFTRun")->click();
    // The first spectrum is streamed (8192 samples).
    ASSERT_TRUE(PumpUntil([this] { return page().SpectrumCount()[0] == 8192; }));
    ExpectFigures(100000.0 / 8192);
    // The options change the threshold mid-run: the next start reads the buffer.
    page().SetCountFftIndexBuf(0);
    page().knFFTFrecDivChange();
    ASSERT_TRUE(page().BufferMode());
    ASSERT_TRUE(PumpUntil([this] { return page().SpectrumCount()[0] == 512; }));
    // The simulated link records that the last start used the buffer.
    EXPECT_TRUE(DeviceLink().LastStartWasBuffered);
    // Bins are now 100000 / 512 = 195 Hz wide, so the frequency tolerance grows to 19.5 Hz.
    ExpectFigures(100000.0 / 512);
    EXPECT_TRUE(page().RunButtonDown());
    Button("sbFFTRun")->click();
    ASSERT_TRUE(PumpUntil([this] { return !page().RunButtonDown(); }));
}
