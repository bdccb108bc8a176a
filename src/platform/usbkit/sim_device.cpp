/*
 * The simulated device and the kit that stands in for the USB driver around it. SimDevice keeps
 * request handlers keyed by mode and request code and dispatches each control write to one of
 * them. Handlers answer by queueing IN blocks, each with a time at which it becomes readable. The
 * calibration record lives in the device state and is mirrored to a file. SimKit holds the units
 * with their plug state and handles, and calls the attach and detach callbacks outside its mutex,
 * counting them so that Uninit can wait for them. Reads wait on one condition variable until a
 * reply is ready, the pipe halts or the device goes; injected faults and the log are applied along
 * the way, and Init must come before any transfer.
 */
#include "platform/usbkit/sim_device.h"

#include "platform/usbkit/sim_boot_loader.h"
#include "platform/usbkit/sim_capture.h"
#include "platform/usbkit/sim_i2c.h"
#include "platform/usbkit/sim_pca.h"
#include "platform/usbkit/sim_stand.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quarvel::usbkit {

namespace {

// Request codes the firmware and the boot loader answer here.
enum : uint8_t {
    kGetId = 0,
    kLedOn = 1,
    kLedOff = 2,
    kBootLoader = 3,
    kWriteMemory = 8,
    kReleaseOutputs = 9,
    kGetVersion = 10,
    kReadCalibration = 11,
    kStoreCalibration = 12,
    kCalibSelect = 16,
    kSetCoupling = 17,
};

// The device's processing times, in ms (only with device pauses on).
constexpr uint32_t kIdDelay = 5;
constexpr uint32_t kVersionDelay = 5;
constexpr uint32_t kCalibrationDelay = 60;

// Writes the IEEE bit pattern lowest byte first whatever the host's byte order, because the shifts
// act on the integer value: 1.0 (0x3FF0000000000000) becomes 00 00 00 00 00 00 F0 3F.
void PutDouble(uint8_t* at, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

} // namespace

std::array<uint8_t, kSimCalibrationSize> SimDefaultCalibration() {
    std::array<uint8_t, kSimCalibrationSize> record;
    record.fill(0xFF); // unused flash stays erased
    // The eight doubles fill bytes 0-63 in this order; the rest of the record stays 0xFF apart
    // from bytes 256-258.
    const double coefficients[8] = {21.6843, 0.000653121, 2.18214, 6.54190e-05,
                                    21.8012, 0.000651402, 2.16397, 6.57611e-05};
    for (int i = 0; i < 8; ++i)
        PutDouble(record.data() + 8 * i, coefficients[i]);
    record[256] = 1;    // device type: two analog channels
    // The device number is stored low byte first: 0x05 * 256 + 0x39 = 1280 + 57 = 1337.
    record[257] = 0x39; // device number 1337
    record[258] = 0x05;
    return record;
}

// ---- SimDevice -------------------------------------------------------------------------------------------

SimDevice::SimDevice(bool devicePauses, QString calibrationFile)
    : devicePauses_(devicePauses), calibrationFile_(std::move(calibrationFile)) {
    InstallFirmware();
    // May rewrite the calibration file with the factory record when the file is missing or has the
    // wrong size.
    LoadCalibration();
}

// Replaces any handler already set for the same mode and request, so the installer that runs later
// wins.
void SimDevice::SetHandler(Mode mode, uint8_t request, Handler handler) {
    handlers_[{mode, request}] = std::move(handler);
}

// Gives an empty std::function when no handler exists, which the caller must test before calling
// it.
SimDevice::Handler SimDevice::HandlerOf(Mode mode, uint8_t request) const {
    const auto it = handlers_.find({mode, request});
    return it == handlers_.end() ? Handler() : it->second;
}

// Drops every unread reply first, so the next read returns the answer to this request; QueueIn
// appends instead.
void SimDevice::Reply(std::vector<uint8_t> bytes, uint32_t delayMs) {
    in_.clear();
    QueueIn(std::move(bytes), delayMs);
}

void SimDevice::QueueIn(std::vector<uint8_t> bytes, uint32_t delayMs) {
    // Without device pauses a reply is ready at once. The notification wakes a read blocked in
    // SimKit::Wait so that it checks the queue again.
    in_.push_back({std::move(bytes), TickCount() + (devicePauses_ ? delayMs : 0)});
    if (wake_) wake_->notify_all();
}

void SimDevice::EraseCalibration() {
    std::array<uint8_t, kSimCalibrationSize> erased;
    erased.fill(0xFF);
    StoreCalibration(erased);
}

// The file is written before memory, so a failed write leaves the old record in state and returns
// false. With no file configured, only memory changes and the result is true.
bool SimDevice::StoreCalibration(const std::array<uint8_t, kSimCalibrationSize>& record) {
    if (!calibrationFile_.isEmpty()) {
        const QString failure = WriteFileReplacing(
            calibrationFile_, QByteArray(reinterpret_cast<const char*>(record.data()), kSimCalibrationSize));
        // As a device whose memory refuses the record: it keeps the old one, which a read-back shows.
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "Simulated device: unable to write to %s\n%s\n",
                         QFile::encodeName(calibrationFile_).constData(), failure.toLocal8Bit().constData());
            return false;
        }
    }
    state_.calibration = record;
    return true;
}

