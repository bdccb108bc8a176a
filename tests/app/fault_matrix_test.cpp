// Every simulated device fault met by every mode of every page, single and cyclic, on the program's own
// windows: a run the fault ends stops within a second, unlocks the window and says so once in the status bar,
// the data of the capture before it stay as they were, and once the device is back the next run works.
// What is said names the fault: no device held, or a failed transfer.
// A page that gains a mode adds a row to Modes().
#include "analog/FFTInstrumentPage.h"
#include "analog/OscInstrumentPage.h"
#include "analog/RecInstrumentPage.h"
#include "app/program_windows.h"
#include "device/spectrum_data.h"
#include "device/usb_decode.h"
#include "device/usb_math.h"
#include "frame/OscKnob.h"
#include "language/message_texts.h"
#include "logic/LANInstrumentPage.h"
#include "logic/TfmTerminal.h"
#include "logic/TfmTerminalStatus.h"
#include "support/fake_dialogs.h"
#include "support/lan_captures.h"
#include "support/main_window_startup.h"
#include "support/worker_fixture.h"
#include "ui_LANInstrumentPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace quarvel;
using namespace quarvel::usbkit;

namespace {

// What a mode's run leaves on screen: enough to see that a failed run left it alone.
struct Shown {
    std::vector<double> values;
    double measured = 0;
    bool operator==(const Shown&) const = default;
};

// One way of acquiring: how the page is put into it, its run buttons and what it shows. A mode without a
// single run (the recorder) records from one press of its run button to the next; a mode without a cyclic
// run (the logic analyser) has only its single run.
struct ModeRow {
    const char* name;
    std::function<void(TfmMain&)> prepare;
    const char* runButton;    // cyclic run, or nullptr
    const char* singleButton; // single run, or nullptr
    std::function<bool(TfmMain&)> running;
    std::function<Shown(TfmMain&)> shown;
    // The last run measured channel A's 1 kHz sine.
    std::function<bool(TfmMain&)> measuredTheSignal;
    // A new run starts from an empty chart (the recorder): nothing of the earlier capture is left to keep.
    bool runClearsShown = false;
};

OscInstrumentPage& Osc(TfmMain& w) {
    return *static_cast<OscInstrumentPage*>(w.tsOsc());
}

Shown SeriesShown(const ChartSeries& series, double measured) {
    Shown s;
    for (int i = 0; i < series.Count(); ++i)
        s.values.push_back(series.YValue(i));
    s.measured = measured;
    return s;
}

Shown OscShown(TfmMain& w) {
    return SeriesShown(*Osc(w).ChannelSeries(1), Osc(w).SignalParams(1).Uv);
}

bool OscMeasuredTheSine(TfmMain& w) {
    const TRSignalParams& p = Osc(w).SignalParams(1);
    return std::abs(p.Uv - 1.0 / std::sqrt(2.0)) < 0.05 && std::abs(p.F - 1000.0) < 20.0;
}

FFTInstrumentPage& FFT(TfmMain& w) {
    return *static_cast<FFTInstrumentPage*>(w.tsFFT());
}

Shown FFTShown(TfmMain& w) {
    return SeriesShown(*FFT(w).ChannelSeries(1), FFT(w).Results().A1Ch1);
}

// The Blackman-Harris window shows the 1 V tone at its coherent gain (less between two bins).
bool FFTMeasuredTheSine(TfmMain& w) {
    // The 1 V sine at its amplitude: the window's gain is divided out.
    const TRFFTResults& r = FFT(w).Results();
    return std::abs(r.F1Ch1 - 1000.0) < 200.0 && std::abs(r.A1Ch1 - 1.0) < 0.05;
}

void PrepareFFT(TfmMain& w, int ratePosition, int bufferedUpTo) {
    FFTInstrumentPage& page = FFT(w);
    page.findChild<TOscKnob*>("knFFTCh1")->SetIndexSelectData(9); // 1 V
    page.findChild<QComboBox*>("cbFFTWinParam")->setCurrentIndex(4);
    page.SetCountFftIndexBuf(bufferedUpTo);
    page.findChild<TOscKnob*>("knFFTFrecDiv")->SetIndexSelectData(ratePosition);
    page.knFFTFrecDivChange();
}

RecInstrumentPage& Rec(TfmMain& w) {
    return *static_cast<RecInstrumentPage*>(w.tsRec());
}

Shown RecShown(TfmMain& w) {
    return SeriesShown(*Rec(w).ChannelSeries(1), 0.0);
}

// Points of the 1 V sine, none outside it.
bool RecMeasuredTheSine(TfmMain& w) {
    const ChartSeries& series = *Rec(w).ChannelSeries(1);
    if (series.Count() < 10) return false;
    for (int i = 0; i < series.Count(); ++i)
        if (std::abs(series.YValue(i)) > 1.1) return false;
    return true;
}

LANInstrumentPage& LAN(TfmMain& w) {
    return *static_cast<LANInstrumentPage*>(w.tsLAN());
}

// Bus A of the capture the logic analyser shows; empty before the first.
TDataBus LANBusA(TfmMain& w) {
    const LanCapture* c = LAN(w).ShownCapture();
    if (c == nullptr) return {};
    return TDataBus(c->BusAData.begin(), c->BusAData.begin() + std::clamp<std::ptrdiff_t>(
                                                                   c->BusACount, 0, std::ssize(c->BusAData)));
}

Shown LANShown(TfmMain& w) {
    Shown s;
    for (std::uint8_t v : LANBusA(w))
        s.values.push_back(v);
    return s;
}

// The simulated counter on bus A steps every ten samples at 1 MHz.
bool LANMeasuredTheCounter(TfmMain& w) {
    const TDataBus a = LANBusA(w);
    if (a.size() != 1544) return false;
    int steps = 0;
    for (size_t i = 1; i < a.size(); ++i)
        steps += a[i] != a[i - 1];
    return steps > 140 && steps < 170;
}

const std::vector<ModeRow>& Modes() {
    static const std::vector<ModeRow> rows = {
        {"OscBuffered",
         [](TfmMain& w) {
             Osc(w).frameControls().knOscCh1->SetIndexSelectData(9);      // 1 V
             Osc(w).frameControls().knOscTimeDiv->SetIndexSelectData(28); // 40 us
             ASSERT_TRUE(Osc(w).BufferMode());
         },
         "sbOscRun", "sbOscRunSingle", [](TfmMain& w) { return Osc(w).RunButtonDown(); }, OscShown,
         OscMeasuredTheSine},
        {"OscStreamed",
         [](TfmMain& w) {
             Osc(w).frameControls().knOscCh1->SetIndexSelectData(9);
             Osc(w).SetCountOscIndexBuf(23); // 0.1 ms and slower are streamed
             Osc(w).SetCountOscSamplePipe(4096);
             Osc(w).frameControls().knOscTimeDiv->SetIndexSelectData(22); // 0.1 ms
             ASSERT_FALSE(Osc(w).BufferMode());
         },
         "sbOscRun", "sbOscRunSingle", [](TfmMain& w) { return Osc(w).RunButtonDown(); }, OscShown,
         OscMeasuredTheSine},
        {"FFTBuffered",
         [](TfmMain& w) {
             PrepareFFT(w, 24, 0); // 50 kHz
             ASSERT_TRUE(FFT(w).BufferMode());
         },
         "sbFFTRun", "sbFFTRunSingle", [](TfmMain& w) { return FFT(w).RunButtonDown(); }, FFTShown,
         FFTMeasuredTheSine},
        {"FFTStreamed",
         [](TfmMain& w) {
             PrepareFFT(w, 28, 39); // 100 kHz, streamed up to there
             ASSERT_FALSE(FFT(w).BufferMode());
         },
         "sbFFTRun", "sbFFTRunSingle", [](TfmMain& w) { return FFT(w).RunButtonDown(); }, FFTShown,
         FFTMeasuredTheSine},
        {"RecStreamed",
         [](TfmMain& w) {
             Rec(w).frameControls().knRecCh1->SetIndexSelectData(9);      // 1 V
             Rec(w).frameControls().knRecTimeDiv->SetIndexSelectData(36); // 1 ms
         },
         "sbRecRun", nullptr, [](TfmMain& w) { return Rec(w).RunButtonDown(); }, RecShown, RecMeasuredTheSine,
         true},
        {"LANBuffered", [](TfmMain& w) { LAN(w).ui().knLANFrecDiv->SetIndexSelectData(31); }, // 1 MHz
         nullptr, "sbLANRun", [](TfmMain& w) { return LAN(w).RunButtonDown(); }, LANShown,
         LANMeasuredTheCounter},
    };
    return rows;
}

// A device fault: how it strikes (from the third transfer of a run on, where it concerns a transfer at
// all), how the device comes back, and whether a run can go on through it.
struct FaultRow {
    const char* name;
    std::function<void(SimKit&)> strike;
    std::function<void(SimKit&)> recover;
    // The run cannot deliver: it ends. Otherwise the device answers, if wrongly, and the run goes on.
    std::function<bool(const ModeRow&)> endsTheRun;
    // What every page says when the fault ended its run.
    MessageTextId said = MessageTextId::strRecErrRead;
};

bool Always(const ModeRow&) {
    return true;
}
bool Never(const ModeRow&) {
    return false;
}
void Clear(SimKit& sim) {
    sim.ClearFaults();
}

const std::vector<FaultRow>& Faults() {
    static const std::vector<FaultRow> rows = {
        {"Unplug", [](SimKit& sim) { sim.Unplug(); }, [](SimKit& sim) { sim.Plug(); }, Always,
         MessageTextId::strNoDevice},
        {"Timeout", [](SimKit& sim) { sim.InjectFault(SimFault::Timeout, SimDirection::Any, -1, 2); }, Clear,
         Always},
        {"ErrorStatus", [](SimKit& sim) { sim.InjectFault(SimFault::ErrorStatus, SimDirection::Any, -1, 2); },
         Clear, Always},
        // A reply cut short spoils a buffered capture and a stream alike (the bytes after it are lost).
        {"ShortReply", [](SimKit& sim) { sim.InjectFault(SimFault::ShortReply, SimDirection::Read, -1, 1); },
         Clear, Always},
        {"Garbage", [](SimKit& sim) { sim.InjectFault(SimFault::Garbage, SimDirection::Read, -1, 1); }, Clear,
         Never},
        {"SecondDevice", [](SimKit& sim) { sim.AttachSecondDevice(); }, Clear, Never},
        {"FailedInterface",
         [](SimKit& sim) {
             sim.FailSetInterface(true);
             sim.Unplug();
             sim.Plug();
         },
         [](SimKit& sim) {
             sim.FailSetInterface(false);
             sim.Unplug();
             sim.Plug();
         },
         Always, MessageTextId::strNoDevice},
    };
    return rows;
}

struct Case {
    std::size_t fault;
    std::size_t mode;
    bool cyclic;
};

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (std::size_t f = 0; f < Faults().size(); ++f)
        for (std::size_t m = 0; m < Modes().size(); ++m)
            for (bool cyclic : {false, true})
                if (cyclic ? Modes()[m].runButton != nullptr : Modes()[m].singleButton != nullptr)
                    cases.push_back({f, m, cyclic});
    return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return std::string(Faults()[info.param.fault].name) + "_" + Modes()[info.param.mode].name +
           (info.param.cyclic ? "_Cyclic" : "_Single");
}

