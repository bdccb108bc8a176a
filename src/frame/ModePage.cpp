#include "frame/ModePage.h"

#include "frame/OscKnob.h"

namespace quarvel {

void ApplyKnobPresets(QWidget& page) {
    for (TOscKnob* knob : page.findChildren<TOscKnob*>())
        if (const auto preset = MainWindowKnobPreset(knob->objectName())) ApplyKnobPreset(*knob, *preset);
}

} // namespace quarvel
