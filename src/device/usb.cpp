/*
 * Opens the single device through the installed TRDeviceLink and carries vendor control writes,
 * single IN reads and repeated isochronous reads over it. The link is reached through one atomic
 * pointer, and its kit is created on first use under kitMutex. UsbOpen registers a match record
 * and an event table with the kit, then waits up to 1000 ms for OnDeviceAttach to claim the device
 * and signal the attach event. CloseLink undoes this: it unregisters from the kit first, then
 * deletes the event. The held handle is atomic and changed only by compare-and-swap, so a second
 * device or a stray detach leaves it alone. Failed transfers inside a RequestScope are queued per
 * thread and reported only after the outermost scope has released the request lock.
 */
#include "device/usb.h"

#include <vector>

namespace quarvel {

using usbkit::CreateKitFromEnvironment;
using usbkit::DeviceHandle;
using usbkit::DeviceInfo;
using usbkit::EventTable;
using usbkit::Kit;
using usbkit::kStatusHalted;
using usbkit::kStatusInvalidParameter;
using usbkit::kStatusNoDevice;
using usbkit::kStatusNotInitialised;
using usbkit::kStatusSuccess;
using usbkit::kStatusTimeout;
using usbkit::MatchRecord;
using usbkit::Status;

namespace {

// Null until SetDeviceLink runs, and DeviceLink dereferences it without a check, so a link has to
// be installed before anything here is called.
std::atomic<TRDeviceLink*> installedLink{nullptr};

// Nesting depth of RequestScope on this thread; exchange errors raised while it is above 0 wait in
// deferredErrors.
thread_local int requestDepth = 0;
// Filled by ReportExchangeError inside a scope and emptied by the outermost RequestScope
// destructor.
thread_local std::vector<Status> deferredErrors;

// The reporter is copied under reporterMutex and called after the lock is gone, so a reporter that
// calls SetExchangeErrorReporter does not block on that mutex. With no reporter set, nothing is
// shown.
void Report(Status status) {
    TRDeviceLink& link = DeviceLink();
    ExchangeErrorReporter report;
    {
        std::lock_guard lock(link.reporterMutex);
        report = link.reporter;
    }
    if (report) report(status, UsbKit().StatusText(status));
}

// show_exchange_error is read when the transfer fails. A deferred status is still reported later
// even if the flag is switched off meanwhile, because Report does not check it.
void ReportExchangeError(Status status) {
    if (!DeviceLink().show_exchange_error) return;
    if (requestDepth > 0)
        deferredErrors.push_back(status);
    else
        Report(status);
}

} // namespace

// Little-endian fields: value 0x1234 becomes byte 2 = 0x34 and byte 3 = 0x12, and index and length
// follow the same way.
std::array<uint8_t, 8> TRSetupPacket::ToBytes() const {
    return {requestType,
            request,
            static_cast<uint8_t>(value),
            static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(index),
            static_cast<uint8_t>(index >> 8),
            static_cast<uint8_t>(length),
            static_cast<uint8_t>(length >> 8)};
}

// The inverse of ToBytes. The bytes are promoted to int before the shift, so b[3] << 8 keeps its
// bits.
TRSetupPacket TRSetupPacket::FromBytes(const std::array<uint8_t, 8>& b) {
    TRSetupPacket p;
    p.requestType = b[0];
    p.request = b[1];
    p.value = static_cast<uint16_t>(b[2] | b[3] << 8);
    p.index = static_cast<uint16_t>(b[4] | b[5] << 8);
    p.length = static_cast<uint16_t>(b[6] | b[7] << 8);
    return p;
}

namespace {

// The kit goes first: once it is released no attach callback can signal the event any more.
void CloseLink(TRDeviceLink& link) {
    // Only a link that completed Init holds a driver handle. The kit is copied out under kitMutex
    // so Uninit runs without that lock, and the shared_ptr keeps the kit alive even if SetUsbKit
    // replaces it meanwhile.
    if (link.DriverHandle != 0) {
        std::shared_ptr<Kit> kit;
        {
            std::lock_guard lock(link.kitMutex);
            kit = link.kit;
        }
        if (kit) kit->Uninit(link.DriverHandle);
        link.DriverHandle = 0;
    }
    // Null is swapped in before the delete so later attach callbacks load no event; when none was
    // made, deleting null does nothing.
    delete link.DeviceContext.AttachEvent.exchange(nullptr);
    // With the handle at 0, UsbDevice returns 0 and the transfer helpers return kStatusNoDevice.
    link.DeviceContext.device = 0;
}

} // namespace

// A link that goes out of scope, as a test's does, drops any kit registration it still holds.
TRDeviceLink::~TRDeviceLink() {
    CloseLink(*this);
}

// The acquire pairs with the exchange in SetDeviceLink, so the fields a link was given before
// installation are visible here.
TRDeviceLink& DeviceLink() {
    return *installedLink.load(std::memory_order_acquire);
}

// Returns the previous link so that ScopedInstall can put it back.
TRDeviceLink* SetDeviceLink(TRDeviceLink* link) {
    return installedLink.exchange(link, std::memory_order_acq_rel);
}

// The lock is recursive, so SendRequest's scope and the one UsbWrite takes inside it can both hold
// it on one thread.
RequestScope::RequestScope() : link_(DeviceLink()) {
    link_.requestLock.lock();
    ++requestDepth;
}

// The lock is released before reporting. The queue is swapped into a local first, so a reporter
// that itself makes failing requests adds to a fresh queue instead of changing the one being
// walked.
RequestScope::~RequestScope() {
    --requestDepth;
    link_.requestLock.unlock();
    if (requestDepth == 0 && !deferredErrors.empty()) {
        std::vector<Status> errors;
        errors.swap(deferredErrors);
        for (const Status status : errors)
            Report(status);
    }
}

// The returned reference points to the kit the link owns at the call; a later SetUsbKit replaces
// that owner.
Kit& UsbKit() {
    TRDeviceLink& link = DeviceLink();
    std::lock_guard lock(link.kitMutex);
    if (!link.kit) link.kit = CreateKitFromEnvironment();
    return *link.kit;
}

// After a nullptr, the next UsbKit call creates the environment's kit again.
void SetUsbKit(std::shared_ptr<Kit> newKit) {
    TRDeviceLink& link = DeviceLink();
    std::lock_guard lock(link.kitMutex);
    link.kit = std::move(newKit);
}

void SetExchangeErrorReporter(ExchangeErrorReporter newReporter) {
    TRDeviceLink& link = DeviceLink();
    std::lock_guard lock(link.reporterMutex);
    link.reporter = std::move(newReporter);
}

bool UsbOpen() {
    TRDeviceLink& link = DeviceLink();
    TRDeviceContext& context = link.DeviceContext;
    context.interfaceNumber = 0;
    context.alternateSetting = 0;
    context.device = 0;
    context.AttachStatus = 0;
    // The event exists before Init, because the attach callback may run during Init and looks for
    // it there. Any event left from an earlier open is deleted.
    auto* event = new ClockEvent;
    delete context.AttachEvent.exchange(event);

    // The device is matched on vendor and product ID only.
    link.DeviceMatchTable = MatchRecord{};
    link.DeviceMatchTable.vendorId = kDeviceVendorId;
    link.DeviceMatchTable.productId = kDeviceProductId;

    link.DeviceEventTable = EventTable{};
    link.DeviceEventTable.attach = &OnDeviceAttach;
    link.DeviceEventTable.detach = &OnDeviceDetach;
    // The callbacks receive this context as UserData and cast it back.
    link.DeviceEventTable.userData = &context;

    // Cleared before Init, so the UsbClose on Init failure skips Uninit.
    link.DriverHandle = 0;
    usbkit::DriverHandle driver = 0;
    // One match record and one event table are passed.
    if (UsbKit().Init(&driver, &link.DeviceMatchTable, 1, link.DeviceEventTable, 1) != kStatusSuccess) {
        UsbClose();
        return false;
    }
    link.DriverHandle = driver;
    // Fails when no attach comes within 1000 ms or SetInterface failed in the callback; UsbClose
    // then unregisters the driver and deletes the event.
    if (!event->Wait(1000) || context.AttachStatus != kStatusSuccess) {
        UsbClose();
        return false;
    }
    return true;
}

void UsbClose() {
    CloseLink(DeviceLink());
}

// The return value tells the kit whether this device is taken.
bool OnDeviceAttach(DeviceHandle Device, const DeviceInfo&, void* UserData) {
    auto* context = static_cast<TRDeviceContext*>(UserData);
    // One device only: a second one with the same IDs is refused and the first keeps working.
    DeviceHandle none = 0;
    // Claims the device only when none is held; a second device returns here without signalling
    // the event.
    if (!context->device.compare_exchange_strong(none, Device)) return false;
    // Uses the interface and alternate setting that UsbOpen set to 0.
    const Status status = UsbKit().SetInterface(Device, context->interfaceNumber, context->alternateSetting);
    context->AttachStatus = status;
    const bool taken = status == kStatusSuccess;
    // On failure the claim is dropped, but only if the held handle is still this device.
    if (!taken) {
        DeviceHandle held = Device;
        context->device.compare_exchange_strong(held, 0);
    }
    // Signalled on success and on failure, so UsbOpen stops waiting and reads AttachStatus.
    if (ClockEvent* event = context->AttachEvent.load()) event->Signal();
    return taken;
}

// Clears the held handle only when the detaching device is the held one; the detach of a refused
// device changes nothing.
void OnDeviceDetach(DeviceHandle Device, void* UserData) {
    auto* context = static_cast<TRDeviceContext*>(UserData);
    DeviceHandle held = Device;
    context->device.compare_exchange_strong(held, 0);
}

// The pause runs even when no device is held.
void UsbReset() {
    TRDeviceLink& link = DeviceLink();
    const DeviceHandle device = link.DeviceContext.device;
    if (device != 0) UsbKit().ResetDevice(device, 1);
    Pause(link.usb_reset_timeout);
}

// Holds a RequestScope so that filling the shared setup packet and this transfer stay one step for
// nested callers. Returns the bytes the kit reports transferred, which may be fewer than Len; the
// status goes to LastWriteStatus.
int32_t UsbWrite(const uint8_t* Buf, int32_t Len) {
    RequestScope scope;
    TRDeviceLink& link = DeviceLink();
    // The length is stored before the checks, truncated to 16 bits.
    link.SetupPacket.length = static_cast<uint16_t>(Len);
    const DeviceHandle device = link.DeviceContext.device;
    if (device == 0) {
        link.LastWriteStatus = kStatusNoDevice;
        return 0;
    }
    // The setup packet's length field is 16 bits, so longer data is refused.
    if (Len < 0 || Len > 0xFFFF || (Len > 0 && !Buf)) {
        link.LastWriteStatus = kStatusInvalidParameter;
        return 0;
    }
    const auto setup = link.SetupPacket.ToBytes();
    uint32_t transferred = 0;
    const Status status = UsbKit().Transfer(
        device, kControlPipe, false, 0, Len == 0 ? nullptr : const_cast<uint8_t*>(Buf),
        static_cast<uint32_t>(Len), &transferred, setup.data(), static_cast<uint32_t>(link.usb_wr_timeout));
    link.LastWriteStatus = status;
    if (status != kStatusSuccess) ReportExchangeError(status);
    return static_cast<int32_t>(transferred);
}

// Takes no RequestScope and leaves the setup packet alone; callers that pair a request with its
// reply hold the scope themselves.
int32_t UsbRead(uint8_t* Buf, int32_t Len) {
    TRDeviceLink& link = DeviceLink();
    const DeviceHandle device = link.DeviceContext.device;
    if (device == 0) {
        link.LastReadStatus = kStatusNoDevice;
        return 0;
    }
    if (Len < 0 || (Len > 0 && !Buf)) {
        link.LastReadStatus = kStatusInvalidParameter;
        return 0;
    }
    uint32_t transferred = 0;
    const Status status = UsbKit().Transfer(device, kInPipe, true, kInPipeOptions, Len == 0 ? nullptr : Buf,
                                            static_cast<uint32_t>(Len), &transferred, nullptr,
                                            static_cast<uint32_t>(link.usb_rd_timeout));
    link.LastReadStatus = status;
    if (status != kStatusSuccess) ReportExchangeError(status);
    return static_cast<int32_t>(transferred);
}

bool UsbRetryPointless(Status status) {
    return status == kStatusHalted || status == kStatusNoDevice || status == kStatusNotInitialised;
}

// Timeout is the deadline for the whole loop. The unsigned difference stays right across a
// tick-counter wrap. Each try is handed the full Timeout, so the total time can exceed it by up to
// one try. With Timeout 0 no try is made and kStatusTimeout is returned.
Status UsbReadStream(DeviceHandle Device, uint32_t Pipe, bool Read, uint32_t Options, uint8_t* Buf,
                     uint32_t Len, uint32_t* Transferred, uint32_t Timeout) {
    if (Transferred) *Transferred = 0;
    // A zero-length read passes no buffer to the kit.
    if (Len == 0) Buf = nullptr;
    const uint32_t t0 = TickCount();
    Status status = kStatusTimeout;
    for (;;) {
        const uint32_t tryStart = TickCount();
        if (tryStart - t0 >= Timeout) break;
        // A device lost or replaced ends the stream at once.
        if (Device == 0 || DeviceLink().DeviceContext.device != Device) return kStatusNoDevice;
        status = UsbKit().TransferIsoch(Device, Pipe, Read, Options, Buf, Len, Transferred, Timeout);
        if (status == kStatusSuccess || UsbRetryPointless(status)) return status;
        // A try that failed at once waits one bus frame before the next, instead of spinning.
        if (TickCount() == tryStart) Pause(1);
    }
    return status;
}

DeviceHandle UsbDevice() {
    return DeviceLink().DeviceContext.device;
}

// The setup packet is optional. A zero length passes no buffer, and a null setup passes no setup
// bytes.
Status UsbTransfer(uint32_t pipe, bool read, uint32_t options, uint8_t* buffer, uint32_t length,
                   uint32_t* transferred, const TRSetupPacket* setup, uint32_t timeoutMs) {
    if (transferred) *transferred = 0;
    const DeviceHandle device = DeviceLink().DeviceContext.device;
    if (device == 0) return kStatusNoDevice;
    std::array<uint8_t, 8> bytes{};
    if (setup) bytes = setup->ToBytes();
    return UsbKit().Transfer(device, pipe, read, options, length == 0 ? nullptr : buffer, length, transferred,
                             setup ? bytes.data() : nullptr, timeoutMs);
}

// Returns kStatusNoDevice without calling the kit when no device is held.
Status UsbHaltTransfer(uint32_t pipe) {
    const DeviceHandle device = DeviceLink().DeviceContext.device;
    return device == 0 ? kStatusNoDevice : UsbKit().HaltTransfer(device, pipe);
}

Status UsbResetPipe(uint32_t pipe) {
    const DeviceHandle device = DeviceLink().DeviceContext.device;
    return device == 0 ? kStatusNoDevice : UsbKit().ResetPipe(device, pipe);
}

} // namespace quarvel
