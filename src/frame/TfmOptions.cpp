/*
 * Runs the options dialog, which copies each mode page's option variables into the dialog's
 * widgets and back through option rows that the pages supply. OptionRows asks the main window for
 * each page's rows, and a row's kind chooses how VariableToControl and ControlToVariable read or
 * write its widget. The widgets are found by name in controls_, a table built once in the
 * constructor. The index lists are filled from the pages' knobs, so they are refilled once
 * SetMainWindow hands over the main window. Each close passes through done and FormCloseQuery, and
 * that path reloads the widgets from the variables unless OK has just taken them.
 */
#include "frame/TfmOptions.h"

#include "frame/ModePage.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/options_table.h"
#include "frame/spin_box_edit.h"
#include "language/message_texts.h"
#include "platform/dialogs/dialogs.h"
#include "ui_TfmOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

namespace quarvel {

namespace {

// A knob position's own hint wins. Otherwise the text is the number, followed by the dimension
// after a space when the knob has one.
QString PositionText(const TROscKnobData& d) {
    if (!d.Hint.isEmpty()) return d.Hint;
    return d.Dimension.isEmpty() ? KnobNumberText(d.Value)
                                 : KnobNumberText(d.Value) + QLatin1Char(' ') + d.Dimension;
}

// Items of a list from a knob's positions [first, first + count); numbers when the knob is not there.
QStringList KnobItems(const TOscKnob* k, int first, int count) {
    // Out-of-range positions, negative ones included, and a missing knob still give an item (the
    // bare index), so the list always has exactly count items.
    QStringList items;
    for (int i = first; i < first + count; ++i) {
        if (k && i >= 0 && i < static_cast<int>(k->OscKnobData().size()))
            items << PositionText(k->OscKnobData()[static_cast<size_t>(i)]);
        else
            items << QString::number(i);
    }
    return items;
}

void SetItems(QComboBox* combo, const QStringList& items) {
    // The blocker stops clear and addItems from sending currentIndexChanged while the list is
    // rebuilt.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    // No item is chosen until VariableToControl sets one from the variable.
    combo->setCurrentIndex(-1);
}

} // namespace

// At construction main_ is still null, so the knob lists hold bare numbers and spCancelClick finds
// no rows. SetMainWindow fills in the knob texts later.
TfmOptions::TfmOptions(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TfmOptions>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("fmOptions"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const Ui::TfmOptions& u = *ui_;
    // The option rows name their widgets through this table, so a widget left out of it cannot be
    // reached by any row.
    controls_ = OptionControls{
        .cbOscTdBufIndex = u.cbOscTdBufIndex,
        .cbOscPipeSize = u.cbOscPipeSize,
        .udOscBufPreTrigger = u.udOscBufPreTrigger,
        .udOscPipePreTrigger = u.udOscPipePreTrigger,
        .rbOscSnapA = {u.rbOscSnapAScreen, u.rbOscSnapASignal},
        .rbOscSnapB = {u.rbOscSnapBScreen, u.rbOscSnapBSignal},
        .cbOscForceSmallBuf = u.cbOscForceSmallBuf,
        .cbOscDisableAverage = u.cbOscDisableAverage,
        .cbOscAvtoOnFlt = u.cbOscAvtoOnFlt,
        .cbOscAvtoOnTrigger = u.cbOscAvtoOnTrigger,
        .cbOscViewIcon = u.cbOscViewIcon,
        .cbFFTFdBufIndex = u.cbFFTFdBufIndex,
        .cbFFTPipeSize = u.cbFFTPipeSize,
        .cbFFTDisableAverage = u.cbFFTDisableAverage,
        .cbFFTAvtoOnFlt = u.cbFFTAvtoOnFlt,
        .udFFTCountKNIHam = u.udFFTCountKNIHam,
        .cbFFTViewIcon = u.cbFFTViewIcon,
        .cbRecIndexDisable = u.cbRecIndexDisable,
        .cbRecIndexHide = u.cbRecIndexHide,
        .cbRecDisableAverage = u.cbRecDisableAverage,
        .cbRecScaleByTd = u.cbRecScaleByTd,
        .cbRecAskMarkerColor = u.cbRecAskMarkerColor,
        .cbRecAskMarkerComent = u.cbRecAskMarkerComent,
        .cbRecFastCalc = u.cbRecFastCalc,
        .cbRecDrawNoAllPoints = u.cbRecDrawNoAllPoints,
        .cbRecHideTime = u.cbRecHideTime,
        .cbRecBlockReading = u.cbRecBlockReading,
        .cbRecDynamicMem = u.cbRecDynamicMem,
        .cbRecTimeInUs = u.cbRecTimeInUs,
        .cbLANFdBufIndex = u.cbLANFdBufIndex,
        .udLANBufPreTrigger = u.udLANBufPreTrigger,
        .cbLANPipeSize = u.cbLANPipeSize,
        .udLANPipePreTrigger = u.udLANPipePreTrigger,
        .cbLANChExtSmpl = u.cbLANChExtSmpl,
        .cbLANUseCh = {u.cbLANUseCh0, u.cbLANUseCh1, u.cbLANUseCh2, u.cbLANUseCh3, u.cbLANUseCh4,
                       u.cbLANUseCh5, u.cbLANUseCh6, u.cbLANUseCh7},
        .cbLanBusAInverse = u.cbLanBusAInverse,
        .cbLanAvtoOnTrigger = u.cbLanAvtoOnTrigger,
        .cbLanPassGroupFind = u.cbLanPassGroupFind,
        .cbLANViewIcon = u.cbLANViewIcon,
    };
    // The up-down controls carry their edits: each edit keeps the name it is known by (udX with edX).
    for (QSpinBox* ud : {ui_->udOscBufPreTrigger, ui_->udOscPipePreTrigger, ui_->udFFTCountKNIHam,
                         ui_->udLANBufPreTrigger, ui_->udLANPipePreTrigger})
        SpinBoxEdit::Of(*ud)->setObjectName(QStringLiteral("ed") + ud->objectName().mid(2));
    // The fixed lists are filled before spCancelClick, because NumberList rows pick an item by
    // finding the variable's number among these texts.
    SetItems(ui_->cbOscPipeSize, PipeSizeItems());
    SetItems(ui_->cbFFTPipeSize, PipeSizeItems());
    SetItems(ui_->cbLANPipeSize, LanPipeSizeItems());
    SetItems(ui_->cbLANChExtSmpl, ExternalClockItems());
    FillKnobLists();
    // Cancel only rejects. The values are restored in done, which every kind of close reaches.
    connect(ui_->btOK, &QPushButton::clicked, this, [this] { spOKClick(); });
    connect(ui_->btCancel, &QPushButton::clicked, this, [this] { reject(); });
    // Loads every variable into its widget once the lists exist, so the dialog opens showing the
    // stored values.
    spCancelClick();
}

TfmOptions::~TfmOptions() = default;

QTabWidget* TfmOptions::pgcntrOptions() const {
    return ui_->pgcntrOptions;
}

void TfmOptions::SelectPage(int page) {
    // The array is indexed by the page constant, so its order has to match those constants. Any
    // page outside Osc..Rec shows the LAN tab.
    QWidget* const tabs[] = {ui_->tsOsc, ui_->tsFFT, ui_->tsRec, ui_->tsLAN};
    ui_->pgcntrOptions->setCurrentWidget(tabs[page >= kPageOsc && page <= kPageRec ? page : kPageLAN]);
}

void TfmOptions::FillKnobLists() {
    // Item i + 1 is knob position i, after "All"; the recorder's lists are the period knob's last positions.
    const auto withAll = [](const TOscKnob* knob, int count) {
        // Example: count 40 gives "All" plus knob positions 0..38, which is 40 items. A stored
        // index v then picks item v directly.
        return QStringList{QStringLiteral("All")} + KnobItems(knob, 0, count - 1);
    };
    const auto pageKnob = [this](int page) {
        const ModePage* p = PageOf(page);
        return p ? p->OptionsKnob() : nullptr;
    };
    SetItems(ui_->cbOscTdBufIndex, withAll(pageKnob(kPageOsc), 40));
    SetItems(ui_->cbFFTFdBufIndex, withAll(pageKnob(kPageFFT), 40));
    SetItems(ui_->cbLANFdBufIndex, withAll(pageKnob(kPageLAN), 28));
    const TOscKnob* rec = pageKnob(kPageRec);
    // Example: a knob with 50 positions gives recFirst 17, so the list is positions 17..49. With
    // 20 positions recFirst is 0, and items 20..32 are bare numbers.
    const int recFirst = rec ? std::max(0, static_cast<int>(rec->OscKnobData().size()) - 33) : 0;
    SetItems(ui_->cbRecIndexDisable, KnobItems(rec, recFirst, 33));
    SetItems(ui_->cbRecIndexHide, KnobItems(rec, recFirst, 33));
}

std::vector<OptionRow> TfmOptions::OptionRows() const {
    std::vector<OptionRow> rows;
    // Pages that PageOf cannot supply are skipped, so without a main window the list is empty and
    // loading or taking values does nothing.
    for (int page = kPageOsc; page <= kPageLAN; ++page)
        if (ModePage* p = PageOf(page))
            for (OptionRow& row : p->Options())
                rows.push_back(std::move(row));
    return rows;
}

void TfmOptions::VariableToControl(const OptionRow& row) {
    const OptionControls& c = controls_;
    const int v = row.get();
    switch (row.kind) {
    case OptionKind::IndexList:
        if (QComboBox* combo = OptionControlOf<QComboBox*>(c, row.control))
            combo->setCurrentIndex(v >= 0 && v < combo->count() ? v : -1);
        break;
    case OptionKind::NumberList:
        if (QComboBox* combo = OptionControlOf<QComboBox*>(c, row.control))
            combo->setCurrentIndex(combo->findText(QString::number(v), Qt::MatchExactly));
        break;
    case OptionKind::UpDown:
        if (QSpinBox* ud = OptionControlOf<QSpinBox*>(c, row.control)) {
            // The range and step are set before the value, so the value is clamped to this row's
            // bounds and not to the bounds the spin box had before.
            ud->setRange(row.low, row.high);
            ud->setSingleStep(row.step);
            ud->setValue(v);
        }
        break;
    case OptionKind::Check:
    case OptionKind::PanelShown:
        // Any nonzero value checks the box.
        if (QCheckBox* box = OptionControlOf<QCheckBox*>(c, row.control)) box->setChecked(v != 0);
        break;
    case OptionKind::SignalRadio:
        // A pair without a signal button is skipped. Otherwise exactly one of the two buttons ends
        // up checked.
        if (const OptionRadioPair pair = OptionControlOf<OptionRadioPair>(c, row.control); pair.signal) {
            pair.signal->setChecked(v != 0);
            pair.screen->setChecked(v == 0);
        }
        break;
    case OptionKind::ChannelMask:
        // The mask goes to the eight channel boxes through MaskToCheckBoxes.
        MaskToCheckBoxes(OptionControlOf<std::array<QCheckBox*, 8>>(c, row.control),
                         static_cast<unsigned>(v));
        break;
    }
}

void TfmOptions::ControlToVariable(const OptionRow& row) {
    const OptionControls& c = controls_;
    switch (row.kind) {
    case OptionKind::IndexList:
        // With no item chosen the variable keeps its value.
        if (const QComboBox* combo = OptionControlOf<QComboBox*>(c, row.control);
            combo && combo->currentIndex() >= 0)
            row.set(combo->currentIndex());
        break;
    case OptionKind::NumberList:
        // A list that shows no item (a depth outside the list, set by hand in the file) keeps the value.
        if (const QComboBox* combo = OptionControlOf<QComboBox*>(c, row.control)) {
            bool ok = false;
            // Both conditions are needed: an item has to be chosen, and its text has to read as a
            // whole number.
            const int n = combo->currentText().toInt(&ok);
            if (combo->currentIndex() >= 0 && ok) row.set(n);
        }
        break;
    case OptionKind::UpDown:
        if (const QSpinBox* ud = OptionControlOf<QSpinBox*>(c, row.control)) row.set(ud->value());
        break;
    case OptionKind::Check:
    case OptionKind::PanelShown:
        if (const QCheckBox* box = OptionControlOf<QCheckBox*>(c, row.control))
            row.set(box->isChecked() ? 1 : 0);
        break;
    case OptionKind::SignalRadio:
        if (const OptionRadioPair pair = OptionControlOf<OptionRadioPair>(c, row.control); pair.signal)
            row.set(pair.signal->isChecked() ? 1 : 0);
        break;
    case OptionKind::ChannelMask:
        // The mask is always written, even when every box is clear. spOKClick skips this row in
        // that case.
        row.set(CheckBoxesToMask(OptionControlOf<std::array<QCheckBox*, 8>>(c, row.control)));
        break;
    }
}

void TfmOptions::spOKClick() {
    // A mask with no channel would show no line of bus A: it alone is refused, the rest is taken.
    const bool noChannel = CheckBoxesToMask(controls_.cbLANUseCh) == 0;
    for (const OptionRow& row : OptionRows())
        if (!(noChannel && row.kind == OptionKind::ChannelMask)) ControlToVariable(row);
    if (!noChannel) {
        // The flag is set before accept, because accept runs done and FormCloseQuery, which would
        // otherwise reload the old values over the ones just taken.
        okPressed_ = true;
        accept();
        return;
    }
    dialogs::ShowMessage(Text(MessageTextId::strDisableAllCh), QString(), dialogs::Icon::Warning);
    ui_->pgcntrOptions->setCurrentWidget(ui_->tsLAN);
    // The window stays open, but the taken options already act.
    RecShowMarkerValues();
}

void TfmOptions::spCancelClick() {
    // The lists are filled first when the first one has no items, so stored indexes have items to
    // land on.
    if (ui_->cbOscTdBufIndex->count() == 0) FillKnobLists();
    for (const OptionRow& row : OptionRows())
        VariableToControl(row);
}

void TfmOptions::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
}

void TfmOptions::done(int result) {
    // Runs before the base class closes the dialog, for OK, Cancel, Escape and the close box
    // alike.
    FormCloseQuery();
    QDialog::done(result);
}

void TfmOptions::FormCloseQuery() {
    // Any close other than an accepted OK, including one after the refused-mask warning, puts the
    // variables back into the widgets.
    if (!okPressed_) spCancelClick();
    // The flag is cleared, so the next showing starts as not accepted.
    okPressed_ = false;
    RecShowMarkerValues();
}

void TfmOptions::SetMainWindow(TfmMain* main) {
    main_ = main;
    // The lists are rebuilt so they show the new main window's knob positions.
    FillKnobLists();
}

ModePage* TfmOptions::PageOf(int page) const {
    // main_ is a QPointer, so after the main window is destroyed this gives null and every page
    // lookup is skipped.
    return main_ ? main_->Page(page) : nullptr;
}

void TfmOptions::RecShowMarkerValues() {
    // The recorder's marker times follow rec_time_in_us.
    if (ModePage* rec = PageOf(kPageRec)) rec->OptionsClosed();
}

} // namespace quarvel
