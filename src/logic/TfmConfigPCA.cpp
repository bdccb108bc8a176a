/*
 * A dialog for the five generator channels beside lines B.0-B.4. Each channel is switched on and
 * set either to a frequency or to a PWM duty ratio. FormCreate gathers each channel's controls
 * into channels_, which Channel(k) indexes. Every click or edit of those controls runs
 * ConfigControl, which finds the channel through the sender's Tag property. Showing the dialog
 * refreshes each channel and its connect label from the page SetPage gave. Apply and OK turn the
 * controls into the shared PcaConfigBlock, pass the info texts to the page's labels and send the
 * block with cmdSetPCA, while SettingsRows stores the controls in the settings' PCA section.
 */
#include "logic/TfmConfigPCA.h"

#include "device/usb.h"
#include "device/usb_cmd.h"
#include "frame/TfmMain.h"
#include "frame/window_settings.h"
#include "language/message_texts.h"
#include "logic/LANInstrumentPage.h"
#include "platform/dialogs/dialogs.h"
#include "ui_TfmConfigPCA.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace quarvel {

TfmConfigPCA::TfmConfigPCA(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TfmConfigPCA>()) {
    ui_->setupUi(this);
    // FormCreate has to run before the connections below, because Channel(k) reads channels_,
    // which it fills.
    FormCreate();
    for (int k = 0; k < kPcaChannels; ++k) {
        const ChannelControls& c = Channel(k);
        // Each handler captures its own control, so ConfigControl gets the sender without relying
        // on QObject::sender().
        for (QAbstractButton* b :
             {static_cast<QAbstractButton*>(c.on), static_cast<QAbstractButton*>(c.modeFrequency),
              static_cast<QAbstractButton*>(c.modePWM)})
            connect(b, &QAbstractButton::clicked, this, [this, b] { ConfigControl(b); });
        for (QLineEdit* e : {c.frequency, c.duty})
            connect(e, &QLineEdit::textChanged, this, [this, e] { ConfigControl(e); });
    }
    connect(ui_->btApply, &QPushButton::clicked, this, [this] { btApplyClick(ui_->btApply); });
    connect(ui_->btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    connect(ui_->btCancel, &QPushButton::clicked, this, &QDialog::reject);
    AddWindowSettings(this, [this] { return SettingsRows(); });
}

TfmConfigPCA::~TfmConfigPCA() = default;

void TfmConfigPCA::FormCreate() {
    const Ui::TfmConfigPCA& u = *ui_;
    // Row k must name the Ch<k> controls in the order of ChannelControls' fields, since Channel(k)
    // and every handler rely on that position.
    channels_ = {{
        {u.chOnCh0, u.lbConnectCh0, u.rbModeFrecCh0, u.lbFsCh0, u.edFsCh0, u.lbFsDimCh0, u.lbFsRealCh0,
         u.rbModePWMCh0, u.lbOffDutyRatioCh0, u.edOffDutyRatioCh0, u.lbOffDutyRatioDimCh0,
         u.lbOffDutyRatioRealCh0},
        {u.chOnCh1, u.lbConnectCh1, u.rbModeFrecCh1, u.lbFsCh1, u.edFsCh1, u.lbFsDimCh1, u.lbFsRealCh1,
         u.rbModePWMCh1, u.lbOffDutyRatioCh1, u.edOffDutyRatioCh1, u.lbOffDutyRatioDimCh1,
         u.lbOffDutyRatioRealCh1},
        {u.chOnCh2, u.lbConnectCh2, u.rbModeFrecCh2, u.lbFsCh2, u.edFsCh2, u.lbFsDimCh2, u.lbFsRealCh2,
         u.rbModePWMCh2, u.lbOffDutyRatioCh2, u.edOffDutyRatioCh2, u.lbOffDutyRatioDimCh2,
         u.lbOffDutyRatioRealCh2},
        {u.chOnCh3, u.lbConnectCh3, u.rbModeFrecCh3, u.lbFsCh3, u.edFsCh3, u.lbFsDimCh3, u.lbFsRealCh3,
         u.rbModePWMCh3, u.lbOffDutyRatioCh3, u.edOffDutyRatioCh3, u.lbOffDutyRatioDimCh3,
         u.lbOffDutyRatioRealCh3},
        {u.chOnCh4, u.lbConnectCh4, u.rbModeFrecCh4, u.lbFsCh4, u.edFsCh4, u.lbFsDimCh4, u.lbFsRealCh4,
         u.rbModePWMCh4, u.lbOffDutyRatioCh4, u.edOffDutyRatioCh4, u.lbOffDutyRatioDimCh4,
         u.lbOffDutyRatioRealCh4},
    }};
}

void TfmConfigPCA::showEvent(QShowEvent* event) {
    // Refreshing before the base class shows the dialog lets the first paint already show current
    // captions, colours and enabled states.
    FormShow();
    QDialog::showEvent(event);
}

void TfmConfigPCA::FormShow() {
    LANInstrumentPage* page = page_.data();
    for (int k = 0; k < kPcaChannels; ++k) {
        const ChannelControls& c = Channel(k);
        ConfigControl(c.on);
        const QString caption = page ? page->LineCaption(8 + k) : QStringLiteral("B.%1").arg(k);
        c.connect->setText(FormatText(MessageTextId::strPCAConnectCh, {k, caption}));
        QPalette palette = c.connect->palette();
        palette.setColor(c.connect->foregroundRole(),
                         page ? page->LineCaptionColour(8 + k) : QColor(Qt::black));
        c.connect->setPalette(palette);
    }
}

void TfmConfigPCA::ConfigControl(QObject* sender) {
    if (!sender) return;
    bool ok = false;
    // A control with no numeric Tag, or with a Tag outside 0..kPcaChannels-1, is ignored.
    const int k = sender->property("Tag").toInt(&ok);
    if (!ok || k < 0 || k >= kPcaChannels) return;
    const ChannelControls& c = Channel(k);
    const bool on = c.on->isChecked();
    // Frequency widgets are enabled only when the channel is on and in frequency mode, and duty
    // widgets only when it is on and in PWM mode. Both read-outs are rewritten even while their
    // widgets are disabled.
    const bool frequency = on && c.modeFrequency->isChecked();
    const bool pwm = on && c.modePWM->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(c.connect), static_cast<QWidget*>(c.modeFrequency),
                       static_cast<QWidget*>(c.modePWM)})
        w->setEnabled(on);
    for (QWidget* w : {static_cast<QWidget*>(c.frequencyCaption), static_cast<QWidget*>(c.frequency),
                       static_cast<QWidget*>(c.frequencyUnit), static_cast<QWidget*>(c.frequencyReal)})
        w->setEnabled(frequency);
    for (QWidget* w : {static_cast<QWidget*>(c.dutyCaption), static_cast<QWidget*>(c.duty),
                       static_cast<QWidget*>(c.dutyUnit), static_cast<QWidget*>(c.dutyReal)})
        w->setEnabled(pwm);
    c.frequencyReal->setText(PcaRealFrequencyText(c.frequency->text(), c.frequencyUnit->text()));
    c.dutyReal->setText(PcaRealDutyText(c.duty->text(), c.dutyUnit->text()));
}

