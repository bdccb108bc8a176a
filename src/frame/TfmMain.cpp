#include "frame/TfmMain.h"

#include "frame/linux_install.h"

#include "device/usb.h"
#include "device/usb_cmd.h"
#include "frame/OscKnob.h"
#include "frame/TfmUpDateSoft.h"
#include "frame/export_formats.h"
#include "frame/frame_windows.h"
#include "frame/logic_window_calls.h"
#include "frame/logo.h"
#include "frame/main_menu_commands.h"
#include "frame/main_window_session.h"
#include "frame/window_settings.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "platform/chart/chart.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/format.h"
#include "ui_TfmMain.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <array>

namespace quarvel {

TfmMain* fmMain = nullptr;

namespace {

using M = MessageTextId;

// Read-outs change their text on every step of a run, and each change asks every layout up to the window
// to be worked out again; at the page control that means laying it out anew, repainting all of it around
// the page and asking the window's layout too. That is needed only when what the page stack or the tab bar
// ask for has changed: the page control takes the request only then.
class PageControlLayoutGate final : public QObject {
public:
    // `stack`: the widget that holds the pages (their parent).
    PageControlLayoutGate(QTabWidget& tabs, QWidget* stack) : QObject(&tabs), tabs_(tabs), stack_(stack) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &tabs_ || event->type() != QEvent::LayoutRequest) return false;
        const std::array<QSize, 4> asked = {stack_ ? stack_->minimumSizeHint() : QSize(),
                                            stack_ ? stack_->sizeHint() : QSize(),
                                            tabs_.tabBar()->minimumSizeHint(), tabs_.tabBar()->sizeHint()};
        if (asked == lastAsked_) return true;
        lastAsked_ = asked;
        return false;
    }

private:
    QTabWidget& tabs_;
    QPointer<QWidget> stack_;
    std::array<QSize, 4> lastAsked_{QSize(-2, -2), QSize(-2, -2), QSize(-2, -2), QSize(-2, -2)};
};

// Menu hints per page (oscilloscope, spectrum, recorder, logic analyser); nullopt: the item keeps its hint.
struct PageHints {
    QAction* Ui::TfmMain::*item;
    std::array<std::optional<MessageTextId>, kModePageCount> texts;
};
const std::array<PageHints, 9> kPageHints = {{
    {&Ui::TfmMain::miFileOpen,
     {M::strOscFileOpenHint, M::strFftFileOpenHint, M::strRecFileOpenHint, M::strLanFileOpenHint}},
    {&Ui::TfmMain::miFileSaveData,
     {M::strOscFileSaveDataHint, M::strFftFileSaveDataHint, M::strRecFileSaveDataHint,
      M::strLanFileSaveDataHint}},
    {&Ui::TfmMain::miFileSavePCM,
     {M::strOscFileSavePCMHint, std::nullopt, M::strRecFileSavePCMHint, std::nullopt}},
    {&Ui::TfmMain::miFileSaveEMF,
     {M::strOscFileSaveEMFHint, M::strFftFileSaveEMFHint, M::strRecFileSaveEMFHint,
      M::strLanFileSaveEMFHint}},
    {&Ui::TfmMain::miFileSaveBMP,
     {M::strOscFileSaveBMPHint, M::strFftFileSaveBMPHint, M::strRecFileSaveBMPHint,
      M::strLanFileSaveBMPHint}},
    {&Ui::TfmMain::miFilePrint,
     {M::strOscFilePrintHint, M::strFftFilePrintHint, M::strRecFilePrintHint, M::strLanFilePrintHint}},
    {&Ui::TfmMain::miEditCopyEMF,
     {M::strOscEditCopyEMFHint, M::strFftEditCopyEMFHint, M::strRecEditCopyEMFHint,
      M::strLanEditCopyEMFHint}},
    {&Ui::TfmMain::miEditCopyBMP,
     {M::strOscEditCopyBMPHint, M::strFftEditCopyBMPHint, M::strRecEditCopyBMPHint,
      M::strLanEditCopyBMPHint}},
    {&Ui::TfmMain::miEditClear,
     {M::strOscEditClearHint, M::strFftEditClearHint, M::strRecEditClearHint, M::strLanEditClearHint}},
}};

