// The frame's program-wide state of a test or benchmark program (session, wired windows, remarks, skin ...).
#include "frame/frame_state.h"
#include "support/program_state.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <optional>

namespace {

// A skin is applied to the application itself (its style and palette) besides the state that records it:
// the application's look goes back to what the state found, with the state.
class ApplicationLook {
public:
    ApplicationLook() {
        if (!Application()) return;
        palette_ = QApplication::palette();
        style_ = QApplication::style()->name();
    }
    ~ApplicationLook() {
        if (!Application() || !palette_) return;
        if (QApplication::style()->name() != style_) QApplication::setStyle(QStyleFactory::create(style_));
        if (!(QApplication::palette() == *palette_)) QApplication::setPalette(*palette_);
    }
    ApplicationLook(const ApplicationLook&) = delete;
    ApplicationLook& operator=(const ApplicationLook&) = delete;

private:
    static bool Application() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }
    std::optional<QPalette> palette_;
    QString style_;
};

struct InstalledFrameState {
    ApplicationLook look;
    quarvel::FrameState state;
    quarvel::ScopedFrameState installed{state};
};

const bool frameStateAdded = quarvel::testing::AddProgramState(
    quarvel::testing::StateLayer::Frame, [] { return std::make_shared<InstalledFrameState>(); });

} // namespace
