/*
 * Reads a comma-separated list of name@when fault items and carries them out on a SimKit: at one
 * transfer number, every n transfers, or a time after the driver is built. ParseSimFaults keeps
 * the valid items and writes one error message per rejected item. SimFaultDriver counts transfers
 * through the kit's transfer hook and runs timed events on its own thread. Both paths end in
 * Strike, which turns each kind into kit calls. CreateSimKitWithFaults returns a pointer to the
 * kit whose owner also holds the driver.
 */
#include "platform/usbkit/sim_faults.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace quarvel::usbkit {
namespace {

struct Name {
    const char* text;
    SimFaultKind kind;
};
constexpr Name kNames[] = {
    {"unplug", SimFaultKind::Unplug},   {"replug", SimFaultKind::Replug},
    {"timeout", SimFaultKind::Timeout}, {"short", SimFaultKind::Short},
    {"garbage", SimFaultKind::Garbage}, {"error", SimFaultKind::Error},
    {"second", SimFaultKind::Second},   {"interface", SimFaultKind::Interface},
};

// Only these kinds are accepted in the every:n form.
bool Repeatable(SimFaultKind kind) {
    return kind == SimFaultKind::Timeout || kind == SimFaultKind::Short || kind == SimFaultKind::Garbage ||
           kind == SimFaultKind::Error;
}

// A whole number from 0 to a day's worth of milliseconds or a billion transfers.
bool ParseCount(QStringView text, int64_t limit, int64_t& out) {
    // Twelve digits at most keeps v well inside int64_t before the limit check. Signs, spaces and
    // empty text are rejected.
    if (text.isEmpty() || text.size() > 12) return false;
    int64_t v = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    if (v > limit) return false;
    out = v;
    return true;
}

bool ParseItem(QStringView item, SimFaultEvent& event) {
    const qsizetype at = item.indexOf(u'@');
    // at <= 0 rejects both a missing '@' (-1) and an empty name ("@5").
    if (at <= 0) return false;
    const QStringView name = item.left(at).trimmed();
    QStringView when = item.mid(at + 1).trimmed();
    bool known = false;
    for (const Name& n : kNames)
        if (name.compare(QLatin1String(n.text), Qt::CaseInsensitive) == 0) {
            event.kind = n.kind;
            known = true;
        }
    if (!known) return false;
    constexpr int64_t kDayMs = 24LL * 3600 * 1000;
    constexpr int64_t kManyTransfers = 1000000000LL;
    // The forms are checked in this order, and "ms" must come before "s" because it also ends in
    // s. For example, "every:3" repeats, "250ms" means 250 ms, "3s" means 3000 ms, and a bare "7"
    // means the seventh transfer.
    if (when.startsWith(u"every:", Qt::CaseInsensitive)) {
        event.when = SimFaultEvent::When::EveryTransfers;
        return Repeatable(event.kind) && ParseCount(when.mid(6), kManyTransfers, event.n) && event.n > 0;
    }
    if (when.endsWith(u"ms", Qt::CaseInsensitive)) {
        event.when = SimFaultEvent::When::AfterMs;
        // "0ms" is accepted, and the constructor strikes such an event at once.
        return ParseCount(when.chopped(2), kDayMs, event.n);
    }
    if (when.endsWith(u"s", Qt::CaseInsensitive)) {
        event.when = SimFaultEvent::When::AfterMs;
        // The seconds limit is a day's milliseconds over 1000, so the value after multiplying
        // stays within a day.
        if (!ParseCount(when.chopped(1), kDayMs / 1000, event.n)) return false;
        event.n *= 1000;
        return true;
    }
    event.when = SimFaultEvent::When::AtTransfer;
    // Zero is refused because OnTransfer's count starts at 1.
    return ParseCount(when, kManyTransfers, event.n) && event.n > 0;
}

} // namespace

SimFaultPlan ParseSimFaults(const QString& text) {
    SimFaultPlan plan;
    // SkipEmptyParts drops ",,"; the isEmpty check below drops items that are only spaces.
    for (const QString& raw : text.split(u',', Qt::SkipEmptyParts)) {
        const QString item = raw.trimmed();
        if (item.isEmpty()) continue;
        SimFaultEvent event;
        if (ParseItem(item, event))
            plan.events.push_back(event);
        else
            plan.errors.append(
                QStringLiteral("QUARVEL_SIM_FAULTS: \"%1\" is not a fault@when item; left out").arg(item));
    }
    return plan;
}

