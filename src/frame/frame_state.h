#pragma once

#include "frame/ModePage.h"
#include "frame/frame_windows.h"
#include "frame/logic_window_calls.h"
#include "frame/recent_files.h"
#include "frame/session.h"
#include "frame/skins.h"
#include "platform/installed.h"

#include <QHash>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QTranslator;

namespace quarvel {

struct PendingStartup;

// The frame's program-wide state (main thread only). main makes one before the first window and installs it
// for the program's life; each test installs a fresh one. The frame's free functions reach its parts through
// their own accessors, named beside each part; nothing else keeps state of the frame between windows.
struct FrameState {
    FrameState();
    ~FrameState();
    FrameState(const FrameState&) = delete;
    FrameState& operator=(const FrameState&) = delete;

    // The session: settings file, frame settings, recent files, command line, device steps (Session()).
    SessionState session;
    // What the wiring handed the frame (WiredFrameWindows(), LogicWindows()).
    FrameWindows windows;
    LogicWindowCalls logicWindows;
    // The remark of each mode page and the remarks window that is told of changes (PageRemark()).
    std::array<QString, kModePageCount> pageRemarks;
    std::function<void(int page)> remarkListener;
    // The skin applied last (skins.h).
    SkinState skin;
    // The main window's start-up whose device steps wait for the window to come on screen, and what opens
    // a recent file (main_window_session.h).
    std::shared_ptr<PendingStartup> pendingStartup;
    DataFileOpener recentFileOpener;
    // The file dialogs' filters a language gave, by dialog (dialog_filters.h).
    QHash<QString, QString> dialogFilters;
    // The chart dialogs' translation installed in the application (language_select.h).
    std::unique_ptr<QTranslator> chartTranslator;
    // A window asked the program to end (program_end.h).
    bool programEndRequested = false;
};

// The installed state; installs another (nullptr: none) and returns the one before.
FrameState& InstalledFrameState();
FrameState* SetFrameState(FrameState* state);
using ScopedFrameState = ScopedInstall<FrameState, &SetFrameState>;

} // namespace quarvel
