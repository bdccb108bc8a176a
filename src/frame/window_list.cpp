/*
 * Builds the program's windows in splash groups. For each group from 1 to 4 it creates the
 * matching entries in list order, through `create` when one is given, then advances the splash.
 * Entries with any other group are never created.
 */
#include "frame/window_list.h"

namespace quarvel {

std::vector<QWidget*> CreateProgramWindows(const std::vector<ProgramWindow>& windows, SplashProgress& splash,
                                           const WindowCreator& create) {
    std::vector<QWidget*> created;
    for (int group = 1; group <= static_cast<int>(kSplashSteps.size()); ++group) {
        for (const ProgramWindow& window : windows) {
            if (window.group != group) continue;
            created.push_back(create ? create(window) : window.create());
        }
        const SplashStep& step = kSplashSteps[group - 1];
        splash.setProgress(step.percent, QString::fromLatin1(step.caption));
    }
    return created;
}

} // namespace quarvel
