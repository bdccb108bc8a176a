#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <variant>
#include <vector>

class QCheckBox;
class QComboBox;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace quarvel {

// A radio pair of the options window: the variable is true for "signal".
struct OptionRadioPair {
    QRadioButton* screen = nullptr;
    QRadioButton* signal = nullptr;
};

// The options window's controls, which it hands to the pages' rows (TfmOptions fills it from its form). A
// row names its control by a member pointer into this, so that a misspelt or renamed control is a compile
// error, not a control missing at run time.
struct OptionControls {
    // Oscilloscope
    QComboBox* cbOscTdBufIndex = nullptr;
    QComboBox* cbOscPipeSize = nullptr;
    QSpinBox* udOscBufPreTrigger = nullptr;
    QSpinBox* udOscPipePreTrigger = nullptr;
    OptionRadioPair rbOscSnapA;
    OptionRadioPair rbOscSnapB;
    QCheckBox* cbOscForceSmallBuf = nullptr;
    QCheckBox* cbOscDisableAverage = nullptr;
    QCheckBox* cbOscAvtoOnFlt = nullptr;
    QCheckBox* cbOscAvtoOnTrigger = nullptr;
    QCheckBox* cbOscViewIcon = nullptr;
    // Spectrum
    QComboBox* cbFFTFdBufIndex = nullptr;
    QComboBox* cbFFTPipeSize = nullptr;
    QCheckBox* cbFFTDisableAverage = nullptr;
    QCheckBox* cbFFTAvtoOnFlt = nullptr;
    QSpinBox* udFFTCountKNIHam = nullptr;
    QCheckBox* cbFFTViewIcon = nullptr;
    // Recorder
    QComboBox* cbRecIndexDisable = nullptr;
    QComboBox* cbRecIndexHide = nullptr;
    QCheckBox* cbRecDisableAverage = nullptr;
    QCheckBox* cbRecScaleByTd = nullptr;
    QCheckBox* cbRecAskMarkerColor = nullptr;
    QCheckBox* cbRecAskMarkerComent = nullptr;
    QCheckBox* cbRecFastCalc = nullptr;
    QCheckBox* cbRecDrawNoAllPoints = nullptr;
    QCheckBox* cbRecHideTime = nullptr;
    QCheckBox* cbRecBlockReading = nullptr;
    QCheckBox* cbRecDynamicMem = nullptr;
    QCheckBox* cbRecTimeInUs = nullptr;
    // Logic analyser
    QComboBox* cbLANFdBufIndex = nullptr;
    QSpinBox* udLANBufPreTrigger = nullptr;
    QComboBox* cbLANPipeSize = nullptr;
    QSpinBox* udLANPipePreTrigger = nullptr;
    QComboBox* cbLANChExtSmpl = nullptr;
    std::array<QCheckBox*, 8> cbLANUseCh{}; // bus A's lines 0 .. 7
    QCheckBox* cbLanBusAInverse = nullptr;
    QCheckBox* cbLanAvtoOnTrigger = nullptr;
    QCheckBox* cbLanPassGroupFind = nullptr;
    QCheckBox* cbLANViewIcon = nullptr;
};

// The control of a row; its type goes with the row's kind (see OptionKind).
using OptionControl =
    std::variant<QComboBox * OptionControls::*, QSpinBox * OptionControls::*, QCheckBox * OptionControls::*,
                 OptionRadioPair OptionControls::*, std::array<QCheckBox*, 8> OptionControls::*>;

// How an option's control shows its variable.
enum class OptionKind {
    IndexList,   // drop-down list; the variable is the item index
    NumberList,  // drop-down list of numbers; the variable is the number shown
    UpDown,      // a number within [low, high] in steps
    Check,       // check box
    SignalRadio, // radio pair; the variable is true for "signal"
    PanelShown,  // check box: whether a reading-mode panel of the page is shown
    ChannelMask, // eight check boxes; bit i of the variable is box i
};

// What a value from the settings file outside an option's range does.
enum class OptionBounds {
    None,    // taken as it is (the page's own setter may still bound it)
    Clamped, // clamped into the range
    Refused, // leaves the variable as it is (also any negative value of a range from 0 up)
};

// One option of a mode page: its key in section "opt" of the settings file, its control on the page's tab
// of the options window, its range (stated here once, for both) and the page's variable it binds. The page
// makes its rows (ModePage::Options), bound to its own members, so that the frame names no page variable.
struct OptionRow {
    OptionControl control;
    OptionKind kind;
    const char* key;
    std::function<int()> get; // the variable; the kinds with a check box or radio pair give 0 or 1
    std::function<void(int)> set;
    int low = 0;
    int high = 0;
    int step = 1; // the up-down control's step
    OptionBounds bounds = OptionBounds::None;

    // Whether the variable is kept in the file as a Boolean key.
    bool IsSwitch() const {
        return kind == OptionKind::Check || kind == OptionKind::SignalRadio || kind == OptionKind::PanelShown;
    }
    OptionRow& clamped(int lo, int hi) {
        low = lo;
        high = hi;
        bounds = OptionBounds::Clamped;
        return *this;
    }
    OptionRow& refused(int lo, int hi) {
        low = lo;
        high = hi;
        bounds = OptionBounds::Refused;
        return *this;
    }
    OptionRow& steps(int n) {
        step = n;
        return *this;
    }
};

// Rows bound to a page's member, or to its getter and setter.
inline OptionRow IntegerOption(OptionControl control, OptionKind kind, const char* key, int& var) {
    return {control, kind, key, [&var] { return var; }, [&var](int v) { var = v; }};
}
inline OptionRow IntegerOption(OptionControl control, OptionKind kind, const char* key,
                               std::function<int()> get, std::function<void(int)> set) {
    return {control, kind, key, std::move(get), std::move(set)};
}
inline OptionRow SwitchOption(OptionControl control, OptionKind kind, const char* key, bool& var) {
    return {control, kind, key, [&var] { return var ? 1 : 0; }, [&var](int v) { var = v != 0; }};
}
inline OptionRow SwitchOption(OptionControl control, OptionKind kind, const char* key,
                              std::function<bool()> get, std::function<void(bool)> set) {
    return {control, kind, key, [get = std::move(get)] { return get() ? 1 : 0; },
            [set = std::move(set)](int v) { set(v != 0); }};
}
// Whether a panel of the page (its reading-mode panel) is shown.
OptionRow PanelShownOption(OptionControl control, const char* key, QWidget* panel);

// The memory-depth lists ("2048" ... "65536").
QStringList PipeSizeItems();
// The logic analyser's capture sizes "4 K" ... "256 M" (17 items).
QStringList LanPipeSizeItems();
// "B.0" ... "B.7".
QStringList ExternalClockItems();

// The control a row names among the window's controls (a pointer, a radio pair or the eight boxes); empty
// (null) when the row's control is not of type T.
template <typename T> T OptionControlOf(const OptionControls& controls, const OptionControl& control) {
    const auto* member = std::get_if<T OptionControls::*>(&control);
    return member ? controls.**member : T{};
}

// Eight check boxes as a byte (bit i = box i checked), and back.
unsigned char CheckBoxesToMask(const std::array<QCheckBox*, 8>& boxes);
void MaskToCheckBoxes(const std::array<QCheckBox*, 8>& boxes, unsigned mask);

} // namespace quarvel
