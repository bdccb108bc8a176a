#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QWidget;

namespace quarvel {

// How an option's control shows its variable.
enum class OptionKind {
    IndexList,   // drop-down list; the variable is the item index
    NumberList,  // drop-down list of numbers; the variable is the number shown
    UpDown,      // a number within [low, high] in steps
    Check,       // check box
    SignalRadio, // radio pair "<name>Screen" / "<name>Signal"; the variable is true for "signal"
    PanelShown,  // check box: whether a reading-mode panel of the page is shown
    ChannelMask, // eight check boxes "<name>0" .. "<name>7"; bit i of the variable is box i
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
    const char* control; // the control, or for SignalRadio and ChannelMask the prefix of the controls' names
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
inline OptionRow IntegerOption(const char* control, OptionKind kind, const char* key, int& var) {
    return {control, kind, key, [&var] { return var; }, [&var](int v) { var = v; }};
}
inline OptionRow IntegerOption(const char* control, OptionKind kind, const char* key,
                               std::function<int()> get, std::function<void(int)> set) {
    return {control, kind, key, std::move(get), std::move(set)};
}
inline OptionRow SwitchOption(const char* control, OptionKind kind, const char* key, bool& var) {
    return {control, kind, key, [&var] { return var ? 1 : 0; }, [&var](int v) { var = v != 0; }};
}
inline OptionRow SwitchOption(const char* control, OptionKind kind, const char* key,
                              std::function<bool()> get, std::function<void(bool)> set) {
    return {control, kind, key, [get = std::move(get)] { return get() ? 1 : 0; },
            [set = std::move(set)](int v) { set(v != 0); }};
}
// Whether a panel of the page (its reading-mode panel) is shown.
OptionRow PanelShownOption(const char* control, const char* key, QWidget* panel);

// The memory-depth lists ("2048" ... "65536").
QStringList PipeSizeItems();
// The logic analyser's capture sizes "4 K" ... "256 M" (17 items).
QStringList LanPipeSizeItems();
// "B.0" ... "B.7".
QStringList ExternalClockItems();

// The control (or page panel) a row names: row names are the option file's keys.
QWidget* OptionNamedWidget(const QWidget& root, const QString& name);
template <typename T> T* OptionControl(const QWidget& root, const QString& name) {
    return qobject_cast<T*>(OptionNamedWidget(root, name));
}

// The eight check boxes named prefix + "0" .. "7" as a byte (bit i = box i checked), and back.
unsigned char CheckBoxesToMask(const QWidget& window, const QString& prefix);
void MaskToCheckBoxes(QWidget& window, const QString& prefix, unsigned mask);

} // namespace quarvel