void SimDevice::LoadCalibration() {
    state_.calibration = SimDefaultCalibration();
    if (calibrationFile_.isEmpty()) return;
    QFile file(calibrationFile_);
    if (file.open(QIODevice::ReadOnly)) {
        // Reads one byte more than a record, so a longer file fails the size test just as a
        // shorter one does and is replaced at the end.
        const QByteArray bytes = file.read(kSimCalibrationSize + 1);
        if (bytes.size() == static_cast<qsizetype>(kSimCalibrationSize)) {
            std::memcpy(state_.calibration.data(), bytes.constData(), kSimCalibrationSize);
            return;
        }
    }
    StoreCalibration(state_.calibration); // a fresh device: its factory record
}

// The lookup uses the current mode, so one request code can reach different handlers in
// application and boot-loader mode.
void SimDevice::Dispatch(const SimRequest& request) {
    const auto it = handlers_.find({CurrentMode(), request.request});
    if (it != handlers_.end()) it->second(*this, request);
    // Requests the running code does not know are accepted and ignored.
}

// Unread replies are discarded. The counter is kept in the state that handlers can see.
void SimDevice::Reset() {
    in_.clear();
    ++state_.resetCount;
}

void SimDevice::InstallFirmware() {
    const Mode app = Mode::Application;
    const Mode boot = Mode::BootLoader;
    SetHandler(app, kGetId, [](SimDevice& d, const SimRequest&) { d.Reply({0xAA}, kIdDelay); });
    SetHandler(boot, kGetId, [](SimDevice& d, const SimRequest&) { d.Reply({0x55}, kIdDelay); });
    SetHandler(app, kLedOn, [](SimDevice& d, const SimRequest&) { d.state_.led = true; });
    SetHandler(app, kLedOff, [](SimDevice& d, const SimRequest&) { d.state_.led = false; });
    SetHandler(app, kBootLoader, [](SimDevice& d, const SimRequest&) {
        d.state_.bootLoader = true;
        d.in_.clear();
    });
    // value selects memory 0 or 1 and index gives the offset. Data past the end is cut off, so 10
    // bytes at offset size-4 copy only 4; an offset out of range or a value above 1 is ignored.
    SetHandler(app, kWriteMemory, [](SimDevice& d, const SimRequest& r) {
        if (r.value > 1) return;
        auto& memory = d.state_.memory[r.value];
        const size_t offset = r.index;
        if (offset >= memory.size()) return;
        const size_t n = std::min(r.data.size(), memory.size() - offset);
        std::copy_n(r.data.begin(), n, memory.begin() + static_cast<std::ptrdiff_t>(offset));
    });
    SetHandler(app, kReleaseOutputs,
               [](SimDevice& d, const SimRequest&) { d.state_.outputsReleased = true; });
    SetHandler(app, kGetVersion, [](SimDevice& d, const SimRequest&) {
        const auto& v = d.state_.firmwareVersion;
        d.Reply({v.begin(), v.end()}, kVersionDelay);
    });
    SetHandler(app, kReadCalibration, [](SimDevice& d, const SimRequest&) {
        const auto& c = d.state_.calibration;
        d.Reply({c.begin(), c.end()}, kCalibrationDelay);
    });
    // The record written into memory 1 becomes the stored calibration.
    SetHandler(app, kStoreCalibration, [](SimDevice& d, const SimRequest&) {
        std::array<uint8_t, kSimCalibrationSize> record;
        // Takes the first kSimCalibrationSize bytes of memory 1 as they stand, whether or not
        // request 8 wrote them all.
        std::copy_n(d.state_.memory[1].begin(), kSimCalibrationSize, record.begin());
        d.StoreCalibration(record);
    });
    SetHandler(app, kCalibSelect, [](SimDevice& d, const SimRequest& r) {
        if (!r.data.empty()) d.state_.calibSelect = r.data[0];
    });
    SetHandler(app, kSetCoupling, [](SimDevice& d, const SimRequest& r) {
        if (!r.data.empty()) d.state_.coupling = r.data[0];
    });
    // These installers run after the basic requests, so any of them that sets one of the codes
    // above replaces that handler.
    InstallCaptureFirmware(*this);
    InstallPcaFirmware(*this);
    InstallI2CFirmware(*this); // after the captures: it shares their request 6
    InstallBootLoader(*this);
    InstallCalibrationStand(*this);
}

