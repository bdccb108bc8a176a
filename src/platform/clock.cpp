/*
 * Keeps the process-wide pointer to the clock in use, which starts on the real steady clock.
 * Implements the real clock's tick, sleep and wait, and the simulated clock's wait. Provides an
 * event whose waits run through whichever clock is installed, so tests advance time instead of
 * blocking.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace quarvel {

namespace {

SystemClock systemClock;
// Atomic, so threads calling CurrentClock read a whole pointer while SetClock replaces it.
std::atomic<Clock*> currentClock{&systemClock};

} // namespace

uint32_t SystemClock::TickCount() {
    using namespace std::chrono;
    // Casting to 32 bits makes the count wrap like a tick counter; TicksSince's unsigned
    // subtraction stays correct across the wrap.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::Sleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SystemClock::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                          const std::function<bool()>& ready, uint32_t ms) {
    return cv.wait_for(lock, std::chrono::milliseconds(ms), ready);
}

bool ManualClock::WaitFor(std::condition_variable&, std::unique_lock<std::mutex>& lock,
                          const std::function<bool()>& ready, uint32_t ms) {
    // A wait that is already satisfied costs no simulated time.
    if (ready()) return true;
    now_ += ms;
    // Let other threads take the lock, as a real wait would.
    lock.unlock();
    std::this_thread::yield();
    lock.lock();
    return ready();
}

Clock& CurrentClock() {
    return *currentClock.load();
}

void SetClock(Clock* clock) {
    currentClock.store(clock ? clock : &systemClock);
}

void ClockEvent::Signal() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    // Notifies after releasing the mutex, so woken waiters can take it at once; set_ was written
    // under the lock their predicate reads it under.
    cv_.notify_all();
}

void ClockEvent::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool ClockEvent::IsSet() {
    std::lock_guard lock(mutex_);
    return set_;
}

bool ClockEvent::Wait(uint32_t ms) {
    std::unique_lock lock(mutex_);
    // The predicate runs with mutex_ held, so it sees set_ as Signal and Reset leave it.
    return CurrentClock().WaitFor(
        cv_, lock, [this] { return set_; }, ms);
}

} // namespace quarvel
