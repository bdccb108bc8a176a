/*
 * Runs the kit's USB interface on libusb. Init creates the context, starts an event thread that
 * pumps libusb completions, registers a hotplug callback where the platform has one, and offers
 * the matching devices already present before starting the kit thread. The hotplug callback only
 * queues referenced devices. The kit thread drains that queue, or compares the device list with
 * known_ when hotplug is missing, and calls Offer and Remove, which run the attach and detach
 * callbacks. Transfers are synchronous: Submit records a stack Pending in the device and blocks
 * until libusb's completion callback sets it done. mutex_ guards known_, queue_ and per-device
 * state, and cv_ wakes the kit thread and whoever waits for pending transfers and busy calls to
 * drain before a device closes.
 */
#include "platform/usbkit/libusb_kit.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <libusb.h>

namespace quarvel::usbkit {

namespace {

// LIBUSB_ERROR_NOT_FOUND is treated like a vanished device; any code not listed becomes
// kStatusIoError.
Status FromLibusb(int error) {
    switch (error) {
    case LIBUSB_SUCCESS:
        return kStatusSuccess;
    case LIBUSB_ERROR_TIMEOUT:
        return kStatusTimeout;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        return kStatusNoDevice;
    case LIBUSB_ERROR_PIPE:
        return kStatusStall;
    case LIBUSB_ERROR_ACCESS:
        return kStatusAccessDenied;
    case LIBUSB_ERROR_BUSY:
        return kStatusBusy;
    case LIBUSB_ERROR_OVERFLOW:
        return kStatusOverflow;
    case LIBUSB_ERROR_INVALID_PARAM:
        return kStatusInvalidParameter;
    case LIBUSB_ERROR_NO_MEM:
        return kStatusNoMemory;
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return kStatusNotSupported;
    default:
        return kStatusIoError;
    }
}

// halted[] has two slots: the control pipe uses slot 0 and any other pipe slot 1. Callers check
// that the pipe is the control pipe or kInPipe.
int PipeIndex(uint32_t pipe) {
    return pipe == kControlPipe ? 0 : 1;
}

// Runs on the event thread, inside libusb's event handling, so it only queues the device for the
// kit thread. Returning 0 keeps the callback registered.
int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* kit) {
    static_cast<LibusbKit*>(kit)->QueueHotplug(device, event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
    return 0;
}

} // namespace

struct LibusbKit::Device {
    // taken: attach accepted the device, so detach is sent on removal. gone: set on removal,
    // refusal or shutdown; Find, Acquire and Submit then refuse the device. claimed: the interface
    // is released before the handle is closed.
    libusb_device* device = nullptr; // one reference held
    libusb_device_handle* handle = nullptr;
    DeviceHandle id = 0;
    bool taken = false;
    bool gone = false;
    bool claimed = false;
    uint32_t interfaceNumber = 0;
    // Bulk until SetInterface finds the IN endpoint of the chosen setting.
    int inType = LIBUSB_TRANSFER_TYPE_BULK;
    int isoPacketSize = 0;
    bool halted[2] = {false, false};
    // Pointers to the stack records of Submit calls still waiting on this device.
    std::set<Pending*> pending;
    int busy = 0; // synchronous calls now using the handle (Acquire)
};

// One submitted transfer and its completion.
struct LibusbKit::Pending {
    // Lives on the stack of the Submit that waits for it.
    libusb_transfer* transfer = nullptr;
    uint32_t pipe = 0;
    // Set by CancelAll so that a cancellation from HaltTransfer reads as kStatusHalted rather than
    // kStatusNoDevice.
    bool halted = false;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;