// File > Export's formats, in the menu's order.
constexpr formats::FormatKind kExportFormats[] = {formats::FormatKind::Csv, formats::FormatKind::Wav,
                                                  formats::FormatKind::Vcd,
                                                  formats::FormatKind::SigrokSession};

const char* const kPageCaptions[kModePageCount] = {"Oscilloscope", "Spectrum analyzer", "Recorder",
                                                   "Logic analyzer"};

// Controls that take the blank themselves: Space there must not start or stop a mode.
bool TakesSpaceItself(const QWidget* w) {
    if (!w) return false;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QAbstractButton*>(w))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(w);
    return combo && combo->isEditable();
}

void ShowWindow(QWidget* w, bool modal) {
    if (!w) return;
    if (!modal) {
        w->show();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
        dialog->exec();
        return;
    }
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
}

QTimer* MakeTimer(QObject* owner, const char* name, int intervalMs) {
    auto* timer = new QTimer(owner);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(intervalMs);
    return timer;
}

} // namespace

void TfmMain::SetCalibration(std::shared_ptr<TRCalibration> calibration) {
    calibration_ = std::move(calibration);
    for (ModePage* page : pages_)
        if (page) page->SetCalibration(calibration_);
}

TfmMain::TfmMain(const ModePageFactory& pages, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::TfmMain>()) {
    fmMain = this;
    ui_->setupUi(this);
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QString::fromLatin1(kProgramTitle));
    setWindowIcon(ProgramIcon());
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(1147, 758);

    for (int i = 0; i < kModePageCount; ++i) {
        ModePage* page = pages(static_cast<ModePageIndex>(i));
        pages_[static_cast<size_t>(i)] = page;
        ui_->pgcntrMain->addTab(page, QString::fromLatin1(kPageCaptions[i]));
        page->SetCalibration(calibration_);
    }
    // As designed, the logic-analyser page is shown; the oscilloscope's chart is the active one until the
    // first page switch.
    ui_->pgcntrMain->setCurrentIndex(kPageLAN);
    ActiveChart = tsOsc()->PageChart();
    connect(ui_->pgcntrMain, &QTabWidget::currentChanged, this, [this] { pgcntrMainChange(); });
    ui_->pgcntrMain->installEventFilter(new PageControlLayoutGate(*ui_->pgcntrMain, tsLAN()->parentWidget()));

    statusPanel_ = new QLabel(ui_->stbarMain);
    statusPanel_->setObjectName(QStringLiteral("stbarMainPanel0"));
    ui_->stbarMain->addWidget(statusPanel_, 1);

    SetUpMenus();
    ConnectExportCommands();
    ConnectToolWindowCommands();
    ConnectMainMenuCommands();
    ConnectLanguageCommands();
    CreateTimers();

    for (int i = kPageOsc; i <= kPageRec; ++i) {
        for (int ch = 1; ch <= 2; ++ch) {
            QAbstractButton* button = Page(i)->CouplingButton(ch);
            connect(button, &QAbstractButton::clicked, this, [this, button] { sbOscModeCh1Click(button); });
        }
    }

    AddWindowSettings(this, [this] { return MenuSettingsRows(*this); });

    // The window sees every key before the focused control.
    qApp->installEventFilter(this);

    SetExchangeErrorReporter([](uint32_t status, const std::string& text) {
        const QString kitText = QString::fromStdString(text);
        if (QThread::currentThread() == qApp->thread()) {
            ShowExchangeError(status, kitText);
            return;
        }
        // A worker's transfer: shown on the main thread, without making the worker wait for the box.
        QMetaObject::invokeMethod(
            qApp, [status, kitText] { ShowExchangeError(status, kitText); }, Qt::QueuedConnection);
    });
}

TfmMain::~TfmMain() {
    qApp->removeEventFilter(this);
    SetExchangeErrorReporter(nullptr);
    if (fmMain == this) {
        SetRecentFileOpener(nullptr);
        fmMain = nullptr;
        ActiveChart = nullptr;
    }
}

QTabWidget* TfmMain::pgcntrMain() const {
    return ui_->pgcntrMain;
}