// The program's windows on the simulated device, and how a test drives a run.
class FaultMatrixWindow : public WorkerTest {
protected:
    void SetUp() override {
        WorkerTest::SetUp();
        window = std::make_unique<TfmMain>(CreateModePage);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
    }
    void TearDown() override {
        for (const char* name : {"sbOscRun", "sbOscRunSingle", "sbFFTRun", "sbFFTRunSingle", "sbRecRun"}) {
            if (button(name)->isChecked()) button(name)->click();
        }
        PumpUntil([this] { return window->NoModeRunning(); });
        window.reset();
        WorkerTest::TearDown();
    }
    QAbstractButton* button(const char* name) { return window->findChild<QAbstractButton*>(name); }
    // The pointer rests on a control: its hint goes to the status bar, as on entering it.
    void Hover(const char* name) {
        QStatusTipEvent tip(button(name)->statusTip());
        QApplication::sendEvent(button(name), &tip);
    }

    // Presses a run button and waits for the run to end; the real time it took, or -1 when it did not end
    // within 5 s.
    qint64 RunToEnd(const char* name) {
        QElapsedTimer clock;
        clock.start();
        button(name)->click();
        const bool ended = PumpUntilFor(5000, [this] { return window->NoModeRunning(); });
        return ended ? clock.elapsed() : -1;
    }
    // A good capture of the mode: a single run, or a short recording stopped by the user.
    qint64 Capture(const ModeRow& mode) {
        if (mode.singleButton) return RunToEnd(mode.singleButton);
        button(mode.runButton)->click();
        PumpUntilFor(400, [] { return false; });
        return RunToEnd(mode.runButton);
    }
    static bool PumpUntilFor(int ms, const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> window;
};

class FaultMatrix : public FaultMatrixWindow, public testing::WithParamInterface<Case> {};

} // namespace

