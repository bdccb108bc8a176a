#pragma once

#include "formats/format_kind.h"
#include "frame/ModePage.h"
#include "frame/handed_value.h"
#include "frame/language_load.h"
#include "frame/language_select.h"
#include "frame/session.h"

#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QAction;
class QGuiApplication;
class QLabel;
class QTabWidget;
class QTimer;

namespace Ui {
class TfmMain;
}

namespace quarvel {

inline constexpr char kProgramTitle[] = "Quarvel basic 3.82";

class Chart;

// Smoothing of each channel as the oscilloscope processing reads it: level 0 No, 1 Min, 2 Middle, 3 Max, and
// the wavelet order that goes with it. Set only through SetSmoothing (the menu items' handlers).
struct TRSmoothing {
    uint8_t EvenningLevelCh1 = 0;
    uint8_t EvenningLevelCh2 = 0;
    uint8_t EvenningOrderCh1 = 4;
    uint8_t EvenningOrderCh2 = 4;
};

// The Analog signals menu's processing items, as the oscilloscope's processing reads them.
struct AnalogMenuState {
    // Channel arithmetic, a radio group: at most one of the four is on (none: no arithmetic).
    bool mathApB = false;
    bool mathAmB = false;
    bool mathBpA = false;
    bool mathBmA = false;
    bool measureAfter = false; // measured after smoothing and filtering (else before)
    bool invertCh1 = false;
    bool invertCh2 = false;
};

// The logic analyser menu's switches that a run's parameter block carries.
struct LanMenuState {
    bool loopGeneration = false; // miLANCG
    bool keepOutputs = false;    // miLANKeepOUT
};

// The main window: the program's main form and the container of the four mode pages, with the menus, the
// status bar, the run lock, page switching, the keyboard shortcuts and the coupling buttons. Closing it
// ends the program.
class TfmMain : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 781;
    static constexpr int kMinimumHeight = 602;

    // Sets fmMain (below). The factory makes the four pages.
    explicit TfmMain(const ModePageFactory& pages, QWidget* parent = nullptr);
    ~TfmMain() override;

    Ui::TfmMain& ui() const { return *ui_; }
    // The session the window's commands keep their dialog folders, recent files and settings in: the
    // program's, handed over by the wiring and by the start-up it runs; a window on its own keeps its own.
    void SetSession(SessionState* session) { session_.Set(session); }
    SessionState& session() { return *session_; }
    QTabWidget* pgcntrMain() const;
    ModePage* Page(int index) const { return pages_[static_cast<size_t>(index)]; }
    // The chart of the shown page (chOsc until the first page switch); used by exports, data files and Edit.
    Chart* activeChart() const { return ActiveChart; }
    const TRSmoothing& smoothing() const { return smoothing_; }
    TRSmoothing& smoothing() { return smoothing_; }
    // The calibration the start-up reads into and the pages' runs are built with (the program hands its
    // one over; a window on its own starts with the start values). Setting it hands it to the pages too.
    TRCalibration& calibration() const { return *calibration_; }
    const std::shared_ptr<TRCalibration>& sharedCalibration() const { return calibration_; }
    void SetCalibration(std::shared_ptr<TRCalibration> calibration);
    // The tab sheets, by their names.
    ModePage* tsOsc() const { return Page(kPageOsc); }
    ModePage* tsFFT() const { return Page(kPageFFT); }
    ModePage* tsRec() const { return Page(kPageRec); }
    ModePage* tsLAN() const { return Page(kPageLAN); }
    // Logic analyser > Statistics on top, which the statistics window follows.
    QAction* LANStatOnTopItem() const;
    // Logic analyser > Merge, whose check mark is the logic-analyser page's merge mode.
    QAction* LANPatchItem() const;
    // The menus' state that the pages' runs and processing read.
    AnalogMenuState analogMenu() const;
    LanMenuState lanMenu() const;
    // The 24 items the run lock disables, in order.
    std::array<QAction*, 24> LockedMenuItems() const;
    // File > Export's item for an outside format (null for Unknown).
    QAction* ExportItem(formats::FormatKind kind) const;
    // The format's export command is in the program (its item is connected).
    bool ExportCommandBuilt(formats::FormatKind kind) const {
        return exportCommands_.contains(ExportItem(kind));
    }

    // Repaints the knob controls (their look follows the system colours, which may change while the
    // program is inactive).
    void ApplicationActivate();