std::array<QAction*, 24> TfmMain::LockedMenuItems() const {
    const Ui::TfmMain& u = *ui_;
    return {u.miFileOpen,
            u.miFileSaveData,
            u.miFileSavePCM,
            u.miFileSaveEMF,
            u.miFileSaveBMP,
            u.miFilePreView,
            u.miFilePrint,
            u.miFileQuit,
            u.miEditCopyEMF,
            u.miEditCopyBMP,
            u.miEditClear,
            u.miEditRem,
            u.miLANPatch,
            u.miLANKeepOUT,
            u.miLANCG,
            u.miLAN_PCA,
            u.miLAN_UART,
            u.miLAN_SPI,
            u.miLAN_I2C,
            u.miLAN_1Wire,
            u.miLAN_Terminal,
            u.miServiceSetup,
            u.miServiceLang->menuAction(),
            u.miFileExport->menuAction()};
}

QAction* TfmMain::ExportItem(formats::FormatKind kind) const {
    using formats::FormatKind;
    switch (kind) {
    case FormatKind::Csv:
        return ui_->miFileExportCSV;
    case FormatKind::Wav:
        return ui_->miFileExportWAV;
    case FormatKind::Vcd:
        return ui_->miFileExportVCD;
    case FormatKind::SigrokSession:
        return ui_->miFileExportSR;
    case FormatKind::Unknown:
        break;
    }
    return nullptr;
}

AnalogMenuState TfmMain::analogMenu() const {
    const Ui::TfmMain& u = *ui_;
    AnalogMenuState s;
    s.mathApB = u.miAnalogMathApB->isChecked();
    s.mathAmB = u.miAnalogMathAmB->isChecked();
    s.mathBpA = u.miAnalogMathBpA->isChecked();
    s.mathBmA = u.miAnalogMathBmA->isChecked();
    s.measureAfter = u.miAnalogGetParamAfter->isChecked();
    s.invertCh1 = u.miAnalogMathInvA->isChecked();
    s.invertCh2 = u.miAnalogMathInvB->isChecked();
    return s;
}

LanMenuState TfmMain::lanMenu() const {
    return {ui_->miLANCG->isChecked(), ui_->miLANKeepOUT->isChecked()};
}

void TfmMain::SetUpMenus() {
    ui_->miFileSeparator3->setSeparator(true);
    const auto group = [this](std::initializer_list<QAction*> items) {
        auto* g = new QActionGroup(this);
        for (QAction* a : items)
            g->addAction(a);
    };
    group({ui_->miEvenningCh1No, ui_->miEvenningCh1Min, ui_->miEvenningCh1Middle, ui_->miEvenningCh1Max});
    group({ui_->miEvenningCh2No, ui_->miEvenningCh2Min, ui_->miEvenningCh2Middle, ui_->miEvenningCh2Max});
    group({ui_->miAnalogGetParamBefore, ui_->miAnalogGetParamAfter});
    group({ui_->miAnalogMathNone, ui_->miAnalogMathApB, ui_->miAnalogMathAmB, ui_->miAnalogMathBpA,
           ui_->miAnalogMathBmA});
    auto* languages = new QActionGroup(this);
    for (QAction* a : ui_->miServiceLang->actions())
        languages->addAction(a);

    // Pop-up menus of the pages' zero marks and markers; the page code fills them.
    for (const char* name :
         {"pmOscZeroCh1", "pmOscZeroCh2", "pmRecZeroCh1", "pmRecZeroCh2", "pmRecMarker", "pmMarker"})
        (new QMenu(this))->setObjectName(QString::fromLatin1(name));

    connect(ui_->miFileQuit, &QAction::triggered, this, &QWidget::close);
    connect(ui_->miLAN_PCA, &QAction::triggered, this, [this] { miLAN_PCAClick(); });
    connect(ui_->miLAN_Terminal, &QAction::triggered, this, [this] { miLAN_TerminalClick(); });
    connect(ui_->miLAN_UART, &QAction::triggered, this, [this] { miLAN_UARTClick(); });
    connect(ui_->miLAN_SPI, &QAction::triggered, this, [this] { miLAN_SPIClick(); });
    connect(ui_->miLAN_I2C, &QAction::triggered, this, [this] { miLAN_I2CClick(); });
    connect(ui_->miLAN_1Wire, &QAction::triggered, this, [this] { miLAN_1WireClick(); });
    connect(ui_->miClbr, &QAction::triggered, this, [this] { miClbrClick(); });
    connect(ui_->miUpDate, &QAction::triggered, this, [this] { miUpDateClick(); });
    connect(ui_->miAnalogSound, &QAction::triggered, this,
            [] { ShowWindow(WiredFrameWindows().fmOSC_Buzzer, false); });
    connect(ui_->miFileSaveData, &QAction::triggered, this, [this] { miFileSaveDataClick(); });
    connect(ui_->miFileOpen, &QAction::triggered, this, [this] { miFileOpenClick(ui_->miFileOpen); });
    SetRecentFileOpener([this](const QString& name) {
        PendingOpenFile = name;
        return OpenDataFile(PendingOpenFile);
    });
}

