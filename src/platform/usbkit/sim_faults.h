#pragma once

#include "platform/usbkit/sim_device.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Faults of the simulated device chosen from outside the program (the environment variable
// QUARVEL_SIM_FAULTS), so that a user or a test run can watch every mode meet them:
//
//   QUARVEL_SIM_FAULTS="unplug@5s,replug@8s,timeout@every:20,short@3"
//
// Each item is a fault and when it strikes, separated by "@":
//   unplug     the device is pulled out (it stays out until a replug)
//   replug     the device is pulled out if it is in, and plugged back in
//   timeout    one transfer waits for its whole time-out and fails
//   short      one read gets half of its reply
//   garbage    one read gets bytes that are not the reply
//   error      one transfer fails at once with an error status
//   second     a second device with the same IDs is plugged in
//   interface  the device is plugged in again and refuses its interface selection (absent for the
//              program) until a replug
// and the moment:
//   5s, 250ms  that long after the kit started (real time)
//   3          at the third transfer (a fault that concerns reads only strikes the first read from there)
//   every:20   at every twentieth transfer (timeout, short, garbage and error only)
namespace quarvel::usbkit {

enum class SimFaultKind { Unplug, Replug, Timeout, Short, Garbage, Error, Second, Interface };

struct SimFaultEvent {
    enum class When { AfterMs, AtTransfer, EveryTransfers };
    SimFaultKind kind = SimFaultKind::Unplug;
    When when = When::AfterMs;
    int64_t n = 0; // milliseconds or transfers
    bool operator==(const SimFaultEvent&) const = default;
};

struct SimFaultPlan {
    std::vector<SimFaultEvent> events;
    QStringList errors; // one line per item that could not be read (the item is left out)
};

SimFaultPlan ParseSimFaults(const QString& text);

// Makes the plan happen on a kit: transfer counts through the kit's transfer hook, times through a thread
// of its own. Destroy it before the kit.
class SimFaultDriver {
public:
    SimFaultDriver(SimKit& kit, std::vector<SimFaultEvent> events);
    ~SimFaultDriver();
    SimFaultDriver(const SimFaultDriver&) = delete;
    SimFaultDriver& operator=(const SimFaultDriver&) = delete;

    // Transfers seen so far.
    int64_t Transfers();

private:
    void OnTransfer();
    void Strike(SimFaultKind kind);
    void TimerLoop();

    SimKit& kit_;
    std::vector<SimFaultEvent> events_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    int64_t transfers_ = 0;
    std::thread timer_;
};

// The simulated kit for the program with the faults of QUARVEL_SIM_FAULTS (none when it is unset); items
// that cannot be read are reported on standard error and left out.
std::shared_ptr<Kit> CreateSimKitWithFaults(SimOptions options, const QString& faults);

} // namespace quarvel::usbkit
