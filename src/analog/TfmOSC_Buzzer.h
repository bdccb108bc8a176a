#pragma once

#include "analog/osc_buzzer.h"
#include "frame/file_dialogs.h"

#include <QWidget>

#include <array>
#include <memory>

class QComboBox;
class QLineEdit;
class QAbstractButton;

namespace Ui {
class TfmOSC_Buzzer;
}

namespace quarvel {

// "Sounds": eighteen alarm conditions on the measured values of both channels, each with its threshold and
// its sound (one or two beeps, or a wave file). Checked after every oscilloscope or spectrum measurement.
class TfmOSC_Buzzer : public QWidget {
    Q_OBJECT

public:
    explicit TfmOSC_Buzzer(QWidget* parent = nullptr);
    ~TfmOSC_Buzzer() override;

    // After a measurement: the channels' values (with whether each was measured and its volts knob).
    void CheckAlarms(const std::array<AlarmChannel, 2>& channels);
    void ReadThresholds();
    void PlayAlarmSound(QComboBox* combo);

    // A key typed into a threshold edit (all 18): the thresholds are read again before the next check; true
    // when the edit takes the key.
    bool edUcMCh1KeyPress(QLineEdit* edit, const QString& key);
    // The play and open buttons of alarm k (all 18).
    void spbtUcMPlayCh1Click(int k);
    void spbtUcMOpenCh1Click(int k);
    void spbtNoSoundCh1Click();
    void spbtNoSoundCh2Click();

    QLineEdit* AlarmThresholdEdit(int k) const { return AlarmThresholdEdits[static_cast<size_t>(k)]; }
    QComboBox* AlarmSoundCombo(int k) const { return AlarmSoundCombos[static_cast<size_t>(k)]; }
    const std::array<double, kAlarmCount>& Thresholds() const { return AlarmThresholds; }
    // 0: the thresholds are read again before the next check.
    int Tag() const { return tag_; }
    // The running tone sequence, if any (tests).
    TPlayToneThread* ToneThread() const { return toneThread_.get(); }

    // The program's dialog folders, which the window's file dialogs start in and remember (the wiring hands
    // them over; a window on its own keeps its own).
    void SetDialogFolders(DialogFolders* folders) { folders_.Set(folders); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();

    std::unique_ptr<Ui::TfmOSC_Buzzer> ui;
    std::array<QLineEdit*, kAlarmCount> AlarmThresholdEdits{};
    std::array<QComboBox*, kAlarmCount> AlarmSoundCombos{};
    std::array<QAbstractButton*, kAlarmCount> AlarmOpenButtons{};
    std::array<QAbstractButton*, kAlarmCount> AlarmPlayButtons{};
    std::array<double, kAlarmCount> AlarmThresholds{};
    std::array<bool, kAlarmCount> AlarmActive{};
    int tag_ = 0;
    std::unique_ptr<TPlayToneThread> toneThread_;
    WindowDialogFolders folders_;
};

class TOscKnob;

// After a page's measurement, with the channels' volts knobs: the alarms are checked when there is a window
// (either page that measures hands its own, as wired), the "=" tolerance of the voltages a twentieth of each
// channel's volts per division.
void CheckSignalAlarms(TfmOSC_Buzzer* alarms, const std::array<const TOscKnob*, 2>& voltsKnobs,
                       const std::array<bool, 2>& on, const std::array<TRSignalParams, 2>& params);

} // namespace quarvel
