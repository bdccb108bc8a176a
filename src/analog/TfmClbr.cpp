/*
 * A calibration dialog for the four voltage ranges of the two oscilloscope channels. For the
 * selected range, the grid holds pairs of a measured voltage Um and a reference voltage Ue, and
 * FitCalibration turns them into a candidate offset and gain pair. working_ keeps the pair in use
 * and new_ keeps the candidate, until the Set buttons store one into calibration_->CalibCoefs and
 * Write sends the whole record to the device. Choosing a range loads that range's point file from
 * the program folder, turns the oscilloscope's volts knobs and sends a calibration select. Reading
 * or writing the device record needs the oscilloscope page's run stopped, so the dialog stops it,
 * waits, and starts it again afterwards.
 */
#include "analog/TfmClbr.h"
#include "frame/dialog_filters.h"

#include "analog/OscInstrumentPage.h"
#include "analog/clbr_points.h"
#include "device/usb_cmd.h"
#include "device/usb_math.h"
#include "frame/TfmMain.h"
#include "frame/file_dialogs.h"
#include "frame/file_refusal_dialog.h"
#include "frame/window_settings.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/clock.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ini/ini_file.h"
#include "platform/paths.h"
#include "platform/text/text_file.h"
#include "ui_TfmClbr.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTimer>

namespace quarvel {

namespace {

using M = MessageTextId;

// Knob position of both oscilloscope volts knobs for a range: 28 for 1/20, 10 for 1/2.
int KnobPosition(TfmClbr::Range range) {
    return range == TfmClbr::Ch1K || range == TfmClbr::Ch2K ? 28 : 10;
}

bool IsKRange(TfmClbr::Range range) {
    return range == TfmClbr::Ch1K || range == TfmClbr::Ch2K;
}

bool IsChannelA(TfmClbr::Range range) {
    return range == TfmClbr::Ch1K || range == TfmClbr::Ch1Kx10;
}

// The same range of the other channel.
TfmClbr::Range OtherChannel(TfmClbr::Range range) {
    // Adding 2 modulo 4 pairs Ch1K with Ch2K and Ch1Kx10 with Ch2Kx10, which holds while the
    // ranges are 0 to 3 in the order PointFilePath's names follow.
    return static_cast<TfmClbr::Range>((range + 2) % 4);
}

void ShowError(const QString& text) {
    dialogs::ShowMessage(text, QString(), dialogs::Icon::Error, dialogs::Ok);
}

QString RefusalText(ClbrFitRefusal refusal) {
    switch (refusal) {
    case ClbrFitRefusal::ZeroK:
        return Text(M::strClbrZeroK);
    case ClbrFitRefusal::ZeroReference:
        return Text(M::strClbrZeroUe);
    case ClbrFitRefusal::EqualCodes:
        return Text(M::strClbrEqualCodes);
    case ClbrFitRefusal::GridTooLarge:
        return Text(M::strClbrTooFarOff);
    }
    // Reached only for a value outside the enum, which gets no text.
    return {};
}

QString WriteFailureText(CalibrationWriteStatus status) {
    switch (status) {
    case CalibrationWriteStatus::WriteFailed:
        return Text(M::strClbrNotSent);
    case CalibrationWriteStatus::StoreFailed:
        return Text(M::strClbrNotStored);
    case CalibrationWriteStatus::ReadBackFailed:
        return Text(M::strClbrReadBackFailed);
    case CalibrationWriteStatus::ReadBackDiffers:
        return Text(M::strClbrReadBackDiffers);
    case CalibrationWriteStatus::Written:
        break;
    }
    return {};
}

} // namespace

ClbrPair RangePair(const TRCalibCoefs& c, TfmClbr::Range range) {
    switch (range) {
    case TfmClbr::Ch1K:
        return {c.Ch1K_U0, c.Ch1K_K};
    case TfmClbr::Ch1Kx10:
        return {c.Ch1Kx10_U0, c.Ch1Kx10_K};
    case TfmClbr::Ch2K:
        return {c.Ch2K_U0, c.Ch2K_K};
    case TfmClbr::Ch2Kx10:
        // Breaks to the shared return below, so any value outside the first three cases also reads
        // the Ch2Kx10 pair.
        break;
    }
    return {c.Ch2Kx10_U0, c.Ch2Kx10_K};
}

// Writes both halves of one range's pair; a value outside the four ranges changes nothing.
void SetRangePair(TRCalibCoefs& c, TfmClbr::Range range, const ClbrPair& p) {
    switch (range) {
    case TfmClbr::Ch1K:
        c.Ch1K_U0 = p.U0, c.Ch1K_K = p.K;
        return;
    case TfmClbr::Ch1Kx10:
        c.Ch1Kx10_U0 = p.U0, c.Ch1Kx10_K = p.K;
        return;
    case TfmClbr::Ch2K:
        c.Ch2K_U0 = p.U0, c.Ch2K_K = p.K;
        return;
    case TfmClbr::Ch2Kx10:
        c.Ch2Kx10_U0 = p.U0, c.Ch2Kx10_K = p.K;
        return;
    }
}

TfmClbr::TfmClbr(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TfmClbr>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("fmClbr"));
    setWindowFlags(Qt::Window);