void TfmMain::CreateTimers() {
    timerClbrShow = MakeTimer(this, "timerClbrShow", 300);
    tmrAutoUpdate = MakeTimer(this, "tmrAutoUpdate", 1000);
    connect(timerClbrShow, &QTimer::timeout, this, [this] { timerClbrShowTimer(); });
    connect(tmrAutoUpdate, &QTimer::timeout, this, [this] { tmrAutoUpdateTimer(); });
}

void TfmMain::SetCommandPending(QAction* item, bool pending) {
    if (!item) return;
    if (pending) {
        pendingCommands_.insert(item);
        item->setEnabled(false);
    } else {
        pendingCommands_.remove(item);
        item->setEnabled(wantedEnabled_.value(item, true));
    }
}

void TfmMain::SetItemEnabled(QAction* item, bool enabled) {
    wantedEnabled_.insert(item, enabled);
    item->setEnabled(enabled && !pendingCommands_.contains(item));
}

void TfmMain::ApplicationActivate() {
    RepaintKnobs(this);
}

void TfmMain::changeEvent(QEvent* event) {
    // Activation repaints the knobs, as the application's activation does.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) RepaintKnobs(this);
    QMainWindow::changeEvent(event);
}

void TfmMain::LockUiForRun(ModePage* page) {
    for (int i = 0; i < kModePageCount; ++i)
        ui_->pgcntrMain->setTabEnabled(i, Page(i) == page);
    for (QAction* item : LockedMenuItems())
        SetItemEnabled(item, false);
    runningPage_ = page;
}

void TfmMain::UnlockUiAfterRun() {
    for (int i = 0; i < kModePageCount; ++i)
        ui_->pgcntrMain->setTabEnabled(i, true);
    // Merge mode needs a capture to merge with.
    const LogicPageCalls* logic = LogicPageOf(this);
    const bool lanHasData = logic != nullptr && logic->LANHasData();
    for (QAction* item : LockedMenuItems())
        SetItemEnabled(item, item != ui_->miLANPatch || lanHasData);
    runningPage_ = nullptr;
}

void TfmMain::pgcntrMainChange() {
    // While a mode runs its page stays shown.
    for (int i = 0; i < kModePageCount; ++i) {
        if (!Page(i)->RunButtonDown()) continue;
        if (ui_->pgcntrMain->currentIndex() != i) {
            ui_->pgcntrMain->setCurrentIndex(i);
            ShowRunHoldsPage();
        }
        return;
    }
    const int index = ui_->pgcntrMain->currentIndex();
    if (index < 0) return;
    for (const PageHints& h : kPageHints) {
        const auto& id = h.texts[static_cast<size_t>(index)];
        if (!id) continue;
        QAction* item = (*ui_).*h.item;
        item->setStatusTip(Text(*id));
        item->setToolTip(Text(*id));
    }
    ui_->miFileSavePCM->setVisible(index == kPageOsc || index == kPageRec);
    // An export item whose command is not connected (its writer is not in the program yet) is not offered;
    // the submenu goes with its last item.
    bool anyExport = false;
    for (const formats::FormatKind kind : kExportFormats) {
        QAction* item = ExportItem(kind);
        const bool offered = ExportFits(kind, index) && exportCommands_.contains(item);
        item->setVisible(offered);
        anyExport = anyExport || offered;
    }
    ui_->miFileExport->menuAction()->setVisible(anyExport);
    ModePage* page = Page(index);
    page->PageShown();
    ActiveChart = page->PageChart();
    if (page->isEnabled() && page->isVisible()) page->setFocus();
    const QString& file = PageFileNames[static_cast<size_t>(index)];
    const QString title = QString::fromLatin1(kProgramTitle);
    setWindowTitle(file.isEmpty() ? title : title + QStringLiteral(" - ") + file);
}