TEST_P(FaultMatrix, RunMeetsTheFaultAndTheNextRunWorks) {
    const FaultRow& fault = Faults()[GetParam().fault];
    const ModeRow& mode = Modes()[GetParam().mode];
    const bool cyclic = GetParam().cyclic;
    mode.prepare(*window);

    // A good capture first.
    ASSERT_GE(Capture(mode), 0);
    ASSERT_TRUE(mode.measuredTheSignal(*window));
    const Shown before = mode.shown(*window);
    ASSERT_FALSE(before.values.empty());

    fault.strike(sim());
    const char* run = cyclic ? mode.runButton : mode.singleButton;
    if (fault.endsTheRun(mode)) {
        // The run is started, and ends, with the pointer on its button.
        Hover(run);
        const qint64 took = RunToEnd(run);
        ASSERT_GE(took, 0) << "the run did not end";
        EXPECT_LT(took, 1000);
        EXPECT_TRUE(window->NoModeRunning());
        EXPECT_FALSE(mode.running(*window));
        // Told once in words: in the status bar, where the button's hint does not hide it, or in the one
        // box a page reports its stop reason in.
        if (dialogs.messages.empty()) {
            EXPECT_EQ(window->StatusText(), Text(fault.said));
            EXPECT_EQ(window->StatusBarText(), Text(fault.said));
        } else {
            EXPECT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages.front().text, Text(fault.said));
            dialogs.messages.clear();
        }
        if (!mode.runClearsShown) {
            EXPECT_EQ(mode.shown(*window), before);
        }
    } else if (cyclic) {
        // The device answers: the run goes on until the user stops it.
        button(run)->click();
        PumpUntilFor(200, [] { return false; });
        EXPECT_TRUE(mode.running(*window));
        QElapsedTimer clock;
        clock.start();
        button(run)->click();
        ASSERT_TRUE(PumpUntilFor(5000, [this] { return window->NoModeRunning(); }));
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_NE(window->StatusText(), Text(MessageTextId::strRecErrRead));
    } else {
        const qint64 took = RunToEnd(run);
        ASSERT_GE(took, 0) << "the run did not end";
        EXPECT_LT(took, 1000);
        EXPECT_NE(window->StatusText(), Text(MessageTextId::strRecErrRead));
    }
    EXPECT_TRUE(dialogs.messages.empty());
    for (int page = 0; page < window->pgcntrMain()->count(); ++page)
        EXPECT_TRUE(window->pgcntrMain()->widget(page)->isEnabled()) << page;

    // The device comes back: the next run works without a restart.
    fault.recover(sim());
    Osc(*window).SetSignalParams(1, {});
    FFT(*window).SetResults({});
    // Nothing shown on the logic analyser: only the next run's capture can count.
    LAN(*window).LANShowData(lan_test::MakeCapture(false, {}, 1e6), true, true, 0.0);
    ASSERT_GE(Capture(mode), 0);
    EXPECT_TRUE(mode.measuredTheSignal(*window));
    EXPECT_TRUE(window->StatusText().isEmpty());
    EXPECT_TRUE(dialogs.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryFaultEveryMode, FaultMatrix, testing::ValuesIn(AllCases()), CaseName);

