#include "frame/main_window_session.h"

#include "device/firmware_upload.h"
#include "frame/TfmMain.h"
#include "frame/TfmOptions.h"
#include "frame/TfmRemark.h"
#include "frame/TfmUpDateSoft.h"
#include "frame/frame_state.h"
#include "frame/frame_windows.h"
#include "frame/language_select.h"
#include "frame/logic_window_calls.h"
#include "frame/logo.h"
#include "frame/session.h"
#include "frame/shutdown.h"
#include "frame/startup.h"
#include "frame/startup_window_steps.h"
#include "frame/termination_signals.h"
#include "frame/tool_window_steps.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths.h"
#include "ui_TfmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace quarvel {

namespace {

DataFileOpener& Opener() {
    return InstalledFrameState().recentFileOpener;
}

void StartTimer(QTimer* timer) {
    if (timer) timer->start();
}

// The options and remarks windows have a tab per mode page, in the pages' order.
void HideAnalogPages(QTabWidget& tabs) {
    for (int page : {kPageOsc, kPageFFT, kPageRec})
        tabs.setTabVisible(page, false);
}

RecentFileMenu RecentMenuOf(const MainWindowParts& parts) {
    RecentFileMenu menu;
    for (int i = 0; i < RecentFileList::kMaxEntries; ++i)
        menu.items[static_cast<size_t>(i)] = parts.fileItems[static_cast<size_t>(i)];
    menu.separator = parts.fileSeparator;
    return menu;
}

class WindowCommandLine final : public CommandLineHost {
public:
    WindowCommandLine(QWidget& window, const MainWindowParts& parts) : window_(window), parts_(parts) {}

    void enterCalibrationMode() override {
        if (auto* main = qobject_cast<TfmMain*>(&window_))
            for (int index : {kPageOsc, kPageFFT, kPageRec})
                for (int channel : {1, 2})
                    if (QAbstractButton* coupling = main->Page(index)->CouplingButton(channel))
                        coupling->setChecked(false);
        if (parts_.miClbr) parts_.miClbr->setVisible(true);
        // The generator's test pattern beside the program is loaded without a dialog.
        if (LogicPageCalls* lan = LogicPageOf(&window_)) {
            const QString test = QDir(ProgramFolder()).filePath(QStringLiteral("test.dat"));
            lan->SetGeneratorFileName(test);
            if (QFileInfo::exists(test)) lan->spbtOpenGeneratorDataClick();
        }
    }
    void showDebugTools() override {
        for (QWidget* tool : parts_.debugTools)
            if (tool) tool->setVisible(true);
    }
    void closeMainWindow() override {
        // After the show handler has returned: the window is then closed like any other time.
        QMetaObject::invokeMethod(&window_, &QWidget::close, Qt::QueuedConnection);
    }
    void armAutoUpdate() override {
        if (TfmUpDateSoft* update = WiredFrameWindows().fmUpDateSoft) update->AutoUpdate = true;
        StartTimer(parts_.tmrAutoUpdate);
    }
    void showInfInstaller() override {
        if (QDialog* window = WiredFrameWindows().frmInstallInf) window->exec();
    }
    int showInstaller() override {
        QDialog* window = WiredFrameWindows().fmInstall;
        return window ? window->exec() : 0;
    }

private:
    QWidget& window_;
    const MainWindowParts& parts_;
};

class WindowDevice final : public DeviceStartupHost {
public:
    WindowDevice(QWidget& window, const MainWindowParts& parts) : window_(window), parts_(parts) {}