// ---- SimKit ----------------------------------------------------------------------------------------------

SimKit::SimKit(SimOptions options) : options_(std::move(options)) {
    if (options_.calibrationFile.isEmpty())
        options_.calibrationFile = QDir(ProgramFolder()).filePath("SimDevice.clb");
    // Only the first unit gets a calibration file; units added by AttachSecondDevice keep their
    // record in memory only.
    units_.push_back(std::make_unique<Unit>(options_.devicePauses, options_.calibrationFile));
    // Lets the device's QueueIn wake transfers blocked on the kit's condition variable.
    units_[0]->device.wake_ = &cv_;
    units_[0]->device.State().inputs = options_.inputs;
    units_[0]->plugged = options_.plugged;
    // Handles come from a counter that only grows, so a handle kept from before an unplug no
    // longer matches in FindUnit.
    if (units_[0]->plugged) units_[0]->handle = nextHandle_++;
}

// Clearing initialised_ and waking waiters makes every blocked Wait return kStatusNoDevice through
// its gone check.
SimKit::~SimKit() {
    std::lock_guard lock(mutex_);
    initialised_ = false;
    cv_.notify_all();
}

// A replug clears halts, boot-loader mode and queued replies, and takes a new handle. Announce
// runs after the lock is released because it locks and calls out itself.
void SimKit::Plug() {
    {
        std::lock_guard lock(mutex_);
        Unit& unit = *units_[0];
        if (unit.plugged) return;
        unit.plugged = true;
        unit.taken = false;
        unit.controlHalted = unit.inHalted = false;
        unit.handle = nextHandle_++;
        unit.device.state_.bootLoader = false;
        unit.device.ClearIn();
    }
    Announce(0);
}

// The detach callback runs only for a unit the client took while initialised. It is called outside
// the lock, and callbacksRunning_ counts it so that Uninit waits until it returns.
void SimKit::Unplug() {
    DetachCallback detach = nullptr;
    void* userData = nullptr;
    DeviceHandle handle = 0;
    {
        std::lock_guard lock(mutex_);
        Unit& unit = *units_[0];
        if (!unit.plugged) return;
        if (initialised_ && unit.taken) {
            detach = events_.detach;
            userData = events_.userData;
            Add(SimLogEntry::Kind::Detach, 1, 0, kStatusSuccess);
        }
        handle = unit.handle;
        unit.plugged = false;
        unit.taken = false;
        unit.handle = 0;
        if (detach) ++callbacksRunning_;
        cv_.notify_all();
    }
    if (detach) {
        detach(handle, userData);
        std::lock_guard lock(mutex_);
        --callbacksRunning_;
        cv_.notify_all();
    }
}

