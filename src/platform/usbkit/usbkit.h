#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The USB kit: the few operations the device link needs from a USB layer. Two backends implement it: libusb
// (the real device) and the simulated device.
namespace quarvel::usbkit {

using Status = uint32_t;             // 0 = success
using DriverHandle = std::uintptr_t; // 0 = kit not initialised
using DeviceHandle = std::uintptr_t; // 0 = no device

enum : Status {
    kStatusSuccess = 0,
    kStatusTimeout = 0x20000001,  // the transfer's time-out ran out
    kStatusNoDevice = 0x20000002, // no such device, or it was unplugged
    kStatusHalted = 0x20000003,   // the pipe was halted; transfers fail until it is reset
    kStatusStall = 0x20000004,    // the device refused the request
    kStatusIoError = 0x20000005,  // the transfer failed on the bus
    kStatusInvalidParameter = 0x20000006,
    kStatusNotInitialised = 0x20000007, // the kit could not start
    kStatusAccessDenied = 0x20000008,   // the device node may not be opened
    kStatusBusy = 0x20000009,           // the interface is claimed by another program
    kStatusOverflow = 0x2000000A,       // the device sent more than was asked for
    kStatusNotSupported = 0x2000000B,
    kStatusNoMemory = 0x2000000C,
};

// Text for a status code (shown in the exchange-error message).
std::string StatusText(Status status);

// Pipe numbers.
constexpr uint32_t kControlPipe = 0;
constexpr uint32_t kInPipe = 0x83;

// One match record; a zero field means "any". Zero-filled, then the IDs written.
struct MatchRecord {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t deviceClass = 0;
    uint8_t deviceSubClass = 0;
    uint8_t interfaceClass = 0;
    uint8_t interfaceSubClass = 0;
    uint8_t interfaceProtocol = 0;
};

struct DeviceInfo {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t busNumber = 0;
    uint8_t address = 0;
};

// Called on the kit's own thread (or during Init for a device already present). The attach callback returns
// true to take the device; a device refused gets no further calls.
using AttachCallback = bool (*)(DeviceHandle device, const DeviceInfo& info, void* userData);
using DetachCallback = void (*)(DeviceHandle device, void* userData);

struct EventTable {
    AttachCallback attach = nullptr;
    DetachCallback detach = nullptr;
    void* userData = nullptr;
};

// The kit. Every transfer is synchronous; transfers on different pipes may run at the same time from
// different threads. Halting a pipe makes a pending transfer on it return kStatusHalted at once, and every
// later transfer on that pipe fails the same way until the pipe or the device is reset, so that a reader
// that retries sees the stop too.
class Kit {
public:
    virtual ~Kit() = default;

    // Starts the kit for the devices that match one of the records. The attach callback runs for each
    // matching device already present before Init returns, and later on the kit's thread.
    virtual Status Init(DriverHandle* driver, const MatchRecord* matches, uint32_t matchCount,
                        const EventTable& events, uint32_t options) = 0;
    // Releases the kit: no callback runs after it returns; pending transfers return.
    virtual void Uninit(DriverHandle driver) = 0;

    virtual Status SetInterface(DeviceHandle device, uint32_t interfaceNumber, uint32_t alternateSetting) = 0;

    // One transfer. Pipe 0 is the control pipe and takes the 8-byte setup packet; other pipes take none.
    // timeoutMs 0 waits without a time-out (until the transfer completes or the pipe is halted).
    virtual Status Transfer(DeviceHandle device, uint32_t pipe, bool read, uint32_t options, uint8_t* buffer,
                            uint32_t length, uint32_t* transferred, const uint8_t* setupPacket,
                            uint32_t timeoutMs) = 0;
    // One isochronous IN transfer of up to length bytes.
    virtual Status TransferIsoch(DeviceHandle device, uint32_t pipe, bool read, uint32_t options,
                                 uint8_t* buffer, uint32_t length, uint32_t* transferred,
                                 uint32_t timeoutMs) = 0;

    virtual Status HaltTransfer(DeviceHandle device, uint32_t pipe) = 0;
    virtual Status ResetPipe(DeviceHandle device, uint32_t pipe) = 0;
    virtual Status ResetDevice(DeviceHandle device, uint32_t options) = 0;

    virtual std::string StatusText(Status status) const { return usbkit::StatusText(status); }
};

// The backend the environment chooses: QUARVEL_DEVICE=sim gives the simulated device (with the device's own
// pauses), anything else libusb. Values it does not know are named on standard error (below).
std::shared_ptr<Kit> CreateKitFromEnvironment();
// One line for each value of QUARVEL_DEVICE and QUARVEL_SIM_LINES that names nothing the program knows, with
// what is used instead; none when both are unset, empty or known. A mistyped "sim" would otherwise go to the
// USB device without a word.
std::vector<std::string> KitEnvironmentWarnings(std::string_view device, std::string_view lines);

} // namespace quarvel::usbkit
