#pragma once

#include "platform/usbkit/sim_signals.h"
#include "platform/usbkit/usbkit.h"

#include <QString>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The simulated device: a model of the device's firmware and boot loader behind the kit interface. It answers
// the vendor requests on the control pipe with replies on the IN pipe, keeps its state (calibration record,
// firmware version, boot-loader mode, memories 0 and 1), logs every setup packet and data block, and fails on
// request (no device, unplug, time-out, short reply, error status, garbage, erased record, second device).
//
// Adding a request: write a handler for (mode, request code) in SimDevice::InstallFirmware (or, from a test,
// SetHandler). It gets the setup fields and the data stage, may change State(), and answers through Reply()
// (the one reply a later read gets) or QueueIn() (blocks read in turn). Streams come from an InSource, asked
// whenever a read finds nothing queued; it may also QueueIn a block with a delay and return false.
namespace quarvel::usbkit {

constexpr uint16_t kVendorId = 0x10C4;
constexpr uint16_t kProductId = 0xEA67;
constexpr size_t kSimCalibrationSize = 512;
constexpr size_t kSimMemorySize = 2048;

struct SimOptions {
    // The device's own processing times (replies become ready after them). Off in tests.
    bool devicePauses = false;
    // A device is plugged in when the kit starts.
    bool plugged = true;
    // Log every setup packet and data block (tests); off in the program, where streams would fill it.
    bool keepLog = true;
    // The file holding the device's calibration record; empty: SimDevice.clb in the program folder.
    QString calibrationFile;
    // What the digital lines and analog inputs carry.
    SimSignals inputs = SimSignals::Defaults();
};

// One vendor request as the device receives it: the setup packet's fields and the data stage.
struct SimRequest {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
    std::vector<uint8_t> data;
};

// The I2C EEPROM's factory contents: cell i holds 255 - i.
std::array<uint8_t, 256> SimEepromContents();

// What the device keeps. Handlers read and change it; the kit's lock is held while they run.
struct SimState {
    std::array<uint8_t, kSimCalibrationSize> calibration{};
    std::array<uint8_t, 5> firmwareVersion{3, 8, 15, 3, 10}; // major, minor, day, month, year
    bool bootLoader = false;
    bool led = false;
    bool outputsReleased = false;
    uint8_t coupling = 0;
    uint8_t calibSelect = 0;
    uint32_t standStep = 0; // the calibration stand's reference within its range's list
    std::array<std::vector<uint8_t>, 2> memory{std::vector<uint8_t>(kSimMemorySize, 0),
                                               std::vector<uint8_t>(kSimMemorySize, 0)};
    uint32_t resetCount = 0;
    // What the analog inputs and the digital lines carry (captures and streams sample it).
    SimSignals inputs = SimSignals::Defaults();
    // The boot loader's flash (the application image), its page buffer of eight 64-byte slots, which slots
    // were loaded since the last program request, and which pages were erased since the last erase request.
    std::vector<uint8_t> flash = std::vector<uint8_t>(16384, 0xFF);
    std::array<uint8_t, 512> pageBuffer{};
    uint8_t loadedSlots = 0;
    std::array<bool, 32> pageErased{};
    bool factoryApplication = true; // the flash holds the factory firmware until it is first erased
    // The last frequency/PWM generator block (request 15).
    std::array<uint8_t, 30> pcaBlock{};
    // The I2C bus behind request 14: the EEPROM's cells and word address, the sensor's pointer, what the last
    // read received, and whether request 6 hands that out (else the last capture).
    std::array<uint8_t, 256> eeprom = SimEepromContents();
    uint8_t eepromAddress = 0;
    uint8_t sensorPointer = 0;
    std::vector<uint8_t> i2cReceived;
    bool readBufferIsI2C = false;
    // Older kinds of the device: one takes the x10 range codes the other way round (9 channel A, 8 channel
    // B), one has an 8-bit converter whose samples' two low bits carry nothing (they read as ones).
    bool oldRangeCodes = false;
    bool eightBit = false;
};

// A plausible fresh calibration record: coefficients near the program's start values, device type 1.
std::array<uint8_t, kSimCalibrationSize> SimDefaultCalibration();

class SimDevice {
public:
    enum class Mode { Application, BootLoader };
    // A request handler; runs on the thread of the transfer, with the kit's lock held.
    using Handler = std::function<void(SimDevice& device, const SimRequest& request)>;
    // Asked for data when a read finds nothing queued on the IN pipe (streams); returns false for none yet.
    using InSource = std::function<bool(SimDevice& device, bool isochronous, uint32_t length,
                                        std::vector<uint8_t>& block)>;

    SimDevice(bool devicePauses, QString calibrationFile);

    SimState& State() { return state_; }
    Mode CurrentMode() const { return state_.bootLoader ? Mode::BootLoader : Mode::Application; }
    bool DevicePauses() const { return devicePauses_; }

    // Adds or replaces the handler of one request code in one mode.
    void SetHandler(Mode mode, uint8_t request, Handler handler);
    // The handler of a request code (empty when none), so a later one can wrap it.
    Handler HandlerOf(Mode mode, uint8_t request) const;
    void SetInSource(InSource source) { inSource_ = std::move(source); }

    // Puts a reply into the IN pipe's buffer, replacing one not yet read; ready after delayMs of device time
    // (only with device pauses on).
    void Reply(std::vector<uint8_t> bytes, uint32_t delayMs = 0);
    // Appends a block to the IN pipe without replacing what is queued.
    void QueueIn(std::vector<uint8_t> bytes, uint32_t delayMs = 0);
    void ClearIn() { in_.clear(); }