// ---- Streams and replies that break their format, met in the middle of a run
// A stream packet cut short (the device's bytes after it lost, every group after it misaligned) or the device
// lost ends the run as a read error: what was read before the fault is kept (shown, and only the signal),
// and the device's message is said once. Garbage in a stream cannot be told from a signal: the run goes on.
// A buffered oscilloscope capture whose ring position lies outside its ring is no capture: the one shown
// stays.

namespace {

// Whole packets that arrive before the fault strikes (the run's block is the first transfer).
constexpr int PacketsBeforeTheFault = 40;

struct StreamFaultRow {
    const char* name;
    std::function<void(SimKit&)> strike;
    bool endsTheRun;
    MessageTextId said = MessageTextId::strRecErrRead;
};

void StrikeOnARead(SimKit& sim, SimFault fault) {
    sim.InjectFault(fault, SimDirection::Read, 1, PacketsBeforeTheFault);
}

const std::vector<StreamFaultRow>& StreamFaults() {
    static const std::vector<StreamFaultRow> rows = {
        {"Short", [](SimKit& sim) { StrikeOnARead(sim, SimFault::ShortReply); }, true},
        {"Garbage", [](SimKit& sim) { StrikeOnARead(sim, SimFault::Garbage); }, false},
        {"Unplug",
         [](SimKit& sim) {
             // The kit runs a copy of the hook: the count lives outside it.
             auto transfers = std::make_shared<std::atomic<int>>(0);
             sim.SetTransferHook([&sim, transfers] {
                 if (++*transfers == PacketsBeforeTheFault + 2) sim.Unplug();
             });
         },
         true, MessageTextId::strNoDevice},
    };
    return rows;
}

// Bus A's counter as the logic analyser shows it, whatever order the page takes the lines in.
int CounterOf(TfmMain& w, std::uint8_t shown) {
    return (LAN(w).BusAInverse() ? ReverseByteBits(shown) : shown) & 0x3F;
}

struct StreamModeRow {
    const char* name;
    std::function<void(TfmMain&)> prepare;
    const char* runButton;
    // Points (or samples) the page keeps of the run.
    std::function<std::int64_t(TfmMain&)> kept;
    // Every point kept is the device's signal.
    std::function<bool(TfmMain&)> keptTheSignal;
    // What a fault after PacketsBeforeTheFault packets leaves: 0 where it is not told exactly.
    std::int64_t keptAtTheFault;
    // A run the device does not end is ended by the user (a recording) or ends by itself (a capture).
    bool userStops;
};

const std::vector<StreamModeRow>& StreamModes() {
    static const std::vector<StreamModeRow> rows = {
        {"Recorder",
         [](TfmMain& w) {
             Rec(w).frameControls().knRecCh1->SetIndexSelectData(9);      // 1 V
             Rec(w).frameControls().knRecTimeDiv->SetIndexSelectData(36); // 1 ms
         },
         "sbRecRun", [](TfmMain& w) { return std::int64_t{Rec(w).ChannelSeries(1)->Count()}; },
         RecMeasuredTheSine, 0, true},
        {"LogicAnalyserStream",
         [](TfmMain& w) {
             LAN(w).ui().knLANFrecDiv->SetIndexSelectData(23); // 250 kHz: "Pipe", 65536 samples
             ASSERT_FALSE(LAN(w).BufferMode());
         },
         "sbLANRun", [](TfmMain& w) { return static_cast<std::int64_t>(LANBusA(w).size()); },
         [](TfmMain& w) {
             // The 100 kHz counter read at 250 kHz: it steps by one at most, also where a fault struck.
             const TDataBus a = LANBusA(w);
             for (size_t i = 1; i < a.size(); ++i)
                 if (((CounterOf(w, a[i]) - CounterOf(w, a[i - 1])) & 0x3F) > 1) return false;
             return a.size() > 1000;
         },
         PacketsBeforeTheFault * 512, false},
    };
    return rows;
}

struct StreamCase {
    std::size_t fault;
    std::size_t mode;
};

std::vector<StreamCase> AllStreamCases() {
    std::vector<StreamCase> cases;
    for (std::size_t f = 0; f < StreamFaults().size(); ++f)
        for (std::size_t m = 0; m < StreamModes().size(); ++m)
            cases.push_back({f, m});
    return cases;
}

std::string StreamCaseName(const testing::TestParamInfo<StreamCase>& info) {
    return std::string(StreamFaults()[info.param.fault].name) + "_" + StreamModes()[info.param.mode].name;
}

class StreamFaultMatrix : public FaultMatrixWindow, public testing::WithParamInterface<StreamCase> {};

} // namespace

