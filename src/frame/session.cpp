/*
 * Owns the program session and registers its start-up steps in order: process priority, dialog
 * folders, opening the settings file, reading each settings step, the splash, the command line,
 * the recent files, then the device. settingsTable joins the frame's rows, the window and LAN
 * rows, and a custom UseFiles row bound to recentFiles. Every read step does nothing while
 * session.settings is null. ResetSession returns every member to its start-up value so that a new
 * main window starts clean.
 */
#include "frame/session.h"

#include "frame/file_refusal_dialog.h"
#include "frame/frame_state.h"
#include "frame/lan_channel_settings.h"
#include "frame/logo.h"
#include "frame/startup.h"
#include "frame/window_settings.h"
#include "platform/paths.h"

namespace quarvel {

std::vector<SettingsRow> SessionState::settingsTable() {
    std::vector<SettingsRow> rows = SettingsTable(frame, window);
    InsertSettingsRowsByStep(rows, WindowSettingsRows());
    InsertSettingsRowsByStep(rows, LanChannelSettingsRows(window));
    // The recent files are a single custom row, so RecentFileList reads and writes its own keys
    // rather than going through one row per key.
    rows.push_back(CustomKeys(
        SettingsStep::UseFiles, QStringLiteral("UseFiles"),
        [this](IniFile& ini) { recentFiles.LoadRecentFiles(ini); },
        [this](IniFile& ini) { return recentFiles.SaveRecentFiles(ini); }));
    return rows;
}

SessionState& Session() {
    return InstalledFrameState().session;
}

void ResetSession() {
    SessionState& s = Session();
    s.window = nullptr;
    s.settings.reset();
    s.frame = FrameSettings();
    s.recentFiles.clear();
    // Drops the callback, which refreshes the old window's menu.
    s.recentFiles.changed = nullptr;
    s.commandLine = CommandLineResult();
    s.device = DeviceStartupState();
}

void AddSessionSteps(StartupSequence& sequence, SessionState& session, const QStringList& arguments,
                     CommandLineHost& commandLine, DeviceStartupHost& device) {
    using S = StartupStepId;
    // The working set is trimmed once the start-up is over (RunMainWindowStartup): trimmed before the window
    // is on screen, the pages being built only fault the freed memory back in.
    sequence.add(S::ProcessPriority, [] { RaiseProcessPriority(); });
    sequence.add(S::DialogFolders, [&session] { session.frame.dialogFolders.setDefaults(ProgramFolder()); });
    sequence.add(S::OpenSettings, [&session] {
        auto settings = std::make_unique<SettingsIni>();
        // The table is set before any step reads, because readStep walks it.
        settings->setTable(session.settingsTable());
        if (!settings->open()) {
            IniFile& file = settings->file();
            const text::FileFault refusal = file.refusal();
            // Only a path that is not a regular file, or a file that is too large, is passed over.
            // Any other open failure fails the step with the settings file's error text.
            if (refusal != text::FileFault::NotRegular && refusal != text::FileFault::TooLarge)
                return StepResult::Failed(settings->lastError());
            // What is there is no settings file: it is said, left as it is, and the program starts with its
            // defaults and writes nothing back to it.
            ShowFileRefusal(file.path(), FileFaultText({{}, refusal, {}}, kIniFileLimit));
            // Empty contents give every row its default on the reads that follow.
            file.loadFromBytes({});
        }
        session.settings = std::move(settings);
        return StepResult::Done();
    });

    // Each call registers one start-up step that reads one settings step. Figures refused during
    // that read are taken and shown straight after it, so every message names only its own step's
    // keys.
    const auto read = [&sequence, &session](S id, SettingsStep step) {
        sequence.add(id, [&session, step] {
            if (!session.settings) return;
            session.settings->readStep(step);
            // A figure that would break a page is named where it was read; the page keeps its default.
            ShowRefusedFigures(session.settings->file().path(), session.settings->takeRefusedFigures());
        });
    };
    read(S::SkinName, SettingsStep::Skins);
    read(S::SectionSystem, SettingsStep::System);
    read(S::SectionDir, SettingsStep::Dir);
    read(S::SectionPos, SettingsStep::Pos);
    read(S::SectionMenu, SettingsStep::Menu);
    read(S::SectionCh, SettingsStep::Ch);
    read(S::SectionOpt, SettingsStep::Opt);
    read(S::MainFirst, SettingsStep::MainFirst);
    read(S::MainSecond, SettingsStep::MainSecond);
    read(S::ChartLanguage, SettingsStep::MiscLangPreView);
    read(S::ShownPage, SettingsStep::MiscPage);
    read(S::Language, SettingsStep::MiscLanguage);
    read(S::SectionTerminal, SettingsStep::Terminal);
    read(S::SectionColor, SettingsStep::Color);
    read(S::SectionsPcaClbr, SettingsStep::Pca);
    // One start-up step reads two settings steps, Pca and then Clbr, in the order they were added.
    read(S::SectionsPcaClbr, SettingsStep::Clbr);

    sequence.add(S::Splash, [] { FreeSplash(); });
    sequence.add(S::CommandLine, [&session, arguments, &commandLine] {
        session.device.calibrationMode = false;
        session.commandLine = RunCommandLine(arguments, commandLine);
        // calibrationMode and autoUpdate come from the command line's result and are handed to the
        // device steps that follow.
        session.device.calibrationMode = session.commandLine.calibrationMode;
        session.device.autoUpdate = session.commandLine.autoUpdate;
        // Ending here skips the recent files and the device steps. The list is then never loaded,
        // and a later save leaves the stored list untouched.
        return session.commandLine.endStartup ? StepResult::EndSequence() : StepResult::Done();
    });
    // The recent files are read after the command line.
    read(S::RecentFiles, SettingsStep::UseFiles);
    AddDeviceSteps(sequence, session.device, device);
}

} // namespace quarvel
