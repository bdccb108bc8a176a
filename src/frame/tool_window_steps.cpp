#include "frame/tool_window_steps.h"

#include "frame/TfmColor.h"
#include "frame/TfmMain.h"
#include "frame/TfmOptions.h"
#include "frame/frame_windows.h"
#include "frame/session.h"
#include "frame/skins.h"
#include "frame/startup.h"

#include <QPointer>

namespace quarvel {

void AddToolWindowSteps(StartupSequence& sequence, TfmMain* main) {
    using S = StartupStepId;
    const QPointer<TfmMain> window(main);
    sequence.add(S::DefaultSkin, [window] {
        if (window)
            window->LoadDefaultSkin();
        else
            LoadDefaultSkin(nullptr);
    });
    // The stored skin: a name that names none is reported once and gives way to the default skin's name,
    // so that the name always names the skin in use.
    sequence.add(S::SkinName, [window] {
        QString& name = Session().frame.CurrentSkinName;
        if (ApplySkin(name, window)) return StepResult::Done();
        name = QString::fromLatin1(kDefaultSkinName);
        return StepResult::Failed(QStringLiteral("Skin not found!"));
    });
    sequence.add(S::OptionsReload, [] {
        if (TfmOptions* options = WiredFrameWindows().fmOptions) options->spCancelClick();
    });
    sequence.add(S::SectionColor, [] {
        if (TfmColor* colours = WiredFrameWindows().fmColor) {
            colours->cbFonChange();
            colours->btOKClick(nullptr);
        }
    });
}

} // namespace quarvel