    std::optional<FirmwareImageVersion> firmwareImageVersion() override {
        const std::optional<FirmwareImageInfo> image = LoadFirmwareImage();
        if (!image) return std::nullopt;
        return FirmwareImageVersion{image->major, image->minor};
    }
    void armCalibrationWindow() override { StartTimer(parts_.timerClbrShow); }
    void armAutoUpdate() override { StartTimer(parts_.tmrAutoUpdate); }
    QString calibrationDeviceTypeText() override {
        const auto& deviceType = WiredFrameWindows().calibrationDeviceType;
        return deviceType ? deviceType() : QString();
    }
    TRCalibration& calibration() override {
        auto* main = qobject_cast<TfmMain*>(&window_);
        return main ? main->calibration() : DeviceStartupHost::calibration();
    }
    void applyDeviceLayout(const DeviceLayout& layout) override {
        // The pages' layouts size the On buttons from their captions and keep the coupling buttons beside
        // them in sight whatever the device type, so the designed widths are not applied.
        if (!layout.logicAnalyserOnly) return;
        if (QTabWidget* pages = parts_.pages) {
            // The page switch runs the change handler; on the page already shown it is run here.
            auto* main = qobject_cast<TfmMain*>(&window_);
            if (pages->currentIndex() == 3 && main)
                main->pgcntrMainChange();
            else
                pages->setCurrentIndex(3);
        }
        if (parts_.pages) HideAnalogPages(*parts_.pages);
        if (TfmOptions* options = WiredFrameWindows().fmOptions) HideAnalogPages(*options->pgcntrOptions());
        if (TfmRemark* remarks = WiredFrameWindows().fmRemark) HideAnalogPages(*remarks->pgcntrRem());
        if (parts_.miAnalog) parts_.miAnalog->setVisible(false);
    }

private:
    QWidget& window_;
    const MainWindowParts& parts_;
};

} // namespace

MainWindowParts PartsOf(TfmMain& window) {
    Ui::TfmMain& ui = window.ui();
    MainWindowParts parts;
    parts.pages = ui.pgcntrMain;
    parts.miClbr = ui.miClbr;
    parts.miAnalog = ui.miAnalog->menuAction();
    parts.fileItems = {ui.miFile1, ui.miFile2, ui.miFile3, ui.miFile4, ui.miFile5,
                       ui.miFile6, ui.miFile7, ui.miFile8, ui.miFile9};
    parts.fileSeparator = ui.miFileSeparator3;
    parts.timerClbrShow = window.timerClbrShow;
    parts.tmrAutoUpdate = window.tmrAutoUpdate;
    parts.debugTools = {ui.btGetID, ui.btMnToBl,       ui.btLedOn, ui.btLedOff,
                        ui.btReset, ui.btBildLangFile, ui.btRuToEn};
    return parts;
}

// A start-up whose device steps wait for the window to come on screen: what their actions refer to.
struct PendingStartup {
    // The hosts refer to this copy of the parts: the caller's may be gone when the device steps run.
    PendingStartup(QWidget& window, const MainWindowParts& given)
        : parts(given), commandLine(window, parts), device(window, parts) {}
    MainWindowParts parts;
    WindowCommandLine commandLine;
    WindowDevice device;
    StartupSequence sequence;
};

namespace {

// The start-up whose device steps are still to run (one main window at a time).
std::shared_ptr<PendingStartup>& Pending() {
    return InstalledFrameState().pendingStartup;
}

// Where a step stands in the sequence.
size_t StepPosition(StartupStepId id) {
    return static_cast<size_t>(&StartupStepOf(id) - StartupStepTable().data());
}

// The steps from opening the device on.
bool IsDeviceStep(StartupStepId id) {
    return StepPosition(id) >= StepPosition(StartupStepId::DeviceOpen);
}

// True when the sequence went through every step it was given: none ended it, no error stopped it.
bool RanThrough(const std::vector<StartupSequence::Trace>& trace, size_t steps) {
    if (trace.size() != steps) return false;
    if (trace.empty()) return true;
    const StartupSequence::Trace& last = trace.back();
    if (last.outcome == StepResult::Kind::EndSequence) return false;
    return !(last.outcome == StepResult::Kind::Failed && StartupStepOf(last.id).guard == StepGuard::None);
}

// Calls `then` once, from the event loop, after the window has first been put on screen and painted; a
// window system that never says so gets it after a second.
class FirstExposure final : public QObject {
public:
    FirstExposure(QWidget& widget, std::function<void()> then) : QObject(&widget), then_(std::move(then)) {
        if (QWindow* handle = widget.windowHandle()) handle->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window paints itself on this event, after the filters: the call comes after that.
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            QTimer::singleShot(0, this, [this] { fire(); });
        return false;
    }

private:
    void fire() {
        if (!then_) return;
        const std::function<void()> then = std::move(then_);
        then_ = nullptr;
        deleteLater();
        then();
    }
    std::function<void()> then_;
};

} // namespace

