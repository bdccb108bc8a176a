#pragma once

#include "logic/lan_channels.h"

#include <QObject>
#include <QPointer>
#include <array>
#include <functional>

class QLabel;
class QToolButton;

namespace quarvel {

class LANInstrumentPage;
class TfmLANSetup;

// The sixteen captions beside the logic-analyser chart: their names and colours, the channel dialog, the
// channel setup file and their placement beside the lines.
class LanChannelCaptions : public QObject {
    Q_OBJECT
public:
    explicit LanChannelCaptions(LANInstrumentPage& page);

    QLabel* Caption(int channel) const { return LANCaptionLabels[static_cast<size_t>(channel)]; }
    QColor Colour(int channel) const;
    QToolButton* OpenButton() const { return open_; }
    QToolButton* SaveButton() const { return save_; }
    // How the channel dialog is run; tests answer it without a window.
    std::function<bool(TfmLANSetup&)> runDialog;
    // The program's line dialog; without one the captions make their own.
    void SetSetupDialog(TfmLANSetup* dialog);

    // LANChannelNames from the captions (the settings file fills them), lines in their colours, the lists.
    void LANApplyChannelCaptions();
    // Names and colours of every channel at once, then captions, lines, the generator labels and the lists.
    void ApplySetup(const LanChannelSetup& setup);
    LanChannelSetup CurrentSetup() const;
    void lbLANChA0CaptionClick(QLabel* caption);
    void sbSaveLANSetupClick();
    void sbOpenLANSetupClick();
    void LANLayoutCaptions();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetColour(int channel, const QColor& colour);
    void Refresh();

    LANInstrumentPage& page_;
    std::array<QLabel*, kLANChannels> LANCaptionLabels{};
    QToolButton* open_ = nullptr;
    QToolButton* save_ = nullptr;
    TfmLANSetup* ownDialog_ = nullptr;
    QPointer<TfmLANSetup> setupDialog_;
};

} // namespace quarvel