    // The run lock: a Run handler calls LockUiForRun with its page before it starts the mode; the
    // completion and stop paths call UnlockUiAfterRun.
    void LockUiForRun(ModePage* page);
    void UnlockUiAfterRun();
    // The page whose mode runs (from its lock to its unlock), or null: no mode runs.
    ModePage* RunningPage() const { return runningPage_; }
    bool NoModeRunning() const { return runningPage_ == nullptr; }
    // The page a run holds (its Run button down or its lock set), or -1.
    int HoldingPage() const;
    // Says in the status bar which run holds the page, when one does.
    void ShowRunHoldsPage();

    // The page control's change handler (also run by the start-up after it restored the page).
    void pgcntrMainChange();

    // Status bar: the hint while one is shown, else StatusText.
    void appevMainHint(const QString& hint);
    QString StatusText() const { return statusText_; }
    void SetStatusText(const QString& text);
    QString StatusBarText() const;

    // Shared click handler of the six coupling buttons.
    void sbOscModeCh1Click(QAbstractButton* sender);

    // Menu items whose commands are not built yet: disabled whatever the run lock says.
    bool CommandPending(QAction* item) const { return pendingCommands_.contains(item); }
    void SetCommandPending(QAction* item, bool pending);

    // The least client width: the oscilloscope's inner setup panel and a margin.
    int MinimumClientWidth() const;

    // Measurement data files: Save data writes the shown page; Open reads a file into its page (with no
    // sender the file named by PendingOpenFile, without a dialog). Refusals and failures are shown.
    void miFileSaveDataClick();
    void miFileOpenClick(QObject* sender);
    // Opens a data file without a dialog: the message text when it is refused, else nothing.
    std::optional<QString> OpenDataFile(const QString& name);
    // File > Export's logic items: the logic-analyser page's capture as a value change dump or a sigrok
    // session.
    void miFileExportVCDClick();
    void miFileExportSRClick();
    // Opens a CSV table this program wrote on its page: the message text when it is refused, else nothing.
    std::optional<QString> OpenCsvTable(const QString& name);
    QString PendingOpenFile;
    // Per page, the name (without folder) of the data file last opened or saved there; empty when none.
    std::array<QString, kModePageCount> PageFileNames;

    // Exports of the shown chart: PCM samples (oscilloscope and recorder), text tables to a file (every
    // point) or the clipboard (the visible span), EMF and BMP pictures to files or the clipboard, print
    // preview and printing. Failures are shown; nothing is left half written.
    void miFileSavePCMClick();
    void miFileSaveTxtClick();
    void miEditCopyTxtClick();
    void miFileSaveEMFClick();
    void miFileSaveBMPClick();
    void miEditCopyEMFClick();
    void miEditCopyBMPClick();
    void miFilePreViewClick();
    void miFilePrintClick();
    // File > Export: the shown page's capture as a CSV table (every page) or a WAV file (oscilloscope and
    // recorder), asked and written as Save data is.
    void miFileExportCSVClick();
    void miFileExportWAVClick();

    // Window openers.
    void miLAN_PCAClick();
    void miLAN_TerminalClick();
    void miLAN_UARTClick();
    void miLAN_SPIClick();
    void miLAN_I2CClick();
    void miLAN_1WireClick();
    void miClbrClick();
    void miUpDateClick();
    void timerClbrShowTimer();
    void tmrAutoUpdateTimer();
    void PngSpeedButton1Click();
    // The remarks, options and colours windows (tool_window_commands.cpp).
    void miEditRemClick();
    void miServiceSetupClick();
    void miServiceColorClick();
    // The options window on the tab of a mode page, modally; afterwards the four period and rate knob
    // handlers run again, so that changed limits take effect.
    void ShowOptions(int page);
    // Skins (skins.cpp): the built-in default skin, its button face on every knob.
    void LoadDefaultSkin();

    // The menu's own commands and the device test buttons (main_menu_commands.cpp, setup_file.cpp).
    void miEditClearClick();
    void miEvenningCh1NoClick();
    void miEvenningCh1MinClick();
    void miEvenningCh1MiddleClick();
    void miEvenningCh1MaxClick();
    void miEvenningCh2NoClick();
    void miEvenningCh2MinClick();
    void miEvenningCh2MiddleClick();
    void miEvenningCh2MaxClick();
    void miLANKeepOUTClick();
    void miLANCGClick();
    void miLANSelectByMarkerClick();
    void miLANStatClick();
    void miLANStatOnTopClick();
    void miHelpClick();
    void miAboutClick();
    void miServiceOpenSeupClick();
    void miServiceSaveSeupClick();
    void btGetIDClick();
    void btMnToBlClick();
    void btLedOnClick();
    void btLedOffClick();
    void btResetClick();