    QTableWidget* grid = ui_->strgridData;
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    // Designed column widths in pixels: the row-number column, then Um, A, Ue and Um`.
    const int widths[] = {28, 40, 40, 40, 40};
    // The designed widths fit the default font; wider texts widen the columns.
    const int digit = grid->fontMetrics().horizontalAdvance(QStringLiteral("-00000.000"));
    // Column 0 takes half the width of the sample text and the value columns take the full width
    // plus 6 px, each never narrower than its designed width.
    for (int c = 0; c < 5; ++c)
        grid->setColumnWidth(c, c == 0 ? std::max(widths[c], digit / 2) : std::max(widths[c], digit + 6));
    // Row 0 and column 0 are fixed: the headers and row numbers.
    const QStringList headers = {QStringLiteral("\u2116"), QStringLiteral("Um"), QStringLiteral("A"),
                                 QStringLiteral("Ue"), QStringLiteral("Um`")};
    for (int c = 0; c < 5; ++c)
        SetCell(0, c, headers[c]);
    for (int r = 1; r <= kClbrRows; ++r)
        SetCell(r, 0, QString::number(r));
    // Only row 0 and column 0 are touched here; SetCell has already created those items, so item()
    // is never null in this loop.
    for (int r = 0; r <= kClbrRows; ++r)
        for (int c = 0; c < 5; ++c) {
            if (r > 0 && c > 0) continue;
            QTableWidgetItem* item = grid->item(r, c);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable & ~Qt::ItemIsSelectable);
            item->setBackground(palette().button());
        }
    // The filter catches Return and Enter in the grid, so that they move between entry cells
    // (strgridDataKeyPress).
    grid->installEventFilter(this);

    Chart* chart = ui_->chCalibration;
    const std::tuple<const char*, const char*, QColor> series[] = {
        {"srUe", "Ue", Qt::darkGreen}, {"srUiz", "Um", Qt::red}, {"srUiz_", "Um'", Qt::blue}};
    // The chart's three line series are looked up later by these object names in
    // btCalibrationClick.
    for (const auto& [name, title, color] : series) {
        ChartSeries* s = chart->AddSeries(SeriesKind::Line, QString::fromLatin1(name));
        s->SetTitle(QString::fromLatin1(title));
        s->SetColor(color);
        s->SetPointMarkerRadius(2);
    }

    timerFormShow = new QTimer(this);
    timerFormShow->setObjectName(QStringLiteral("timerFormShow"));
    timerFormShow->setInterval(100);
    // The handler stops the timer, so the 100 ms interval acts as a one-shot delay after the
    // dialog is shown.
    connect(timerFormShow, &QTimer::timeout, this, [this] { timerFormShowTimer(); });

    // All four range radios share one handler, which reads the checked radio through
    // SelectedRange.
    for (QAbstractButton* radio :
         {static_cast<QAbstractButton*>(ui_->rbCh1K), static_cast<QAbstractButton*>(ui_->rbCh1Kx10),
          static_cast<QAbstractButton*>(ui_->rbCh2K), static_cast<QAbstractButton*>(ui_->rbCh2Kx10)})
        connect(radio, &QAbstractButton::clicked, this, [this] { rbCh1KClick(); });
    // Connects a button's click to a member handler with no arguments.
    const auto on = [this](QAbstractButton* b, void (TfmClbr::*handler)()) {
        connect(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    on(ui_->spbtGetUmet, &TfmClbr::spbtGetUmetClick);
    on(ui_->spbtSave, &TfmClbr::spbtSaveClick);
    on(ui_->spbtOpen, &TfmClbr::spbtOpenClick);
    on(ui_->btCalibration, &TfmClbr::btCalibrationClick);
    on(ui_->btSetClbr, &TfmClbr::btSetClbrClick);
    on(ui_->btSet, &TfmClbr::btSetClick);
    on(ui_->SuperSET, &TfmClbr::SuperSETClick);
    on(ui_->btSetKToNext, &TfmClbr::btSetKToNextClick);
    on(ui_->btGetKFromNext, &TfmClbr::btGetKFromNextClick);
    on(ui_->btDefK, &TfmClbr::btDefKClick);
    on(ui_->btRdClbr, &TfmClbr::btRdClbrClick);
    on(ui_->btWrClbr, &TfmClbr::btWrClbrClick);
    on(ui_->sbOscModeCh1, &TfmClbr::sbOscModeCh1Click);
    on(ui_->sbOscModeCh2, &TfmClbr::sbOscModeCh2Click);
    on(ui_->spbtClearAll, &TfmClbr::spbtClearAllClick);
    on(ui_->spbtClearCur, &TfmClbr::spbtClearCurClick);

    // Starts with the Ch1K pair, the same range that SelectedRange returns when no radio is
    // checked.
    working_ = new_ = RangePair(calibration_->CalibCoefs, Ch1K);
    AddWindowSettings(this, [this] { return SettingsRows(); });
}

TfmClbr::~TfmClbr() = default;

QTableWidget* TfmClbr::DataGrid() const {
    return ui_->strgridData;
}

std::vector<SettingsRow> TfmClbr::SettingsRows() {
    using S = SettingsStep;
    const QString section = QStringLiteral("Clbr");
    // Builds a settings row that saves and restores one edit's text under a key of the Clbr
    // section.
    const auto text = [&section](const QString& key, QLineEdit* edit, const QString& fixed) {
        return StringKey(
                   S::Clbr, section, key, [edit] { return edit->text(); },
                   [edit](const QString& v) { edit->setText(v); })
            .fixed(fixed);
    };
    return {text(QStringLiteral("edDeviceType"), ui_->edDeviceType, QStringLiteral("4")),
            text(QStringLiteral("edDeviceNum"), ui_->edDeviceNum, QStringLiteral("1"))};
}

// Checks the radios in turn and falls back to Ch1K when none of the other three is checked.
TfmClbr::Range TfmClbr::SelectedRange() const {
    if (ui_->rbCh1Kx10->isChecked()) return Ch1Kx10;
    if (ui_->rbCh2K->isChecked()) return Ch2K;
    if (ui_->rbCh2Kx10->isChecked()) return Ch2Kx10;
    return Ch1K;
}

QString TfmClbr::PointFilePath(Range range) {
    // Indexed by the range value, so the order must follow the enum: a20 for Ch1K, a2 for Ch1Kx10,
    // b20 for Ch2K, b2 for Ch2Kx10.
    static const char* const names[] = {"a20.txt", "a2.txt", "b20.txt", "b2.txt"};
    return QDir(ProgramFolder()).filePath(QString::fromLatin1(names[range]));
}

// Creates the item on first use, so the grid may start empty.
void TfmClbr::SetCell(int row, int column, const QString& text) {
    QTableWidgetItem* item = ui_->strgridData->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        ui_->strgridData->setItem(row, column, item);
    }
    item->setText(text);
}

