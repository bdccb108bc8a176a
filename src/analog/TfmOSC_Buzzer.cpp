/*
 * Alarm window with eighteen conditions: mean, AC level and frequency, each above, below or equal,
 * for channels A and B. Each condition has a threshold edit, a sound combo, and Open and Play
 * buttons, stored in four arrays in the same order, so index k names one condition in all of them.
 * Thresholds are parsed lazily: any typing resets tag_ to 0, and the next CheckAlarms rereads
 * every edit and sets tag_ to 1. CheckSignalAlarms builds each channel's input and calls
 * CheckAlarms, which plays the sound of every condition that CheckAlarmConditions reports.
 */
#include "analog/TfmOSC_Buzzer.h"

#include "analog/analog_widgets.h"
#include "frame/OscKnob.h"
#include "frame/file_dialogs.h"
#include "frame/file_refusal_dialog.h"
#include "language/message_texts.h"
#include "platform/dialogs/dialogs.h"
#include "platform/sound/sound_output.h"
#include "platform/sound/wave_file.h"
#include "platform/text/text_file.h"
#include "ui_TfmOSC_Buzzer.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QShowEvent>

#include <algorithm>

namespace quarvel {

namespace {

// What a threshold edit takes: digits; in the voltage edits also one "-" and one decimal separator.
bool ThresholdKeyAccepted(const QString& typed, const QString& current, bool voltage) {
    // Control characters such as Backspace always pass. A "-" is refused only when the edit
    // already holds one anywhere in its text, not by position, so typing "-" into "1.5" is
    // accepted.
    for (QChar c : typed) {
        if (c.isDigit() || c.category() == QChar::Other_Control) continue;
        if (!voltage) return false;
        const QChar point = QLocale().decimalPoint().at(0);
        if (c == u'-' && !current.contains(u'-')) continue;
        if (c == point && !current.contains(point)) continue;
        return false;
    }
    return true;
}

} // namespace

TfmOSC_Buzzer::TfmOSC_Buzzer(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TfmOSC_Buzzer>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmOSC_Buzzer"));
    setWindowFlags(Qt::Window);
    FormCreate();
}

TfmOSC_Buzzer::~TfmOSC_Buzzer() = default;

void TfmOSC_Buzzer::FormCreate() {
    // The conditions in file order: mean, AC level and frequency (more, less, equal) of channel A, then B.
    AlarmThresholdEdits = {ui->edUcMCh1, ui->edUcLCh1, ui->edUcECh1, ui->edUvMCh1, ui->edUvLCh1,
                           ui->edUvECh1, ui->edFrMCh1, ui->edFrLCh1, ui->edFrECh1, ui->edUcMCh2,
                           ui->edUcLCh2, ui->edUcECh2, ui->edUvMCh2, ui->edUvLCh2, ui->edUvECh2,
                           ui->edFrMCh2, ui->edFrLCh2, ui->edFrECh2};
    AlarmSoundCombos = {ui->cbUcMSoundCh1, ui->cbUcLSoundCh1, ui->cbUcESoundCh1, ui->cbUvMSoundCh1,
                        ui->cbUvLSoundCh1, ui->cbUvESoundCh1, ui->cbFrMSoundCh1, ui->cbFrLSoundCh1,
                        ui->cbFrESoundCh1, ui->cbUcMSoundCh2, ui->cbUcLSoundCh2, ui->cbUcESoundCh2,
                        ui->cbUvMSoundCh2, ui->cbUvLSoundCh2, ui->cbUvESoundCh2, ui->cbFrMSoundCh2,
                        ui->cbFrLSoundCh2, ui->cbFrESoundCh2};
    AlarmOpenButtons = {ui->spbtUcMOpenCh1, ui->spbtUcLOpenCh1, ui->spbtUcEOpenCh1, ui->spbtUvMOpenCh1,
                        ui->spbtUvLOpenCh1, ui->spbtUvEOpenCh1, ui->spbtFrMOpenCh1, ui->spbtFrLOpenCh1,
                        ui->spbtFrEOpenCh1, ui->spbtUcMOpenCh2, ui->spbtUcLOpenCh2, ui->spbtUcEOpenCh2,
                        ui->spbtUvMOpenCh2, ui->spbtUvLOpenCh2, ui->spbtUvEOpenCh2, ui->spbtFrMOpenCh2,
                        ui->spbtFrLOpenCh2, ui->spbtFrEOpenCh2};
    AlarmPlayButtons = {ui->spbtUcMPlayCh1, ui->spbtUcLPlayCh1, ui->spbtUcEPlayCh1, ui->spbtUvMPlayCh1,
                        ui->spbtUvLPlayCh1, ui->spbtUvEPlayCh1, ui->spbtFrMPlayCh1, ui->spbtFrLPlayCh1,
                        ui->spbtFrEPlayCh1, ui->spbtUcMPlayCh2, ui->spbtUcLPlayCh2, ui->spbtUcEPlayCh2,
                        ui->spbtUvMPlayCh2, ui->spbtUvLPlayCh2, ui->spbtUvEPlayCh2, ui->spbtFrMPlayCh2,
                        ui->spbtFrLPlayCh2, ui->spbtFrEPlayCh2};
    // Each Open and Play lambda captures its own k. The Tag property holds the same index.
    // textEdited fires only on user edits, so the setText calls for the defaults do not reset
    // tag_.
    for (int k = 0; k < kAlarmCount; ++k) {
        QLineEdit* edit = AlarmThresholdEdit(k);
        QComboBox* combo = AlarmSoundCombo(k);
        edit->setText(DefaultAlarmThreshold(k));
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this] { tag_ = 0; });
        combo->setCurrentIndex(0);
        QAbstractButton* open = AlarmOpenButtons[static_cast<size_t>(k)];
        QAbstractButton* play = AlarmPlayButtons[static_cast<size_t>(k)];
        open->setProperty("Tag", k);
        play->setProperty("Tag", k);
        connect(open, &QAbstractButton::clicked, this, [this, k] { spbtUcMOpenCh1Click(k); });
        connect(play, &QAbstractButton::clicked, this, [this, k] { spbtUcMPlayCh1Click(k); });
    }
    connect(ui->spbtNoSoundCh1, &QAbstractButton::clicked, this, &TfmOSC_Buzzer::spbtNoSoundCh1Click);
    connect(ui->spbtNoSoundCh2, &QAbstractButton::clicked, this, &TfmOSC_Buzzer::spbtNoSoundCh2Click);
}