    // Called by libusb on the event thread once the transfer completes, fails or is cancelled.
    static void LIBUSB_CALL Done(libusb_transfer* transfer) {
        auto* self = static_cast<Pending*>(transfer->user_data);
        std::lock_guard lock(self->mutex);
        self->done = true;
        self->cv.notify_all(); // under the lock: the waiter frees this record once it sees done
    }
};

LibusbKit::LibusbKit() = default;

// context_ is set only by a successful Init, so a kit never initialised skips Uninit.
LibusbKit::~LibusbKit() {
    if (context_) Uninit(1);
}

// A second Init while one is active returns kStatusBusy. If libusb_init fails, no thread is
// started and no state changes. On success *driver is set to 1.
Status LibusbKit::Init(DriverHandle* driver, const MatchRecord* matches, uint32_t matchCount,
                       const EventTable& events, uint32_t) {
    if (!driver || (matchCount > 0 && !matches)) return kStatusInvalidParameter;
    if (context_) return kStatusBusy;
    libusb_context* context = nullptr;
    const int r = libusb_init(&context);
    if (r != LIBUSB_SUCCESS || !context) return kStatusNotInitialised;
    context_ = context;
    matches_.assign(matches, matches + matchCount);
    events_ = events;
    stopping_ = false;
    // Started before any device is offered: an attach callback run by Offer below may transfer,
    // and Submit waits for completions this thread delivers.
    eventThread_ = std::thread([this] { EventLoop(); });

    hotplug_ = libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0;
    if (hotplug_) {
        // The hotplug filter narrows to one vendor or product only when there is a single match
        // record with that id set. Otherwise every device is reported and Matches filters it.
        const uint16_t vendor =
            matches_.size() == 1 && matches_[0].vendorId ? matches_[0].vendorId : LIBUSB_HOTPLUG_MATCH_ANY;
        const uint16_t product =
            matches_.size() == 1 && matches_[0].productId ? matches_[0].productId : LIBUSB_HOTPLUG_MATCH_ANY;
        libusb_hotplug_callback_handle handle = 0;
        const int hr = libusb_hotplug_register_callback(
            context_,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                              LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            static_cast<libusb_hotplug_flag>(0), vendor, product, LIBUSB_HOTPLUG_MATCH_ANY, &OnHotplug, this,
            &handle);
        // If registration fails, hotplug_ is false and KitLoop polls the device list instead.
        hotplug_ = hr == LIBUSB_SUCCESS;
        hotplugHandle_ = handle;
    }

    // Devices already present are offered before Init returns; a later arrival is seen as already known.
    libusb_device** list = nullptr;
    // A negative count, an error, skips the loop. Offer takes its own reference, so the list is
    // freed with unreferencing below.
    const ssize_t count = libusb_get_device_list(context_, &list);
    for (ssize_t i = 0; i < count; ++i)
        if (Matches(list[i])) Offer(list[i]);
    if (list) libusb_free_device_list(list, 1);

    // Started last: queued hotplug events, including arrivals of devices just offered, are handled
    // after the first pass, and Offer skips those already in known_.
    kitThread_ = std::thread([this] { KitLoop(); });
    *driver = 1;
    return kStatusSuccess;
}

// Order matters. The kit thread is joined first so that no Offer or Remove runs during teardown.
// Queued events release their references. Transfers are cancelled and awaited while the event
// thread still delivers their completions. Handles are closed only after that, and the event
// thread is stopped last.
void LibusbKit::Uninit(DriverHandle) {
    if (!context_) return;
    stopping_ = true;
    cv_.notify_all();
    if (kitThread_.joinable()) kitThread_.join();
    if (hotplug_) libusb_hotplug_deregister_callback(context_, hotplugHandle_);
    {
        std::lock_guard lock(mutex_);
        // Each queued event holds a reference taken in QueueHotplug.
        for (auto& event : queue_)
            libusb_unref_device(event.device);
        queue_.clear();
    }
    // Pending transfers return, then the devices are closed.
    std::vector<std::shared_ptr<Device>> devices;
    {
        std::unique_lock lock(mutex_);
        // gone is set before CancelAll, so the cancelled transfers report kStatusNoDevice rather
        // than kStatusHalted.
        for (auto& [raw, device] : known_) {
            device->gone = true;
            CancelAll(*device, kControlPipe);
            CancelAll(*device, kInPipe);
            devices.push_back(device);
        }
        // Waiting releases mutex_; each Submit and each Acquire holder's release notifies cv_ once
        // it has finished.
        cv_.wait(lock, [&] {
            return std::all_of(devices.begin(), devices.end(),
                               [](const auto& d) { return d->pending.empty() && d->busy == 0; });
        });
        known_.clear();
    }
    for (auto& device : devices) {
        if (device->handle) {
            if (device->claimed)
                libusb_release_interface(device->handle, static_cast<int>(device->interfaceNumber));
            libusb_close(device->handle);
        }
        libusb_unref_device(device->device);
    }
    // Wakes the event thread from its 200 ms wait so it sees stopping_ without waiting out the
    // timeout.
    libusb_interrupt_event_handler(context_);
    if (eventThread_.joinable()) eventThread_.join();
    libusb_exit(context_);
    context_ = nullptr;
    events_ = {};
}

// A device whose descriptor cannot be read never matches. With no records every other device
// matches. In a record, a zero field matches any value, so a record with only vendorId set matches
// every product of that vendor.
bool LibusbKit::Matches(libusb_device* device) const {
    libusb_device_descriptor descriptor;
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) return false;
    if (matches_.empty()) return true;
    return std::any_of(matches_.begin(), matches_.end(), [&](const MatchRecord& m) {
        return (m.vendorId == 0 || m.vendorId == descriptor.idVendor) &&
               (m.productId == 0 || m.productId == descriptor.idProduct) &&
               (m.deviceClass == 0 || m.deviceClass == descriptor.bDeviceClass) &&
               (m.deviceSubClass == 0 || m.deviceSubClass == descriptor.bDeviceSubClass);
    });
}