TEST_P(StreamFaultMatrix, WhatWasReadBeforeTheFaultIsKept) {
    const StreamFaultRow& fault = StreamFaults()[GetParam().fault];
    const StreamModeRow& mode = StreamModes()[GetParam().mode];
    mode.prepare(*window);
    fault.strike(sim());
    button(mode.runButton)->click();
    if (fault.endsTheRun) {
        ASSERT_TRUE(PumpUntilFor(5000, [this] { return window->NoModeRunning(); })) << "the run did not end";
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages.front().text, Text(fault.said));
        EXPECT_TRUE(mode.keptTheSignal(*window));
        if (mode.keptAtTheFault != 0) {
            EXPECT_EQ(mode.kept(*window), mode.keptAtTheFault);
        }
    } else {
        // The device answers, if wrongly: the run goes past the fault and keeps all it read, unasked.
        if (mode.userStops) {
            ASSERT_TRUE(PumpUntilFor(5000, [&] { return mode.kept(*window) > 3000; }));
            EXPECT_FALSE(window->NoModeRunning());
            button(mode.runButton)->click();
        }
        ASSERT_TRUE(PumpUntilFor(5000, [this] { return window->NoModeRunning(); }));
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_GT(mode.kept(*window), mode.userStops ? 3000 : 65535);
    }
    EXPECT_TRUE(window->NoModeRunning());
    sim().SetTransferHook(nullptr);
    sim().ClearFaults();
    if (UsbDevice() == 0) sim().Plug();
}