QString TfmClbr::Cell(int row, int column) const {
    const QTableWidgetItem* item = ui_->strgridData->item(row, column);
    return item ? item->text() : QString();
}

// Counts the leading rows that have both Um (column 1) and Ue (column 3) filled and stops at the
// first gap. With rows 1 and 2 filled, row 3 empty and row 4 filled, the count is 2 and row 4 is
// ignored.
int TfmClbr::PointRowCount() const {
    int rows = 0;
    while (rows < kClbrRows && !Cell(rows + 1, 1).isEmpty() && !Cell(rows + 1, 3).isEmpty())
        ++rows;
    return rows;
}

// Parses a cell or edit text; on failure it shows the text in an error message and returns
// nothing, so callers just return.
std::optional<double> TfmClbr::Number(const QString& text) {
    const std::optional<double> v = ParseClbrNumber(text);
    if (!v) ShowError(FormatText(M::strClbrNotANumber, {text}));
    return v;
}

// Shows the pair in both the working fields (edU0, edK) and the new fields (edU0_, edK_).
void TfmClbr::ShowPair(const ClbrPair& pair) {
    ui_->edU0->setText(ClbrNumberText(pair.U0));
    ui_->edU0_->setText(ClbrNumberText(pair.U0));
    ui_->edK->setText(ClbrNumberText(pair.K));
    ui_->edK_->setText(ClbrNumberText(pair.K));
}

void TfmClbr::SendCalibSelect() {
    // Row 0 is the header and -1 means no current row; both fall back to row 1. An unparsable Ue
    // is passed on as an empty optional.
    const int row = std::max(1, ui_->strgridData->currentRow());
    CalibSelect(CalibSelectByte(IsKRange(SelectedRange()), ParseClbrNumber(Cell(row, 3))));
}

