/*
 * Holds the start-up step table and runs it. The table lists every step in running order with its
 * error code, guard, fixed message and name. StartupSequence keeps the actions added per step id;
 * a run walks the table, runs each step's actions, records one trace entry per step that ran, and
 * handles a failure by the row's guard. A Code or Fixed guard shows a message and continues,
 * Silent does nothing, and None shows the error's own text and stops. An action may also end the
 * sequence outright. The file also holds the helpers that trim freed heap and try to raise the
 * process priority.
 */
#include "frame/startup.h"

#include "language/message_texts.h"
#include "platform/dialogs/dialogs.h"

#include <cerrno>
#include <exception>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/resource.h>

namespace quarvel {

namespace {
using G = StepGuard;
using S = StartupStepId;
// Given to every row whose guard is not Code; only Code rows pass their code into a message, so
// this value is never shown.
constexpr int kNoCode = -1;
} // namespace

const std::vector<StartupStepRow>& StartupStepTable() {
    // The row order is the running order, because run walks this vector front to back: moving a
    // row moves its step. The table is built on the first call and shared by every sequence.
    static const std::vector<StartupStepRow> table = {
        {S::ProcessPriority, 0x00, G::Code, nullptr, "process priority"},
        {S::DefaultSkin, kNoCode, G::Silent, nullptr, "default skin"},
        {S::Globals, 0x01, G::Code, nullptr, "globals"},
        {S::RecorderChart, 0x02, G::Code, nullptr, "recorder chart"},
        {S::OscOnButtons, kNoCode, G::None, nullptr, "oscilloscope On buttons"},
        {S::GridHeaders, 0x03, G::Code, nullptr, "grid headers"},
        {S::TerminalGrids, 0x04, G::Code, nullptr, "terminal grids"},
        {S::MarkerLines, 0x05, G::Code, nullptr, "marker lines"},
        {S::DialogFolders, 0x06, G::Code, nullptr, "dialog folders"},
        {S::OpenSettings, kNoCode, G::None, nullptr, "settings file"},
        {S::SkinName, kNoCode, G::Fixed, "Skin not found!", "skin name"},
        {S::SectionSystem, 0x07, G::Code, nullptr, "section system"},
        {S::SectionDir, 0x08, G::Code, nullptr, "section dir"},
        {S::SectionPos, 0x09, G::Code, nullptr, "section pos"},
        {S::SectionMenu, 0x0A, G::Code, nullptr, "section menu"},
        {S::SectionCh, 0x0B, G::Code, nullptr, "section ch"},
        {S::ChannelCaptions, 0x0C, G::Code, nullptr, "channel captions"},
        {S::SectionOpt, 0x0D, G::Code, nullptr, "section opt"},
        {S::OptionsReload, 0x0E, G::Code, nullptr, "options window"},
        {S::MainFirst, 0x0F, G::Code, nullptr, "section main, first part"},
        {S::FftDbRelease, 0x10, G::Code, nullptr, "spectrum dB buttons"},
        {S::FftDbHandlers, 0x11, G::Code, nullptr, "spectrum dB handlers"},
        {S::OscOnCh1, 0x12, G::Code, nullptr, "sbOscOnCh1Click"},
        {S::OscOnCh2, 0x13, G::Code, nullptr, "sbOscOnCh2Click"},
        {S::FftOnCh1, 0x14, G::Code, nullptr, "sbFFTOnCh1Click"},
        {S::FftOnCh2, 0x15, G::Code, nullptr, "sbFFTOnCh2Click"},
        {S::RecOnCh1, 0x16, G::Code, nullptr, "sbRecOnCh1Click"},
        {S::RecOnCh2, 0x17, G::Code, nullptr, "sbRecOnCh2Click"},
        {S::LanModeBusG, 0x18, G::Code, nullptr, "sbLANModeBusGClick"},
        {S::MainSecond, 0x19, G::Code, nullptr, "section main, second part"},
        {S::OscTimeDiv, 0x1A, G::Code, nullptr, "knOscTimeDivChange"},
        {S::FftRateKnob, 0x1B, G::Code, nullptr, "knFFTFrecDivChange"},
        {S::RecTimeDiv, 0x1C, G::Code, nullptr, "knRecTimeDivChange"},
        {S::LanRateKnob, 0x1D, G::Code, nullptr, "knLANFrecDivChange"},
        {S::GeneratorMarker, kNoCode, G::None, nullptr, "generator marker"},
        {S::NewGeneratorData, 0x1E, G::Code, nullptr, "spbtNewGeneratorDataClick"},
        {S::ChartLanguage, 0x1F, G::Code, nullptr, "chart language"},
        {S::ShownPage, 0x20, G::Code, nullptr, "shown page"},
        {S::Language, 0x21, G::Code, nullptr, "language"},
        {S::SectionTerminal, 0x22, G::Code, nullptr, "section terminal"},
        {S::SectionColor, 0x29, G::Code, nullptr, "section color"},
        {S::SectionsPcaClbr, kNoCode, G::None, nullptr, "sections PCA and Clbr"},
        {S::TrimAgain, 0x23, G::Code, nullptr, "working set"},
        {S::Splash, 0x24, G::Code, nullptr, "splash"},
        {S::CommandLine, 0x25, G::Code, nullptr, "command line"},
        {S::RecentFiles, 0x29, G::Code, nullptr, "recent files"},
        {S::PcaOffAll, kNoCode, G::None, nullptr, "generator outputs off"},
        {S::AtoB, kNoCode, G::Fixed, "AtoBError", "sbAtoBClick"},
        {S::BtoA, kNoCode, G::Fixed, "BtoAError", "sbBtoAClick"},
        {S::WireColours, kNoCode, G::None, nullptr, "wire colours"},
        {S::DeviceOpen, kNoCode, G::None, nullptr, "device opening"},
        {S::DeviceIdentify, 0x26, G::Code, nullptr, "identity"},
        {S::DeviceMode, kNoCode, G::None, nullptr, "device mode"},
        {S::FirmwareVersion, 0x26, G::Code, nullptr, "firmware version"},
        {S::CalibrationRead, 0x27, G::Code, nullptr, "calibration read"},
        {S::CalibrationApply, 0x28, G::Code, nullptr, "calibration applied"},
        {S::DeviceReset, kNoCode, G::None, nullptr, "device reset"},
    };
    return table;
}

// Linear search over the table; an id with no row gets the first row rather than an error.
const StartupStepRow& StartupStepOf(StartupStepId id) {
    for (const StartupStepRow& row : StartupStepTable())
        if (row.id == id) return row;
    return StartupStepTable().front(); // every id has a row; the table test pins it
}

QString InitErrorText(int code) {
    return FormatText(MessageTextId::strInitError, {code});
}

void StartupSequence::addAction(StartupStepId id, Action action) {
    // operator[] creates a step's list on first use, and appending keeps the actions in the order
    // they were added.
    actions_[id].push_back(std::move(action));
}

StepResult StartupSequence::runStep(const std::vector<Action>& actions) {
    for (const Action& action : actions) {
        StepResult result;
        // A thrown std::exception becomes a failure carrying its what() text, decoded from the
        // local 8-bit encoding; anything else thrown becomes a failure with empty text.
        try {
            result = action();
        } catch (const std::exception& e) {
            result = StepResult::Failed(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            result = StepResult::Failed(QString());
        }
        // The first action that fails or ends the sequence leaves the step, and the step's later
        // actions do not run; a step with no actions reports Done.
        if (result.kind != StepResult::Kind::Done) return result;
    }
    return StepResult::Done();
}

std::vector<StartupSequence::Trace> StartupSequence::run() {
    // The null filter keeps every step.
    return run(nullptr);
}

std::vector<StartupSequence::Trace> StartupSequence::run(const std::function<bool(StartupStepId)>& include) {
    // One shared empty list, so a step without actions still runs, as Done, and gets its trace
    // entry.
    static const std::vector<Action> kEmpty;
    std::vector<Trace> trace;
    for (const StartupStepRow& row : StartupStepTable()) {
        // A step the filter rejects is skipped entirely and leaves no trace entry.
        if (include && !include(row.id)) continue;
        const auto found = actions_.find(row.id);
        const StepResult result = runStep(found == actions_.end() ? kEmpty : found->second);
        trace.push_back({row.id, result.kind});
        // The ending step is still in the trace with EndSequence as its outcome, and no message is
        // shown.
        if (result.kind == StepResult::Kind::EndSequence) break;
        if (result.kind != StepResult::Kind::Failed) continue;
        switch (row.guard) {
        case StepGuard::Code:
            // For example, a failure in SectionMenu shows the init error with 0x0A, and the loop
            // goes on to SectionCh.
            dialogs::ShowMessage(InitErrorText(row.code), QString());
            break;
        case StepGuard::Fixed:
            // For example, a failing SkinName step shows "Skin not found!" and the loop goes on to
            // SectionSystem.
            dialogs::ShowMessage(QString::fromLatin1(row.fixedText), QString());
            break;
        case StepGuard::Silent:
            break;
        case StepGuard::None:
            // As the application's error handler would: the error's text, and the sequence ends.
            dialogs::ShowMessage(result.text, QString(), dialogs::Icon::Error);
            // Returns at once, so no later step runs and the failed step is the trace's last
            // entry.
            return trace;
        }
    }
    return trace;
}

void TrimWorkingSet() {
#if defined(__GLIBC__)
    // Only on glibc; on other C libraries the call does nothing.
    malloc_trim(0); // hands freed heap pages back to the system
#endif
}

void RaiseProcessPriority() {
    // Raising needs a privilege most users lack; the program runs as well at its normal priority.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    // Only a niceness above -10 is lowered to -10; a process at -10 or below is left alone, and a
    // refused setpriority is ignored.
    if (errno == 0 && current > -10) (void)setpriority(PRIO_PROCESS, 0, -10);
}

} // namespace quarvel
