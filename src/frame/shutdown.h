#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;

namespace quarvel {

struct SessionState;

// A Run button of a page: released and its click handler run when it is down at shutdown. Pages that do
// not exist yet have no button and are skipped.
struct RunButtonHook {
    QString name;
    QAbstractButton* button = nullptr;
    // The click handler; empty: the button's clicked signal, which the page has connected to its handler.
    std::function<void()> click;
};

// The Run buttons in the order shutdown stops them.
inline const char* const kRunButtonNames[] = {"sbOscRun",       "sbOscRunSingle", "sbFFTRun",
                                              "sbFFTRunSingle", "sbRecRun",       "sbLANRun"};

// What shutdown reaches outside the session. Each part is optional.
struct ShutdownHooks {
    std::vector<RunButtonHook> runButtons;
    // Written keys take the controls' state: called first of all writes.
    std::function<void()> gatherSettings;
    // With the generator's "all channels off" box checked: the generator configuration applied, after
    // that key is written and before the channel keys.
    std::function<void()> applyGeneratorOffAll;
    std::function<void()> deleteRecorderMarkers;
    std::function<void()> freeChannelNames;
};

// The main window's close: stops the running modes, writes the settings file (the recent files and the
// skin name with it), deletes the recorder markers and closes the settings file. What start-up never
// opened or loaded is skipped; a write that fails does not stop the rest. Returns the failure's text when
// the file could not be written (the caller shows it once).
std::optional<QString> RunShutdown(SessionState& session, const ShutdownHooks& hooks);

} // namespace quarvel
