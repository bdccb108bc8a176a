#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace quarvel {

// Tick count and pauses as the device code sees them. The program runs on the system clock; tests install a
// simulated clock so that device pauses and time-outs cost no real time.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps around like a 32-bit tick counter.
    virtual uint32_t TickCount() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // Waits on cv (lock held by the caller) until ready() holds or ms have passed; returns ready().
    virtual bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                         const std::function<bool()>& ready, uint32_t ms) = 0;
};

// Real time.
class SystemClock final : public Clock {
public:
    uint32_t TickCount() override;
    void Sleep(uint32_t ms) override;
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 const std::function<bool()>& ready, uint32_t ms) override;
};

// Simulated time: a pause or a wait that is not satisfied at once advances the time by its length and returns
// at once. Safe to use from several threads.
class ManualClock final : public Clock {
public:
    explicit ManualClock(uint32_t start = 1000) : now_(start) {}
    uint32_t TickCount() override { return now_.load(); }
    void Sleep(uint32_t ms) override { now_ += ms; }
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 const std::function<bool()>& ready, uint32_t ms) override;
    void Advance(uint32_t ms) { now_ += ms; }

private:
    std::atomic<uint32_t> now_;
};

// The clock in use (the system clock unless one was installed).
Clock& CurrentClock();
// Installs a clock for the whole process; nullptr goes back to the system clock. The caller keeps it alive.
void SetClock(Clock* clock);

// Shorthands on the clock in use.
inline uint32_t TickCount() {
    return CurrentClock().TickCount();
}
inline void Pause(uint32_t ms) {
    CurrentClock().Sleep(ms);
}
// Milliseconds from start to now, correct across the tick counter's wrap-around.
inline uint32_t TicksSince(uint32_t start) {
    return TickCount() - start;
}

// A manual-reset event whose waits run on the clock in use.
class ClockEvent {
public:
    void Signal();
    void Reset();
    bool IsSet();
    // True when signalled within ms.
    bool Wait(uint32_t ms);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

// Installs a clock for a scope (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : previous_(&CurrentClock()) { SetClock(&clock); }
    ~ScopedClock() { SetClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

} // namespace quarvel