void SimKit::AttachSecondDevice() {
    {
        std::lock_guard lock(mutex_);
        // Announced as the next index; in DeviceInfo its last field is 2 plus that index, so the
        // second unit gets 3.
        auto unit = std::make_unique<Unit>(options_.devicePauses, QString());
        unit->device.wake_ = &cv_;
        unit->plugged = true;
        unit->handle = nextHandle_++;
        units_.push_back(std::move(unit));
    }
    Announce(static_cast<int>(units_.size()) - 1);
}

DeviceHandle SimKit::Handle(int unit) {
    std::lock_guard lock(mutex_);
    // Unit numbers are 1-based, as in the log; any other number gives handle 0.
    return unit >= 1 && unit <= static_cast<int>(units_.size()) ? units_[unit - 1]->handle : 0;
}

void SimKit::InjectFault(SimFault fault, SimDirection direction, int count, int after) {
    std::lock_guard lock(mutex_);
    faults_.push_back({fault, direction, count, after});
}

void SimKit::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
    failSetInterface_ = false;
}

void SimKit::FailSetInterface(bool fail) {
    std::lock_guard lock(mutex_);
    failSetInterface_ = fail;
}

std::vector<SimLogEntry> SimKit::Log() {
    std::lock_guard lock(mutex_);
    return log_;
}

void SimKit::ClearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

std::vector<std::vector<uint8_t>> SimKit::SetupPackets() {
    std::lock_guard lock(mutex_);
    std::vector<std::vector<uint8_t>> packets;
    for (const auto& e : log_)
        if (e.kind == SimLogEntry::Kind::Setup && e.unit == 1) packets.push_back(e.bytes);
    return packets;
}

int SimKit::PendingTransfers() {
    std::lock_guard lock(mutex_);
    return pending_;
}

bool SimKit::Initialised() {
    std::lock_guard lock(mutex_);
    return initialised_;
}

Status SimKit::Init(DriverHandle* driver, const MatchRecord* matches, uint32_t matchCount,
                    const EventTable& events, uint32_t) {
    if (!driver || (matchCount > 0 && !matches)) return kStatusInvalidParameter;
    {
        std::lock_guard lock(mutex_);
        // A second Init without Uninit fails and leaves the first registration in place.
        if (initialised_) return kStatusBusy;
        initialised_ = true;
        matches_.assign(matches, matches + matchCount);
        events_ = events;
        *driver = 0xD1;
    }
    // Announces outside the lock, since Announce locks the mutex and calls the attach callback.
    for (size_t i = 0; i < units_.size(); ++i)
        Announce(static_cast<int>(i));
    return kStatusSuccess;
}

void SimKit::Uninit(DriverHandle) {
    std::unique_lock lock(mutex_);
    // Clearing initialised_ first stops Announce and Unplug from starting new callbacks; the wait
    // then drains those already running. Clearing taken lets a later Init announce the units
    // again.
    initialised_ = false;
    cv_.wait(lock, [this] { return callbacksRunning_ == 0; }); // no callback runs after Uninit
    events_ = {};
    for (auto& unit : units_)
        unit->taken = false;
    cv_.notify_all();
}

bool SimKit::Matches(const Unit&) const {
    // An empty list matches everything, and a zero vendor or product id acts as a wildcard. Every
    // unit is tested against the same ids.
    if (matches_.empty()) return true;
    return std::any_of(matches_.begin(), matches_.end(), [](const MatchRecord& m) {
        return (m.vendorId == 0 || m.vendorId == kVendorId) &&
               (m.productId == 0 || m.productId == kProductId);
    });
}

void SimKit::Announce(int unitIndex) {
    AttachCallback attach = nullptr;
    void* userData = nullptr;
    DeviceHandle handle = 0;
    {
        std::lock_guard lock(mutex_);
        Unit& unit = *units_[unitIndex];
        if (!initialised_ || !unit.plugged || unit.taken || !Matches(unit) || !events_.attach) return;
        attach = events_.attach;
        userData = events_.userData;
        handle = unit.handle;
        Add(SimLogEntry::Kind::Attach, unitIndex + 1, 0, kStatusSuccess);
        ++callbacksRunning_;
    }
    const DeviceInfo info{kVendorId, kProductId, 1, static_cast<uint8_t>(2 + unitIndex)};
    // The callback's answer counts only if the unit still has this handle and the driver is still
    // initialised; an unplug, replug or Uninit during the call discards it.
    const bool taken = attach(handle, info, userData);
    std::lock_guard lock(mutex_);
    Unit& unit = *units_[unitIndex];
    if (unit.handle == handle && initialised_) unit.taken = taken;
    --callbacksRunning_;
    cv_.notify_all();
}

