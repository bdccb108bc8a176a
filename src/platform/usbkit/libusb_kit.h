#pragma once

#include "platform/usbkit/usbkit.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;
struct libusb_transfer;

namespace quarvel::usbkit {

// The real device through libusb-1.0. Attach and detach come from libusb's hotplug events where the system
// has them, else from polling the device list twice a second; the callbacks run on the kit's own thread
// (or inside Init for a device already present). Transfers are asynchronous libusb transfers waited for,
// so halting a pipe cancels a pending one.
class LibusbKit final : public Kit {
public:
    LibusbKit();
    ~LibusbKit() override;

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

    // Why the last device found could not be opened (kStatusSuccess when none failed).
    Status LastOpenStatus() const { return lastOpenStatus_.load(); }
    // Called from libusb's hotplug callback: hands the event to the kit's thread.
    void QueueHotplug(libusb_device* device, bool arrived);

private:
    struct Device;
    struct Pending;
    struct HotplugEvent {
        libusb_device* device;
        bool arrived;
    };

    bool Matches(libusb_device* device) const;
    void Offer(libusb_device* device);
    void Remove(libusb_device* device);
    std::shared_ptr<Device> Find(DeviceHandle handle);
    // Find for a synchronous call on the device's handle: Remove and Uninit close the handle only once the
    // returned pointer has gone.
    std::shared_ptr<Device> Acquire(DeviceHandle handle);
    Status Submit(const std::shared_ptr<Device>& device, uint32_t pipe, libusb_transfer* transfer);
    void CancelAll(Device& device, uint32_t pipe);
    void EventLoop();
    void KitLoop();

    libusb_context* context_ = nullptr;
    std::vector<MatchRecord> matches_;
    EventTable events_;
    bool hotplug_ = false;
    int hotplugHandle_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread eventThread_;
    std::thread kitThread_;

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<HotplugEvent> queue_;
    std::map<libusb_device*, std::shared_ptr<Device>> known_; // devices seen, taken or refused
    DeviceHandle nextHandle_ = 1;
    std::atomic<Status> lastOpenStatus_{kStatusSuccess};
};

} // namespace quarvel::usbkit
