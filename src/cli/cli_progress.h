#pragma once
// The progress line on standard error while a conversion runs: only where a person watches (standard error
// is a terminal), and only once it has taken a second; cleared when it ends.

#include "cli/cli_common.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quarvel::cli {

class ProgressLine {
public:
    ProgressLine(const CliStreams& io, const QString& what);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool shown_ = false;
    std::thread thread_;
    const CliStreams& io_;
};

} // namespace quarvel::cli