SimKit::Unit* SimKit::FindUnit(DeviceHandle device) {
    if (device == 0) return nullptr;
    // An unplugged unit never matches, even when its stale handle does.
    for (auto& unit : units_)
        if (unit->plugged && unit->handle == device) return unit.get();
    return nullptr;
}

int SimKit::UnitNumber(const Unit* unit) const {
    for (size_t i = 0; i < units_.size(); ++i)
        if (units_[i].get() == unit) return static_cast<int>(i) + 1;
    return 0;
}

// Uses the first applicable fault in injection order. While its `after` is above zero, each
// transfer only decrements it and gets no fault, and later entries are not tried. A count of 0
// never expires. Example: {Garbage, Read, count 2, after 1} leaves read 1 clean, garbles reads 2
// and 3, and is then erased.
bool SimKit::TakeFault(bool read, SimFault& fault) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        const bool applies =
            it->direction == SimDirection::Any ||
            (read ? it->direction == SimDirection::Read : it->direction == SimDirection::Write);
        if (!applies) continue;
        if (read == false && it->fault != SimFault::Timeout && it->fault != SimFault::ErrorStatus)
            continue; // short and garbage replies concern reads only
        if (it->after > 0) {
            --it->after;
            return false;
        }
        fault = it->fault;
        if (it->count > 0 && --it->count == 0) faults_.erase(it);
        return true;
    }
    return false;
}

void SimKit::Add(SimLogEntry::Kind kind, int unit, uint32_t pipe, Status status, std::vector<uint8_t> bytes) {
    // Called with the mutex held.
    if (!options_.keepLog) return;
    log_.push_back({kind, unit, pipe, status, std::move(bytes)});
}

Status SimKit::SetInterface(DeviceHandle device, uint32_t interfaceNumber, uint32_t alternateSetting) {
    std::lock_guard lock(mutex_);
    Unit* unit = FindUnit(device);
    Status status = kStatusSuccess;
    if (!unit)
        status = kStatusNoDevice;
    else if (interfaceNumber != 0 || alternateSetting != 0)
        status = kStatusInvalidParameter;
    else if (failSetInterface_)
        status = kStatusStall;
    // Failures are logged too, with unit number 0 when the handle is unknown.
    Add(SimLogEntry::Kind::SetInterface, UnitNumber(unit), 0, status,
        {static_cast<uint8_t>(interfaceNumber), static_cast<uint8_t>(alternateSetting)});
    return status;
}

// Waits until ready() holds, the pipe is halted, the device goes, or the time-out (0: none) runs out.
Status SimKit::Wait(std::unique_lock<std::mutex>& lock, Unit& unit, uint32_t pipe, uint32_t timeoutMs,
                    const std::function<bool()>& ready) {
    // The handle is captured so that an unplug and replug during the wait counts as the device
    // going.
    const DeviceHandle handle = unit.handle;
    auto halted = [&] { return pipe == kControlPipe ? unit.controlHalted : unit.inHalted; };
    auto gone = [&] { return !initialised_ || !unit.plugged || unit.handle != handle; };
    const uint32_t start = TickCount();
    // pending_ counts blocked transfers so that PendingTransfers can show a read is waiting.
    ++pending_;
    cv_.notify_all();
    Status status = kStatusTimeout;
    for (;;) {
        if (gone()) {
            status = kStatusNoDevice;
            break;
        }
        if (halted()) {
            status = kStatusHalted;
            break;
        }
        if (ready()) {
            status = kStatusSuccess;
            break;
        }
        // The sleep runs until the front reply's ready time, at least 1 ms, capped by the
        // remaining time-out. Example: a reply ready in 60 ms with a 20 ms time-out, 5 ms elapsed,
        // waits 15 ms. The signed difference keeps this right when the tick count wraps.
        uint32_t wait = 1000; // re-check now and then (a reply's ready time needs no notification)
        if (!unit.device.in_.empty()) {
            const int32_t untilReady = static_cast<int32_t>(unit.device.in_.front().readyAt - TickCount());
            wait = static_cast<uint32_t>(std::max<int32_t>(untilReady, 1));
        }
        if (timeoutMs != 0) {
            const uint32_t elapsed = TickCount() - start;
            if (elapsed >= timeoutMs) break;
            wait = std::min(wait, timeoutMs - elapsed);
        }
        CurrentClock().WaitFor(
            cv_, lock, [&] { return gone() || halted() || ready(); }, wait);
    }
    --pending_;
    return status;
}