// Checked on every show, so a sound device that appears or disappears is reflected the next time
// the window opens.
void TfmOSC_Buzzer::showEvent(QShowEvent* event) {
    // Without a sound device the alarms would stay silent without a word: the window says so.
    const bool silent = !sound::Sound().Available();
    ui->lbSoundSilent->setText(silent ? Text(MessageTextId::strSoundSilent) : QString());
    SetTextColor(ui->lbSoundSilent, QColor(255, 0, 0));
    ui->lbSoundSilent->setVisible(silent);
    QWidget::showEvent(event);
}

bool TfmOSC_Buzzer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        // Returning true swallows a refused key. Keys with no text, such as the arrows, always
        // pass.
        if (edit && !key->text().isEmpty() && !edUcMCh1KeyPress(edit, key->text())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TfmOSC_Buzzer::edUcMCh1KeyPress(QLineEdit* edit, const QString& key) {
    tag_ = 0;
    // Each channel's nine conditions end with its three frequency ones.
    const auto at = std::find(AlarmThresholdEdits.begin(), AlarmThresholdEdits.end(), edit);
    // The position modulo nine separates the two groups. Positions 0 to 5 are mean or AC-level
    // conditions and allow a sign and a decimal point. Positions 6 to 8 are frequencies and take
    // digits only: edFrMCh2 sits at 15, 15 % 9 = 6, so it is digits only.
    const bool voltage = (at - AlarmThresholdEdits.begin()) % (kAlarmCount / 2) < 6;
    return ThresholdKeyAccepted(key, edit->text(), voltage);
}

void TfmOSC_Buzzer::ReadThresholds() {
    tag_ = 1;
    for (int k = 0; k < kAlarmCount; ++k)
        AlarmThresholds[static_cast<size_t>(k)] =
            ParseAlarmThreshold(AlarmThresholdEdits[static_cast<size_t>(k)]->text());
}

void TfmOSC_Buzzer::CheckAlarms(const std::array<AlarmChannel, 2>& channels) {
    if (tag_ == 0) ReadThresholds();
    // AlarmActive is passed to CheckAlarmConditions together with the thresholds and both
    // channels' inputs.
    const std::array<bool, kAlarmCount> sound = CheckAlarmConditions(AlarmThresholds, channels, AlarmActive);
    for (int k = 0; k < kAlarmCount; ++k)
        if (sound[static_cast<size_t>(k)]) PlayAlarmSound(AlarmSoundCombos[static_cast<size_t>(k)]);
}

void TfmOSC_Buzzer::PlayAlarmSound(QComboBox* combo) {
    if (!combo) return;
    const int item = combo->currentIndex();
    // Item 0 means no sound. Index -1 means no list item is selected, which is the state
    // spbtUcMOpenCh1Click sets for a chosen wave file. Files larger than 64 MiB are skipped.
    if (item == 0) return;
    if (item < 0) {
        // A wave file named by the whole text; a file that cannot be read or played is passed over.
        QFile file(combo->currentText());
        if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024) return;
        if (const auto wave = sound::ParseWave(file.readAll())) sound::Sound().PlayWave(*wave);
        return;
    }
    const auto tone = ToneForItem(item);
    if (!tone) return;
    toneThread_.reset(); // the running sequence ends before its next tone
    // Only one tone sequence exists at a time, so a new alarm replaces the one that is running.
    toneThread_ = std::make_unique<TPlayToneThread>(tone->frequency, ToneDuration, tone->count);
    toneThread_->start();
}

