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

const QString kMaskPrefix = QStringLiteral("cbLANUseCh");

QString PositionText(const TROscKnobData& d) {
    if (!d.Hint.isEmpty()) return d.Hint;
    return d.Dimension.isEmpty() ? KnobNumberText(d.Value)
                                 : KnobNumberText(d.Value) + QLatin1Char(' ') + d.Dimension;
}

// Items of a list from a knob's positions [first, first + count); numbers when the knob is not there.
QStringList KnobItems(const TOscKnob* k, int first, int count) {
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
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
}

} // namespace

TfmOptions::TfmOptions(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TfmOptions>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("fmOptions"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The up-down controls carry their edits: each edit keeps the name it is known by (udX with edX).
    for (QSpinBox* ud : {ui_->udOscBufPreTrigger, ui_->udOscPipePreTrigger, ui_->udFFTCountKNIHam,
                         ui_->udLANBufPreTrigger, ui_->udLANPipePreTrigger})
        SpinBoxEdit::Of(*ud)->setObjectName(QStringLiteral("ed") + ud->objectName().mid(2));
    SetItems(ui_->cbOscPipeSize, PipeSizeItems());
    SetItems(ui_->cbFFTPipeSize, PipeSizeItems());
    SetItems(ui_->cbLANPipeSize, LanPipeSizeItems());
    SetItems(ui_->cbLANChExtSmpl, ExternalClockItems());
    FillKnobLists();
    connect(ui_->btOK, &QPushButton::clicked, this, [this] { spOKClick(); });
    connect(ui_->btCancel, &QPushButton::clicked, this, [this] { reject(); });
    spCancelClick();
}

TfmOptions::~TfmOptions() = default;

QTabWidget* TfmOptions::pgcntrOptions() const {
    return ui_->pgcntrOptions;
}

void TfmOptions::SelectPage(int page) {
    QWidget* const tabs[] = {ui_->tsOsc, ui_->tsFFT, ui_->tsRec, ui_->tsLAN};
    ui_->pgcntrOptions->setCurrentWidget(tabs[page >= kPageOsc && page <= kPageRec ? page : kPageLAN]);
}

void TfmOptions::FillKnobLists() {
    // Item i + 1 is knob position i, after "All"; the recorder's lists are the period knob's last positions.
    const auto withAll = [](const TOscKnob* knob, int count) {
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
    const int recFirst = rec ? std::max(0, static_cast<int>(rec->OscKnobData().size()) - 33) : 0;
    SetItems(ui_->cbRecIndexDisable, KnobItems(rec, recFirst, 33));
    SetItems(ui_->cbRecIndexHide, KnobItems(rec, recFirst, 33));
}

std::vector<OptionRow> TfmOptions::OptionRows() const {
    std::vector<OptionRow> rows;
    for (int page = kPageOsc; page <= kPageLAN; ++page)
        if (ModePage* p = PageOf(page))
            for (OptionRow& row : p->Options())
                rows.push_back(std::move(row));
    return rows;
}

void TfmOptions::VariableToControl(const OptionRow& row) {
    const QString name = QLatin1String(row.control);
    const int v = row.get();
    switch (row.kind) {
    case OptionKind::IndexList: {
        auto* combo = OptionControl<QComboBox>(*this, name);
        combo->setCurrentIndex(v >= 0 && v < combo->count() ? v : -1);
        break;
    }
    case OptionKind::NumberList: {
        auto* combo = OptionControl<QComboBox>(*this, name);
        combo->setCurrentIndex(combo->findText(QString::number(v), Qt::MatchExactly));
        break;
    }
    case OptionKind::UpDown: {
        auto* ud = OptionControl<QSpinBox>(*this, name);
        ud->setRange(row.low, row.high);
        ud->setSingleStep(row.step);
        ud->setValue(v);
        break;
    }
    case OptionKind::Check:
    case OptionKind::PanelShown:
        OptionControl<QCheckBox>(*this, name)->setChecked(v != 0);
        break;
    case OptionKind::SignalRadio:
        OptionControl<QRadioButton>(*this, name + QStringLiteral("Signal"))->setChecked(v != 0);
        OptionControl<QRadioButton>(*this, name + QStringLiteral("Screen"))->setChecked(v == 0);
        break;
    case OptionKind::ChannelMask:
        MaskToCheckBoxes(*this, name, static_cast<unsigned>(v));
        break;
    }
}

void TfmOptions::ControlToVariable(const OptionRow& row) {
    const QString name = QLatin1String(row.control);
    switch (row.kind) {
    case OptionKind::IndexList: {
        const int i = OptionControl<QComboBox>(*this, name)->currentIndex();
        if (i >= 0) row.set(i);
        break;
    }
    case OptionKind::NumberList: {
        // A list that shows no item (a depth outside the list, set by hand in the file) keeps the value.
        auto* combo = OptionControl<QComboBox>(*this, name);
        bool ok = false;
        const int n = combo->currentText().toInt(&ok);
        if (combo->currentIndex() >= 0 && ok) row.set(n);
        break;
    }
    case OptionKind::UpDown:
        row.set(OptionControl<QSpinBox>(*this, name)->value());
        break;
    case OptionKind::Check:
    case OptionKind::PanelShown:
        row.set(OptionControl<QCheckBox>(*this, name)->isChecked() ? 1 : 0);
        break;
    case OptionKind::SignalRadio:
        row.set(OptionControl<QRadioButton>(*this, name + QStringLiteral("Signal"))->isChecked() ? 1 : 0);
        break;
    case OptionKind::ChannelMask:
        row.set(CheckBoxesToMask(*this, name));
        break;
    }
}

void TfmOptions::spOKClick() {
    // A mask with no channel would show no line of bus A: it alone is refused, the rest is taken.
    const bool noChannel = CheckBoxesToMask(*this, kMaskPrefix) == 0;
    for (const OptionRow& row : OptionRows())
        if (!(noChannel && row.kind == OptionKind::ChannelMask)) ControlToVariable(row);
    if (!noChannel) {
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
    if (ui_->cbOscTdBufIndex->count() == 0) FillKnobLists();
    for (const OptionRow& row : OptionRows())
        VariableToControl(row);
}

void TfmOptions::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
}

void TfmOptions::done(int result) {
    FormCloseQuery();
    QDialog::done(result);
}

void TfmOptions::FormCloseQuery() {
    if (!okPressed_) spCancelClick();
    okPressed_ = false;
    RecShowMarkerValues();
}

void TfmOptions::SetMainWindow(TfmMain* main) {
    main_ = main;
    FillKnobLists();
}

ModePage* TfmOptions::PageOf(int page) const {
    return main_ ? main_->Page(page) : nullptr;
}

void TfmOptions::RecShowMarkerValues() {
    // The recorder's marker times follow rec_time_in_us.
    if (ModePage* rec = PageOf(kPageRec)) rec->OptionsClosed();
}

} // namespace quarvel