SimFaultDriver::SimFaultDriver(SimKit& kit, std::vector<SimFaultEvent> events)
    : kit_(kit), events_(std::move(events)) {
    kit_.SetTransferHook([this] { OnTransfer(); });
    // A fault at 0 ms is there from the start: struck here, before anything can open the device, rather than
    // racing the first open from the timer thread.
    for (const SimFaultEvent& e : events_)
        if (e.when == SimFaultEvent::When::AfterMs && e.n <= 0) Strike(e.kind);
    const bool timed = std::any_of(events_.begin(), events_.end(), [](const SimFaultEvent& e) {
        return e.when == SimFaultEvent::When::AfterMs && e.n > 0;
    });
    // The thread is started only when some timed event lies in the future.
    if (timed) timer_ = std::thread([this] { TimerLoop(); });
}

SimFaultDriver::~SimFaultDriver() {
    // The hook is removed first, so no transfer calls into a driver being destroyed; stop_ then
    // ends the timer's wait.
    kit_.SetTransferHook(nullptr);
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    if (timer_.joinable()) timer_.join();
}

int64_t SimFaultDriver::Transfers() {
    std::lock_guard lock(mutex_);
    return transfers_;
}

// Due kinds are collected under mutex_ and struck after it is released, so mutex_ is not held
// during kit calls. For example, every:3 strikes at transfers 3, 6, 9 and so on.
void SimFaultDriver::OnTransfer() {
    std::vector<SimFaultKind> due;
    {
        std::lock_guard lock(mutex_);
        const int64_t n = ++transfers_;
        for (const SimFaultEvent& e : events_) {
            if ((e.when == SimFaultEvent::When::AtTransfer && e.n == n) ||
                (e.when == SimFaultEvent::When::EveryTransfers && n % e.n == 0))
                due.push_back(e.kind);
        }
    }
    for (SimFaultKind kind : due)
        Strike(kind);
}

void SimFaultDriver::TimerLoop() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::vector<SimFaultEvent> timed;
    for (const SimFaultEvent& e : events_)
        if (e.when == SimFaultEvent::When::AfterMs && e.n > 0) timed.push_back(e);
    // stable_sort keeps events with the same time in their listed order. Each wait is measured
    // from start, so the time a strike takes does not delay the later events.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const SimFaultEvent& a, const SimFaultEvent& b) { return a.n < b.n; });
    for (const SimFaultEvent& e : timed) {
        std::unique_lock lock(mutex_);
        // wait_until returns true only when stop_ is set, so the destructor can end the loop
        // early.
        if (cv_.wait_until(lock, start + std::chrono::milliseconds(e.n), [this] { return stop_; })) return;
        lock.unlock();
        Strike(e.kind);
    }
}

// Each injected fault uses the defaults (count 1, after 0), so it hits the next matching transfer.
// Short and Garbage apply to reads only. Replug clears the set-interface failure that Interface
// switches on before the device comes back.
void SimFaultDriver::Strike(SimFaultKind kind) {
    switch (kind) {
    case SimFaultKind::Unplug:
        kit_.Unplug();
        break;
    case SimFaultKind::Replug:
        kit_.FailSetInterface(false);
        kit_.Unplug();
        kit_.Plug();
        break;
    case SimFaultKind::Timeout:
        kit_.InjectFault(SimFault::Timeout);
        break;
    case SimFaultKind::Short:
        kit_.InjectFault(SimFault::ShortReply, SimDirection::Read);
        break;
    case SimFaultKind::Garbage:
        kit_.InjectFault(SimFault::Garbage, SimDirection::Read);
        break;
    case SimFaultKind::Error:
        kit_.InjectFault(SimFault::ErrorStatus);
        break;
    case SimFaultKind::Second:
        kit_.AttachSecondDevice();
        break;
    case SimFaultKind::Interface:
        kit_.FailSetInterface(true);
        kit_.Unplug();
        kit_.Plug();
        break;
    }
}

namespace {

// The kit and the driver that acts on it, released driver first.
struct KitWithFaults {
    std::shared_ptr<SimKit> kit;
    std::unique_ptr<SimFaultDriver> driver;
    ~KitWithFaults() { driver.reset(); }
};

} // namespace

std::shared_ptr<Kit> CreateSimKitWithFaults(SimOptions options, const QString& faults) {
    auto kit = std::make_shared<SimKit>(options);
    const SimFaultPlan plan = ParseSimFaults(faults);
    for (const QString& error : plan.errors)
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    // With no events, the plain kit is returned and no hook or thread is set up.
    if (plan.events.empty()) return kit;
    auto holder = std::make_shared<KitWithFaults>();
    holder->kit = kit;
    holder->driver = std::make_unique<SimFaultDriver>(*kit, plan.events);
    // The aliasing constructor points at the kit but owns the holder, so the driver lives exactly
    // as long as the returned pointer.
    return std::shared_ptr<Kit>(holder, kit.get());
}

} // namespace quarvel::usbkit