    // The stored calibration record and its file. A record the file cannot take whole is not stored: the
    // device keeps the record it had (false).
    void EraseCalibration();
    bool StoreCalibration(const std::array<uint8_t, kSimCalibrationSize>& record);
    void LoadCalibration();

    // Called by the kit.
    void Dispatch(const SimRequest& request);
    void Reset();

private:
    friend class SimKit;
    struct Block {
        std::vector<uint8_t> bytes;
        uint32_t readyAt;
    };
    void InstallFirmware();

    SimState state_;
    bool devicePauses_;
    QString calibrationFile_;
    std::map<std::pair<Mode, uint8_t>, Handler> handlers_;
    InSource inSource_;
    std::deque<Block> in_;
    std::condition_variable* wake_ = nullptr;
};

enum class SimFault {
    Timeout,     // the transfer waits for its whole time-out and fails
    ShortReply,  // a read gets half of the reply
    ErrorStatus, // the transfer fails at once with kStatusStall
    Garbage,     // a read gets bytes that are not the reply
};
enum class SimDirection { Write, Read, Any };

struct SimLogEntry {
    enum class Kind {
        Setup,
        DataOut,
        DataIn,
        Isoch,
        Halt,
        ResetPipe,
        ResetDevice,
        SetInterface,
        Attach,
        Detach
    };
    Kind kind;
    int unit = 1; // 1: the first device, 2: a second one
    uint32_t pipe = 0;
    Status status = kStatusSuccess;
    std::vector<uint8_t> bytes;
};

class SimKit final : public Kit {
public:
    explicit SimKit(SimOptions options = {});
    ~SimKit() override;

    // The first device's model. Touch it between transfers, or hold Lock().
    SimDevice& Device() { return units_[0]->device; }
    std::unique_lock<std::mutex> Lock() { return std::unique_lock(mutex_); }

    // Plugging. Plug and Unplug act on the first device and call the kit's callbacks when it runs.
    void Plug();
    void Unplug();
    // Plugs in another device with the same IDs.
    void AttachSecondDevice();
    DeviceHandle Handle(int unit = 1);

    // Faults: after `after` transfers in that direction have gone through, the next count fail that way
    // (count < 0: until cleared).
    void InjectFault(SimFault fault, SimDirection direction = SimDirection::Any, int count = 1,
                     int after = 0);
    void ClearFaults();
    void FailSetInterface(bool fail);
    // Called at the start of every transfer, on the transfer's thread, without the kit's lock held (it may
    // plug, unplug or inject a fault).
    void SetTransferHook(std::function<void()> hook);

    std::vector<SimLogEntry> Log();
    void ClearLog();
    // The setup packets sent to the first device, in order.
    std::vector<std::vector<uint8_t>> SetupPackets();
    // Transfers now waiting inside the kit (lets a test act once a reader blocks).
    int PendingTransfers();
    bool Initialised();

    Status Init(DriverHandle* driver, const MatchRecord* matches, uint32_t matchCount,
                const EventTable& events, uint32_t options) override;
    void Uninit(DriverHandle driver) override;
    Status SetInterface(DeviceHandle device, uint32_t interfaceNumber, uint32_t alternateSetting) override;
    Status Transfer(DeviceHandle device, uint32_t pipe, bool read, uint32_t options, uint8_t* buffer,
                    uint32_t length, uint32_t* transferred, const uint8_t* setupPacket,
                    uint32_t timeoutMs) override;
    Status TransferIsoch(DeviceHandle device, uint32_t pipe, bool read, uint32_t options, uint8_t* buffer,
                         uint32_t length, uint32_t* transferred, uint32_t timeoutMs) override;
    Status HaltTransfer(DeviceHandle device, uint32_t pipe) override;
    Status ResetPipe(DeviceHandle device, uint32_t pipe) override;
    Status ResetDevice(DeviceHandle device, uint32_t options) override;

private:
    struct Unit {
        Unit(bool pauses, QString file) : device(pauses, std::move(file)) {}
        SimDevice device;
        bool plugged = false;
        bool taken = false; // the attach callback accepted it
        DeviceHandle handle = 0;
        bool controlHalted = false;
        bool inHalted = false;
    };
    struct Fault {
        SimFault fault;
        SimDirection direction;
        int count;
        int after;
    };

    Unit* FindUnit(DeviceHandle device);
    int UnitNumber(const Unit* unit) const;
    bool Matches(const Unit& unit) const;
    // Takes the first fault that applies to a transfer in that direction.
    bool TakeFault(bool read, SimFault& fault);
    void Add(SimLogEntry::Kind kind, int unit, uint32_t pipe, Status status, std::vector<uint8_t> bytes = {});
    // Offers a plugged unit to the attach callback (called without the lock held).
    void Announce(int unitIndex);
    void RunTransferHook();
    Status Wait(std::unique_lock<std::mutex>& lock, Unit& unit, uint32_t pipe, uint32_t timeoutMs,
                const std::function<bool()>& ready);
    Status Read(Unit& unit, std::unique_lock<std::mutex>& lock, bool isochronous, uint8_t* buffer,
                uint32_t length, uint32_t* transferred, uint32_t timeoutMs);

    std::mutex mutex_;
    std::condition_variable cv_;
    SimOptions options_;
    std::vector<std::unique_ptr<Unit>> units_;
    bool initialised_ = false;
    std::vector<MatchRecord> matches_;
    EventTable events_;
    std::vector<Fault> faults_;
    bool failSetInterface_ = false;
    std::function<void()> transferHook_;
    std::vector<SimLogEntry> log_;
    int pending_ = 0;
    int callbacksRunning_ = 0;
    DeviceHandle nextHandle_ = 0x5100;
    uint32_t garbageSeed_ = 0x2545F491;
};

} // namespace quarvel::usbkit