// Works in two phases with mutex_ released around libusb_open and the attach callback, so that
// attach can call back into the kit (SetInterface, Transfer), which takes mutex_ itself. The
// device enters known_ first, so a second Offer of the same device returns at once.
void LibusbKit::Offer(libusb_device* raw) {
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(mutex_);
        if (known_.count(raw)) return;
        device = std::make_shared<Device>();
        device->device = libusb_ref_device(raw);
        known_[raw] = device;
    }
    libusb_device_handle* handle = nullptr;
    const int r = libusb_open(raw, &handle);
    if (r != LIBUSB_SUCCESS) {
        // The device keeps no handle and id 0, so Find never returns it; lastOpenStatus_ keeps the
        // reason.
        lastOpenStatus_ = FromLibusb(r);
        qWarning("Quarvel: the device was found but cannot be opened: %s", libusb_error_name(r));
        return; // stays known, refused, until it is unplugged
    }
    // Lets libusb detach a kernel driver when the interface is claimed and reattach it on release.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    {
        std::lock_guard lock(mutex_);
        device->handle = handle;
        // Ids come from nextHandle_ only for opened devices; Find treats 0 as no device.
        device->id = nextHandle_++;
    }
    libusb_device_descriptor descriptor;
    libusb_get_device_descriptor(raw, &descriptor);
    const DeviceInfo info{descriptor.idVendor, descriptor.idProduct, libusb_get_bus_number(raw),
                          libusb_get_device_address(raw)};
    // With no attach callback, every device counts as refused.
    const bool taken = events_.attach && events_.attach(device->id, info, events_.userData);
    std::lock_guard lock(mutex_);
    device->taken = taken;
    // attach may have called SetInterface before refusing, so a claimed interface is released
    // before the handle closes.
    if (!taken) {
        // Refused: keep it known so that it is not offered again, but let go of the device node.
        device->gone = true;
        if (device->claimed)
            libusb_release_interface(device->handle, static_cast<int>(device->interfaceNumber));
        libusb_close(device->handle);
        device->handle = nullptr;
        device->claimed = false;
    }
}

// The entry leaves known_ first, so Find no longer returns it. The wait for pending transfers and
// Acquire holders releases mutex_. detach then runs outside the lock, after all transfers have
// ended, and only for a device attach took.
void LibusbKit::Remove(libusb_device* raw) {
    std::shared_ptr<Device> device;
    {
        std::unique_lock lock(mutex_);
        auto it = known_.find(raw);
        if (it == known_.end()) return;
        device = it->second;
        known_.erase(it);
        device->gone = true;
        CancelAll(*device, kControlPipe);
        CancelAll(*device, kInPipe);
        cv_.wait(lock, [&] { return device->pending.empty() && device->busy == 0; });
    }
    if (device->taken && events_.detach) events_.detach(device->id, events_.userData);
    if (device->handle) {
        if (device->claimed)
            libusb_release_interface(device->handle, static_cast<int>(device->interfaceNumber));
        libusb_close(device->handle);
    }
    libusb_unref_device(device->device);
}