void RunMainWindowStartup(QWidget& window, const MainWindowParts& parts, const QStringList& arguments,
                          DeviceStepsWhen when) {
    ResetSession();
    Pending().reset();
    SessionState& session = Session();
    session.window = qobject_cast<TfmMain*>(&window);
    if (session.window) session.window->SetSession(&session);

    QPointer<QWidget> guarded(&window);
    const RecentFileMenu recentMenu = RecentMenuOf(parts);
    session.recentFiles.changed = [guarded, recentMenu] {
        if (guarded) RefreshRecentMenu(Session().recentFiles, recentMenu);
    };
    for (int i = 0; i < RecentFileList::kMaxEntries; ++i) {
        QAction* item = recentMenu.items[static_cast<size_t>(i)];
        if (item) QObject::connect(item, &QAction::triggered, item, [i] { OpenRecentFileItem(i); });
    }
    // miFile6 .. miFile9 share the handler and stay hidden: the list keeps five entries.
    for (int i = RecentFileList::kMaxEntries; i < 9; ++i)
        if (QAction* item = parts.fileItems[static_cast<size_t>(i)])
            QObject::connect(item, &QAction::triggered, item, [i] { OpenRecentFileItem(i); });

    auto run = std::make_shared<PendingStartup>(window, parts);
    StartupSequence& sequence = run->sequence;
    AddSessionSteps(sequence, session, arguments, run->commandLine, run->device);
    // The program speaks the built-in English from the first step on: steps before the language step already
    // set captions and may show messages, and a first start takes its chart language code from it.
    ApplyBuiltInEnglishTexts(Messages());
    AddLanguageSteps(sequence, session);
    AddWindowSteps(sequence, window);
    AddToolWindowSteps(sequence, session.window);
    if (when == DeviceStepsWhen::Now) {
        sequence.run();
        // A sequence that ended before its splash step would leave the splash on screen over the program.
        FreeSplash();
        TrimWorkingSet();
        return;
    }
    // The device answers in its own time: the window is on screen before the program talks to it, and its
    // messages (no device, an update to offer) come over the window.
    const bool ranThrough = RanThrough(sequence.run([](StartupStepId id) { return !IsDeviceStep(id); }),
                                       StepPosition(StartupStepId::DeviceOpen));
    FreeSplash();
    if (!ranThrough) {
        TrimWorkingSet();
        return;
    }
    Pending() = run;
    new FirstExposure(window, [weak = std::weak_ptr<PendingStartup>(run), guarded] {
        const std::shared_ptr<PendingStartup> pending = weak.lock();
        if (!pending || !guarded || Pending() != pending) return;
        pending->sequence.run(IsDeviceStep);
        Pending().reset();
        TrimWorkingSet();
    });
}

bool MainWindowDeviceStepsPending() {
    return Pending() != nullptr;
}

std::optional<QString> RunMainWindowShutdown(QWidget& window) {
    // A terminal transaction would keep the device busy and its status window on screen.
    AbortTerminalTransaction();
    ShutdownHooks hooks;
    hooks.applyGeneratorOffAll = ApplyGeneratorOffAll;
    if (auto* main = qobject_cast<TfmMain*>(&window))
        for (int index : {kPageOsc, kPageFFT, kPageRec, kPageLAN})
            if (const ModePage* page = main->Page(index))
                for (QAbstractButton* button : page->RunButtons())
                    if (button) hooks.runButtons.push_back({button->objectName(), button, {}});
    std::optional<QString> failure = RunShutdown(Session(), hooks);
    // Also where no window is seen (a session without a desktop, a box closed unread).
    if (failure) std::fprintf(stderr, "%s\n", failure->toLocal8Bit().constData());
    return failure;
}

void ShowShutdownFailureThenQuit(const QString& text) {
    QTimer::singleShot(0, qApp, [text] {
        // After a termination signal nobody may be there to answer a box: standard error has said it.
        if (!TerminationRequested()) dialogs::ShowMessage(text, QString(), dialogs::Icon::Error);
        QCoreApplication::quit();
    });
}

void SetRecentFileOpener(DataFileOpener opener) {
    Opener() = std::move(opener);
}

void OpenRecentFileItem(int index) {
    if (const std::optional<QString> error = OpenRecentFile(Session().recentFiles, index, Opener()))
        dialogs::ShowMessage(*error, QString(), dialogs::Icon::Error);
}

} // namespace quarvel