void TfmClbr::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show caused by the program, not one the window system reports, resets and sets up the
    // dialog.
    if (!event->spontaneous()) FormShow();
}

bool TfmClbr::event(QEvent* event) {
    // Each activation runs before the base handling, so the record is read again whenever the user
    // returns to the dialog.
    if (event->type() == QEvent::WindowActivate) TntFormActivate();
    return QDialog::event(event);
}

bool TfmClbr::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->strgridData && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter is consumed so that the grid does not start editing or pass the key on.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            strgridDataKeyPress();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmClbr::strgridDataKeyPress() {
    QTableWidget* grid = ui_->strgridData;
    const int row = std::max(1, grid->currentRow());
    // From the Um column the cursor goes to Ue in the same row; from any other column it goes to
    // Um of the next row, and it stays on the last row at kClbrRows.
    if (grid->currentColumn() == 1)
        grid->setCurrentCell(row, 3);
    else
        grid->setCurrentCell(std::min(kClbrRows, row + 1), 1);
}

void TfmClbr::FormShow() {
    // Cleared so that the first activation after this show fills the device fields from the record
    // again.
    deviceFieldsFromRecord_ = false;
    rbCh1KClick();
    // A type byte below 255 counts as set; otherwise the captions turn red and bold, focus goes to
    // the type field and a beep sounds.
    const bool typeSet = calibration_->CalibrationBlock[kCalibDeviceTypeOffset] < 255;
    for (QWidget* caption :
         {static_cast<QWidget*>(ui_->lbDeviceTypeCaption), static_cast<QWidget*>(ui_->lbDeviceNumCaption)}) {
        QPalette p = caption->palette();
        p.setColor(QPalette::WindowText, typeSet ? Qt::black : Qt::red);
        caption->setPalette(p);
        QFont f = caption->font();
        f.setBold(!typeSet);
        caption->setFont(f);
    }
    if (!typeSet) {
        ui_->edDeviceType->setFocus();
        QApplication::beep();
    }
    timerFormShow->start();
}

QString TfmClbr::TypedDeviceType() const {
    return ui_->edDeviceType->text();
}

void TfmClbr::SetOscPage(OscInstrumentPage* page) {
    oscPage_ = page;
}

void TfmClbr::SetCalibration(std::shared_ptr<TRCalibration> calibration) {
    calibration_ = std::move(calibration);
}

QAbstractButton* TfmClbr::OscRunButton() const {
    return oscPage_ != nullptr ? oscPage_->CyclicRunButton() : nullptr;
}

TfmMain* TfmClbr::Frame() const {
    return oscPage_ != nullptr ? qobject_cast<TfmMain*>(oscPage_->window()) : nullptr;
}

void TfmClbr::timerFormShowTimer() {
    timerFormShow->stop();
    TfmMain* frame = Frame();
    if (!frame) return;
    // Brings the oscilloscope page forward, so that measurements for Get Um come from it.
    frame->pgcntrMain()->setCurrentIndex(kPageOsc);
    // Another mode holds the device: the oscilloscope waits for the user.
    if (!frame->NoModeRunning() && frame->RunningPage() != oscPage_) return;
    // Starts the oscilloscope only when no mode runs or when the oscilloscope itself is running.
    if (QAbstractButton* run = OscRunButton(); run && !run->isChecked()) run->click();
}