void TfmOSC_Buzzer::spbtUcMPlayCh1Click(int k) {
    PlayAlarmSound(AlarmSoundCombo(k));
}

void TfmOSC_Buzzer::spbtUcMOpenCh1Click(int k) {
    DialogFolders& folders = *folders_;
    const dialogs::FileRequest request = FileDialogRequest(
        folders, QStringLiteral("odOpenSound"), CommandTitle(AlarmOpenButtons[static_cast<size_t>(k)]), this);
    const auto name = dialogs::OpenFile(request);
    if (!name) return;
    // The folder is remembered before the file is checked, so it is kept even when the file is
    // refused.
    folders.setFolder(QStringLiteral("odOpenSound"), QFileInfo(*name).absolutePath());
    // The sound is played later without a word when it fails: a file that cannot be played is refused now.
    const text::FileBytes read = text::ReadSmallFile(*name, kAlarmSoundFileLimit);
    QString refused = FileFaultText(read, kAlarmSoundFileLimit);
    if (refused.isEmpty() && !sound::ParseWave(read.bytes)) refused = Text(MessageTextId::strFileNoWave);
    if (!refused.isEmpty()) {
        ShowFileRefusal(*name, refused);
        return;
    }
    QComboBox* combo = AlarmSoundCombo(k);
    // The combo becomes editable so it can show a path that is not in its list. Index -1 tells
    // PlayAlarmSound to play that file.
    combo->setEditable(true);
    combo->setCurrentIndex(-1);
    combo->setEditText(*name);
}

void TfmOSC_Buzzer::spbtNoSoundCh1Click() {
    // Positions 0 to 8 are channel A's conditions; 9 up to kAlarmCount are channel B's.
    for (int k = 0; k < 9; ++k)
        AlarmSoundCombos[static_cast<size_t>(k)]->setCurrentIndex(0);
}

void TfmOSC_Buzzer::spbtNoSoundCh2Click() {
    for (int k = 9; k < kAlarmCount; ++k)
        AlarmSoundCombos[static_cast<size_t>(k)]->setCurrentIndex(0);
}

void TfmOSC_Buzzer::closeEvent(QCloseEvent* event) {
    // Ends any running tone sequence along with the window.
    toneThread_.reset();
    QWidget::closeEvent(event);
}

// Does nothing when there is no alarms window. A channel's tolerance is one twentieth of its volts
// knob's CurValueReal, so 1.0 gives 0.05. A missing knob gives a tolerance of 0.
void CheckSignalAlarms(TfmOSC_Buzzer* alarms, const std::array<const TOscKnob*, 2>& voltsKnobs,
                       const std::array<bool, 2>& on, const std::array<TRSignalParams, 2>& params) {
    if (alarms == nullptr) return;
    auto tolerance = [&voltsKnobs](size_t ch) {
        return voltsKnobs[ch] != nullptr ? voltsKnobs[ch]->CurValueReal() / 20.0 : 0.0;
    };
    std::array<AlarmChannel, 2> channels;
    channels[0] = {on[0], params[0], tolerance(0)};
    channels[1] = {on[1], params[1], tolerance(1)};
    alarms->CheckAlarms(channels);
}

} // namespace quarvel