void SimKit::SetTransferHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    transferHook_ = std::move(hook);
}

void SimKit::RunTransferHook() {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        hook = transferHook_;
    }
    if (hook) hook();
}

Status SimKit::Transfer(DeviceHandle device, uint32_t pipe, bool read, uint32_t, uint8_t* buffer,
                        uint32_t length, uint32_t* transferred, const uint8_t* setupPacket,
                        uint32_t timeoutMs) {
    // The hook runs before the mutex is taken, so it may call kit methods that lock.
    RunTransferHook();
    if (transferred) *transferred = 0;
    if (length > 0 && !buffer) return kStatusInvalidParameter;
    std::unique_lock lock(mutex_);
    Unit* unit = FindUnit(device);
    if (!unit || !initialised_) return kStatusNoDevice;
    const int number = UnitNumber(unit);

    if (pipe == kInPipe && read) return Read(*unit, lock, false, buffer, length, transferred, timeoutMs);
    if (pipe != kControlPipe || read || !setupPacket)
        return kStatusInvalidParameter; // the device has only vendor writes on pipe 0 and reads on 0x83

    SimRequest request;
    request.requestType = setupPacket[0];
    request.request = setupPacket[1];
    // Setup fields are little-endian: bytes 2-3 are the value, 4-5 the index, 6-7 the length.
    request.value = static_cast<uint16_t>(setupPacket[2] | setupPacket[3] << 8);
    request.index = static_cast<uint16_t>(setupPacket[4] | setupPacket[5] << 8);
    request.length = static_cast<uint16_t>(setupPacket[6] | setupPacket[7] << 8);
    request.data.assign(buffer, buffer + length);

    Status status = kStatusSuccess;
    SimFault fault;
    if (unit->controlHalted)
        status = kStatusHalted;
    else if (TakeFault(false, fault))
        status = fault == SimFault::Timeout ? Wait(lock, *unit, pipe, timeoutMs, [] { return false; })
                                            : kStatusStall;
    if (status == kStatusSuccess && request.length != length)
        status = kStatusInvalidParameter; // the data stage must match the setup's length
    // The request is logged before dispatch and even when it fails; only a successful one reaches
    // the device.
    Add(SimLogEntry::Kind::Setup, number, pipe, status, {setupPacket, setupPacket + 8});
    if (length > 0) Add(SimLogEntry::Kind::DataOut, number, pipe, status, request.data);
    if (status != kStatusSuccess) return status;
    unit->device.Dispatch(request);
    if (transferred) *transferred = length;
    cv_.notify_all();
    return kStatusSuccess;
}

Status SimKit::TransferIsoch(DeviceHandle device, uint32_t pipe, bool read, uint32_t, uint8_t* buffer,
                             uint32_t length, uint32_t* transferred, uint32_t timeoutMs) {
    RunTransferHook();
    if (transferred) *transferred = 0;
    if (length > 0 && !buffer) return kStatusInvalidParameter;
    std::unique_lock lock(mutex_);
    Unit* unit = FindUnit(device);
    if (!unit || !initialised_) return kStatusNoDevice;
    if (pipe != kInPipe || !read) return kStatusInvalidParameter;
    return Read(*unit, lock, true, buffer, length, transferred, timeoutMs);
}

