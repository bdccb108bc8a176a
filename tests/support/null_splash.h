#pragma once

#include "frame/window_list.h"

namespace quarvel {

// A splash that shows nothing: start-up steps run without a window of their own.
class NullSplash : public SplashProgress {
public:
    void setProgress(int, const QString&) override {}
};

} // namespace quarvel
