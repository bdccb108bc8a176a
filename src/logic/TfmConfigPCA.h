#pragma once

#include "frame/settings.h"
#include "logic/pca_config.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <memory>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QRadioButton;
class QCheckBox;

namespace Ui {
class TfmConfigPCA;
}

namespace quarvel {

class LANInstrumentPage;

// The frequency/PWM generator window "Generator": five channels on lines B.0-B.4, each a square wave or a
// PWM signal, sent to the device as one block. Shown modally from the logic-analyser menu.
class TfmConfigPCA : public QDialog {
    Q_OBJECT
public:
    explicit TfmConfigPCA(QWidget* parent = nullptr);
    ~TfmConfigPCA() override;

    Ui::TfmConfigPCA& ui() const { return *ui_; }

    // The channel controls of one tab, in the order the window keeps them.
    struct ChannelControls {
        QCheckBox* on;
        QLabel* connect;
        QRadioButton* modeFrequency;
        QLabel* frequencyCaption;
        QLineEdit* frequency;
        QLabel* frequencyUnit;
        QLabel* frequencyReal;
        QRadioButton* modePWM;
        QLabel* dutyCaption;
        QLineEdit* duty;
        QLabel* dutyUnit;
        QLabel* dutyReal;
    };
    const ChannelControls& Channel(int k) const { return channels_[static_cast<size_t>(k)]; }

    // What the five tabs hold.
    PcaSettings Settings() const;

    // Refreshes the panel of the sender's channel (its Tag); a sender whose Tag is above 4 does nothing.
    void ConfigControl(QObject* sender);
    // Builds and sends the block; a null sender is the start-up or shutdown call ("-----").
    void btApplyClick(QObject* sender);
    // "All channels off" is checked: start-up and shutdown then release every channel.
    bool OffAllChecked() const;
    // The logic-analyser page: its line captions name the channels, its labels show what runs.
    void SetPage(LANInstrumentPage* page);
    void btOkClick();

    // The rows of section PCA.
    std::vector<SettingsRow> SettingsRows();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();

    std::unique_ptr<Ui::TfmConfigPCA> ui_;
    PcaBlock PcaConfigBlock{}; // the last block sent
    std::array<ChannelControls, kPcaChannels> channels_{};
    QPointer<LANInstrumentPage> page_;
};

} // namespace quarvel
