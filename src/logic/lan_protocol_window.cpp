/*
 * Base behaviour of the protocol dialogs: a page whose ChannelNamesChanged signal refills every
 * registered channel list, and a "Tag" property on each list that marks whether the user has
 * picked a line (1) or not (0). SetChannelCombos registers the lists once the controls exist.
 * RefreshChannels and each show of the window call AutoSelectChannels, which picks a line by name
 * fragment only in lists still tagged 0.
 */
#include "logic/lan_protocol_window.h"

#include "frame/TfmMain.h"
#include "logic/LANInstrumentPage.h"
#include "logic/TfmTerminal.h"
#include "logic/lan_channels.h"
#include "platform/dialogs/dialogs.h"

#include <QComboBox>
#include <QTabWidget>
#include <QToolButton>

namespace quarvel {

LanProtocolWindow::LanProtocolWindow(QWidget* parent) : QDialog(parent) {
    // The window stays above others and opens without taking the focus from the window in use.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void LanProtocolWindow::SetPage(LANInstrumentPage* page) {
    // Drops every connection from the old page to this window, so a page switched away from no
    // longer refills these lists.
    if (page_ != nullptr) disconnect(page_, nullptr, this, nullptr);
    page_ = page;
    ConnectPage();
}

void LanProtocolWindow::SetTerminal(TfmTerminal* terminal) {
    terminal_ = terminal;
}

LANInstrumentPage* LanProtocolWindow::Page() const {
    return page_;
}

void LanProtocolWindow::ConnectPage() {
    if (page_ == nullptr) return;
    connect(page_, &LANInstrumentPage::ChannelNamesChanged, this, [this] { RefreshChannels(); });
    // Clears the pointer when the page is destroyed, so later refills and GeneratorMode see no
    // page rather than a dangling one.
    connect(page_, &QObject::destroyed, this, [this] { page_ = nullptr; });
    RefreshChannels();
}

void LanProtocolWindow::SetChannelCombos(std::vector<std::pair<QComboBox*, QString>> combos,
                                         std::function<void(QComboBox*)> change) {
    combos_ = std::move(combos);
    for (auto& [combo, fragment] : combos_) {
        combo->setProperty("Tag", 0);
        QComboBox* c = combo;
        // The activated signal comes only from user picks, not from setCurrentIndex, so automatic
        // selection never sets the flag.
        connect(combo, &QComboBox::activated, this, [change, c] { change(c); });
    }
    if (Page() == nullptr) {
        // Without a page the lists still name the sixteen lines.
        for (auto& [combo, fragment] : combos_)
            for (int k = combo->count(); k < kLANChannels; ++k)
                combo->addItem(LANDefaultChannelName(k));
    }
}

void LanProtocolWindow::RefreshChannels() {
    for (auto& [combo, fragment] : combos_) {
        if (page_ != nullptr) page_->LANFillChannelCombo(combo, false, false);
        // A refill clears the flag of every list, so the auto-selection below picks again in all
        // of them.
        combo->setProperty("Tag", 0);
    }
    AutoSelectChannels();
}

void LanProtocolWindow::AutoSelectChannels() {
    for (auto& [combo, fragment] : combos_) {
        if (combo->property("Tag").toInt() != 0) continue;
        // Only the first sixteen entries are searched; the first whose upper-cased text contains
        // the fragment wins, and a list with no match keeps its current item.
        for (int k = 0; k < kLANChannels && k < combo->count(); ++k) {
            if (combo->itemText(k).toUpper().contains(fragment)) {
                combo->setCurrentIndex(k);
                break;
            }
        }
    }
}

void LanProtocolWindow::ChannelChange(QComboBox* combo) {
    combo->setProperty("Tag", 1);
}

void LanProtocolWindow::FormShow() {
    AutoSelectChannels();
}

void LanProtocolWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void LanProtocolWindow::ShowError(const QString& text) {
    dialogs::ShowMessage(text, windowTitle(), dialogs::Icon::Error, dialogs::Ok);
}

void LanProtocolWindow::OpenTerminalPage(TfmTerminal::ProtocolTab page) {
    close();
    // QPointer makes this false once the terminal is destroyed; exec then blocks until the
    // terminal closes.
    if (!terminal_) return;
    terminal_->ShowProtocolTab(page);
    terminal_->exec();
}

bool LanProtocolWindow::GeneratorMode() const {
    const LANInstrumentPage* page = Page();
    return page != nullptr && page->BusBIsGenerator();
}

} // namespace quarvel
