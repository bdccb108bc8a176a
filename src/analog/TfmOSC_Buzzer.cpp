#include "analog/TfmOSC_Buzzer.h"

#include "analog/analog_widgets.h"
#include "frame/file_dialogs.h"
#include "frame/session.h"
#include "language/message_texts.h"
#include "platform/dialogs/dialogs.h"
#include "platform/sound/sound_output.h"
#include "ui_TfmOSC_Buzzer.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QShowEvent>

namespace quarvel {

namespace {

const char* const kConditionNames[9] = {"UcM", "UcL", "UcE", "UvM", "UvL", "UvE", "FrM", "FrL", "FrE"};

QString Name(const char* prefix, int k, const char* suffix) {
    return QStringLiteral("%1%2%3Ch%4")
        .arg(QLatin1String(prefix), QLatin1String(kConditionNames[k % 9]), QLatin1String(suffix))
        .arg(k / 9 + 1);
}

// What a threshold edit takes: digits; in the voltage edits also one "-" and one decimal separator.
bool ThresholdKeyAccepted(const QString& typed, const QString& current, bool voltage) {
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
    for (int k = 0; k < kAlarmCount; ++k) {
        QLineEdit* edit = findChild<QLineEdit*>(Name("ed", k, ""));
        QComboBox* combo = findChild<QComboBox*>(Name("cb", k, "Sound"));
        AlarmThresholdEdits[static_cast<size_t>(k)] = edit;
        AlarmSoundCombos[static_cast<size_t>(k)] = combo;
        edit->setText(DefaultAlarmThreshold(k));
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this] { tag_ = 0; });
        combo->setCurrentIndex(0);
        auto* open = findChild<QAbstractButton*>(Name("spbt", k, "Open"));
        auto* play = findChild<QAbstractButton*>(Name("spbt", k, "Play"));
        open->setProperty("Tag", k);
        play->setProperty("Tag", k);
        connect(open, &QAbstractButton::clicked, this, [this, k] { spbtUcMOpenCh1Click(k); });
        connect(play, &QAbstractButton::clicked, this, [this, k] { spbtUcMPlayCh1Click(k); });
    }
    connect(ui->spbtNoSoundCh1, &QAbstractButton::clicked, this, &TfmOSC_Buzzer::spbtNoSoundCh1Click);
    connect(ui->spbtNoSoundCh2, &QAbstractButton::clicked, this, &TfmOSC_Buzzer::spbtNoSoundCh2Click);
}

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
        if (edit && !key->text().isEmpty() && !edUcMCh1KeyPress(edit, key->text())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TfmOSC_Buzzer::edUcMCh1KeyPress(QLineEdit* edit, const QString& key) {
    tag_ = 0;
    const bool voltage = !edit->objectName().contains(QLatin1String("Fr"));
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
    const std::array<bool, kAlarmCount> sound = CheckAlarmConditions(AlarmThresholds, channels, AlarmActive);
    for (int k = 0; k < kAlarmCount; ++k)
        if (sound[static_cast<size_t>(k)]) PlayAlarmSound(AlarmSoundCombos[static_cast<size_t>(k)]);
}

void TfmOSC_Buzzer::PlayAlarmSound(QComboBox* combo) {
    if (!combo) return;
    const int item = combo->currentIndex();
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
    toneThread_ = std::make_unique<TPlayToneThread>(tone->frequency, ToneDuration, tone->count);
    toneThread_->start();
}

void TfmOSC_Buzzer::spbtUcMPlayCh1Click(int k) {
    PlayAlarmSound(AlarmSoundCombo(k));
}

void TfmOSC_Buzzer::spbtUcMOpenCh1Click(int k) {
    DialogFolders& folders = Session().frame.dialogFolders;
    const dialogs::FileRequest request =
        FileDialogRequest(QStringLiteral("odOpenSound"),
                          CommandTitle(findChild<QAbstractButton*>(Name("spbt", k, "Open"))), this);
    const auto name = dialogs::OpenFile(request);
    if (!name) return;
    folders.setFolder(QStringLiteral("odOpenSound"), QFileInfo(*name).absolutePath());
    QComboBox* combo = AlarmSoundCombo(k);
    combo->setEditable(true);
    combo->setCurrentIndex(-1);
    combo->setEditText(*name);
}

void TfmOSC_Buzzer::spbtNoSoundCh1Click() {
    for (int k = 0; k < 9; ++k)
        AlarmSoundCombos[static_cast<size_t>(k)]->setCurrentIndex(0);
}

void TfmOSC_Buzzer::spbtNoSoundCh2Click() {
    for (int k = 9; k < kAlarmCount; ++k)
        AlarmSoundCombos[static_cast<size_t>(k)]->setCurrentIndex(0);
}

void TfmOSC_Buzzer::closeEvent(QCloseEvent* event) {
    toneThread_.reset();
    QWidget::closeEvent(event);
}

} // namespace quarvel
