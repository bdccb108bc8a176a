// A capture quarvel-cli writes (run as a process on the simulated device, as a script runs it) opens in the
// window through File > Open and shows what the window's own capture shows when its page is set as the
// options were: the same knobs, channels, axes and time steps, and the same samples where the simulated
// device's signals make them the same. The device's time runs on between captures, so a capture's start is
// not the same twice; what each mode can compare is said where it compares it.
#include "analog/FFTInstrumentPage.h"
#include "analog/OscInstrumentPage.h"
#include "analog/RecInstrumentPage.h"
#include "app/program_windows.h"
#include "device/fft_spectrum.h"
#include "device/osc_scale.h"
#include "device/rec_axes.h"
#include "device/usb_workers.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/settings.h"
#include "logic/LANInstrumentPage.h"
#include "platform/chart/chart.h"
#include "support/cli_environment.h"
#include "support/fake_dialogs.h"
#include "support/main_window_startup.h"
#include "support/menu_items.h"
#include "support/sim_fixture.h"
#include "ui_FFTInstrumentPage.h"
#include "ui_LANInstrumentPage.h"
#include "ui_OscInstrumentPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace quarvel;

namespace {

// A chart series' points.
struct Points {
    std::vector<double> x;
    std::vector<double> y;
};

Points PointsOf(const ChartSeries& s) {
    Points p;
    for (int i = 0; i < s.Count(); ++i) {
        p.x.push_back(s.XValue(i));
        p.y.push_back(s.YValue(i));
    }
    return p;
}

// A chart's axes: the bottom, left and right axis' minimum and maximum, and the time unit the page shows.
struct Axes {
    double unit = 0.0;
    std::array<double, 6> limits{};
};

Axes AxesOf(const Chart& chart, double unit) {
    return {unit,
            {chart.BottomAxis().Minimum(), chart.BottomAxis().Maximum(), chart.LeftAxis().Minimum(),
             chart.LeftAxis().Maximum(), chart.RightAxis().Minimum(), chart.RightAxis().Maximum()}};
}

void ExpectSameAxes(const Axes& opened, const Axes& run) {
    EXPECT_EQ(opened.unit, run.unit);
    for (std::size_t i = 0; i < run.limits.size(); ++i)
        EXPECT_NEAR(opened.limits[i], run.limits[i], 1e-6 * std::max(1.0, std::fabs(run.limits[i])))
            << "axis limit " << i << " (bottom, left, right; minimum, maximum)";
}

// The knob's position that shows value.
int KnobPosition(const TOscKnob& knob, double value) {
    const TOscKnobData& data = knob.OscKnobData();
    for (std::size_t i = 0; i < data.size(); ++i)
        if (std::fabs(data[i].ValueReal - value) <= 1e-9 * std::max(1.0, std::fabs(value)))
            return static_cast<int>(i);
    ADD_FAILURE() << "no knob position shows " << value;
    return 0;
}

class CliInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.Open());
        StartWindow();
    }
    void StartWindow() {
        window = std::make_unique<TfmMain>(CreateModePage);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
    }
    // The user's settings file, of the window and of quarvel-cli; the window starts again to read it.
    void UserSettings(const QByteArray& text) {
        window.reset();
        for (const QString& path :
             {SettingsIni::DefaultPath(), QDir(cliHome_.path()).filePath(QStringLiteral("Quarvel.ini"))}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        StartWindow();
    }
    void TearDown() override {
        Pump([] { return AcqWorker::Count() == 0; });
        window.reset();
    }

    // quarvel-cli with args (after "capture MODE") on the simulated device of a fresh settings folder,
    // without a display; the data file it wrote.
    QString Capture(const QString& mode, QStringList args) {
        const QString file = dir_.filePath(mode + QStringLiteral(".dat"));
        QProcess p;
        p.setProcessEnvironment(CliEnvironment(cliHome_.path()));
        p.setWorkingDirectory(dir_.path());
        args.prepend(mode);
        args.prepend(QStringLiteral("capture"));
        args << QStringLiteral("-o") << file;
        p.start(QStringLiteral(QUARVEL_CLI_PATH), args);
        EXPECT_TRUE(p.waitForFinished(120000)) << args.join(' ').toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << ": "
                                   << QString::fromLocal8Bit(p.readAllStandardError()).toStdString();
        return file;
    }

    // File > Open of the file; nothing is said.
    void Open(const QString& file) {
        dialogs.openFiles.push_back(file);
        window->miFileOpenClick(MenuItemNamed(*window, QStringLiteral("miFileOpen")));
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
        QApplication::processEvents();
    }

    static bool Pump(const std::function<bool()>& done) {
        QDeadlineTimer deadline(30000);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    void Show(int page) {
        window->pgcntrMain()->setCurrentIndex(page);
        QApplication::processEvents();
    }
    static void SetChecked(QAbstractButton* button, bool on) {
        if (button->isChecked() != on) button->click();
    }

    OscInstrumentPage& Osc() { return *static_cast<OscInstrumentPage*>(window->tsOsc()); }
    FFTInstrumentPage& Fft() { return *static_cast<FFTInstrumentPage*>(window->tsFFT()); }
    RecInstrumentPage& Rec() { return *static_cast<RecInstrumentPage*>(window->tsRec()); }
    LANInstrumentPage& Lan() { return *static_cast<LANInstrumentPage*>(window->tsLAN()); }

    SimDeviceSetup device;
    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> window;
    QTemporaryDir dir_;
    QTemporaryDir cliHome_;
};

// ---- Oscilloscope

struct OscCase {
    const char* name;
    QStringList cli;
    double period;
    // Read as a stream: the page's threshold option at 20 us, the fastest raw rate quarvel-cli streams at.
    bool streamed;
    bool channelB;
    double rangeA;
    double rangeB;
    bool external; // else channel A's level
    double level;
    // How far channel A's samples may lie apart, and how many of channel B's may differ at all.
    double toleranceA;
    int differentB;
    const char* settings = nullptr; // the user's settings file
};

void PrintTo(const OscCase& c, std::ostream* os) {
    *os << c.name;
}

class CliInWindowOsc : public CliInWindow, public ::testing::WithParamInterface<OscCase> {
protected:
    // The page set as the case's options say, with a single run.
    void RunOnPage(const OscCase& c) {
        Show(kPageOsc);
        OscInstrumentPage& page = Osc();
        Ui::OscInstrumentPage& u = page.ui();
        SetChecked(page.frameControls().sbOscOnCh1, true);
        SetChecked(page.frameControls().sbOscOnCh2, c.channelB);
        TOscKnob& period = *page.frameControls().knOscTimeDiv;
        page.SetCountOscIndexBuf(c.streamed ? KnobPosition(period, 2e-5) + 1 : 0);
        page.ApplyOptionLimits();
        period.SetIndexSelectData(KnobPosition(period, c.period));
        page.frameControls().knOscCh1->SetIndexSelectData(
            KnobPosition(*page.frameControls().knOscCh1, c.rangeA));
        page.frameControls().knOscCh2->SetIndexSelectData(
            KnobPosition(*page.frameControls().knOscCh2, c.rangeB));
        SetChecked(u.sbOscTriggerOn, true);
        (c.external ? u.sbOscTriggerSourceExt : u.sbOscTriggerSourceCh1)->click();
        u.sbOscTriggerEdgeRising->click();
        SetChecked(u.spOscTriggerAbs, true);
        page.SetTriggerLevel(1, c.level);
        page.frameControls().sbOscRunSingle->click();
        ASSERT_TRUE(Pump([&] { return !page.RunButtonDown() && AcqWorker::Count() == 0; }));
        QApplication::processEvents();
        ASSERT_NE(page.ShownCapture(), nullptr);
        ASSERT_TRUE(page.ShownCapture()->AcqReady);
        ASSERT_EQ(page.ShownCapture()->params.Streamed(), c.streamed);
        // Only the stream with the window's averaging on averages: two samples of 25 us to a point.
        ASSERT_EQ(page.ShownCapture()->params.AvgCount, c.streamed && c.settings != nullptr ? 2 : 1);
    }
};

TEST_P(CliInWindowOsc, TheCapturesFileShowsTheSamplesOfTheWindowsRun) {
    const OscCase& c = GetParam();
    if (c.settings != nullptr) UserSettings(c.settings);
    const QString file = Capture(QStringLiteral("osc"), c.cli);
    RunOnPage(c);
    OscInstrumentPage& page = Osc();
    const Points runA = PointsOf(*page.ChannelSeries(1));
    const Points runB = PointsOf(*page.ChannelSeries(2));
    const int knobA = page.frameControls().knOscCh1->IndexSelectData();
    const int knobB = page.frameControls().knOscCh2->IndexSelectData();
    const int knobT = page.frameControls().knOscTimeDiv->IndexSelectData();
    const double period = page.ShownSamplePeriod();
    const TRSignalParams runParams[] = {page.SignalParams(1), page.SignalParams(2)};
    const Axes runAxes = AxesOf(*page.PageChart(), page.GetOscTimeUnit());
    ASSERT_GT(runA.x.size(), 500u);

    // Another page first, so that opening has to bring the oscilloscope forward and set its knobs.
    Show(kPageLAN);
    page.frameControls().knOscCh1->SetIndexSelectData(0);
    page.frameControls().knOscCh2->SetIndexSelectData(0);
    page.frameControls().knOscTimeDiv->SetIndexSelectData(0);
    page.SetTriggerLevel(1, 0.0);
    Open(file);
    EXPECT_DOUBLE_EQ(page.TriggerLevel(1), c.external ? 0.0 : c.level);
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageOsc);
    EXPECT_EQ(page.frameControls().knOscCh1->IndexSelectData(), knobA);
    EXPECT_EQ(page.frameControls().knOscCh2->IndexSelectData(), knobB);
    EXPECT_EQ(page.frameControls().knOscTimeDiv->IndexSelectData(), knobT);
    EXPECT_DOUBLE_EQ(page.ShownSamplePeriod(), period);
    EXPECT_EQ(page.frameControls().sbOscOnCh2->isChecked(), c.channelB);
    // The chart as the run left it: the whole capture in the same time unit, the channels' ranges.
    ExpectSameAxes(AxesOf(*page.PageChart(), page.GetOscTimeUnit()), runAxes);
    const Points fileA = PointsOf(*page.ChannelSeries(1));
    const Points fileB = PointsOf(*page.ChannelSeries(2));

    // The same points in time: the same count, each at the same time from the trigger.
    ASSERT_EQ(fileA.x.size(), runA.x.size());
    ASSERT_EQ(fileB.x.size(), runB.x.size());
    for (std::size_t i = 0; i < runA.x.size(); ++i)
        ASSERT_NEAR(fileA.x[i], runA.x[i], 1e-9 * std::max(1.0, std::fabs(runA.x[i]))) << "A, point " << i;
    for (std::size_t i = 0; i < runB.x.size(); ++i)
        ASSERT_NEAR(fileB.x[i], runB.x[i], 1e-9 * std::max(1.0, std::fabs(runB.x[i]))) << "B, point " << i;
    // The samples.
    double worstA = 0.0;
    for (std::size_t i = 0; i < runA.y.size(); ++i)
        worstA = std::max(worstA, std::fabs(fileA.y[i] - runA.y[i]));
    EXPECT_LE(worstA, c.toleranceA);
    int differentB = 0;
    for (std::size_t i = 0; i < runB.y.size(); ++i)
        differentB += std::fabs(fileB.y[i] - runB.y[i]) > 1e-9 ? 1 : 0;
    EXPECT_LE(differentB, c.differentB);
    // The measurements the page shows beside them.
    for (int ch = 1; ch <= (c.channelB ? 2 : 1); ++ch) {
        SCOPED_TRACE(ch);
        const TRSignalParams& run = runParams[ch - 1];
        const TRSignalParams& opened = page.SignalParams(ch);
        const double volts = ch == 1 ? c.toleranceA : 0.05;
        EXPECT_NEAR(opened.Uc, run.Uc, volts);
        EXPECT_NEAR(opened.Uv, run.Uv, volts);
        EXPECT_NEAR(opened.Umax, run.Umax, volts);
        EXPECT_NEAR(opened.Umin, run.Umin, volts);
        EXPECT_NEAR(opened.F, run.F, 0.02 * run.F);
        EXPECT_NEAR(run.F, 1000.0, 20.0);
    }
}