    // Interface language (language_select.cpp, language_load.cpp). Failures come back as their text; the
    // loaders touch nothing when the language cannot be opened.
    LanguageTable& Languages() { return languages_; }
    const LanguageTable& Languages() const { return languages_; }
    void LoadLanguageList();
    void ScanLanguageFiles(const QStringList& folders = LanguageFolders());
    void SelectLanguage(const QString& name);
    std::optional<QString> ApplySelectedLanguage();
    void miLang1Click(QAction* sender);
    // The menu item of entry 1..20.
    QAction* LanguageItem(int index) const;
    // What the last load left alone (sections and texts that would change meaning).
    const LanguageLoadReport& LastLanguageReport() const { return languageReport_; }
    std::optional<QString> LoadLanguageFromResource(const QString& name);
    std::optional<QString> LoadLanguageFromFile(const QString& name);
    std::optional<QString> ExportLanguageFile(const QString& name);
    // Texts that code copied into controls, set again from the message texts.
    void RefreshLanguageTexts();
    void SetChartLanguage(const QString& folder = QtTranslationsFolder());
    void btBildLangFileClick();
    void btRuToEnClick();

    QTimer* timerClbrShow;
    QTimer* tmrAutoUpdate;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Runs once, when the window is shown for the first time.
    void FormShow();
    // Window key handler: sees every key before the focused control.
    void FormKeyDown(QKeyEvent* event);
    // Enables or disables an item for the run lock; a pending command stays disabled.
    void SetItemEnabled(QAction* item, bool enabled);
    void ShowStatusBar();
    void KeepMinimumSize();
    void CreateTimers();
    void SetUpMenus();
    void ConnectExportCommands();
    void ExportLogicCapture(formats::FormatKind kind);
    // A value change dump or sigrok session opened in the logic analyser; nothing, or why it was refused.
    std::optional<QString> OpenLogicCapture(const QString& name, formats::FormatKind kind);
    void ConnectToolWindowCommands();
    void ConnectMainMenuCommands();
    void ConnectLanguageCommands();
    void AddLanguageFile(const QString& name);
    void AddLanguageEntry(const QString& name, bool builtIn);
    // Ticks the item of the selected entry (none for 0).
    void TickSelectedLanguage();

    std::unique_ptr<Ui::TfmMain> ui_;
    std::array<ModePage*, kModePageCount> pages_{};
    Chart* ActiveChart = nullptr;
    TRSmoothing smoothing_;
    std::shared_ptr<TRCalibration> calibration_ = std::make_shared<TRCalibration>();
    QLabel* statusPanel_ = nullptr;
    QString statusText_;
    QString hint_;
    ModePage* runningPage_ = nullptr;
    QSet<QAction*> pendingCommands_;
    QSet<QAction*> exportCommands_; // File > Export's connected items
    QHash<QAction*, bool> wantedEnabled_;
    bool shownOnce_ = false;
    HandedValue<SessionState> session_;
    bool shutDown_ = false;
    LanguageTable languages_;
    LanguageLoadReport languageReport_;
};

// The main window while it exists, else null. Program-wide only for what cannot be handed the window: the
// application's activation, bound before any window exists (HandleApplicationActivate). Everything else is
// handed the main window or its pages by the wiring (src/app), the calibration window its oscilloscope page
// included; the session's `window` (session.h) serves only the session's own start-up steps.
extern TfmMain* fmMain;

// Binds the application's activation to fmMain->ApplicationActivate(); bound before any window exists.
void BindApplicationActivate(QGuiApplication& app);

// What the activation binding runs: reaches the main window at the moment it runs. False (nothing done)
// while the main window does not exist.
bool HandleApplicationActivate();

// Reports a failed device transfer with strExchangeError through the dialog seam, on the main thread.
void ShowExchangeError(uint32_t status, const QString& kitText);
// Reports a failed request's status so, unless the link has shown it already (it shows every failed transfer
// itself only when asked to): a window that must answer a failure it caused says it once.
void ReportExchangeErrorNotShown(uint32_t status);

} // namespace quarvel
