#pragma once

#include "frame/recent_files.h"

#include <QStringList>

#include <array>
#include <optional>
#include <vector>

class QAction;
class QTabWidget;
class QTimer;
class QWidget;

namespace quarvel {

class TfmMain;

// The main window's own parts the start-up reaches; null where a window has none (they are then skipped).
struct MainWindowParts {
    QTabWidget* pages = nullptr;
    QAction* miClbr = nullptr;
    QAction* miAnalog = nullptr;
    std::array<QAction*, 9> fileItems{}; // miFile1 .. miFile9
    QAction* fileSeparator = nullptr;    // miFileSeparator3
    QTimer* timerClbrShow = nullptr;
    QTimer* tmrAutoUpdate = nullptr;
    // The device and language tools that -Debug shows.
    std::vector<QWidget*> debugTools;
};
MainWindowParts PartsOf(TfmMain& window);

// The start-up sequence and the shutdown of the main window. Both reach the pages' controls by their object
// names; what does not exist (yet) is skipped.
// With DeviceStepsWhen::Shown the steps that talk to the device (opening it to resetting it) run once the
// window is on screen, from the event loop; until then MainWindowDeviceStepsPending() is true.
enum class DeviceStepsWhen { Now, Shown };
void RunMainWindowStartup(QWidget& window, const MainWindowParts& parts, const QStringList& arguments,
                          DeviceStepsWhen when = DeviceStepsWhen::Now);
bool MainWindowDeviceStepsPending();
// Returns after the session has been written and closed. A write failure is printed on standard error and
// returned: the caller shows it where the user sees it (a box run inside a close event may vanish at once).
std::optional<QString> RunMainWindowShutdown(QWidget& window);
// Shows the failure from the event loop once the close is over, then ends the program.
void ShowShutdownFailureThenQuit(const QString& text);

// The data-file reader that opens a recent file without the open dialog (set by the data files' code).
void SetRecentFileOpener(DataFileOpener opener);
// `miFile1Click`: opens the recent file of the item's index; a failure is shown and removes the entry.
void OpenRecentFileItem(int index);

} // namespace quarvel
