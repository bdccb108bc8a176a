#pragma once

#include "frame/command_line.h"
#include "frame/device_startup.h"
#include "frame/recent_files.h"
#include "frame/settings.h"

#include <QStringList>

#include <memory>

namespace quarvel {

class StartupSequence;
class TfmMain;

// What start-up opens and loads and shutdown writes back and frees: the settings file (null until start-up
// opened it), the frame's settings values, the recent files and what the device steps found.
struct SessionState {
    // The window the start-up runs for (RunMainWindowStartup), whose controls some keys of the settings table
    // bind to (null: those keys bind to `frame`). Read only by the session's own steps (the settings table,
    // the language and tool-window steps); no window or page reaches the main window through it: the wiring
    // hands it over (and the application's activation alone uses fmMain, TfmMain.h).
    TfmMain* window = nullptr;
    std::unique_ptr<SettingsIni> settings;
    FrameSettings frame;
    RecentFileList recentFiles;
    CommandLineResult commandLine;
    DeviceStartupState device;

    // The settings file's rows: the frame's table and the recent files.
    std::vector<SettingsRow> settingsTable();
};

// The program's session (main thread only), a part of the installed FrameState (frame_state.h).
SessionState& Session();
// Back to the state before start-up (a new main window starts from here).
void ResetSession();

// Adds this module's actions to the sequence: process stand-ins, dialog folders, the settings file and its
// sections, the splash, the command line, the recent files and the device. The pages, windows and language
// add theirs to the same steps.
void AddSessionSteps(StartupSequence& sequence, SessionState& session, const QStringList& arguments,
                     CommandLineHost& commandLine, DeviceStartupHost& device);

} // namespace quarvel