// Scans known_ linearly. Handle 0, refused devices, removed devices and devices that failed to
// open are never returned. The returned pointer keeps the Device alive even after Remove erases
// it.
std::shared_ptr<LibusbKit::Device> LibusbKit::Find(DeviceHandle handle) {
    std::lock_guard lock(mutex_);
    for (auto& [raw, device] : known_)
        if (device->id == handle && handle != 0 && !device->gone && device->handle) return device;
    return nullptr;
}

// gone is checked again under the lock because Find has released it. The returned pointer aliases
// the Device, and its deleter lowers busy and notifies cv_. Remove and Uninit therefore wait until
// a call such as SetInterface is done with the handle before closing it.
std::shared_ptr<LibusbKit::Device> LibusbKit::Acquire(DeviceHandle handle) {
    std::shared_ptr<Device> device = Find(handle);
    if (!device) return nullptr;
    {
        std::lock_guard lock(mutex_);
        if (device->gone) return nullptr;
        ++device->busy;
    }
    Device* const raw = device.get();
    // The deleter captures the owning pointer, so the Device lives as long as the returned
    // pointer.
    return std::shared_ptr<Device>(raw, [this, device = std::move(device)](Device*) {
        {
            std::lock_guard lock(mutex_);
            --device->busy;
        }
        cv_.notify_all();
    });
}

// claimed is recorded before the alternate setting is applied, so a failing setting still has its
// interface released when the device closes. If the chosen setting has no kInPipe endpoint, inType
// keeps its earlier value.
Status LibusbKit::SetInterface(DeviceHandle handle, uint32_t interfaceNumber, uint32_t alternateSetting) {
    const auto device = Acquire(handle);
    if (!device) return kStatusNoDevice;
    int r = libusb_claim_interface(device->handle, static_cast<int>(interfaceNumber));
    if (r != LIBUSB_SUCCESS) return FromLibusb(r);
    device->claimed = true;
    device->interfaceNumber = interfaceNumber;
    r = libusb_set_interface_alt_setting(device->handle, static_cast<int>(interfaceNumber),
                                         static_cast<int>(alternateSetting));
    if (r != LIBUSB_SUCCESS) return FromLibusb(r);
    // The IN endpoint's type decides the kind of transfer a read uses.
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device->device, &config) == LIBUSB_SUCCESS) {
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface& interface = config->interface[i];
            for (int a = 0; a < interface.num_altsetting; ++a) {
                const libusb_interface_descriptor& d = interface.altsetting[a];
                if (d.bInterfaceNumber != interfaceNumber || d.bAlternateSetting != alternateSetting)
                    continue;
                for (int e = 0; e < d.bNumEndpoints; ++e)
                    if (d.endpoint[e].bEndpointAddress == kInPipe)
                        device->inType = d.endpoint[e].bmAttributes & 0x03;
            }
        }
        libusb_free_config_descriptor(config);
    }
    if (device->inType == LIBUSB_TRANSFER_TYPE_ISOCHRONOUS)
        device->isoPacketSize = std::max(libusb_get_max_iso_packet_size(device->device, kInPipe), 0);
    return kStatusSuccess;
}

