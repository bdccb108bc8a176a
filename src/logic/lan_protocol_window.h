#pragma once
// What the protocol windows (UART, SPI, I2C, 1-Wire) share: created hidden at start-up, shown on top without
// taking the focus, channel lists of the sixteen line names that pick a line by a name fragment until the
// user picks one, the logic-analyser page they read and write through, and their error messages.

#include "logic/TfmTerminal.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QComboBox;

namespace quarvel {

class LANInstrumentPage;
class LanCaptureStore;

class LanProtocolWindow : public QDialog {
    Q_OBJECT
public:
    explicit LanProtocolWindow(QWidget* parent = nullptr);

    // The page the window works on; by default the main window's logic-analyser page.
    void SetPage(LANInstrumentPage* page);
    // The I2C terminal the buttons for a protocol's terminal page open.
    void SetTerminal(TfmTerminal* terminal);
    LANInstrumentPage* Page() const;

    // Refills the channel lists (a still valid choice stays) and picks lines by name where the user has not.
    void RefreshChannels();
    void AutoSelectChannels();
    // A channel list's OnChange: the user's choice holds from now on.
    void ChannelChange(QComboBox* combo);

    void FormShow();

protected:
    // The channel lists and the name fragment each one looks for, and the window's OnChange handler of the
    // lists; call once the controls exist.
    void SetChannelCombos(std::vector<std::pair<QComboBox*, QString>> combos,
                          std::function<void(QComboBox*)> change);
    void showEvent(QShowEvent* event) override;
    void ShowError(const QString& text);
    // Closes this window and shows the I2C terminal modally on the page named.
    void OpenTerminalPage(TfmTerminal::ProtocolTab page);
    bool GeneratorMode() const;

private:
    void ConnectPage();
    std::vector<std::pair<QComboBox*, QString>> combos_;
    LANInstrumentPage* page_ = nullptr;
    QPointer<TfmTerminal> terminal_;
};

} // namespace quarvel