// The sine on A is 1 V at 1 kHz, the square on B 0.5 V at 1 kHz in step with it.
// - On the external input (which rises as A's period starts) the trigger is at the same phase of the sine
//   every time, and every sample is taken at the same instant of its period: the samples are the same, but
//   for the converter's rounding of a value on the edge of a step, which the instant's last bits decide
//   (one step: 8.4 mV at 2 V).
// - On A's level the trigger is the first sample past the level, up to one sample period after the
//   crossing: a sample can lie up to the sine's rise over 10 us apart (2 pi x 1 V x 1 kHz x 10 us = 63 mV,
//   and a step of the converter). B's square is the same but for the one sample each edge may fall
//   before or after: 1126 samples over 11.26 ms hold 23 edges.
// - A stream starts when the device is asked, on a whole millisecond of its time (a whole number of the
//   sine's periods), and the trigger is found in its samples on the PC: the first past the level is the same
//   sample every time, and so are all the others but for the converter's rounding. (The stream's trigger
//   wants five points in a row past the level: at 50 us a point the sine stays past 0.2 V for seven.) With
//   the window's averaging on, both average two samples of 25 us to a point.
const OscCase kOscCases[] = {
    {"ExternalTriggerChannelA",
     {"--period", "10us", "--channels", "A", "--range-a", "2V", "--trigger", "ext:rising"},
     1e-5,
     false,
     false,
     2.0,
     10.0,
     true,
     0.0,
     0.0085,
     0},
    {"LevelTriggerBothChannels",
     {"--rate", "100kHz", "--channels", "A,B", "--range-a", "2V", "--range-b", "1V", "--trigger",
      "A:rising:0.5V"},
     1e-5,
     false,
     true,
     2.0,
     1.0,
     false,
     0.5,
     0.07,
     24},
    {"StreamedLevelTriggerChannelA",
     {"--period", "50us", "--channels", "A", "--range-a", "2V", "--trigger", "A:rising:0.2V", "--samples",
      "8192"},
     5e-5,
     true,
     false,
     2.0,
     10.0,
     false,
     0.2,
     0.0085,
     0},
    {"StreamedAveragedChannelA",
     {"--period", "50us", "--channels", "A", "--range-a", "2V", "--trigger", "A:rising:0.2V", "--samples",
      "8192"},
     5e-5,
     true,
     false,
     2.0,
     10.0,
     false,
     0.2,
     0.0085,
     0,
     "[opt]\r\nosc_disable_average=0\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Settings, CliInWindowOsc, ::testing::ValuesIn(kOscCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Spectrum

struct SpectrumCase {
    const char* name;
    const char* window; // --window
    int windowItem;     // of cbFFTWinParam
    const char* unit;   // --unit
    bool dB;            // spbtFFTCh1dB, spbtFFTCh2dB
    bool dBOfMaximum;   // spbtFFTCh10dB, spbtFFTCh20dB
};

void PrintTo(const SpectrumCase& c, std::ostream* os) {
    *os << c.name;
}

class CliInWindowSpectrum : public CliInWindow, public ::testing::WithParamInterface<SpectrumCase> {};

// At 8 kHz the device's 1024 samples hold 128 whole periods of the 1 kHz sine and square: every harmonic
// falls on a line of the spectrum, whose heights (with or without a window) do not depend on where in its
// period the capture began. What may differ is the converter's rounding: far below a hundredth of a volt,
// and a tenth of a decibel on the lines within 40 dB of the highest; the lines below that are the rounding
// itself, which only has to stay there.
TEST_P(CliInWindowSpectrum, TheSpectrumsFileShowsTheSpectrumOfTheWindowsRun) {
    const SpectrumCase& c = GetParam();
    const QString file =
        Capture(QStringLiteral("spectrum"), {"--rate", "8kHz", "--channels", "A,B", "--range-a", "2V",
                                             "--range-b", "1V", "--window", c.window, "--unit", c.unit});
    Show(kPageFFT);
    FFTInstrumentPage& page = Fft();
    Ui::FFTInstrumentPage& u = page.ui();
    SetChecked(u.sbFFTOnCh1, true);
    SetChecked(u.sbFFTOnCh2, true);
    u.knFFTFrecDiv->SetIndexSelectData(KnobPosition(*u.knFFTFrecDiv, 8000.0));
    u.knFFTCh1->SetIndexSelectData(KnobPosition(*u.knFFTCh1, 2.0));
    u.knFFTCh2->SetIndexSelectData(KnobPosition(*u.knFFTCh2, 1.0));
    u.cbFFTWinParam->setCurrentIndex(c.windowItem);
    SetChecked(u.spbtFFTCh1dB, c.dB);
    SetChecked(u.spbtFFTCh2dB, c.dB);
    SetChecked(u.spbtFFTCh10dB, c.dBOfMaximum);
    SetChecked(u.spbtFFTCh20dB, c.dBOfMaximum);
    u.sbFFTRunSingle->click();
    ASSERT_TRUE(Pump([&] { return page.ChannelSeries(1)->Count() > 0 && !page.RunButtonDown(); }));
    ASSERT_TRUE(Pump([] { return AcqWorker::Count() == 0; }));
    QApplication::processEvents();
    const double rate = page.FFTSampleRate();
    EXPECT_DOUBLE_EQ(rate, 8000.0);
    const Points shownA = PointsOf(*page.ChannelSeries(1));
    const Points shownB = PointsOf(*page.ChannelSeries(2));
    const Axes runAxes = AxesOf(*page.PageChart(), 1.0);
    const int knobs[] = {u.knFFTFrecDiv->IndexSelectData(), u.knFFTCh1->IndexSelectData(),
                         u.knFFTCh2->IndexSelectData()};
    QAbstractButton* const units[] = {u.spbtFFTCh1dB, u.spbtFFTCh10dB, u.spbtFFTCh2dB, u.spbtFFTCh20dB};
    std::vector<bool> unitsRun;
    for (QAbstractButton* b : units)
        unitsRun.push_back(b->isChecked());

    Show(kPageOsc);
    u.cbFFTWinParam->setCurrentIndex(c.windowItem == 0 ? 1 : 0);
    u.knFFTCh1->SetIndexSelectData(0);
    u.knFFTCh2->SetIndexSelectData(0);
    u.knFFTFrecDiv->SetIndexSelectData(0);
    Open(file);
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageFFT);
    EXPECT_DOUBLE_EQ(page.FFTSampleRate(), rate);
    EXPECT_EQ(u.cbFFTWinParam->currentIndex(), c.windowItem);
    EXPECT_EQ(u.knFFTFrecDiv->IndexSelectData(), knobs[0]);
    EXPECT_EQ(u.knFFTCh1->IndexSelectData(), knobs[1]);
    EXPECT_EQ(u.knFFTCh2->IndexSelectData(), knobs[2]);
    for (std::size_t i = 0; i < std::size(units); ++i)
        EXPECT_EQ(units[i]->isChecked(), unitsRun[i]) << units[i]->objectName().toStdString();
    ExpectSameAxes(AxesOf(*page.PageChart(), 1.0), runAxes);
    const struct {
        const char* channel;
        const Points& run;
        Points opened;
    } channels[] = {{"A", shownA, PointsOf(*page.ChannelSeries(1))},
                    {"B", shownB, PointsOf(*page.ChannelSeries(2))}};
    for (const auto& ch : channels) {
        SCOPED_TRACE(ch.channel);
        ASSERT_EQ(ch.opened.x.size(), ch.run.x.size());
        ASSERT_GT(ch.run.x.size(), 100u);
        const double highest = *std::max_element(ch.run.y.begin(), ch.run.y.end());
        // The fundamental in the unit chosen: about half a volt, a few dBu, or the 0 dB of the maximum.
        if (c.dBOfMaximum)
            EXPECT_NEAR(highest, 0.0, 1e-9);
        else if (c.dB)
            EXPECT_TRUE(highest > -6.0 && highest < 3.0) << highest;
        else
            EXPECT_TRUE(highest > 0.2 && highest < 1.1) << highest;
        for (std::size_t i = 0; i < ch.run.x.size(); ++i) {
            ASSERT_DOUBLE_EQ(ch.opened.x[i], ch.run.x[i]) << "line " << i;
            if (!c.dB)
                ASSERT_NEAR(ch.opened.y[i], ch.run.y[i], 0.005) << "line " << i;
            else if (ch.run.y[i] > highest - 40.0)
                ASSERT_NEAR(ch.opened.y[i], ch.run.y[i], 0.1) << "line " << i;
            else
                ASSERT_LT(ch.opened.y[i], highest - 30.0) << "line " << i;
        }
        // The fundamental's line stands out the same in both.
        const auto peak = [](const Points& p) {
            return std::max_element(p.y.begin(), p.y.end()) - p.y.begin();
        };
        EXPECT_EQ(peak(ch.opened), peak(ch.run));
        EXPECT_NEAR(ch.run.x[static_cast<std::size_t>(peak(ch.run))], 1000.0, 1e-9); // Hz
    }
}

const SpectrumCase kSpectrumCases[] = {
    {"HanningInVolts", "hanning", 2, "V", false, false},
    {"NoWindowInDbu", "none", 0, "dBu", true, false},
    {"BlackmanInDbOfTheMaximum", "blackman", 3, "dB", true, true},
};

INSTANTIATE_TEST_SUITE_P(Settings, CliInWindowSpectrum, ::testing::ValuesIn(kSpectrumCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Recorder

// The recorder's stream starts when the device is asked, on a whole millisecond of its time: a whole number
// of periods of the 1 kHz signals, so a recording starts at the same phase of both every time and its points
// are the same. With both channels on at 200 us a point, channel B's points lie half a period (100 us) after
// A's, and every fifth of them falls on an edge of B's square (at 0.5 ms and 1 ms of each period): which
// side of the edge such a point reads is decided by the rounding of its time, so those points are left out;
// so is the converter's rounding of a sine value on the edge of one of its steps (8.4 mV at 2 V).
TEST_F(CliInWindow, TheRecordingsFileShowsThePointsOfTheWindowsRecording) {
    const QString file =
        Capture(QStringLiteral("rec"), {"--period", "200us", "--channels", "A,B", "--range-a", "2V",
                                        "--range-b", "1V", "--duration", "1s"});
    Show(kPageRec);
    RecInstrumentPage& page = Rec();
    const auto& f = page.frameControls();
    SetChecked(f.sbRecOnCh1, true);
    SetChecked(f.sbRecOnCh2, true);
    f.knRecTimeDiv->SetIndexSelectData(KnobPosition(*f.knRecTimeDiv, 2e-4));
    f.knRecCh1->SetIndexSelectData(KnobPosition(*f.knRecCh1, 2.0));
    f.knRecCh2->SetIndexSelectData(KnobPosition(*f.knRecCh2, 1.0));
    page.findChild<QToolButton*>(QStringLiteral("spRecStop"))->setChecked(true);
    page.findChild<QTimeEdit*>(QStringLiteral("dtRecStop"))->setTime(QTime(0, 0).addSecs(1));
    f.sbRecRun->click();
    page.timerRunRecTimer(); // the start delay is the user's; not waited for
    ASSERT_TRUE(Pump([&] { return !page.Recording(); }));
    QApplication::processEvents();
    struct Recording {
        std::int64_t count = 0;
        std::vector<double> a, b, timeA, timeB;
    };
    const auto take = [&] {
        const RecPointStore& s = page.Store();
        Recording r;
        r.count = s.Published();
        for (std::int64_t i = 0; i < r.count; ++i) {
            r.a.push_back(s.Channel(1).Value(i));
            r.b.push_back(s.Channel(2).Value(i));
            r.timeA.push_back(s.TimeOf(1, i));
            r.timeB.push_back(s.TimeOf(2, i));
        }
        return r;
    };
    const Recording run = take();
    const Axes runAxes = AxesOf(*page.PageChart(), 1.0);
    const int knobs[] = {f.knRecTimeDiv->IndexSelectData(), f.knRecCh1->IndexSelectData(),
                         f.knRecCh2->IndexSelectData()};
    ASSERT_GE(run.count, 1000);

    Show(kPageOsc);
    f.knRecCh1->SetIndexSelectData(0);
    f.knRecCh2->SetIndexSelectData(0);
    f.knRecTimeDiv->SetIndexSelectData(0);
    Open(file);
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageRec);
    EXPECT_EQ(f.knRecTimeDiv->IndexSelectData(), knobs[0]);
    EXPECT_EQ(f.knRecCh1->IndexSelectData(), knobs[1]);
    EXPECT_EQ(f.knRecCh2->IndexSelectData(), knobs[2]);
    // The channels' ranges and the recording's end; where the time axis starts is the view's: the window's
    // Run shows the last stretch at its zoom, quarvel-cli's file the whole recording.
    const Axes openedAxes = AxesOf(*page.PageChart(), 1.0);
    for (std::size_t i = 1; i < runAxes.limits.size(); ++i)
        EXPECT_NEAR(openedAxes.limits[i], runAxes.limits[i],
                    1e-9 * std::max(1.0, std::fabs(runAxes.limits[i])))
            << "axis limit " << i << " (bottom, left, right; minimum, maximum)";
    const Recording opened = take();
    EXPECT_EQ(opened.count, run.count);
    const auto n = static_cast<std::size_t>(std::min(opened.count, run.count));
    const double stepDays = 2e-4 / 86400.0;
    int edges = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_NEAR(opened.timeA[i], run.timeA[i], 1e-6 * stepDays) << "point " << i;
        ASSERT_NEAR(opened.timeB[i], run.timeB[i], 1e-6 * stepDays) << "point " << i;
        ASSERT_NEAR(opened.a[i], run.a[i], 0.0085) << "A, point " << i;
        if (i % 5 == 2) {
            ++edges;
            continue;
        }
        ASSERT_DOUBLE_EQ(opened.b[i], run.b[i]) << "B, point " << i;
    }
    EXPECT_GE(edges, 1000);
}

// ---- Logic analyser

struct LogicCase {
    const char* name;
    QStringList cli;
    bool twoBuses;    // sbLANModeBusA: bus B is read too
    int triggerLine;  // 0-15: A.0 ... B.7
    int maskA, maskB; // the lines whose samples are the same
};

void PrintTo(const LogicCase& c, std::ostream* os) {
    *os << c.name;
}

class CliInWindowLogic : public CliInWindow, public ::testing::WithParamInterface<LogicCase> {};

// What a bus holds, and when.
struct Bus {
    std::vector<std::uint8_t> samples;
    double first = 0.0; // seconds: the chart's unit follows the window the page shows
    double step = 0.0;
};

Bus BusOf(const LanCaptureStore& store, LanSource source) {
    Bus b;
    if (!store.Placed(source)) return b;
    const std::span<const std::uint8_t> s = store.Summary(source).Samples();
    b.samples.assign(s.begin(), s.end());
    b.first = store.FirstX(source) / store.TimeUnit();
    b.step = store.StepX(source) / store.TimeUnit();
    return b;
}

// Bus A carries a counter at 100 kHz on A.0-A.5, bus B clocks of 1, 2, 5 and 10 kHz on B.0-B.3 and a counter
// at 1 kHz on B.4-B.7; A.6 and A.7 the generator's outputs, low without a pattern. Triggered on A.5's rise,
// a capture begins at the same count of bus A's counter every time, and at 1 MHz each count is ten samples
// whatever the sampling's offset from the counter's steps: all of bus A is the same. Triggered on B.0's rise,
// B.0-B.3 are (their edges all fall on whole milliseconds), the counters are not.
TEST_P(CliInWindowLogic, TheLogicCapturesFileShowsTheLinesOfTheWindowsRun) {
    const LogicCase& c = GetParam();
    const QString file = Capture(QStringLiteral("la"), c.cli);
    Show(kPageLAN);
    LANInstrumentPage& page = Lan();
    Ui::LANInstrumentPage& u = page.ui();
    u.knLANFrecDiv->SetIndexSelectData(KnobPosition(*u.knLANFrecDiv, 1e6));
    SetChecked(u.sbLANModeBusG, false);
    SetChecked(u.sbLANModeBusA, c.twoBuses);
    SetChecked(u.sbLANTriggerOn, true);
    u.sbLANTriggerEdgeRising->click();
    u.cbLANTriggerEdgeCh->setCurrentIndex(c.triggerLine - u.cbLANTriggerEdgeCh->property("Tag").toInt());
    u.sbLANRun->setChecked(true);
    page.sbLANRunClick();
    ASSERT_TRUE(Pump([&] { return !u.sbLANRun->isChecked() && AcqWorker::Count() == 0; }));
    QApplication::processEvents();
    const LanCaptureStore& store = page.Store();
    const Bus runA = BusOf(store, LanSource::BusA);
    const Bus runB = BusOf(store, LanSource::BusB);
    ASSERT_FALSE(runA.samples.empty());
    ASSERT_EQ(runB.samples.empty(), !c.twoBuses);
    const int knob = u.knLANFrecDiv->IndexSelectData();

    // The file keeps the rate, not the knob. It keeps the window shown too: quarvel-cli's is the whole
    // capture, the run's its first 128 samples, so the chart may show the same times in another unit.
    Show(kPageOsc);
    SetChecked(u.sbLANModeBusA, !c.twoBuses);
    Open(file);
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageLAN);
    EXPECT_EQ(u.knLANFrecDiv->IndexSelectData(), knob);
    EXPECT_EQ(u.sbLANModeBusA->isChecked(), c.twoBuses);
    const struct {
        const char* bus;
        const Bus& run;
        Bus opened;
        int mask;
    } buses[] = {{"A", runA, BusOf(store, LanSource::BusA), c.maskA},
                 {"B", runB, BusOf(store, LanSource::BusB), c.maskB}};
    for (const auto& b : buses) {
        SCOPED_TRACE(b.bus);
        ASSERT_EQ(b.opened.samples.size(), b.run.samples.size());
        if (b.run.samples.empty()) continue;
        EXPECT_DOUBLE_EQ(b.run.step, 1e-6);
        EXPECT_NEAR(b.opened.step, b.run.step, 1e-9 * b.run.step);
        EXPECT_NEAR(b.opened.first, b.run.first, 1e-6 * b.run.step);
        for (std::size_t i = 0; i < b.run.samples.size(); ++i)
            ASSERT_EQ(b.opened.samples[i] & b.mask, b.run.samples[i] & b.mask) << "sample " << i;
    }
}

const LogicCase kLogicCases[] = {
    {"BusATriggeredOnItsCounter",
     {"--rate", "1MHz", "--lines", "A.0-A.7", "--trigger", "A.5:rising"},
     false,
     5,
     0xFF,
     0x00},
    {"BothBusesTriggeredOnAClock",
     {"--rate", "1MHz", "--lines", "A.0-A.7,B.0-B.7", "--trigger", "B.0:rising"},
     true,
     8,
     0x00,
     0x0F},
};

INSTANTIATE_TEST_SUITE_P(Settings, CliInWindowLogic, ::testing::ValuesIn(kLogicCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