// The gone and halted checks, the submission and the insertion into pending happen under one hold
// of mutex_. CancelAll runs under the same lock, so it sees every transfer that was submitted. The
// wait ends only after Done, so the stack record outlives libusb's use of it. Erasing it and
// notifying cv_ lets Remove and Uninit go on.
Status LibusbKit::Submit(const std::shared_ptr<Device>& device, uint32_t pipe, libusb_transfer* transfer) {
    Pending pending;
    pending.transfer = transfer;
    pending.pipe = pipe;
    transfer->user_data = &pending;
    transfer->callback = &Pending::Done;
    {
        std::lock_guard lock(mutex_);
        if (device->gone) return kStatusNoDevice;
        // A halted pipe refuses new transfers until ResetPipe or ResetDevice clears it.
        if (device->halted[PipeIndex(pipe)]) return kStatusHalted;
        const int r = libusb_submit_transfer(transfer);
        if (r != LIBUSB_SUCCESS) return FromLibusb(r);
        device->pending.insert(&pending);
    }
    {
        std::unique_lock lock(pending.mutex);
        pending.cv.wait(lock, [&] { return pending.done; });
    }
    {
        std::lock_guard lock(mutex_);
        device->pending.erase(&pending);
    }
    cv_.notify_all();
    switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return kStatusSuccess;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return kStatusTimeout;
    case LIBUSB_TRANSFER_CANCELLED:
        // halted tells a cancellation by HaltTransfer (kStatusHalted) from one by removal or
        // shutdown (kStatusNoDevice).
        return pending.halted ? kStatusHalted : kStatusNoDevice;
    case LIBUSB_TRANSFER_STALL:
        return kStatusStall;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return kStatusNoDevice;
    case LIBUSB_TRANSFER_OVERFLOW:
        return kStatusOverflow;
    default:
        return kStatusIoError;
    }
}

// Cancels the transfers pending on one pipe; the kit's lock is held.
void LibusbKit::CancelAll(Device& device, uint32_t pipe) {
    // Cancellation completes asynchronously on the event thread; each record is then erased by its
    // own Submit, not here.
    for (Pending* pending : device.pending)
        if (pending->pipe == pipe) {
            pending->halted = !device.gone;
            libusb_cancel_transfer(pending->transfer);
        }
}

// The control pipe uses the caller's setup packet, and any other pipe only reads. A data buffer of
// LIBUSB_CONTROL_SETUP_SIZE + length holds the setup packet, then the outgoing data, or room for
// the incoming data. Bit 7 of the request type byte gives the direction.
Status LibusbKit::Transfer(DeviceHandle handle, uint32_t pipe, bool read, uint32_t, uint8_t* buffer,
                           uint32_t length, uint32_t* transferred, const uint8_t* setupPacket,
                           uint32_t timeoutMs) {
    if (transferred) *transferred = 0;
    if (length > 0 && !buffer) return kStatusInvalidParameter;
    const auto device = Find(handle);
    if (!device) return kStatusNoDevice;
    if (pipe == kInPipe && device->inType == LIBUSB_TRANSFER_TYPE_ISOCHRONOUS)
        return TransferIsoch(handle, pipe, read, 0, buffer, length, transferred, timeoutMs);

    std::unique_ptr<libusb_transfer, void (*)(libusb_transfer*)> transfer(libusb_alloc_transfer(0),
                                                                          &libusb_free_transfer);
    if (!transfer) return kStatusNoMemory;
    std::vector<uint8_t> data;
    if (pipe == kControlPipe) {
        if (!setupPacket) return kStatusInvalidParameter;
        data.assign(LIBUSB_CONTROL_SETUP_SIZE + length, 0);
        std::memcpy(data.data(), setupPacket, LIBUSB_CONTROL_SETUP_SIZE);
        // The length field is the data we actually pass.
        data[6] = static_cast<uint8_t>(length);
        // wLength is little-endian: a length of 300 is written as 0x2C, then 0x01.
        data[7] = static_cast<uint8_t>(length >> 8);
        const bool deviceToHost = (setupPacket[0] & 0x80) != 0;
        if (!deviceToHost && length > 0) std::memcpy(data.data() + LIBUSB_CONTROL_SETUP_SIZE, buffer, length);
        libusb_fill_control_transfer(transfer.get(), device->handle, data.data(), nullptr, nullptr,
                                     timeoutMs);
        const Status status = Submit(device, pipe, transfer.get());
        // actual_length excludes the setup packet. A negative value counts as 0, and the count
        // reported back is capped at length.
        const uint32_t n = static_cast<uint32_t>(std::max(transfer->actual_length, 0));
        if (deviceToHost && n > 0)
            std::memcpy(buffer, libusb_control_transfer_get_data(transfer.get()), std::min(n, length));
        if (transferred) *transferred = std::min(n, length);
        return status;
    }
    // Past the control pipe, only reads from kInPipe are accepted.
    if (pipe != kInPipe || !read) return kStatusInvalidParameter;
    // At least one byte, so data() points to storage even for a zero-length read.
    data.assign(std::max<uint32_t>(length, 1), 0);
    if (device->inType == LIBUSB_TRANSFER_TYPE_INTERRUPT)
        libusb_fill_interrupt_transfer(transfer.get(), device->handle, static_cast<unsigned char>(pipe),
                                       data.data(), static_cast<int>(length), nullptr, nullptr, timeoutMs);
    else
        libusb_fill_bulk_transfer(transfer.get(), device->handle, static_cast<unsigned char>(pipe),
                                  data.data(), static_cast<int>(length), nullptr, nullptr, timeoutMs);
    const Status status = Submit(device, pipe, transfer.get());
    const uint32_t n =
        std::min<uint32_t>(static_cast<uint32_t>(std::max(transfer->actual_length, 0)), length);
    // Data is copied out only after Submit returns, since libusb writes into data until the
    // transfer completes.
    if (n > 0) std::memcpy(buffer, data.data(), n);
    if (transferred) *transferred = n;
    return status;
}