INSTANTIATE_TEST_SUITE_P(EveryStreamFault, StreamFaultMatrix, testing::ValuesIn(AllStreamCases()),
                         StreamCaseName);

namespace {

class OscReplyFault : public FaultMatrixWindow {};

} // namespace

// The garbage lands in the capture's last chunk, where its ring position is.
TEST_F(OscReplyFault, RingPositionOutsideItsRingIsAReadError) {
    const ModeRow& mode = Modes()[0]; // buffered oscilloscope
    ASSERT_STREQ(mode.name, "OscBuffered");
    mode.prepare(*window);
    Osc(*window).SetSnapTriggerLevel(1, true);
    Osc(*window).SetTriggerLevel(1, 0.0);
    button("sbOscTriggerOn")->click();
    ASSERT_GE(Capture(mode), 0);
    ASSERT_TRUE(mode.measuredTheSignal(*window));
    const Shown before = mode.shown(*window);
    sim().InjectFault(SimFault::Garbage, SimDirection::Read, 1, 2);
    ASSERT_GE(RunToEnd("sbOscRunSingle"), 0);
    EXPECT_EQ(window->StatusText(), Text(MessageTextId::strRecErrRead));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(mode.shown(*window), before);
}

// The I2C terminal meets the faults that break a transaction: a short or garbled reply, the device pulled
// out. The transaction ends at once (not at its status time-out) with one message naming what failed, the
// receiver keeps the bytes of the read before until new ones arrive, and once the device is back the next
// read works. Garbage in place of the fetched bytes cannot be told from bus data: the reply has no check.
namespace {

enum class TerminalFault { Short, Garbage, Unplug };
// The read the fault strikes: the device's status, or the fetch of the received bytes after it.
enum class TerminalStage { Status, Fetch };

struct TerminalCase {
    const char* name;
    TerminalFault fault;
    bool write;
    TerminalStage stage;
};

const std::vector<TerminalCase>& TerminalCases() {
    using F = TerminalFault;
    using S = TerminalStage;
    static const std::vector<TerminalCase> cases = {
        {"ShortStatus_Read", F::Short, false, S::Status},
        {"ShortStatus_Write", F::Short, true, S::Status},
        {"ShortFetch_Read", F::Short, false, S::Fetch},
        {"GarbageStatus_Read", F::Garbage, false, S::Status},
        {"GarbageStatus_Write", F::Garbage, true, S::Status},
        {"UnplugAtStatus_Read", F::Unplug, false, S::Status},
        {"UnplugAtStatus_Write", F::Unplug, true, S::Status},
        {"UnplugAtFetch_Read", F::Unplug, false, S::Fetch},
    };
    return cases;
}

using TerminalBytes = std::vector<std::uint8_t>;

class TerminalFaultMatrix : public SimDeviceTest, public testing::WithParamInterface<TerminalCase> {
protected:
    void SetUp() override {
        SimDeviceTest::SetUp();
        status = std::make_unique<TfmTerminalStatus>();
        terminal = std::make_unique<TfmTerminal>();
        WireProgramWindows(WindowSetOf({terminal.get(), status.get()}));
        terminal->Transfer().SetPauseScale(0);
        terminal->InitBufferGrids();
    }
    void TearDown() override {
        sim().SetTransferHook(nullptr);
        terminal.reset();
        status.reset();
    }
    template <typename T> T* Control(const char* name) {
        return terminal->findChild<T*>(QLatin1String(name));
    }
    QTableWidget* ReceiveGrid() { return Control<QTableWidget>("strgridI2CBufRd"); }
    bool RunTransaction(const char* button) {
        Control<QPushButton>(button)->click();
        QDeadlineTimer deadline(10000);
        while (terminal->Transfer().Busy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !terminal->Transfer().Busy();
    }
    // As master, with the EEPROM at 0x50.
    bool Read(int count) {
        Control<QRadioButton>("rbI2CMasterRd")->setChecked(true);
        Control<QLineEdit>("edI2CMasterAddRd")->setText(I2CAddressText(0x50));
        Control<QSpinBox>("udI2CCountRd")->setValue(count);
        return RunTransaction("sbI2CRead");
    }
    bool Write(const TerminalBytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), terminal->TerminalTxBuffer.begin());
        Control<QRadioButton>("rbI2CMasterWr")->setChecked(true);
        Control<QLineEdit>("edI2CMasterAddWr")->setText(I2CAddressText(0x50));
        Control<QSpinBox>("udI2CCountWr")->setValue(static_cast<int>(bytes.size()));
        return RunTransaction("sbI2CWrite");
    }
    TerminalBytes Received() {
        return TerminalBytes(terminal->TerminalRxBuffer.begin(), terminal->TerminalRxBuffer.end());
    }
    // The fault strikes the transaction's first read, or its second (the fetch).
    void Strike(const TerminalCase& c) {
        sim().ClearLog();
        const int readsBefore = c.stage == TerminalStage::Status ? 0 : 1;
        if (c.fault == TerminalFault::Short)
            sim().InjectFault(SimFault::ShortReply, SimDirection::Read, 1, readsBefore);
        if (c.fault == TerminalFault::Garbage)
            sim().InjectFault(SimFault::Garbage, SimDirection::Read, 1, readsBefore);
        if (c.fault != TerminalFault::Unplug) return;
        // Pulled out as the read starts: the request it answers (14, or 6 for the fetch) was the last sent.
        const std::uint8_t answered = c.stage == TerminalStage::Status ? 14 : 6;
        auto struck = std::make_shared<bool>(false);
        sim().SetTransferHook([this, answered, struck] {
            if (*struck) return;
            const std::vector<SimLogEntry> log = sim().Log();
            const auto last = std::find_if(log.rbegin(), log.rend(), [](const SimLogEntry& e) {
                return e.kind == SimLogEntry::Kind::Setup;
            });
            if (last == log.rend() || last->bytes[1] != answered) return;
            *struck = true;
            sim().Unplug();
        });
    }
    // The first reply that came in after the strike, as the message shows it.
    QString FirstReplyBytes() {
        for (const SimLogEntry& e : sim().Log()) {
            if (e.kind != SimLogEntry::Kind::DataIn) continue;
            QStringList bytes;
            for (const std::uint8_t b : e.bytes)
                bytes << QStringLiteral("%1").arg(b, 2, 16, QChar(u'0')).toUpper();
            return bytes.join(u' ');
        }
        return {};
    }
    QString Expected(const TerminalCase& c) {
        if (c.fault == TerminalFault::Unplug) return Text(MessageTextId::strNoDevice);
        const QString detail = c.stage == TerminalStage::Fetch
                                   ? FormatText(MessageTextId::strTermFetchShort, {8, 16})
                                   : FormatText(MessageTextId::strTermBadStatus, {FirstReplyBytes()});
        return Text(MessageTextId::strTermSatusError) + "\n\n" + detail;
    }

