/*
 * Ties the main window's menu items and service buttons to their handlers and keeps the menu's
 * state. Each channel's smoothing choice is one checked item, and choosing it also writes a level
 * and order into the window's smoothing record. The three logic-analyser switches keep their state
 * in their check mark. MenuSettingsRows saves and restores both in the settings file's menu
 * section through getter and setter lambdas over the same items. The help file's folder and the
 * program that opens it go through two function-local overrides, so tests can redirect them.
 */
#include "frame/main_menu_commands.h"
#include "frame/logic_window_calls.h"

#include "device/calibration.h"
#include "device/usb.h"
#include "device/usb_cmd.h"
#include "frame/TfmAbout.h"
#include "frame/TfmMain.h"
#include "frame/frame_windows.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/dialogs/dialogs.h"
#include "ui_TfmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QUrl>

#include <cstring>
#include <memory>

namespace quarvel {

namespace {

// Empty means the executable's folder; SetHelpFolder fills it.
QString& HelpFolderOverride() {
    static QString folder;
    return folder;
}

// An empty function means the desktop launcher opens the help file; SetHelpOpener fills or clears
// it.
std::function<bool(const QUrl&)>& HelpOpenerOverride() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

// False when no program took the file (no xdg-open, no browser).
bool OpenHelpUrl(const QUrl& url) {
    return HelpOpenerOverride() ? HelpOpenerOverride()(url) : QDesktopServices::openUrl(url);
}

// Finds the item by matching the suffix text, not the level, so an item only needs the same suffix
// as a row of SmoothingItems. Any channel other than 1 gets the channel 2 item.
QAction* SmoothingAction(const TfmMain& window, int channel, const SmoothingItem& item) {
    const Ui::TfmMain& ui = window.ui();
    const struct {
        const char* suffix;
        QAction* ch1;
        QAction* ch2;
    } actions[] = {{"No", ui.miEvenningCh1No, ui.miEvenningCh2No},
                   {"Min", ui.miEvenningCh1Min, ui.miEvenningCh2Min},
                   {"Middle", ui.miEvenningCh1Middle, ui.miEvenningCh2Middle},
                   {"Max", ui.miEvenningCh1Max, ui.miEvenningCh2Max}};
    for (const auto& a : actions)
        if (std::strcmp(a.suffix, item.suffix) == 0) return channel == 1 ? a.ch1 : a.ch2;
    // Reached only for a suffix that is not among the four names.
    return nullptr;
}

} // namespace

// The position in the array is the level the menu handlers pass: 0 No, 1 Min, 2 Middle, 3 Max.
// Order is 4 for the first two and 5 for the others.
const std::array<SmoothingItem, 4>& SmoothingItems() {
    static const std::array<SmoothingItem, 4> items = {{
        {"No", 0, 4},
        {"Min", 1, 4},
        {"Middle", 2, 5},
        {"Max", 3, 5},
    }};
    return items;
}

void SetSmoothing(TfmMain& window, int channel, int level) {
    // Out-of-range levels fall to Max. For example, level 7 picks index 3 and stores level 3 and
    // order 5.
    const SmoothingItem& item = SmoothingItems()[static_cast<size_t>(level >= 0 && level <= 3 ? level : 3)];
    // Checking one item is assumed to uncheck the others of the channel. CheckedSmoothingLevel
    // takes the first checked item it finds in No..Max order.
    if (QAction* action = SmoothingAction(window, channel, item)) action->setChecked(true);
    TRSmoothing& smoothing = window.smoothing();
    (channel == 1 ? smoothing.EvenningLevelCh1 : smoothing.EvenningLevelCh2) = item.level;
    (channel == 1 ? smoothing.EvenningOrderCh1 : smoothing.EvenningOrderCh2) = item.order;
}

int CheckedSmoothingLevel(const TfmMain& window, int channel) {
    for (const SmoothingItem& item : SmoothingItems()) {
        const QAction* action = SmoothingAction(window, channel, item);
        if (action && action->isChecked()) return item.level;
    }
    return 0;
}

const std::array<LanSwitch, 3>& LanSwitches() {
    // Fields are item, key, older key, off index, on index, older default. For example,
    // miLANKeepOUT stores 41 when checked and 37 when not, and its older Boolean key defaults to
    // on.
    static const std::array<LanSwitch, 3> switches = {{
        {&Ui::TfmMain::miLANPatch, "miLANPatch", "miLANPatch", 39, 42, false},
        {&Ui::TfmMain::miLANKeepOUT, "miLANKeepOUT", "miLANKeepOUT", 37, 41, true},
        {&Ui::TfmMain::miLANCG, "miLANCG", "miLANCG", 40, 43, false},
    }};
    return switches;
}

bool LanSwitchOnForIndex(const LanSwitch& s, int index) {
    // Only the exact on index checks the item. For miLANPatch, 42 checks it, while 39 or any other
    // number unchecks it.
    return index == s.on;
}

// The lambdas hold raw pointers to the window and its actions, so the rows must not outlive the
// window.
std::vector<SettingsRow> MenuSettingsRows(TfmMain& window) {
    using S = SettingsStep;
    TfmMain* w = &window;
    std::vector<SettingsRow> rows;
    for (int channel = 1; channel <= 2; ++channel)
        rows.push_back(IntegerKey(
                           S::Menu, "menu", QStringLiteral("EvenningCh%1").arg(channel),
                           [w, channel] { return CheckedSmoothingLevel(*w, channel); },
                           [w, channel](int level) { SetSmoothing(*w, channel, level); })
                           .fixed(0));
    QAction* before = window.ui().miAnalogGetParamBefore;
    QAction* after = window.ui().miAnalogGetParamAfter;
    // Before and after form one choice: setting either key's value checks one item and unchecks
    // the other.
    rows.push_back(BooleanKey(
        S::Menu, "menu", "miAnalogGetParamBefore", [before] { return before->isChecked(); },
        [before, after](bool on) {
            before->setChecked(on);
            after->setChecked(!on);
        }));
    for (const LanSwitch& s : LanSwitches()) {
        // The member pointer is applied to this window's form to reach the action.
        QAction* item = window.ui().*s.item;
        // The older boolean key stands in only when the index key is absent.
        auto absent = std::make_shared<bool>(false);
        // A read of 999 marks the index key as absent and leaves the item alone. The flag is
        // shared with the Boolean row pushed next, which is read only in that case and is never
        // written back.
        rows.push_back(IntegerKey(
                           S::Menu, "menu", QString::fromLatin1(s.key) + QStringLiteral("Idx"),
                           [item, s] { return item->isChecked() ? s.on : s.off; },
                           [item, s, absent](int index) {
                               *absent = index == 999;
                               if (!*absent) item->setChecked(LanSwitchOnForIndex(s, index));
                           })
                           .fixed(999));
        rows.push_back(BooleanKey(
                           S::Menu, "menu", QString::fromLatin1(s.olderKey),
                           [item] { return item->isChecked(); }, [item](bool on) { item->setChecked(on); })
                           .fixed(s.olderDefault)
                           .neverWritten()
                           .readWhen([absent] { return *absent; }));
    }
    QAction* onTop = window.ui().miLANStatOnTop;
    // The key is named after the statistics window, but the state it keeps is the on-top item's
    // check mark.
    rows.push_back(BooleanKey(
        S::Menu, "menu", "miLANStat", [onTop] { return onTop->isChecked(); },
        [onTop](bool on) { onTop->setChecked(on); }));
    return rows;
}

QString IdentityCaption(uint8_t id) {
    if (id == kIdApplication) return QStringLiteral("In main application (ID=0xaa)");
    if (id == kIdBootLoader) return QStringLiteral("In boot loader (ID=0x55)");
    // For example, id 0x0b gives "Error (ID=0B)": two hex digits, zero-padded, upper case.
    return QStringLiteral("Error (ID=") + QStringLiteral("%1").arg(id, 2, 16, QLatin1Char('0')).toUpper() +
           QStringLiteral(")");
}

uint32_t MakeColorRGB(uint32_t red, uint32_t green, uint32_t blue) {
    // For example, (0x12, 0x34, 0x56) packs to 0x563412. Bits above the low byte of each argument
    // are dropped.
    return (red & 0xFFu) | ((green & 0xFFu) << 8) | ((blue & 0xFFu) << 16);
}

QString HelpFilePath() {
    const QString folder =
        HelpFolderOverride().isEmpty() ? QCoreApplication::applicationDirPath() : HelpFolderOverride();
    return QDir(folder).filePath(QStringLiteral("Quarvel.html"));
}

void SetHelpFolder(const QString& folder) {
    HelpFolderOverride() = folder;
}

void SetHelpOpener(std::function<bool(const QUrl&)> opener) {
    HelpOpenerOverride() = std::move(opener);
}

uint16_t AboutDeviceNumber(const TRCalibration& calibration) {
    return DeviceNumberFromBlock(calibration.CalibrationBlock);
}

// --- The main window's handlers ---

void TfmMain::ConnectMainMenuCommands() {
    // Qt flips a checkable action's mark before emitting triggered, so the switch handlers read
    // the new state.
    for (const LanSwitch& s : LanSwitches())
        ((*ui_).*s.item)->setCheckable(true);

    // The generic lambda takes any member-function pointer of the window. Connecting with this as
    // context drops the connection when the window goes.
    const auto on = [this](QAction* item, auto handler) {
        connect(item, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    on(ui_->miEditClear, &TfmMain::miEditClearClick);
    on(ui_->miEvenningCh1No, &TfmMain::miEvenningCh1NoClick);
    on(ui_->miEvenningCh1Min, &TfmMain::miEvenningCh1MinClick);
    on(ui_->miEvenningCh1Middle, &TfmMain::miEvenningCh1MiddleClick);
    on(ui_->miEvenningCh1Max, &TfmMain::miEvenningCh1MaxClick);
    on(ui_->miEvenningCh2No, &TfmMain::miEvenningCh2NoClick);
    on(ui_->miEvenningCh2Min, &TfmMain::miEvenningCh2MinClick);
    on(ui_->miEvenningCh2Middle, &TfmMain::miEvenningCh2MiddleClick);
    on(ui_->miEvenningCh2Max, &TfmMain::miEvenningCh2MaxClick);
    on(ui_->miLANKeepOUT, &TfmMain::miLANKeepOUTClick);
    on(ui_->miLANCG, &TfmMain::miLANCGClick);
    on(ui_->miLANStat, &TfmMain::miLANStatClick);
    on(ui_->miLANStatOnTop, &TfmMain::miLANStatOnTopClick);
    on(ui_->miLANSelectByMarker, &TfmMain::miLANSelectByMarkerClick);
    on(ui_->miServiceOpenSeup, &TfmMain::miServiceOpenSeupClick);
    on(ui_->miServiceSaveSeup, &TfmMain::miServiceSaveSeupClick);
    on(ui_->miHelp, &TfmMain::miHelpClick);
    on(ui_->miAbout, &TfmMain::miAboutClick);

    // Buttons use clicked rather than triggered, with the same member-pointer call.
    const auto button = [this](QAbstractButton* b, void (TfmMain::*handler)()) {
        connect(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    button(ui_->btGetID, &TfmMain::btGetIDClick);
    button(ui_->btMnToBl, &TfmMain::btMnToBlClick);
    button(ui_->btLedOn, &TfmMain::btLedOnClick);
    button(ui_->btLedOff, &TfmMain::btLedOffClick);
    button(ui_->btReset, &TfmMain::btResetClick);
}

// The active chart's series are emptied first, then the page shown in the tab control clears its
// own data. Every page gets the same EditClear call.
void TfmMain::miEditClearClick() {
    if (ActiveChart)
        for (int i = 0; i < ActiveChart->SeriesCount(); ++i)
            ActiveChart->Series(i)->Clear();
    const int index = ui_->pgcntrMain->currentIndex();
    // currentIndex is -1 when the tab control has no pages, and then no page is asked.
    ModePage* page = index >= 0 ? Page(index) : nullptr;
    switch (index) {
    case kPageOsc:
    case kPageFFT:
    case kPageRec:
        if (page) page->EditClear();
        break;
    default:
        if (page) page->EditClear();
        break;
    }
}

void TfmMain::miEvenningCh1NoClick() {
    SetSmoothing(*this, 1, 0);
}
void TfmMain::miEvenningCh1MinClick() {
    SetSmoothing(*this, 1, 1);
}
void TfmMain::miEvenningCh1MiddleClick() {
    SetSmoothing(*this, 1, 2);
}
void TfmMain::miEvenningCh1MaxClick() {
    SetSmoothing(*this, 1, 3);
}
void TfmMain::miEvenningCh2NoClick() {
    SetSmoothing(*this, 2, 0);
}
void TfmMain::miEvenningCh2MinClick() {
    SetSmoothing(*this, 2, 1);
}
void TfmMain::miEvenningCh2MiddleClick() {
    SetSmoothing(*this, 2, 2);
}
void TfmMain::miEvenningCh2MaxClick() {
    SetSmoothing(*this, 2, 3);
}

// The switches' items check themselves when triggered; the handlers act on the new state. Merge mode's
// item is handled by the logic-analyser page, whose merge it clears.
void TfmMain::miLANKeepOUTClick() {
    // Off: the device stops driving the bus B lines at once.
    if (!ui_->miLANKeepOUT->isChecked()) LANSetOutputs();
}

void TfmMain::miLANCGClick() {}

void TfmMain::miLANSelectByMarkerClick() {
    if (LogicPageCalls* lan = LogicPageOf(this)) lan->GeneratorSelectByMarkers();
}

QAction* TfmMain::LANStatOnTopItem() const {
    return ui_->miLANStatOnTop;
}

QAction* TfmMain::LANPatchItem() const {
    return ui_->miLANPatch;
}

void TfmMain::miLANStatClick() {
    // The statistics window comes through an optional function; when it is not set or returns
    // null, nothing happens.
    QWidget* stat = LogicWindows().statisticsWindow ? LogicWindows().statisticsWindow() : nullptr;
    if (!stat) return;
    stat->show();
    stat->raise();
}

void TfmMain::miLANStatOnTopClick() {
    QWidget* stat = LogicWindows().statisticsWindow ? LogicWindows().statisticsWindow() : nullptr;
    // A hidden statistics window is left alone; the new flag takes effect only from this click on
    // while it is visible.
    if (!stat || !stat->isVisible()) return;
    const bool onTop = ui_->miLANStatOnTop->isChecked();
    const QRect geometry = stat->geometry();
    // Changing the flag hides the window; it comes back in place without taking the focus.
    stat->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    stat->setAttribute(Qt::WA_ShowWithoutActivating, true);
    stat->setGeometry(geometry);
    if (onTop)
        stat->show();
    else
        stat->close();
}

void TfmMain::miHelpClick() {
    const QString path = HelpFilePath();
    // A missing file is reported with its path appended to the message, and no opener is tried.
    if (!QFileInfo(path).isFile()) {
        dialogs::ShowMessage(Text(MessageTextId::strNoFindHelpFile) + path,
                             QString::fromLatin1(kProgramTitle), dialogs::Icon::Error);
        return;
    }
    // A false return from the opener, such as no browser to take the file, gives a warning naming
    // the path with native separators.
    if (!OpenHelpUrl(QUrl::fromLocalFile(path)))
        dialogs::ShowMessage(FormatText(MessageTextId::strHelpNotOpened, {QDir::toNativeSeparators(path)}),
                             QString::fromLatin1(kProgramTitle), dialogs::Icon::Warning);
}

void TfmMain::miAboutClick() {
    // The about window exists only once the frame windows are wired; before that the item does
    // nothing.
    TfmAbout* about = WiredFrameWindows().fmAbout;
    if (!about) return;
    about->ShowFor(QString::fromLatin1(kProgramTitle), AboutDeviceNumber(calibration()));
    about->exec();
}

// Get ID judges only a byte that arrived: without a device or a reply it shows the digits 00.
void TfmMain::btGetIDClick() {
    // Identify's byte becomes the window caption, replacing the program title until something sets
    // it again.
    setWindowTitle(IdentityCaption(Identify(false)));
}

void TfmMain::btMnToBlClick() {
    SwitchToBootLoader();
}

void TfmMain::btLedOnClick() {
    LedOn();
}

void TfmMain::btLedOffClick() {
    LedOff();
}

void TfmMain::btResetClick() {
    UsbReset();
}

} // namespace quarvel