PcaSettings TfmConfigPCA::Settings() const {
    PcaSettings settings;
    for (int k = 0; k < kPcaChannels; ++k) {
        const ChannelControls& c = Channel(k);
        // The mode field is true unless PWM is checked, so a channel with neither mode button
        // checked counts as frequency mode.
        settings[static_cast<size_t>(k)] = {c.on->isChecked(), !c.modePWM->isChecked(), c.frequency->text(),
                                            c.duty->text()};
    }
    return settings;
}

void TfmConfigPCA::SetPage(LANInstrumentPage* page) {
    page_ = page;
}

bool TfmConfigPCA::OffAllChecked() const {
    return ui_->cbOffAllCh->isChecked();
}

void TfmConfigPCA::btApplyClick(QObject* sender) {
    // Channel 0's unit labels supply the units for every channel. Whether a sender is given tells
    // the builder if the call came from a button.
    const PcaInfoTexts info =
        BuildPcaConfigBlock(PcaConfigBlock, Settings(), sender != nullptr, Channel(0).frequencyUnit->text(),
                            Channel(0).dutyUnit->text());
    if (LANInstrumentPage* page = page_.data())
        for (int k = 0; k < kPcaChannels; ++k)
            page->ShowGeneratorInfo(k, info[static_cast<size_t>(k)]);
    // The value and index fields go as the previous sender left them.
    SendRequest(cmdSetPCA, PcaConfigBlock.data(), kPcaBlockSize);
    // The user's Apply or OK is answered once when the block did not reach the device; start-up and shutdown
    // stay quiet (start-up reports a missing device itself). The link reports other failures itself only
    // when asked to.
    const uint32_t status = DeviceLink().LastWriteStatus;
    if (sender == nullptr || status == usbkit::kStatusSuccess) return;
    if (status == usbkit::kStatusNoDevice)
        dialogs::ShowMessage(Text(MessageTextId::strDeviceNotConnected), windowTitle(), dialogs::Icon::Error,
                             dialogs::Ok);
    else
        ReportExchangeErrorNotShown(status);
}

void TfmConfigPCA::btOkClick() {
    // OK passes itself as the sender, so a failed send is reported just as for Apply. The dialog
    // is accepted either way.
    btApplyClick(ui_->btOk);
    accept();
}

std::vector<SettingsRow> TfmConfigPCA::SettingsRows() {
    using S = SettingsStep;
    const QString section = QStringLiteral("PCA");
    // setChecked does not emit clicked, so restored check states reach the enabled states only at
    // the next FormShow or edit. setText does emit textChanged and runs ConfigControl.
    const auto check = [&section](const QString& key, QAbstractButton* button) {
        return BooleanKey(
            S::Pca, section, key, [button] { return button->isChecked(); },
            [button](bool v) { button->setChecked(v); });
    };
    const auto text = [&section](const QString& key, QLineEdit* edit) {
        return StringKey(
            S::Pca, section, key, [edit] { return edit->text(); },
            [edit](const QString& v) { edit->setText(v); });
    };
    // Key names carry the channel number: channel 3's frequency edit, for example, is stored under
    // edFs3.
    std::vector<SettingsRow> rows = {check(QStringLiteral("cbOffAllCh"), ui_->cbOffAllCh)};
    for (int k = 0; k < kPcaChannels; ++k) {
        const ChannelControls& c = Channel(k);
        rows.push_back(check(QStringLiteral("chOn%1").arg(k), c.on));
        rows.push_back(check(QStringLiteral("rbModeFrec%1").arg(k), c.modeFrequency));
        rows.push_back(text(QStringLiteral("edFs%1").arg(k), c.frequency));
        rows.push_back(check(QStringLiteral("rbModePWM%1").arg(k), c.modePWM));
        rows.push_back(text(QStringLiteral("edOffDutyRatio%1").arg(k), c.duty));
    }
    return rows;
}

} // namespace quarvel
