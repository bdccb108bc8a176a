#pragma once

#include "platform/clock.h"
#include "platform/installed.h"
#include "platform/usbkit/usbkit.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The device link: the only place that opens the device. It holds the one device handle every other module
// uses and offers open, reset, vendor control write, single IN read and repeated isochronous read.
namespace quarvel {

struct TRRunningWorkers;

constexpr uint16_t kDeviceVendorId = 0x10C4;
constexpr uint16_t kDeviceProductId = 0xEA67;
constexpr uint32_t kControlPipe = usbkit::kControlPipe;
constexpr uint32_t kInPipe = usbkit::kInPipe;
constexpr uint32_t kInPipeOptions = 0x90;
constexpr uint32_t StreamTimeoutMs = 10000;
// Bytes of one read from the IN pipe: a buffered capture arrives in reads of this size (the last shorter), a
// stream in packets of it.
constexpr uint32_t kInPacketBytes = 512;
// Bytes of data one memory write or page load request carries; longer data goes over in pieces of this size.
constexpr uint16_t kRequestChunkBytes = 64;

// The 8-byte vendor request sent as the setup stage of every request; serialised little-endian.
struct TRSetupPacket {
    uint8_t requestType = 0x40; // vendor request, host to device
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;

    std::array<uint8_t, 8> ToBytes() const;
    static TRSetupPacket FromBytes(const std::array<uint8_t, 8>& bytes);
};

// The record the kit's callbacks receive as their user data.
struct TRDeviceContext {
    uint32_t interfaceNumber = 0;
    uint32_t alternateSetting = 0;
    std::atomic<usbkit::DeviceHandle> device{0}; // 0 = no device held
    std::atomic<ClockEvent*> AttachEvent{nullptr};
    std::atomic<uint32_t> AttachStatus{0};
};

struct TRFirmwareVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t day = 0;
    uint8_t month = 0;
    uint8_t year = 0; // two digits
};

// Failed transfers are reported through this (status and the kit's text for it) when show_exchange_error is
// on. It is called on the thread that made the transfer. The default shows nothing.
using ExchangeErrorReporter = std::function<void(uint32_t status, const std::string& text)>;

// Everything the program keeps about the device it talks to. One is made at start-up and installed with
// SetDeviceLink; a test installs its own. The workers use it from their threads: the held device and the
// last statuses are atomic, the setup packet and the short-request buffers are used under the request lock.
struct TRDeviceLink {
    // Settings of section "system" (bound to the settings file elsewhere).
    int32_t usb_wr_timeout = 50;      // ms, every UsbWrite
    int32_t usb_rd_timeout = 50;      // ms, every UsbRead
    uint16_t usb_reset_timeout = 50;  // ms, pause after every device reset
    bool show_exchange_error = false; // report every failed UsbWrite or UsbRead
    bool Mode8Bit = false;            // `8bit`: drop the two low bits of every analog sample

    TRDeviceContext DeviceContext;
    usbkit::DriverHandle DriverHandle = 0;
    usbkit::MatchRecord DeviceMatchTable;
    usbkit::EventTable DeviceEventTable;
    std::atomic<uint32_t> LastWriteStatus{0};
    std::atomic<uint32_t> LastReadStatus{0};

    // Shared by every sender. Filling it and the UsbWrite that follows form one step: hold a RequestScope
    // from the first field written to the return of UsbWrite (UsbWrite takes one too).
    TRSetupPacket SetupPacket;

    // Buffers of the short requests (usb_cmd.h).
    std::array<uint8_t, 1024> UsbOutBuffer{};
    std::array<uint8_t, 1024> UsbInBuffer{};
    TRFirmwareVersion FirmwareVersion; // as read at start-up