void TfmMain::appevMainHint(const QString& hint) {
    hint_ = hint;
    ShowStatusBar();
}

void TfmMain::SetStatusText(const QString& text) {
    statusText_ = text;
    // News outranks the hint of the control under the mouse: a run that ends with the pointer still on
    // its button would otherwise hide why it ended. The next hint shown replaces it again.
    if (!text.isEmpty()) hint_.clear();
    ShowStatusBar();
}

QString TfmMain::StatusBarText() const {
    return statusPanel_->text();
}

void TfmMain::ShowStatusBar() {
    statusPanel_->setText(hint_.isEmpty() ? statusText_ : hint_);
}

bool TfmMain::event(QEvent* event) {
    // Hints of menu items and controls arrive here; the status bar shows them in its own way.
    if (event->type() == QEvent::StatusTip) {
        appevMainHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::LayoutRequest) KeepMinimumSize();
    return handled;
}

void TfmMain::KeepMinimumSize() {
    // The window is never smaller than its designed minimum, nor than its pages' layouts need with the
    // texts and font in force (an explicit minimum would otherwise hide the layouts' own).
    if (layout() == nullptr) return;
    // A text never makes it larger than the screen, though: the window could not be seen whole.
    QSize least = layout()->totalMinimumSize();
    if (const QScreen* screen = this->screen()) least = least.boundedTo(screen->availableGeometry().size());
    least = least.expandedTo(QSize(kMinimumWidth, kMinimumHeight));
    if (minimumSize() != least) setMinimumSize(least);
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
    // A click on a tab the run holds back does nothing by itself: the status bar says why.
    if (event->type() == QEvent::MouseButtonPress && watched == ui_->pgcntrMain->tabBar()) {
        const int tab =
            ui_->pgcntrMain->tabBar()->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (tab >= 0 && !ui_->pgcntrMain->isTabEnabled(tab)) ShowRunHoldsPage();
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // A key travels up from the focused control; the window looks at it once, on its first receiver.
        QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
        if (w == first && w->window() == this) FormKeyDown(static_cast<QKeyEvent*>(event));
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfmMain::FormKeyDown(QKeyEvent* event) {
    ModePage* page = Page(ui_->pgcntrMain->currentIndex());
    if (!page || !page->isEnabled() || !page->isVisible()) return;
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (TakesSpaceItself(QApplication::focusWidget())) return;
        QAbstractButton* run = page->CyclicRunButton();
        run->setChecked(!run->isChecked());
        page->ClickCyclicRun(this);
        return;
    }
    const bool nextTab = event->modifiers().testFlag(Qt::ControlModifier) &&
                         (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab ||
                          event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown);
    if (nextTab) ShowRunHoldsPage();
    page->PageKeyDown(event);
}

int TfmMain::HoldingPage() const {
    for (int i = 0; i < kModePageCount; ++i)
        if (Page(i)->RunButtonDown() || Page(i) == runningPage_) return i;
    return -1;
}

void TfmMain::ShowRunHoldsPage() {
    const int index = HoldingPage();
    if (index < 0) return;
    // The page's own words for its run, after the page's name.
    const QString run = Text(index == kPageRec ? MessageTextId::strStop : MessageTextId::strWaitReset);
    SetStatusText(ui_->pgcntrMain->tabText(index) + QStringLiteral(": ") + run);
}

int TfmMain::MinimumClientWidth() const {
    // The oscilloscope's setup panel says how narrow it can be with the captions it shows now.
    const ModePage* osc = Page(kPageOsc);
    const int panel = osc ? osc->MinimumSetupWidth() : 0;
    return (panel > 0 ? panel : 857) + 50;
}

void TfmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const int least = MinimumClientWidth();
    if (width() < least) resize(least, height());
}

