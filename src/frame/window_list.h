#pragma once

#include <QString>

#include <array>
#include <functional>
#include <vector>

class QWidget;

namespace quarvel {

// One window of the program, created once at start-up and kept for the whole run.
struct ProgramWindow {
    const char* variable; // the variable that holds it, e.g. "fmMain"
    int group;            // 1..4: after each group the splash moves on
    std::function<QWidget*()> create;
};

// Where the creation reports its progress: the splash window, or a recorder in tests.
class SplashProgress {
public:
    virtual ~SplashProgress() = default;
    virtual void setProgress(int percent, const QString& caption) = 0;
};

struct SplashStep {
    int percent;
    const char* caption;
};

// The splash after groups 1, 2, 3 and 4. Fixed English texts: no language is loaded yet.
inline constexpr std::array<SplashStep, 4> kSplashSteps = {{
    {30, "Loading modules..."},
    {50, "Loading GUI..."},
    {70, "Almost done..."},
    {100, "Loading resources..."},
}};

using WindowCreator = std::function<QWidget*(const ProgramWindow&)>;

// Creates the windows group by group, each group in list order, and moves the splash after each group
// (also after a group that has no window yet). Windows are created hidden. `create` defaults to each
// entry's own factory; tests pass a recorder. Returns what was created, in creation order.
std::vector<QWidget*> CreateProgramWindows(const std::vector<ProgramWindow>& windows, SplashProgress& splash,
                                           const WindowCreator& create = {});

} // namespace quarvel