// Rounds length up to whole packets, with at least one. With length 1000 and a packet size of 192
// there are 6 packets in a 1152-byte buffer. The bytes of completed packets are packed in order
// into buffer, skipping failed packets, until length is reached.
Status LibusbKit::TransferIsoch(DeviceHandle handle, uint32_t pipe, bool read, uint32_t, uint8_t* buffer,
                                uint32_t length, uint32_t* transferred, uint32_t timeoutMs) {
    if (transferred) *transferred = 0;
    if (length > 0 && !buffer) return kStatusInvalidParameter;
    if (pipe != kInPipe || !read) return kStatusInvalidParameter;
    const auto device = Find(handle);
    if (!device) return kStatusNoDevice;
    // Transfer sends isochronous reads here and this sends the others back, so each call ends in
    // one of the two.
    if (device->inType != LIBUSB_TRANSFER_TYPE_ISOCHRONOUS)
        return Transfer(handle, pipe, read, 0, buffer, length, transferred, nullptr, timeoutMs);
    // Transfer hands isochronous reads back here, so an endpoint without a packet size ends here too.
    if (device->isoPacketSize <= 0) return kStatusNotSupported;

    const int packetSize = device->isoPacketSize;
    const int packets = std::max<int>(1, static_cast<int>((length + packetSize - 1) / packetSize));
    std::unique_ptr<libusb_transfer, void (*)(libusb_transfer*)> transfer(libusb_alloc_transfer(packets),
                                                                          &libusb_free_transfer);
    if (!transfer) return kStatusNoMemory;
    std::vector<uint8_t> data(static_cast<size_t>(packets) * packetSize, 0);
    libusb_fill_iso_transfer(transfer.get(), device->handle, static_cast<unsigned char>(pipe), data.data(),
                             static_cast<int>(data.size()), packets, nullptr, nullptr, timeoutMs);
    // Every packet asks for the full packet size; libusb_get_iso_packet_buffer_simple then finds
    // packet i at i * packetSize.
    libusb_set_iso_packet_lengths(transfer.get(), static_cast<unsigned int>(packetSize));
    Status status = Submit(device, pipe, transfer.get());
    // Packets arrive at fixed offsets; gather the received bytes.
    uint32_t n = 0;
    bool anyReceived = false;
    for (int i = 0; i < packets && n < length; ++i) {
        const libusb_iso_packet_descriptor& p = transfer->iso_packet_desc[i];
        if (p.status != LIBUSB_TRANSFER_COMPLETED) continue;
        anyReceived = true;
        const uint32_t take = std::min<uint32_t>(p.actual_length, length - n);
        std::memcpy(buffer + n, libusb_get_iso_packet_buffer_simple(transfer.get(), static_cast<unsigned>(i)),
                    take);
        n += take;
    }
    // A transfer that completed but got no packet is reported as an I/O error.
    if (status == kStatusSuccess && !anyReceived) status = kStatusIoError;
    if (transferred) *transferred = n;
    return status;
}

