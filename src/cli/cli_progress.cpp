#include "cli/cli_progress.h"

#include "language/message_texts.h"

#include <chrono>

namespace quarvel::cli {

ProgressLine::ProgressLine(const CliStreams& io, const QString& what) : io_(io) {
    if (!io.progress) return;
    // The unit is read here, on the thread that owns the texts.
    thread_ = std::thread([this, what, unit = Text(MessageTextId::strDim_sek)] {
        using namespace std::chrono;
        const auto start = steady_clock::now();
        std::unique_lock lock(mutex_);
        // Nothing for what ends within a second; then a line every half second.
        auto next = start + seconds(1);
        while (!wake_.wait_until(lock, next, [this] { return done_; })) {
            const double elapsed = duration<double>(steady_clock::now() - start).count();
            Print(io_.err, QStringLiteral("\r%1 ... %2%3").arg(what).arg(elapsed, 0, 'f', 1).arg(unit));
            std::fflush(io_.err);
            shown_ = true;
            next += milliseconds(500);
        }
    });
}

ProgressLine::~ProgressLine() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (shown_) Print(io_.err, QStringLiteral("\r\033[K"));
}

} // namespace quarvel::cli
