#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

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

// One option of the options window: its tab (= mode page), control, kind and range, and the variable of
// the page that owns it (a property of that page; for PanelShown the panel's name).
struct OptionRow {
    int page;
    const char* control;
    OptionKind kind;
    const char* variable;
    int low = 0;
    int high = 0;
    int step = 1;
};

// The options in tab order (oscilloscope, spectrum, recorder, logic analyser), as the window copies them.
const std::vector<OptionRow>& OptionRows();

// The memory-depth lists ("2048" ... "65536").
QStringList PipeSizeItems();
// The logic analyser's capture sizes "4 K" ... "256 M" (17 items).
QStringList LanPipeSizeItems();
// "B.0" ... "B.7".
QStringList ExternalClockItems();

// Where a variable read from a settings file is clamped to what its control can show; false for variables
// without such a range (check boxes, the memory depths, the mask).
bool OptionRange(const QString& variable, int& low, int& high);

// The control (or page panel) a row names: row names are the option file's keys.
QWidget* OptionNamedWidget(const QWidget& root, const QString& name);
template <typename T> T* OptionControl(const QWidget& root, const QString& name) {
    return qobject_cast<T*>(OptionNamedWidget(root, name));
}

// The eight check boxes named prefix + "0" .. "7" as a byte (bit i = box i checked), and back.
unsigned char CheckBoxesToMask(const QWidget& window, const QString& prefix);
void MaskToCheckBoxes(QWidget& window, const QString& prefix, unsigned mask);

} // namespace quarvel