    // The previous oscilloscope, spectrum or logic-analyser start read a buffered capture: the device's
    // reading form, whichever page set it (main thread only).
    bool LastStartWasBuffered = false;
    // The index field the last analog parameter block was sent with: a block that leaves it blank is sent
    // with this one (usb_params.h, AnalogRequestRecord; main thread only).
    std::optional<uint16_t> AnalogRequestIndex;
    // The acquisition workers running on this link (usb_workers.cpp, made there on first use; main thread
    // only). Shared with their completions, which may come after a test's link is gone.
    std::shared_ptr<TRRunningWorkers> RunningWorkers;

    // The firmware image the program carries, as stored, and its length (firmware_upload.h).
    std::array<uint8_t, 65536> FirmwareImage{};
    uint32_t FirmwareSize = 0;

    // The kit in use (UsbKit), the reporter of failed transfers and the request lock.
    std::shared_ptr<usbkit::Kit> kit;
    ExchangeErrorReporter reporter;
    std::mutex kitMutex;
    std::mutex reporterMutex;
    std::recursive_mutex requestLock;

    TRDeviceLink() = default;
    ~TRDeviceLink();
    TRDeviceLink(const TRDeviceLink&) = delete;
    TRDeviceLink& operator=(const TRDeviceLink&) = delete;
};

// The installed link. It is reached from the device layer's free functions, the workers' threads and a few
// windows that read what their last request left in it (docs/architecture.md, "Program-wide"); handing it
// through every request and command would touch every caller, so this one pointer is program-wide. Set before
// any worker starts and kept until the last one has ended.
TRDeviceLink& DeviceLink();
// Installs a link (nullptr: none); returns the one installed before.
TRDeviceLink* SetDeviceLink(TRDeviceLink* link);

// Installs a link for the life of this scope, then puts back the one before.
using ScopedDeviceLink = ScopedInstall<TRDeviceLink, &SetDeviceLink>;

// Holds the request lock (re-entrant on one thread). Exchange errors raised inside are reported once the
// outermost scope has let the lock go, so a reporter that waits for the main thread cannot block a request
// the main thread makes meanwhile.
class RequestScope {
public:
    RequestScope();
    ~RequestScope();
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    TRDeviceLink& link_;
};

bool UsbOpen();
void UsbClose();
void UsbReset();
int32_t UsbWrite(const uint8_t* Buf, int32_t Len);
int32_t UsbRead(uint8_t* Buf, int32_t Len);
// Repeats isochronous reads until one succeeds or Timeout ms have passed; returns the last status. Returns at
// once when the pipe is halted or the device is not (or no longer) held.
usbkit::Status UsbReadStream(usbkit::DeviceHandle Device, uint32_t Pipe, bool Read, uint32_t Options,
                             uint8_t* Buf, uint32_t Len, uint32_t* Transferred, uint32_t Timeout);

bool OnDeviceAttach(usbkit::DeviceHandle Device, const usbkit::DeviceInfo& DeviceInfo, void* UserData);
void OnDeviceDetach(usbkit::DeviceHandle Device, void* UserData);

// The held device (0 = none) and the direct kit calls that workers and stop routines make on it. With no
// device held they return kStatusNoDevice without calling the kit.
usbkit::DeviceHandle UsbDevice();
usbkit::Status UsbTransfer(uint32_t pipe, bool read, uint32_t options, uint8_t* buffer, uint32_t length,
                           uint32_t* transferred, const TRSetupPacket* setup, uint32_t timeoutMs);
usbkit::Status UsbHaltTransfer(uint32_t pipe);
usbkit::Status UsbResetPipe(uint32_t pipe);
// True for a status after which repeating the transfer cannot help (pipe halted, device gone).
bool UsbRetryPointless(usbkit::Status status);

// The installed link's kit: the one set, else the one the environment chooses (created on first use).
usbkit::Kit& UsbKit();
// Sets the installed link's kit (tests set a simulated device here); nullptr falls back to the environment's
// choice.
void SetUsbKit(std::shared_ptr<usbkit::Kit> kit);

// Sets the installed link's reporter of failed transfers.
void SetExchangeErrorReporter(ExchangeErrorReporter reporter);

} // namespace quarvel