    FakeDialogs dialogs;
    std::unique_ptr<TfmTerminalStatus> status;
    std::unique_ptr<TfmTerminal> terminal;
};

std::string TerminalCaseName(const testing::TestParamInfo<TerminalCase>& info) {
    return info.param.name;
}

} // namespace

TEST_P(TerminalFaultMatrix, TransactionEndsSaysWhatFailedAndTheReceiverKeepsItsBytes) {
    const TerminalCase& c = GetParam();
    // A good read first: sixteen EEPROM cells from 0x10 (cell i holds 255 - i).
    ASSERT_TRUE(Write({0x10}));
    ASSERT_TRUE(Read(16));
    ASSERT_TRUE(dialogs.messages.empty());
    const TerminalBytes before = Received();
    ASSERT_EQ(before[0], 0xEF);
    ASSERT_EQ(TfmTerminal::GridCount(ReceiveGrid()), 16);

    Strike(c);
    const std::uint32_t start = device.Now();
    ASSERT_TRUE(c.write ? Write({0x30, 1, 2, 3}) : Read(16)) << "the transaction did not end";
    // At once: not after the status time-out.
    EXPECT_LT(device.Now() - start, 1000u);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Expected(c));
    EXPECT_FALSE(status->isVisible());
    EXPECT_TRUE(Control<QTabWidget>("pcMain")->isEnabled());
    if (c.fault == TerminalFault::Short && c.stage == TerminalStage::Fetch) {
        // Half of the reply came: those bytes are new, the rest is not data.
        TerminalBytes expected(kTerminalBufferSize, 0);
        for (int i = 0; i < 8; ++i)
            expected[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - 0x20 - i);
        EXPECT_EQ(Received(), expected);
        EXPECT_EQ(TfmTerminal::GridCount(ReceiveGrid()), 8);
    } else {
        EXPECT_EQ(Received(), before);
        EXPECT_EQ(TfmTerminal::GridCount(ReceiveGrid()), 16);
        EXPECT_EQ(Control<QSpinBox>("udI2CCountRd")->value(), 16);
        EXPECT_EQ(ReceiveGrid()->item(0, 1)->text(), "EF");
    }

    // The device comes back: the next read works without a restart.
    sim().SetTransferHook(nullptr);
    sim().ClearFaults();
    if (c.fault == TerminalFault::Unplug) sim().Plug();
    dialogs.messages.clear();
    ASSERT_TRUE(Write({0x40}));
    ASSERT_TRUE(Read(4));
    EXPECT_TRUE(dialogs.messages.empty());
    const TerminalBytes after = Received();
    EXPECT_EQ(TerminalBytes(after.begin(), after.begin() + 5), (TerminalBytes{0xBF, 0xBE, 0xBD, 0xBC, 0}));
    EXPECT_EQ(TfmTerminal::GridCount(ReceiveGrid()), 4);
}

INSTANTIATE_TEST_SUITE_P(EveryBreakingFault, TerminalFaultMatrix, testing::ValuesIn(TerminalCases()),
                         TerminalCaseName);
