#include "frame/tool_window_steps.h"

#include "frame/TfmMain.h"
#include "frame/TfmOptions.h"
#include "frame/startup.h"

namespace quarvel {

void AddToolWindowSteps(StartupSequence& sequence) {
    using S = StartupStepId;
    sequence.add(S::OptionsReload, [] {
        if (auto* options = qobject_cast<TfmOptions*>(FindProgramWindow(QStringLiteral("fmOptions"))))
            options->spCancelClick();
    });
}

} // namespace quarvel
