#pragma once

#include "frame/settings.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QUrl;

namespace Ui {
class TfmMain;
}

namespace quarvel {

class TfmMain;

struct SmoothingItem {
    const char* suffix; // of the item names miEvenningCh1No ... miEvenningCh2Max
    uint8_t level;
    uint8_t order;
};
// No, Min, Middle, Max.
const std::array<SmoothingItem, 4>& SmoothingItems();
// Checks the item of the level (0..3; other values mean Max) and sets the channel's level and order.
void SetSmoothing(TfmMain& window, int channel, int level);
// The level whose item is checked (0 when none is).
int CheckedSmoothingLevel(const TfmMain& window, int channel);

// The three logic-analyser switches: menu items whose check mark is the state. The settings and setup files
// keep the state as the item's former image index.
struct LanSwitch {
    QAction* Ui::TfmMain::*item;
    const char* key;      // the item's name: the index key is the name followed by "Idx"
    const char* olderKey; // the boolean key read when the index key is absent
    int off;
    int on;
    bool olderDefault;
};
// miLANPatch, miLANKeepOUT, miLANCG.
const std::array<LanSwitch, 3>& LanSwitches();
// An index that is neither the on nor the off one reads as off.
bool LanSwitchOnForIndex(const LanSwitch& s, int index);

// The `menu` section's rows, read in the menu step of the start-up and of a setup file.
std::vector<SettingsRow> MenuSettingsRows(TfmMain& window);

// The main window's caption after Get ID.
QString IdentityCaption(uint8_t id);

// Red in bits 0-7, green in 8-15, blue in 16-23; only the low byte of each argument counts.
uint32_t MakeColorRGB(uint32_t red, uint32_t green, uint32_t blue);

// The help file beside the executable (a folder set for tests replaces the executable's).
QString HelpFilePath();
void SetHelpFolder(const QString& folder);
// What opens the help file instead of the desktop's launcher (tests); empty: the launcher again.
void SetHelpOpener(std::function<bool(const QUrl&)> opener);

// The device number shown by the about window: 65535 for a blank calibration record.
uint16_t AboutDeviceNumber(const TRCalibration& calibration);

} // namespace quarvel
