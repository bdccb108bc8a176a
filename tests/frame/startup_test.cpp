/*
 * Exercises start-up as a chain of numbered steps: the step table, how StartupSequence reacts when
 * a step fails, throws or ends the run, command-line parsing and dispatch, the device-absent and
 * no-display texts, and the device-opening steps against a simulated USB device. Sequence tests
 * first give every table step a logging action through LogEveryStep, then add a second action to
 * one step, so the order of recorded ids shows which steps went on running. Device tests build
 * their steps with AddDeviceSteps over a DeviceStartupState and a recording host. They then
 * compare shown dialogs, request codes, resets, layout and host calls with a table of cases. Tests
 * that compare shown text set the shared message table to English or to its defaults first, and
 * reset it afterwards.
 */
#include "frame/command_line.h"
#include "frame/device_startup.h"
#include "frame/startup.h"
#include "frame/startup_window_steps.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "platform/text/ansi_codec.h"
#include "support/fake_dialogs.h"
#include "support/sim_fixture.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>
#include <stdexcept>

using namespace quarvel;
using dialogs::Answer;
using dialogs::Icon;

namespace {

using S = StartupStepId;

// The message texts in English for the test's lifetime.
class EnglishTexts {
public:
    // Messages() is shared by the whole test binary, so the constructor loads the English texts
    // and the destructor resets them; expected strings such as "Initialization error. Code: ..."
    // then match whatever an earlier test left loaded.
    EnglishTexts() { ApplyBuiltInEnglishTexts(Messages()); }
    ~EnglishTexts() { Messages().resetToDefaults(); }
};

// Every step records that it ran.
void LogEveryStep(StartupSequence& sequence, std::vector<S>& ran) {
    // Each action captures its own id by value but ran by reference, so ran must outlive
    // sequence.run(). A test may add a further action to the same step; that action runs after
    // this logging one.
    for (const StartupStepRow& row : StartupStepTable())
        sequence.add(row.id, [&ran, id = row.id] { ran.push_back(id); });
}

// Checks three things: no id appears twice, each Fixed row carries a text, and the Code rows list
// their codes in a fixed order.
TEST(StartupTable, EveryStepOnceWithTheCodesInSequenceOrder) {
    QSet<int> ids;
    std::vector<int> codes;
    for (const StartupStepRow& row : StartupStepTable()) {
        EXPECT_FALSE(ids.contains(static_cast<int>(row.id))) << row.name;
        ids.insert(static_cast<int>(row.id));
        // Only rows guarded by a code contribute to the list, in table order, so the comparison
        // below also checks the order of the steps.
        if (row.guard == StepGuard::Code) codes.push_back(row.code);
        if (row.guard == StepGuard::Fixed) {
            EXPECT_NE(row.fixedText, nullptr) << row.name;
        }
    }
    // Duplicates are flagged above, so a set of DeviceReset + 1 entries means the table has as
    // many distinct ids as values from zero up to DeviceReset.
    EXPECT_EQ(ids.size(), static_cast<int>(S::DeviceReset) + 1);
    std::vector<int> expected;
    // 0x00 through 0x22 inclusive gives 35 codes in rising order.
    for (int code = 0x00; code <= 0x22; ++code)
        expected.push_back(code);
    // Nine more codes follow, with 0x29 and 0x26 each used twice, for 44 expected codes in all.
    for (int code : {0x29, 0x23, 0x24, 0x25, 0x29, 0x26, 0x26, 0x27, 0x28})
        expected.push_back(code);
    EXPECT_EQ(codes, expected);
}

// One row of the failure table: name doubles as the test-name suffix, and an empty message means
// no dialog may be shown at all.
struct FailureCase {
    const char* name;
    S step;
    bool throws; // the action throws instead of returning a failure
    QString message;
};

// Lets gtest print a parameter by its name rather than as raw bytes when a case fails.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class StepFailure : public ::testing::TestWithParam<FailureCase> {};

// The failing action is added to one step, behind that step's logging action. The test then checks
// that the failure is reported, that the rest of that step is skipped, and that every later step
// still runs.
TEST_P(StepFailure, ShowsItsMessageAndTheNextStepsRun) {
    EnglishTexts english;
    FakeDialogs dialogs;
    StartupSequence sequence;
    std::vector<S> ran;
    LogEveryStep(sequence, ran);
    const FailureCase& c = GetParam();
    // c refers to the parameter, which lives for the whole test, so capturing it by reference is
    // enough. The throwing variant checks that an exception is handled like a returned failure.
    sequence.add(c.step, [&c]() -> StepResult {
        if (c.throws) throw std::runtime_error("boom");
        return StepResult::Failed("boom");
    });
    // If this third action wrongly ran, ran would hold one entry more than the table and the size
    // assertion below would fail.
    sequence.add(c.step, [&ran] { ran.push_back(S::DeviceReset); }); // after the failure in its own step

    sequence.run();

    // One entry per table step means every step's logging action ran exactly once: fewer would
    // mean the sequence stopped, and more would mean the failing step's remainder ran.
    ASSERT_EQ(ran.size(), StartupStepTable().size());
    EXPECT_EQ(ran.back(), S::DeviceReset); // the last step ran; the failing step's own rest did not
    std::vector<QString> shown;
    for (const auto& m : dialogs.messages)
        shown.push_back(m.text);
    // Only the DefaultSkin case expects silence; every other case expects exactly one dialog
    // carrying its text.
    if (c.message.isEmpty())
        EXPECT_TRUE(shown.empty());
    else
        EXPECT_EQ(shown, std::vector<QString>({c.message}));
}

// Code-guarded steps show the generic error with their code in hexadecimal, right-aligned, so "
// 5" has one more leading space than "   1F". Steps with a fixed text, such as SkinName, AtoB and
// BtoA, show that text instead.
INSTANTIATE_TEST_SUITE_P(
    Startup, StepFailure,
    ::testing::Values(
        FailureCase{"ChartLanguage", S::ChartLanguage, false, "Initialization error. Code:   1F"},
        FailureCase{"MarkerLines", S::MarkerLines, true, "Initialization error. Code:    5"},
        FailureCase{"Priority", S::ProcessPriority, false, "Initialization error. Code:    0"},
        FailureCase{"Colours", S::SectionColor, false, "Initialization error. Code:   29"},
        FailureCase{"RecentFiles", S::RecentFiles, true, "Initialization error. Code:   29"},
        FailureCase{"Calibration", S::CalibrationApply, false, "Initialization error. Code:   28"},
        FailureCase{"SkinName", S::SkinName, true, "Skin not found!"},
        FailureCase{"AtoB", S::AtoB, false, "AtoBError"}, FailureCase{"BtoA", S::BtoA, true, "BtoAError"},
        FailureCase{"DefaultSkinIsSilent", S::DefaultSkin, true, ""}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// OpenSettings has no guard: its own failure text is shown as an error and nothing after it runs.
// No English texts are needed because the text is given literally.
TEST(Startup, UnguardedFailureShowsItsTextAndEndsTheSequence) {
    FakeDialogs dialogs;
    StartupSequence sequence;
    std::vector<S> ran;
    LogEveryStep(sequence, ran);
    sequence.add(S::OpenSettings, [] { return StepResult::Failed("Cannot create file"); });
    // run() returns a trace of the steps it entered; its last entry being OpenSettings confirms
    // that no later step was entered.
    const auto trace = sequence.run();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Cannot create file");
    EXPECT_EQ(dialogs.messages[0].icon, Icon::Error);
    EXPECT_EQ(ran.back(), S::OpenSettings);
    EXPECT_EQ(trace.back().id, S::OpenSettings);
}

// EndSequence from the command-line step stops the run quietly: no dialog appears, and CommandLine
// is the last step logged.
TEST(Startup, EndingTheSequenceShowsNothingMore) {
    FakeDialogs dialogs;
    StartupSequence sequence;
    std::vector<S> ran;
    LogEveryStep(sequence, ran);
    sequence.add(S::CommandLine, [] { return StepResult::EndSequence(); });
    sequence.run();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(ran.back(), S::CommandLine);
}

// Both calls must return normally in an ordinary test process that has no right to change priority
// or memory limits.
TEST(Startup, ProcessStandInsSucceedWithoutPrivileges) {
    EXPECT_NO_THROW(RaiseProcessPriority());
    EXPECT_NO_THROW(TrimWorkingSet());
}

// ---- command line

TEST(CommandLine, ASwitchIsAWholeArgumentInAnyCase) {
    // A switch matches only as the whole argument, in any letter case. Substrings, a leading
    // space, a missing hyphen, a switch followed by more text, and the empty string all give None.
    const std::vector<std::pair<const char*, StartupSwitch>> cases = {
        {"-INF", StartupSwitch::Inf},
        {"-inf", StartupSwitch::Inf},
        {"-clbr", StartupSwitch::Clbr},
        {"-Debug", StartupSwitch::Debug},
        {"-SETUP", StartupSwitch::Setup},
        {"-firmware", StartupSwitch::Firmware},
        // Paths and words that merely contain a switch's name act as nothing.
        {"-INFO", StartupSwitch::None},
        {"-INF-CLBR", StartupSwitch::None},
        {"/home/ann/sensor-INFO.dat", StartupSwitch::None},
        {"/x-CLBRy", StartupSwitch::None},
        {"/tmp/a-firmware/image.bin", StartupSwitch::None},
        {"my-setup", StartupSwitch::None},
        {" -SETUP", StartupSwitch::None},
        {"firmware", StartupSwitch::None},
        {"CLBR", StartupSwitch::None},
        {"", StartupSwitch::None},
    };
    // The argument is streamed into the failure message so a failing case names itself.
    for (const auto& [argument, expected] : cases)
        EXPECT_EQ(MatchSwitch(argument), expected) << argument;
}

// The message is the generic init error, a blank line, then the Linux hint with the hyphen before
// SETUP replaced by U+2011. It also names the simulated-device setting.
TEST(DeviceAbsent, TheMessageNamesTheLikelyCausesOnLinux) {
    // Resetting first makes Text() return the default texts that the message is built from.
    Messages().resetToDefaults();
    const QString text = DeviceAbsentMessage();
    EXPECT_TRUE(text.startsWith(Text(MessageTextId::strErrorInit) + "\n\n")) << text.toStdString();
    EXPECT_TRUE(
        text.endsWith(QString(Text(MessageTextId::strErrorInitLinux)).replace("-SETUP", "\u2011SETUP")));
    EXPECT_TRUE(text.contains("QUARVEL_DEVICE=sim"));
}

// The box wraps after a hyphen: the switch it names is written with a non-breaking one, in every language,
// and a command copied from the box still names the switch.
TEST(DeviceAbsent, TheCommandInTheMessageIsNotBrokenAtItsHyphen) {
    // U+2011 is the non-breaking hyphen, so a line break cannot separate it from SETUP.
    const QString command = QStringLiteral("quarvel \u2011SETUP");
    for (const char* language : {"English", "German", "Spanish", "French", "Italian", "Portugues"}) {
        SCOPED_TRACE(language);
        const std::optional<TQvCustomIni> file = BuiltInLanguage(language);
        ASSERT_TRUE(file.has_value());
        // Each built-in language's string section replaces the shared texts, so every language's
        // message is checked in turn.
        ApplyStringSection(Messages(), *file);
        const QString text = DeviceAbsentMessage();
        EXPECT_TRUE(text.contains(command)) << text.toStdString();
        EXPECT_FALSE(text.contains("-SETUP"));
    }
    // The defaults are checked last, which also leaves the shared table reset for later tests.
    Messages().resetToDefaults();
    EXPECT_TRUE(DeviceAbsentMessage().contains(command));
    // A command pasted from the box carries U+2011, so MatchSwitch also has to accept that
    // character as the switch's hyphen.
    EXPECT_EQ(MatchSwitch(QStringLiteral("\u2011setup")), StartupSwitch::Setup);
}

// The calibration table numbers its rows under the numero sign whatever code page the system's language uses.
TEST(GridHeaderTexts, CalibrationTableHasTheNumeroSignInEveryCodePage) {
    // The calibration window's first header cell must be U+2116 under both code pages, so the sign
    // cannot depend on the system's ANSI encoding.
    for (text::CodePage page : {text::CodePage::Windows1251, text::CodePage::Windows1252}) {
        text::SetAnsiCodePage(page);
        for (const GridHeader& h : GridHeaders()) {
            if (QLatin1String(h.window) == QLatin1String("fmClbr")) {
                EXPECT_EQ(h.cells[0], QStringLiteral("\u2116")) << static_cast<int>(page);
            }
        }
    }
    // The code page is global, so it is set back to Windows1251 for the tests that follow.
    text::SetAnsiCodePage(text::CodePage::Windows1251);
}

TEST(CommandLine, UnknownArgumentsAreNamedInTheirOrder) {
    // Recognised switches are dropped in any case; the rest keep their order. "-firmwares" is
    // unknown because only the whole argument can match a switch.
    EXPECT_EQ(UnknownArguments({"-DEBUG", "~/sensor-INFO.dat", "-clbr", "x", "-firmwares"}),
              QStringList({"~/sensor-INFO.dat", "x", "-firmwares"}));
    EXPECT_TRUE(UnknownArguments({}).isEmpty());
}

// Before Qt has read the command line, its own options (and their values) are not ours to call unknown.
TEST(CommandLine, QtsOwnOptionsAreLeftToQt) {
    // Qt options are dropped in their "-opt value", "-opt=value" and "--opt" forms, together with
    // their values. "-platformfoo" is not a Qt option, so it and the argument after it stay. A
    // trailing "-geometry" without its value is dropped as well.
    const std::vector<std::pair<QStringList, QStringList>> cases = {
        {{"-bogus"}, {"-bogus"}},
        {{"-platform", "offscreen", "-DEBUG"}, {"-DEBUG"}},
        {{"-style=Fusion", "x", "--reverse"}, {"x"}},
        {{"--style", "Fusion", "-stylesheet", "a.qss", "-sync"}, {}},
        {{"-platformfoo", "~/platform.dat"}, {"-platformfoo", "~/platform.dat"}},
        {{"-geometry"}, {}}, // a value missing at the end
    };
    for (const auto& [arguments, kept] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_EQ(WithoutQtArguments(arguments), kept);
    }
}

TEST(CommandLine, NoDisplayIsFoundBeforeQtIsAsked) {
    // Each case gives the platform variable, the X display, the Wayland display and the arguments.
    // Strings holding only blanks count as unset, and a platform chosen on the command line, with
    // or without "=", counts as a display.
    const struct {
        const char* what;
        const char* platform;
        const char* display;
        const char* wayland;
        QStringList arguments;
        bool missing;
    } cases[] = {
        {"nothing set", "", "", "", {}, true},
        {"blanks only", " ", " ", "", {}, true},
        {"an X display", "", ":0", "", {}, false},
        {"a Wayland display", "", "", "wayland-0", {}, false},
        {"a platform chosen", "offscreen", "", "", {}, false},
        {"a platform on the command line", "", "", "", {"-platform", "offscreen"}, false},
        {"a platform on the command line with its value", "", "", "", {"--platform=vnc"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DisplayMissing(c.platform, c.display, c.wayland, c.arguments), c.missing);
    }
    // The no-display hint must fit on one line and name both ways of running without a display.
    EXPECT_FALSE(NoDisplayText().contains('\n'));
    EXPECT_TRUE(NoDisplayText().contains("xvfb-run"));
    EXPECT_TRUE(NoDisplayText().contains("QT_QPA_PLATFORM=offscreen"));
}

TEST(CommandLine, HelpAndVersionAreFoundAmongOtherArguments) {
    // Help and version requests are found anywhere in the list and in any case, but only as whole
    // arguments: "--helpme" and a path that contains "--help" do not count.
    const std::vector<std::pair<QStringList, InfoRequest>> cases = {
        {{"--help"}, InfoRequest::Help},
        {{"-DEBUG", "-h"}, InfoRequest::Help},
        {{"--version", "-SETUP"}, InfoRequest::Version},
        {{"--HELP"}, InfoRequest::Help},
        {{"-H"}, InfoRequest::Help},
        {{"--Version"}, InfoRequest::Version},
        {{"--helpme"}, InfoRequest::None},
        {{"/tmp/--help.txt"}, InfoRequest::None},
        {{"-SETUP"}, InfoRequest::None},
    };
    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ(FindInfoRequest(arguments), expected) << arguments.join(' ').toStdString();
}

TEST(CommandLine, UsageNamesEverySwitchAndEnvironmentVariable) {
    const QString usage = UsageText();
    // Every switch in StartupSwitches, and each listed environment variable, must appear in the
    // usage text.
    for (const SwitchEntry& entry : StartupSwitches())
        EXPECT_TRUE(usage.contains(QLatin1String(entry.text))) << entry.text;
    for (const char* variable : {"QUARVEL_DEVICE", "QUARVEL_HOME", "QUARVEL_SIM_LINES", "QUARVEL_SIM_FAULTS",
                                 "QUARVEL_SOUND_DEVICE"})
        EXPECT_TRUE(usage.contains(QLatin1String(variable))) << variable;
}

// --help and the manual page say alike what the switches do: -CLBR opens the calibration window at the start,
// -FIRMWARE serves the simulated device only and ends the program after the upload.
TEST(CommandLine, HelpAndManualSayWhatTheSwitchesDo) {
    // QUARVEL_SOURCE_DIR is a compile-time string literal joined to the path. In the roff page
    // hyphens are written "\-", so they are unescaped before the phrases are searched.
    QFile manual(QStringLiteral(QUARVEL_SOURCE_DIR "/resources/linux/quarvel.1"));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString manualText =
        QString::fromUtf8(manual.readAll()).replace(QLatin1String("\\-"), QLatin1String("-"));
    const struct {
        const char* where;
        QString text;
    } documents[] = {{"--help", UsageText().simplified()}, {"manual page", manualText.simplified()}};
    for (const auto& d : documents) {
        SCOPED_TRACE(d.where);
        // "imulated device only" matches the phrase whether or not its first letter is
        // capitalised.
        for (const char* phrase : {"the calibration window opens at the start", "Analog > Calibration...",
                                   "imulated device only", "ends the program once the upload has succeeded"})
            EXPECT_TRUE(d.text.contains(QLatin1String(phrase))) << phrase;
        // Neither document may contain this phrase.
        EXPECT_FALSE(d.text.contains(QLatin1String("joins the Analog menu")));
    }
}

// Records the name of each host callback in call order. showInstaller returns installerResult, so
// a test can make the installer close the program.
class RecordingCommandLine : public CommandLineHost {
public:
    QStringList calls;
    int installerResult = 0;
    void showInfInstaller() override { calls.append("inf"); }
    void enterCalibrationMode() override { calls.append("clbr"); }
    void showDebugTools() override { calls.append("debug"); }
    int showInstaller() override {
        calls.append("setup");
        return installerResult;
    }
    void closeMainWindow() override { calls.append("close"); }
    void armAutoUpdate() override { calls.append("firmware"); }
};

// Switches act in argument order; "x" and "a-INF" are not switches and do nothing. Both -CLBR and
// -FIRMWARE leave their flags set in the result.
TEST(CommandLine, EachArgumentActsInTurn) {
    RecordingCommandLine host;
    const CommandLineResult r =
        RunCommandLine({"-debug", "x", "-FIRMWARE", "-setup", "a-INF", "-Clbr", "-INF"}, host);
    EXPECT_EQ(host.calls, QStringList({"debug", "firmware", "setup", "clbr", "inf"}));
    EXPECT_TRUE(r.calibrationMode);
    EXPECT_TRUE(r.autoUpdate);
    EXPECT_FALSE(r.endStartup);
}

// Once the installer returns kInstallerCloses, the main window is closed and the remaining
// arguments are not handled, so -CLBR neither calls its host method nor sets calibrationMode.
TEST(CommandLine, InstallerClosingTheProgramEndsStartUpAtOnce) {
    RecordingCommandLine host;
    host.installerResult = kInstallerCloses;
    const CommandLineResult r = RunCommandLine({"-DEBUG", "-SETUP", "-CLBR"}, host);
    EXPECT_EQ(host.calls, QStringList({"debug", "setup", "close"}));
    EXPECT_TRUE(r.endStartup);
    EXPECT_FALSE(r.calibrationMode);
}

// ---- device opening on the simulated device

TEST(FirmwareOffer, ComparesMajorThenMinor) {
    const FirmwareImageVersion image{3, 9};
    // The major number decides first, and the minor only when the majors are equal: 2.12 is older
    // than 3.9, but 4.0 is not.
    EXPECT_TRUE(FirmwareOlderThanImage(3, 8, image));
    EXPECT_TRUE(FirmwareOlderThanImage(2, 12, image));
    EXPECT_FALSE(FirmwareOlderThanImage(3, 9, image));
    EXPECT_FALSE(FirmwareOlderThanImage(4, 0, image)); // a newer major with a lower minor is not older
    EXPECT_FALSE(FirmwareOlderThanImage(3, 10, image));
}

// Returns the configured image version and typed device type, records the arm calls by name, and
// keeps the last layout it was asked to apply.
class RecordingDeviceHost : public DeviceStartupHost {
public:
    std::optional<FirmwareImageVersion> image;
    QString typedDeviceType;
    QStringList calls;
    std::optional<DeviceLayout> applied;

    std::optional<FirmwareImageVersion> firmwareImageVersion() override { return image; }
    void armCalibrationWindow() override { calls.append("calibration window"); }
    void armAutoUpdate() override { calls.append("update"); }
    QString calibrationDeviceTypeText() override { return typedDeviceType; }
    void applyDeviceLayout(const DeviceLayout& layout) override { applied = layout; }
};

// Designated initialisers let each case set only what differs. By default there is no preparation,
// no calibration mode, no firmware image and a No answer, and nothing is expected to be shown,
// requested or reset.
struct DeviceCase {
    const char* name = "";
    std::function<void(usbkit::SimKit&)> prepare{};
    bool calibrationMode = false;
    QString typedDeviceType{};
    std::optional<FirmwareImageVersion> image{};
    Answer answer = Answer::No;
    // expected
    std::vector<MessageTextId> messageIds{}; // shown texts from the table
    QStringList fixedMessages{};             // shown texts given literally
    std::vector<uint8_t> requests{};         // request codes sent, in order
    int resets = 0;
    std::optional<int> width{};
    bool logicOnly = false;
    bool coefsFromDevice = false;
    QStringList hostCalls{};
};

// Holding the simulator's lock, writes a fresh default calibration block and then sets only its
// device-type byte, so each case starts from the same block with one byte changed.
void SetDeviceType(usbkit::SimKit& sim, uint8_t type) {
    auto lock = sim.Lock();
    sim.Device().State().calibration = usbkit::SimDefaultCalibration();
    sim.Device().State().calibration[kCalibDeviceTypeOffset] = type;
}

void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceOpening : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceOpening, Scenario) {
    EnglishTexts english;
    const DeviceCase& c = GetParam();
    usbkit::SimOptions options;
    SimDeviceSetup device(options);
    // The simulated device is prepared before the steps are built, so the first request already
    // sees the unplugged, boot-loader or altered state.
    if (c.prepare) c.prepare(*device.sim);
    FakeDialogs dialogs;
    // Every question the steps ask gets this answer; only the firmware offer asks one in these
    // cases.
    dialogs.defaultAnswer = c.answer;
    RecordingDeviceHost host;
    host.image = c.image;
    host.typedDeviceType = c.typedDeviceType;
    DeviceStartupState state;
    state.calibrationMode = c.calibrationMode;
    StartupSequence sequence;
    AddDeviceSteps(sequence, state, host);

    sequence.run();

    QStringList shown;
    for (const auto& m : dialogs.messages)
        shown.append(m.text);
    QStringList expectedShown;
    for (MessageTextId id : c.messageIds)
        expectedShown.append(id == MessageTextId::strErrorInit ? DeviceAbsentMessage() : Text(id));
    expectedShown.append(c.fixedMessages);
    EXPECT_EQ(shown, expectedShown);

    std::vector<uint8_t> requests;
    // Byte 1 of a USB setup packet is its request code, so this lists the commands sent, in order.
    for (const auto& packet : device.sim->SetupPackets())
        requests.push_back(packet.at(1));
    EXPECT_EQ(requests, c.requests);
    int resets = 0;
    for (const auto& entry : device.sim->Log())
        if (entry.kind == usbkit::SimLogEntry::Kind::ResetDevice) ++resets;
    EXPECT_EQ(resets, c.resets);

    // onButtonWidth stays empty when no layout was chosen, as in the absent, boot-loader,
    // blank-calibration and failed-read cases.
    EXPECT_EQ(state.layout.onButtonWidth, c.width);
    EXPECT_EQ(state.layout.logicAnalyserOnly, c.logicOnly);
    // The coefficients are either those decoded from the simulator's default calibration block or
    // the start values, when calibration data never replaced them.
    if (c.coefsFromDevice)
        EXPECT_EQ(host.calibration().CalibCoefs, CoefsFromBlock(usbkit::SimDefaultCalibration()));
    else
        EXPECT_EQ(host.calibration().CalibCoefs, kStartCalibCoefs);
    EXPECT_EQ(host.calls, c.hostCalls);
}

// The firmware offer's text, compared literally with the question shown in the offer cases.
const QString kUpdateQuestion = FirmwareUpdateQuestion();

INSTANTIATE_TEST_SUITE_P(
    Startup, DeviceOpening,
    ::testing::Values(
        DeviceCase{.name = "Absent",
                   .prepare = [](usbkit::SimKit& sim) { sim.Unplug(); },
                   .messageIds = {MessageTextId::strErrorInit}},
        DeviceCase{.name = "BootLoader",
                   .prepare = [](usbkit::SimKit& sim) { sim.Device().State().bootLoader = true; },
                   .messageIds = {MessageTextId::strErrorBL},
                   .requests = {cmdGetID}},
        DeviceCase{.name = "BlankCalibration",
                   .prepare = [](usbkit::SimKit& sim) { sim.Device().EraseCalibration(); },
                   .requests = {cmdGetID, cmdGetVersion, cmdReadCalibration},
                   .resets = 1},
        DeviceCase{.name = "Type0",
                   .prepare = [](usbkit::SimKit& sim) { SetDeviceType(sim, 0); },
                   .requests = {cmdGetID, cmdGetVersion, cmdReadCalibration},
                   .resets = 1,
                   .width = 88,
                   .logicOnly = true,
                   .coefsFromDevice = true},
        DeviceCase{.name = "Type0InCalibrationMode",
                   .prepare = [](usbkit::SimKit& sim) { SetDeviceType(sim, 0); },
                   .calibrationMode = true,
                   .typedDeviceType = "x",
                   .requests = {cmdGetID, cmdGetVersion, cmdReadCalibration},
                   .resets = 1,
                   .width = 58,
                   .coefsFromDevice = true,
                   .hostCalls = {"calibration window"}},
        DeviceCase{.name = "Type4",
                   .prepare = [](usbkit::SimKit& sim) { SetDeviceType(sim, 4); },
                   .requests = {cmdGetID, cmdGetVersion, cmdReadCalibration},
                   .resets = 1,
                   .width = 58,
                   .coefsFromDevice = true},
        DeviceCase{.name = "Type1",
                   .prepare = [](usbkit::SimKit& sim) { SetDeviceType(sim, 1); },
                   .requests = {cmdGetID, cmdGetVersion, cmdReadCalibration},
                   .resets = 1,
                   .width = 88,
                   .coefsFromDevice = true},
        DeviceCase{.name = "FailedCalibrationRead",
                   .prepare =
                       [](usbkit::SimKit& sim) {
                           SetDeviceType(sim, 0);
                           // With a valid device type set, the injected read error ends the
                           // opening with the code-27 message: no layout is chosen and the start
                           // coefficients stay.
                           sim.InjectFault(usbkit::SimFault::ErrorStatus, usbkit::SimDirection::Read, 1, 2);
                       },
                   .fixedMessages = {"Initialization error. Code:   27"},
                   .requests = {cmdGetID, cmdGetVersion, cmdReadCalibration},
                   .resets = 1},
        DeviceCase{.name = "OlderFirmwareOffered",
                   .image = FirmwareImageVersion{3, 9},
                   .answer = Answer::Yes,
                   .fixedMessages = {kUpdateQuestion},
                   .requests = {cmdGetID, cmdGetVersion, cmdReadCalibration},
                   .resets = 1,
                   .width = 88,
                   .coefsFromDevice = true,
                   .hostCalls = {"update"}},
        DeviceCase{.name = "OfferDeclined",
                   .image = FirmwareImageVersion{3, 9},
                   .fixedMessages = {kUpdateQuestion},
                   .requests = {cmdGetID, cmdGetVersion, cmdReadCalibration},
                   .resets = 1,
                   .width = 88,
                   .coefsFromDevice = true},
        DeviceCase{
            .name = "NewerMajorNotOffered",
            .prepare =
                [](usbkit::SimKit& sim) {
                    // A firmware of major 4 is newer than a 3.9 image even though its minor is
                    // lower, so no update is offered.
                    sim.Device().State().firmwareVersion = {4, 0, 1, 1, 20};
                },
            .image = FirmwareImageVersion{3, 9},
            .requests = {cmdGetID, cmdGetVersion, cmdReadCalibration},
            .resets = 1,
            .width = 88,
            .coefsFromDevice = true},
        DeviceCase{
            .name = "ShortVersionReplyNotOffered",
            .prepare =
                [](usbkit::SimKit& sim) {
                    // A short reply to a read leaves the device's version unknown, so no update is
                    // offered even against a 9.9 image.
                    sim.InjectFault(usbkit::SimFault::ShortReply, usbkit::SimDirection::Read, 1, 1);
                },
            .image = FirmwareImageVersion{9, 9},
            .requests = {cmdGetID, cmdGetVersion, cmdReadCalibration},
            .resets = 1,
            .width = 88,
            .coefsFromDevice = true}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return info.param.name; });

// With autoUpdate set, opening ends after the identity request even on a boot loader: no error is
// shown and no further request is sent.
TEST(DeviceOpeningSwitches, FirmwareSwitchEndsAfterIdentityWhateverTheDeviceIs) {
    SimDeviceSetup device;
    device.sim->Device().State().bootLoader = true;
    FakeDialogs dialogs;
    RecordingDeviceHost host;
    DeviceStartupState state;
    state.autoUpdate = true;
    StartupSequence sequence;
    AddDeviceSteps(sequence, state, host);
    sequence.run();
    EXPECT_TRUE(dialogs.messages.empty()); // no boot-loader error
    ASSERT_EQ(device.sim->SetupPackets().size(), 1u);
    EXPECT_EQ(device.sim->SetupPackets()[0].at(1), cmdGetID);
}

// In calibration mode the typed text " 7 " is read, surrounding blanks included, and written into
// the calibration block's type byte in place of the device's 1. The host is then given the 58-wide
// layout.
TEST(DeviceOpeningSwitches, CalibrationModeTakesTheTypedDeviceType) {
    SimDeviceSetup device;
    SetDeviceType(*device.sim, 1);
    FakeDialogs dialogs;
    RecordingDeviceHost host;
    host.typedDeviceType = " 7 ";
    DeviceStartupState state;
    state.calibrationMode = true;
    StartupSequence sequence;
    AddDeviceSteps(sequence, state, host);
    sequence.run();
    EXPECT_EQ(host.calibration().CalibrationBlock[kCalibDeviceTypeOffset], 7);
    ASSERT_TRUE(host.applied.has_value());
    EXPECT_EQ(host.applied->onButtonWidth, 58);
}

// A link opened before the steps run stays open: the state reports it opened, nothing is shown,
// three setup packets are sent in all, and the device handle is still non-zero afterwards.
TEST(DeviceOpeningSwitches, ALinkAlreadyHeldIsKept) {
    SimDeviceSetup device;
    ASSERT_TRUE(device.Open());
    FakeDialogs dialogs;
    RecordingDeviceHost host;
    DeviceStartupState state;
    StartupSequence sequence;
    AddDeviceSteps(sequence, state, host);
    sequence.run();
    EXPECT_TRUE(state.opened);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(device.sim->SetupPackets().size(), 3u);
    EXPECT_NE(UsbDevice(), 0u);
}

} // namespace
