#pragma once

#include <QString>

#include <functional>
#include <map>
#include <type_traits>
#include <vector>

namespace quarvel {

// The steps of the main window's start-up sequence, in the order they run. Steps whose work belongs to the
// pages, windows and language are filled by that code (StartupSequence::add); an empty step does nothing.
enum class StartupStepId {
    ProcessPriority,  // 0x00 working set trimmed, priorities raised
    DefaultSkin,      // silent
    Globals,          // 0x01 decimal separator, generator bus data, active chart, marker chart and grid
    RecorderChart,    // 0x02
    OscOnButtons,     // none: oscilloscope On buttons 86 pixels wide, spbtnDPCH1/2 hidden
    GridHeaders,      // 0x03
    TerminalGrids,    // 0x04
    MarkerLines,      // 0x05
    DialogFolders,    // 0x06
    OpenSettings,     // none: the settings file opened
    SkinName,         // own guard: "Skin not found!"
    SectionSystem,    // 0x07
    SectionDir,       // 0x08
    SectionPos,       // 0x09
    SectionMenu,      // 0x0A
    SectionCh,        // 0x0B
    ChannelCaptions,  // 0x0C
    SectionOpt,       // 0x0D
    OptionsReload,    // 0x0E
    MainFirst,        // 0x0F
    FftDbRelease,     // 0x10
    FftDbHandlers,    // 0x11
    OscOnCh1,         // 0x12
    OscOnCh2,         // 0x13
    FftOnCh1,         // 0x14
    FftOnCh2,         // 0x15
    RecOnCh1,         // 0x16
    RecOnCh2,         // 0x17
    LanModeBusG,      // 0x18
    MainSecond,       // 0x19
    OscTimeDiv,       // 0x1A
    FftRateKnob,      // 0x1B
    RecTimeDiv,       // 0x1C
    LanRateKnob,      // 0x1D
    GeneratorMarker,  // none: only with bus B as generator, LANMarker2Time := 128
    NewGeneratorData, // 0x1E only with bus B as generator
    ChartLanguage,    // 0x1F
    ShownPage,        // 0x20
    Language,         // 0x21
    SectionTerminal,  // 0x22
    SectionColor,     // 0x29
    SectionsPcaClbr,  // none
    TrimAgain,        // 0x23
    Splash,           // 0x24
    CommandLine,      // 0x25
    RecentFiles,      // 0x29
    PcaOffAll,        // none
    AtoB,             // own guard: "AtoBError"
    BtoA,             // own guard: "BtoAError"
    WireColours,      // none
    DeviceOpen,       // none: a device that cannot be opened ends the sequence
    DeviceIdentify,   // 0x26
    DeviceMode,       // none: "-FIRMWARE" ends here; a device in its boot loader is an error
    FirmwareVersion,  // 0x26
    CalibrationRead,  // 0x27
    CalibrationApply, // 0x28
    DeviceReset,      // none
};

enum class StepGuard {
    Code,   // a failure shows strInitError with the step's code, and the next step runs
    Silent, // a failure is ignored
    Fixed,  // a failure shows the row's fixed text, and the next step runs
    None,   // a failure shows its own text and ends the sequence
};

struct StartupStepRow {
    StartupStepId id;
    int code; // meaningful for StepGuard::Code
    StepGuard guard;
    const char* fixedText; // for StepGuard::Fixed
    const char* name;
};

// Every step in order.
const std::vector<StartupStepRow>& StartupStepTable();
const StartupStepRow& StartupStepOf(StartupStepId id);

// What one action of a step reports.
struct StepResult {
    enum class Kind { Done, Failed, EndSequence };
    Kind kind = Kind::Done;
    QString text; // the error's text (Failed)

    static StepResult Done() { return {}; }
    static StepResult Failed(QString why) { return {Kind::Failed, std::move(why)}; }
    // The step has said what it had to (or had nothing to say) and the sequence stops here.
    static StepResult EndSequence() { return {Kind::EndSequence, {}}; }
};

// "Initialization error. Code: %4x" in the current language, with the step's code.
QString InitErrorText(int code);

// The start-up sequence: the step table with the actions each step runs. A step's actions run in the order
// they were added, inside the step's guard; the first that fails or ends the sequence leaves the step.
// Nothing thrown inside an action leaves the sequence: it counts as the step's failure.
class StartupSequence {
public:
    using Action = std::function<StepResult()>;

    // Adds an action returning a StepResult, or one returning nothing (which always succeeds).
    template <typename F> void add(StartupStepId id, F action) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>)
            addAction(id, [action = std::move(action)]() mutable {
                action();
                return StepResult::Done();
            });
        else
            addAction(id, Action(std::move(action)));
    }

    struct Trace {
        StartupStepId id;
        StepResult::Kind outcome;
    };

    // Runs every step (those without actions too, as empty steps) until one ends the sequence. Messages go
    // through the dialog seam. Returns what each step that ran reported.
    std::vector<Trace> run();
    // The same over the steps for which `include` holds (a setup file re-runs a part of the start-up).
    std::vector<Trace> run(const std::function<bool(StartupStepId)>& include);

private:
    void addAction(StartupStepId id, Action action);
    StepResult runStep(const std::vector<Action>& actions);

    std::map<StartupStepId, std::vector<Action>> actions_;
};

// The stand-ins for the process's working set and priorities: they try what the system allows and succeed
// quietly when it refuses (an unprivileged user on Linux may not raise a priority).
void TrimWorkingSet();
void RaiseProcessPriority();

} // namespace quarvel