void TfmMain::sbOscModeCh1Click(QAbstractButton* sender) {
    int source = kPageRec;
    for (int i : {kPageOsc, kPageFFT})
        if (sender == Page(i)->CouplingButton(1) || sender == Page(i)->CouplingButton(2)) source = i;
    const bool downA = Page(source)->CouplingButton(1)->isChecked();
    const bool downB = Page(source)->CouplingButton(2)->isChecked();
    // The other pages still show the state from before the click: what the device has.
    const int other = source == kPageOsc ? kPageFFT : kPageOsc;
    const bool wasDownA = Page(other)->CouplingButton(1)->isChecked();
    const bool wasDownB = Page(other)->CouplingButton(2)->isChecked();
    const auto showCoupling = [this](bool a, bool b) {
        for (int i = kPageOsc; i <= kPageRec; ++i) {
            Page(i)->CouplingButton(1)->setChecked(a);
            Page(i)->CouplingButton(2)->setChecked(b);
        }
    };
    showCoupling(downA, downB);
    // While a mode runs the coupling goes with the next parameter block.
    if (!NoModeRunning()) return;
    SetCoupling(CouplingByte(!downA, !downB));
    const uint32_t status = DeviceLink().LastWriteStatus;
    // Without a device nothing was sent; the buttons keep the choice for the next parameter block.
    if (status == usbkit::kStatusSuccess || status == usbkit::kStatusNoDevice) return;
    showCoupling(wasDownA, wasDownB);
    // A refused coupling is always reported, since the buttons just moved back.
    ReportExchangeErrorNotShown(status);
}

void TfmMain::miLAN_PCAClick() {
    ShowWindow(WiredFrameWindows().fmConfigPCA, true);
}

void TfmMain::miLAN_TerminalClick() {
    ShowWindow(WiredFrameWindows().fmTerminal, true);
}

void TfmMain::miLAN_UARTClick() {
    ShowWindow(WiredFrameWindows().fmLAN_UART, false);
}

void TfmMain::miLAN_SPIClick() {
    ShowWindow(WiredFrameWindows().fmLAN_SPI, false);
}

void TfmMain::miLAN_I2CClick() {
    ShowWindow(WiredFrameWindows().fmLAN_I2C, false);
}

void TfmMain::miLAN_1WireClick() {
    ShowWindow(WiredFrameWindows().fmLAN_1Wire, false);
}

void TfmMain::miClbrClick() {
    ShowWindow(WiredFrameWindows().fmClbr, false);
}

void TfmMain::miUpDateClick() {
    // Not while a mode runs: the upload takes the device.
    if (!ui_->miFileOpen->isEnabled()) return;
    ShowWindow(WiredFrameWindows().fmUpDateSoft, true);
}

void TfmMain::timerClbrShowTimer() {
    timerClbrShow->stop();
    ShowWindow(WiredFrameWindows().fmClbr, false);
}

void TfmMain::tmrAutoUpdateTimer() {
    tmrAutoUpdate->stop();
    ShowWindow(WiredFrameWindows().fmUpDateSoft, true);
}

void TfmMain::PngSpeedButton1Click() {
    ShowWindow(WiredFrameWindows().testform, true);
}

void TfmMain::showEvent(QShowEvent* event) {
    KeepMinimumSize(); // before the start-up places the window from the settings
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
    QMainWindow::showEvent(event);
}

void TfmMain::FormShow() {
    RunMainWindowStartup(*this, PartsOf(*this), QCoreApplication::arguments().mid(1), DeviceStepsWhen::Shown);
}

void TfmMain::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (!event->isAccepted()) return;
    std::optional<QString> failure;
    if (!shutDown_) {
        shutDown_ = true;
        failure = RunMainWindowShutdown(*this);
    }
    if (failure) {
        // The window goes now; the message stays until read, and the program ends after it.
        hide();
        ShowShutdownFailureThenQuit(*failure);
        return;
    }
    QCoreApplication::quit();
}

void ShowExchangeError(uint32_t status, const QString& kitText) {
    dialogs::ShowMessage(FormatText(MessageTextId::strExchangeError, {status, kitText}),
                         QString::fromLatin1(kProgramTitle));
}

void ReportExchangeErrorNotShown(uint32_t status) {
    // The link shows every failed transfer itself only when asked to (show_exchange_error).
    if (!DeviceLink().show_exchange_error)
        ShowExchangeError(status, QString::fromStdString(UsbKit().StatusText(status)));
}

void BindApplicationActivate(QGuiApplication& app) {
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &app, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) HandleApplicationActivate();
    });
}

bool HandleApplicationActivate() {
    if (!fmMain) return false;
    fmMain->ApplicationActivate();
    return true;
}

} // namespace quarvel