Status SimKit::Read(Unit& unit, std::unique_lock<std::mutex>& lock, bool isochronous, uint8_t* buffer,
                    uint32_t length, uint32_t* transferred, uint32_t timeoutMs) {
    const int number = UnitNumber(&unit);
    const auto kind = isochronous ? SimLogEntry::Kind::Isoch : SimLogEntry::Kind::DataIn;
    SimDevice& device = unit.device;
    SimFault fault;
    // A halted pipe does not use up an injected fault.
    const bool faulty = !unit.inHalted && TakeFault(true, fault);
    // An error fault discards the queued replies and stalls without waiting.
    if (faulty && fault == SimFault::ErrorStatus) {
        device.ClearIn();
        Add(kind, number, kInPipe, kStatusStall);
        return kStatusStall;
    }
    auto ready = [&] {
        if (faulty && fault == SimFault::Timeout) return false;
        // The IN source is asked only when the queue is empty. Its block is ready at once, and
        // asking happens inside ready(), under the lock.
        if (device.in_.empty() && device.inSource_) {
            std::vector<uint8_t> block;
            if (device.inSource_(device, isochronous, length, block))
                device.in_.push_back({std::move(block), TickCount()});
        }
        return !device.in_.empty() && static_cast<int32_t>(TickCount() - device.in_.front().readyAt) >= 0;
    };
    const Status status = Wait(lock, unit, kInPipe, timeoutMs, ready);
    if (status != kStatusSuccess) {
        Add(kind, number, kInPipe, status);
        return status;
    }
    std::vector<uint8_t>& front = device.in_.front().bytes;
    size_t n = std::min<size_t>(length, front.size());
    std::vector<uint8_t> delivered(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
    // A short read leaves the rest of the block at the front for the next read. Example: 512 bytes
    // read from a 1412-byte block leaves 900.
    front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
    if (front.empty()) device.in_.pop_front();
    // The block is consumed before halving, so the dropped half is lost: 5 bytes delivered become
    // 2.
    if (faulty && fault == SimFault::ShortReply) delivered.resize(delivered.size() / 2);
    if (faulty && fault == SimFault::Garbage)
        for (auto& b : delivered) {
            // A linear congruential step whose top byte replaces each byte; the byte count is kept
            // and the sequence continues across reads.
            garbageSeed_ = garbageSeed_ * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(garbageSeed_ >> 24);
        }
    if (!delivered.empty()) std::memcpy(buffer, delivered.data(), delivered.size());
    if (transferred) *transferred = static_cast<uint32_t>(delivered.size());
    Add(kind, number, kInPipe, kStatusSuccess, std::move(delivered));
    return kStatusSuccess;
}

Status SimKit::HaltTransfer(DeviceHandle device, uint32_t pipe) {
    std::lock_guard lock(mutex_);
    Unit* unit = FindUnit(device);
    if (!unit) return kStatusNoDevice;
    if (pipe == kControlPipe)
        unit->controlHalted = true;
    else if (pipe == kInPipe)
        unit->inHalted = true;
    else
        return kStatusInvalidParameter;
    Add(SimLogEntry::Kind::Halt, UnitNumber(unit), pipe, kStatusSuccess);
    // Wakes blocked transfers so they return kStatusHalted. The halt stays until ResetPipe,
    // ResetDevice or a replug.
    cv_.notify_all();
    return kStatusSuccess;
}

Status SimKit::ResetPipe(DeviceHandle device, uint32_t pipe) {
    std::lock_guard lock(mutex_);
    Unit* unit = FindUnit(device);
    if (!unit) return kStatusNoDevice;
    if (pipe == kControlPipe)
        unit->controlHalted = false;
    else if (pipe == kInPipe)
        unit->inHalted = false;
    else
        return kStatusInvalidParameter;
    Add(SimLogEntry::Kind::ResetPipe, UnitNumber(unit), pipe, kStatusSuccess);
    return kStatusSuccess;
}

Status SimKit::ResetDevice(DeviceHandle device, uint32_t) {
    std::lock_guard lock(mutex_);
    Unit* unit = FindUnit(device);
    if (!unit) return kStatusNoDevice;
    // A device reset clears both halts and drops the device's unread replies.
    unit->controlHalted = unit->inHalted = false;
    unit->device.Reset();
    Add(SimLogEntry::Kind::ResetDevice, UnitNumber(unit), 0, kStatusSuccess);
    return kStatusSuccess;
}

} // namespace quarvel::usbkit