bool TfmClbr::StopOscilloscope() {
    QAbstractButton* run = OscRunButton();
    // Returns false when there was nothing to stop, so callers know whether to restart.
    if (!run || !run->isChecked()) return false;
    run->click();
    // The run ends when the stopped worker's completion has been handled; until then the pipes are its.
    QDeadlineTimer deadline(5000);
    // Pumps events in 10 ms slices for at most 5 s. It returns true even if the deadline passes
    // while a mode still runs.
    while (Frame() && !Frame()->NoModeRunning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return true;
}

void TfmClbr::RestartOscilloscopeLater() {
    // Once the stopped run's last events are through, as when the user presses Run again.
    QTimer::singleShot(100, this, [this] {
        QAbstractButton* run = OscRunButton();
        TfmMain* frame = Frame();
        // Checked again when the timer fires: the user or another mode may have started something
        // in the meantime.
        if (run && !run->isChecked() && frame && frame->NoModeRunning()) run->click();
    });
}

std::optional<CalibrationReadStatus> TfmClbr::ReadRecordBesideTheRun(bool stopRunningOscilloscope) {
    // The record comes through the IN pipe that a running worker reads: read only while no mode runs, or
    // stop the oscilloscope for the read and start it again.
    QAbstractButton* run = OscRunButton();
    const bool oscRunning = run && run->isChecked();
    TfmMain* frame = Frame();
    const bool otherRunning = frame && !frame->NoModeRunning() && frame->RunningPage() != oscPage_;
    // Returns nothing when another mode holds the device, or when the oscilloscope runs and may
    // not be stopped. StopOscilloscope below does nothing if the oscilloscope is already stopped.
    if (otherRunning || (oscRunning && !stopRunningOscilloscope)) return std::nullopt;
    StopOscilloscope();
    // Stays ReadFailed unless ReadCalibration reports otherwise; a failed read leaves recordRead_
    // and deviceIdentity_ as they were.
    CalibrationReadStatus status = CalibrationReadStatus::ReadFailed;
    ReadCalibration(*calibration_, &status);
    if (oscRunning) RestartOscilloscopeLater();
    if (status != CalibrationReadStatus::ReadFailed) {
        recordRead_ = true;
        // A Blank record leaves the identity empty, so DeviceHolds reports that nothing is held.
        deviceIdentity_.reset();
        // Implausible coefficients still come with the device's own type and number.
        if (status != CalibrationReadStatus::Blank)
            deviceIdentity_ = DeviceIdentity{DeviceTypeFromBlock(calibration_->CalibrationBlock),
                                             DeviceNumberFromBlock(calibration_->CalibrationBlock)};
    }
    return status;
}

std::optional<TfmClbr::DeviceIdentity> TfmClbr::DeviceHolds() const {
    // Once a record was read here, its identity counts, even when it is empty.
    if (recordRead_) return deviceIdentity_;
    // The start-up's read; its image in the CalibrationBlock may carry the typed type in calibration mode.
    if (calibration_->CalibDeviceType == kDeviceTypeNotSet) return std::nullopt;
    return DeviceIdentity{calibration_->CalibDeviceType, calibration_->CalibDeviceNumber};
}

void TfmClbr::TntFormActivate() {
    // Reads without stopping the oscilloscope; while it runs, the labels below show the block from
    // the last successful read.
    ReadRecordBesideTheRun(false);
    ui_->lblCurDevice->setText(QString::number(DeviceTypeFromBlock(calibration_->CalibrationBlock)));
    ui_->lblSerialNr->setText(QString::number(DeviceNumberFromBlock(calibration_->CalibrationBlock)));
    // The fields start from what the device holds, so that Write K keeps its type and number unless the
    // user changes them; an erased record has none, and later activations keep what the user typed.
    const std::optional<DeviceIdentity> held = DeviceHolds();
    if (held && !deviceFieldsFromRecord_) {
        ui_->edDeviceType->setText(QString::number(held->type));
        ui_->edDeviceNum->setText(QString::number(held->number));
        deviceFieldsFromRecord_ = true;
    }
    if (Frame()) {
        // A non-null frame implies oscPage_ is set, since Frame derives the frame from it.
        ui_->sbOscModeCh1->setChecked(oscPage_->CouplingButton(1)->isChecked());
        ui_->sbOscModeCh2->setChecked(oscPage_->CouplingButton(2)->isChecked());
    }
}

void TfmClbr::rbCh1KClick() {
    const Range range = SelectedRange();
    // The order matters: LoadPointFile may fill the coefficient fields from the file, and ShowPair
    // at the end replaces them with the stored pair of the range.
    working_ = RangePair(calibration_->CalibCoefs, range);
    if (oscPage_ != nullptr) oscPage_->SetVoltsKnobs(KnobPosition(range));
    LoadPointFile(PointFilePath(range));
    ui_->strgridData->setCurrentCell(1, 1);
    SendCalibSelect();
    new_ = working_;
    ShowPair(working_);
}

void TfmClbr::LoadPointFile(const QString& path, bool chosen) {
    const auto clear = [this] {
        for (int r = 1; r <= kClbrRows; ++r)
            for (int c = 1; c < 5; ++c)
                SetCell(r, c, QString());
    };
    // An automatic load of a missing file just empties the grid; a file the user chose is read
    // anyway, so its fault gets reported.
    if (!chosen && !QFileInfo::exists(path)) {
        clear();
        return;
    }
    const text::FileBytes read = text::ReadTextFile(path, kClbrPointFileLimit);
    QString refused = FileFaultText(read, kClbrPointFileLimit);
    IniFile file;
    file.loadFromBytes(read.bytes);
    if (refused.isEmpty() && !file.sectionExists(u"main"))
        refused = FormatText(M::strFileNoSections, {QStringLiteral("[main]")});
    if (!refused.isEmpty()) {
        // A refused automatic load empties the grid; a refused file the user chose leaves the grid
        // as it was.
        if (!chosen) clear();
        ShowFileRefusal(path, refused);
        return;
    }
    clear();
    // The current field texts are the defaults, so a file lacking a coefficient key keeps what the
    // field showed.
    const CalibPointFile points = ReadCalibPointFile(
        file, {{}, ui_->edU0->text(), ui_->edU0_->text(), ui_->edK->text(), ui_->edK_->text()});
    for (size_t i = 0; i < points.rows.size(); ++i) {
        SetCell(static_cast<int>(i) + 1, 1, points.rows[i].first);
        SetCell(static_cast<int>(i) + 1, 3, points.rows[i].second);
    }
    ui_->edU0->setText(points.u0);
    ui_->edU0_->setText(points.u0_);
    ui_->edK->setText(points.k);
    ui_->edK_->setText(points.k_);
}

void TfmClbr::spbtOpenClick() {
    DialogFolders& folders = *folders_;
    const dialogs::FileRequest request =
        FileDialogRequest(folders, QStringLiteral("odOpenClbr"), CommandTitle(ui_->spbtOpen), this);
    const auto name = dialogs::OpenFile(request);
    if (!name) return;
    folders.setFolder(QStringLiteral("odOpenClbr"), QFileInfo(*name).absolutePath());
    LoadPointFile(*name, true);
}

void TfmClbr::spbtSaveClick() {
    DialogFolders& folders = *folders_;
    const dialogs::FileRequest request =
        FileDialogRequest(folders, QStringLiteral("sdSaveClbr"), CommandTitle(ui_->spbtSave), this);
    const auto chosen = dialogs::SaveFile(request);
    if (!chosen) return;
    QString name = *chosen;
    // The check is case-insensitive and looks anywhere in the name: "a.TXT.bak" gets no suffix,
    // while "a.dat" becomes "a.dat.txt".
    if (!name.toUpper().contains(QLatin1String(".TXT"))) name += QLatin1String(".txt");
    if (QFileInfo::exists(name) &&
        dialogs::ShowMessage(FormatText(M::strReplaceFile, {name}), QString(), dialogs::Icon::Question,
                             dialogs::Yes | dialogs::No) != dialogs::Answer::Yes)
        return;
    folders.setFolder(QStringLiteral("sdSaveClbr"), QFileInfo(name).absolutePath());
    CalibPointFile points{{}, ui_->edU0->text(), ui_->edU0_->text(), ui_->edK->text(), ui_->edK_->text()};
    // Saves only the contiguous filled rows that PointRowCount counts.
    for (int r = 1; r <= PointRowCount(); ++r)
        points.rows.emplace_back(Cell(r, 1), Cell(r, 3));
    // A fresh file: keys of an older table must not outlive the rows written now.
    IniFile file;
    file.open(name, IniFile::OpenMode::Replace);
    if (!WriteCalibPointFile(file, points)) ShowError(file.lastError());
}

void TfmClbr::spbtGetUmetClick() {
    QTableWidget* grid = ui_->strgridData;
    // Writes into the current row, row 1 when none or the header is current, then moves to the
    // next row so that repeated presses fill the table downward.
    const int row = std::max(1, grid->currentRow());
    grid->setCurrentCell(row, 1);
    // The oscilloscope page's last measurement of the channel the range belongs to.
    TRSignalParams measured;
    // Without an oscilloscope page, the default-constructed parameters are entered.
    if (oscPage_) measured = oscPage_->SignalParams(IsChannelA(SelectedRange()) ? 1 : 2);
    // Um is rounded to 4 places.
    SetCell(row, 1, ClbrRoundedText(measured.Uc, 4));
    grid->setCurrentCell(std::min(kClbrRows, row + 1), 1);
    SendCalibSelect();
}

void TfmClbr::btCalibrationClick() {
    const std::optional<double> u0 = Number(ui_->edU0->text());
    if (!u0) return;
    const std::optional<double> k = Number(ui_->edK->text());
    if (!k) return;
    std::vector<ClbrPoint> points;
    const int rows = PointRowCount();
    // Every counted row must parse; the first bad cell shows its error and aborts without changing
    // any state.
    for (int r = 1; r <= rows; ++r) {
        const std::optional<double> um = Number(Cell(r, 1));
        if (!um) return;
        const std::optional<double> ue = Number(Cell(r, 3));
        if (!ue) return;
        points.push_back({*um, *ue});
    }
    const ClbrPair working{*u0, *k};
    if (working.K == 0.0) {
        ShowError(RefusalText(ClbrFitRefusal::ZeroK));
        return;
    }
    // With fewer than two points there is no fit: the typed pair becomes both working and new, and
    // only the code column (A) is filled. The chart and error labels keep their previous content.
    if (points.size() < 2) {
        working_ = new_ = working;
        const std::vector<double> codes = ClbrCodes(points, working);
        for (size_t i = 0; i < codes.size(); ++i)
            SetCell(static_cast<int>(i) + 1, 2, ClbrRoundedText(codes[i], 3));
        return;
    }
    const bool byEndPoint = ui_->cbByEndPoint->isChecked();
    const auto result = FitCalibration(points, working, byEndPoint);
    // A refused fit leaves working_, new_, the grid and the chart unchanged.
    if (const auto* refusal = std::get_if<ClbrFitRefusal>(&result)) {
        ShowError(RefusalText(*refusal));
        return;
    }
    const ClbrFit& fit = std::get<ClbrFit>(result);
    working_ = working;
    new_ = fit.best;
    Chart* chart = ui_->chCalibration;
    ChartSeries* ue = chart->FindSeries(QStringLiteral("srUe"));
    ChartSeries* um = chart->FindSeries(QStringLiteral("srUiz"));
    ChartSeries* fitted = chart->FindSeries(QStringLiteral("srUiz_"));
    // The X of every series is the reference Ue. The Ue series is the ideal diagonal, and Um and
    // the fitted Um' plot against it.
    for (ChartSeries* s : {ue, um, fitted})
        s->Clear();
    for (size_t i = 0; i < points.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        SetCell(row, 2, ClbrRoundedText(fit.codes[i], 3));
        ue->AddXY(points[i].ue, points[i].ue);
        um->AddXY(points[i].ue, points[i].um);
        fitted->AddXY(points[i].ue, fit.fitted[i]);
        SetCell(row, 4, ClbrRoundedText(fit.fitted[i], 3));
    }
    ui_->lbdUiz->setText(QStringLiteral("dUiz = ") + ClbrRoundedText(fit.oldError, 5));
    // Only the label of the chosen method (end point or mean) is updated; the other keeps its last
    // value.
    if (byEndPoint)
        ui_->lbdUizEP_->setText(QStringLiteral("dUiz` kr= ") + ClbrRoundedText(fit.newError, 5));
    else
        ui_->lbdUizSR_->setText(QStringLiteral("dUiz` sr= ") + ClbrRoundedText(fit.newError, 5));
    ui_->edU0_->setText(ClbrNumberText(fit.best.U0));
    ui_->edK_->setText(ClbrNumberText(fit.best.K));
    QApplication::beep();
}

void TfmClbr::btSetClbrClick() {
    // Commits the fitted candidate: it becomes the working pair, is stored for the selected range,
    // and the working fields take the new fields' texts.
    working_ = new_;
    SetRangePair(calibration_->CalibCoefs, SelectedRange(), working_);
    ui_->edU0->setText(ui_->edU0_->text());
    ui_->edK->setText(ui_->edK_->text());
}

void TfmClbr::btSetClick() {
    const std::optional<double> u0 = Number(ui_->edU0->text());
    if (!u0) return;
    const std::optional<double> k = Number(ui_->edK->text());
    if (!k) return;
    // Stores the typed working fields for the range and mirrors them into the new fields; working_
    // and new_ stay as they were.
    SetRangePair(calibration_->CalibCoefs, SelectedRange(), {*u0, *k});
    ui_->edU0_->setText(ui_->edU0->text());
    ui_->edK_->setText(ui_->edK->text());
}

void TfmClbr::SuperSETClick() {
    // Each step runs whatever the one before did. A refused fit still lets btSetClbrClick store
    // the earlier new_, and btSetClick then stores the field texts btSetClbrClick just copied.
    btCalibrationClick();
    btSetClbrClick();
    btSetClick();
}

void TfmClbr::btSetKToNextClick() {
    // Copies the working pair to the same range of the other channel, for example from Ch1Kx10 to
    // Ch2Kx10. The dialog's own range is unchanged.
    SetRangePair(calibration_->CalibCoefs, OtherChannel(SelectedRange()), working_);
}

void TfmClbr::btGetKFromNextClick() {
    working_ = new_ = RangePair(calibration_->CalibCoefs, OtherChannel(SelectedRange()));
    ShowPair(working_);
}

void TfmClbr::btDefKClick() {
    // Resets all four ranges, then reselects so that the fields, knobs and point file follow the
    // defaults.
    calibration_->CalibCoefs = kDefaultCalibCoefs;
    rbCh1KClick();
}

void TfmClbr::btRdClbrClick() {
    // Stopping the oscilloscope is allowed, so only another running mode yields no status. A
    // failed read still returns a status and falls through to refresh the fields from the block.
    if (!ReadRecordBesideTheRun(true)) {
        if (TfmMain* frame = Frame()) frame->SetStatusText(Text(M::strClbrStopRunFirst));
        return;
    }
    ui_->edDeviceType->setText(QString::number(DeviceTypeFromBlock(calibration_->CalibrationBlock)));
    ui_->edDeviceNum->setText(QString::number(DeviceNumberFromBlock(calibration_->CalibrationBlock)));
    rbCh1KClick();
}

void TfmClbr::btWrClbrClick() {
    // Everything is checked before anything is sent: a record that would not be taken back is not written.
    bool ok = false;
    // The limits are the ranges of the byte and 16-bit casts below; checks run on a copy of the
    // coefficients, so nothing is stored or sent until all pass.
    const int type = ui_->edDeviceType->text().trimmed().toInt(&ok);
    if (!ok || type < 0 || type > 255) {
        ShowError(Text(M::strClbrTypeRange));
        return;
    }
    const int number = ui_->edDeviceNum->text().trimmed().toInt(&ok);
    if (!ok || number < 0 || number > 65535) {
        ShowError(Text(M::strClbrNumberRange));
        return;
    }
    TRCalibCoefs coefs = calibration_->CalibCoefs;
    // The candidate pair is checked in place of the selected range's stored pair, the same values
    // btSetClbrClick stores below.
    SetRangePair(coefs, SelectedRange(), new_);
    if (!CoefsValid(coefs)) {
        ShowError(Text(M::strClbrCoefsRange));
        return;
    }
    if (!ReplaceDeviceIdentityAgreed(type, number)) return;
    const bool wasRunning = StopOscilloscope();
    // Gives the stopped run 200 ms more before the write uses the pipes.
    if (wasRunning) Pause(200);
    btSetClbrClick();
    PrepareCalibrationBlock(*calibration_, calibration_->CalibCoefs, static_cast<uint8_t>(type),
                            static_cast<uint16_t>(number));
    const CalibrationWriteStatus status = WriteCalibration(*calibration_);
    if (status != CalibrationWriteStatus::Written) {
        ShowError(WriteFailureText(status));
        // Only a failed write restarts the oscilloscope.
        if (wasRunning) RestartOscilloscopeLater();
        return;
    }
    Pause(200);
    // A successful write closes the main frame window after a 200 ms pause.
    if (TfmMain* frame = Frame()) frame->close();
}

bool TfmClbr::ReplaceDeviceIdentityAgreed(int type, int number) {
    // An erased or unread record holds no type and number to lose.
    const std::optional<DeviceIdentity> held = DeviceHolds();
    // No question is asked when the device holds no identity, or when the typed type and number
    // match it.
    if (!held || (type == held->type && number == held->number)) return true;
    const QString question = FormatText(M::strClbrReplaceIdentity, {held->type, held->number, type, number});
    return dialogs::ShowMessage(question, QString(), dialogs::Icon::Question, dialogs::Yes | dialogs::No) ==
           dialogs::Answer::Yes;
}

void TfmClbr::sbOscModeCh1Click() {
    TfmMain* frame = Frame();
    if (!frame) return;
    // Mirrors the dialog's coupling button onto the oscilloscope page's and runs the frame's
    // handler, which takes the button to act on.
    QAbstractButton* button = oscPage_->CouplingButton(1);
    button->setChecked(ui_->sbOscModeCh1->isChecked());
    frame->sbOscModeCh1Click(button);
}

void TfmClbr::sbOscModeCh2Click() {
    TfmMain* frame = Frame();
    if (!frame) return;
    QAbstractButton* button = oscPage_->CouplingButton(2);
    button->setChecked(ui_->sbOscModeCh2->isChecked());
    // The frame's handler gets channel B's button, so this one handler serves both channels.
    frame->sbOscModeCh1Click(button);
}

void TfmClbr::spbtClearAllClick() {
    // Empties the value columns 1 to 4 only, keeping the header row and the row numbers.
    for (int r = 1; r <= kClbrRows; ++r)
        for (int c = 1; c < 5; ++c)
            SetCell(r, c, QString());
}

void TfmClbr::spbtClearCurClick() {
    const int row = ui_->strgridData->currentRow();
    // Does nothing when the header row is current or no row is current (-1).
    if (row < 1) return;
    for (int c = 1; c < 5; ++c)
        SetCell(row, c, QString());
}

} // namespace quarvel