// In-flight transfers on the pipe end with kStatusHalted, and new ones are refused until
// ResetPipe. Find suffices, as the work runs under mutex_. The device is looked up before the pipe
// is checked, so an unknown device gives kStatusNoDevice for any pipe.
Status LibusbKit::HaltTransfer(DeviceHandle handle, uint32_t pipe) {
    const auto device = Find(handle);
    if (!device) return kStatusNoDevice;
    if (pipe != kControlPipe && pipe != kInPipe) return kStatusInvalidParameter;
    std::lock_guard lock(mutex_);
    device->halted[PipeIndex(pipe)] = true;
    CancelAll(*device, pipe);
    return kStatusSuccess;
}

// Clears the halt mark. Only a non-isochronous IN pipe also has its endpoint halt cleared on the
// device; for the control pipe, only the mark changes.
Status LibusbKit::ResetPipe(DeviceHandle handle, uint32_t pipe) {
    const auto device = Acquire(handle);
    if (!device) return kStatusNoDevice;
    if (pipe != kControlPipe && pipe != kInPipe) return kStatusInvalidParameter;
    {
        std::lock_guard lock(mutex_);
        device->halted[PipeIndex(pipe)] = false;
    }
    if (pipe == kInPipe && device->inType != LIBUSB_TRANSFER_TYPE_ISOCHRONOUS)
        libusb_clear_halt(device->handle, static_cast<unsigned char>(pipe));
    return kStatusSuccess;
}

// Both halt marks are cleared first. When the reset needs the device to be enumerated again,
// libusb reports LIBUSB_ERROR_NOT_FOUND, which FromLibusb turns into kStatusNoDevice.
Status LibusbKit::ResetDevice(DeviceHandle handle, uint32_t) {
    const auto device = Acquire(handle);
    if (!device) return kStatusNoDevice;
    {
        std::lock_guard lock(mutex_);
        device->halted[0] = device->halted[1] = false;
    }
    return FromLibusb(libusb_reset_device(device->handle));
}

// Pending::Done and the hotplug callback run on this thread. The 200 ms timeout bounds how long a
// stop waits to be seen.
void LibusbKit::EventLoop() {
    while (!stopping_) {
        timeval tv{0, 200000};
        libusb_handle_events_timeout_completed(context_, &tv, nullptr);
    }
}

// The reference keeps the device valid until the kit thread, or Uninit, handles it and releases
// it.
void LibusbKit::QueueHotplug(libusb_device* device, bool arrived) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({libusb_ref_device(device), arrived});
    }
    cv_.notify_all();
}

// The kit's thread: attach and detach callbacks run here.
void LibusbKit::KitLoop() {
    // The queue is swapped out under the lock so Offer and Remove run without mutex_ held. Once
    // stopping_ is set, events already taken are skipped but still unreferenced, and Uninit
    // releases those left in the queue.
    while (!stopping_) {
        std::deque<HotplugEvent> events;
        {
            std::unique_lock lock(mutex_);
            cv_.wait_for(lock, std::chrono::milliseconds(500),
                         [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            events.swap(queue_);
        }
        for (const auto& event : events) {
            if (!stopping_) {
                if (event.arrived) {
                    if (Matches(event.device)) Offer(event.device);
                } else {
                    Remove(event.device);
                }
            }
            libusb_unref_device(event.device);
        }
        // With hotplug, the loop only waits for events.
        if (hotplug_ || stopping_) continue;
        // No hotplug events on this system: compare the device list with what is known.
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context_, &list);
        if (count < 0) continue;
        // Devices gone from the list are removed, and matching present ones are offered. Offer
        // returns at once for devices already in known_, refused ones included, so each device is
        // offered once.
        std::set<libusb_device*> present(list, list + count);
        std::vector<libusb_device*> left;
        {
            std::lock_guard lock(mutex_);
            for (auto& [raw, device] : known_)
                if (!present.count(raw)) left.push_back(raw);
        }
        for (libusb_device* raw : left)
            Remove(raw);
        for (libusb_device* raw : present)
            if (Matches(raw)) Offer(raw);
        // Offer took its own references, so the list is freed with unreferencing.
        libusb_free_device_list(list, 1);
    }
}

} // namespace quarvel::usbkit
