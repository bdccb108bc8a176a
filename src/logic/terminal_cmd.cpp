/*
 * Runs one I2C transfer through the device as a chain of steps on a single-shot timer, so the
 * event loop runs between USB exchanges. A write first uploads the transmit buffer to device
 * memory chunk by chunk; both directions then send the transfer request, poll for a two-byte
 * status, and a read fetches its bytes in one or two packets. Start resets the per-transfer state
 * and refuses while busy; Fail and Abort end in Finish, which clears busy_ and calls the done
 * handler once. Data passes through TerminalTxBuffer, I2CModeByte, I2CReceivedCount and the link's
 * UsbInBuffer, which ReceivedBytes reads.
 */
#include "logic/terminal_cmd.h"

#include "device/usb.h"
#include "device/usb_cmd.h"
#include "frame/TfmMain.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {
constexpr int kChunkSize = kRequestChunkBytes;
constexpr int kFetchSize = kInPacketBytes;
constexpr int kUploadPauseMs = 25;
constexpr int kRequestPauseMs = 20;
constexpr int kFetchPauseMs = 50;
constexpr uint16_t kTransmitMemory = 1;
} // namespace

// Reads leading binary digits up to the first other character: "1010000" gives 80, and "11111111"
// keeps its low seven bits, 127.
int I2CAddressFromText(const QString& text) {
    int value = 0;
    for (const QChar c : text.trimmed()) {
        if (c != u'0' && c != u'1') break;
        value = ((value << 1) | (c == u'1' ? 1 : 0)) & 0xFFFF;
    }
    return value & 0x7F;
}

QString I2CAddressText(int address) {
    return QStringLiteral("%1").arg(address & 0x7F, 7, 2, QChar(u'0'));
}

// The seven-bit address shifted left with a direction bit: a master write or address 0 clears it,
// a slave write sets it; a master read sets it, a slave read clears it. Address 0x50 as master
// read gives 0xA1.
uint8_t I2CAddressByte(int address, bool write, bool master) {
    const int a = address & 0x7F;
    if (write) return static_cast<uint8_t>(master || a == 0 ? a * 2 : a * 2 + 1);
    return static_cast<uint8_t>(master ? a * 2 + 1 : a * 2);
}

uint8_t I2CSpeedByte(int kbps) {
    const int speed = std::clamp(kbps, kI2CMinSpeed, kI2CMaxSpeed);
    // Round halves to even, as the rest of the program rounds.
    const auto divider = static_cast<long>(std::nearbyint(24000000.0 / (speed * 3000.0)));
    return static_cast<uint8_t>(-divider & 0xFF);
}

uint8_t I2CMode(bool write, bool master) {
    return static_cast<uint8_t>((write ? 0x40 : 0x00) | (master ? 0x80 : 0x00));
}

I2CTransferSettings I2CTransferSettings::Limited() const {
    I2CTransferSettings s = *this;
    s.count = std::clamp(count, kI2CMinCount, kI2CMaxCount);
    s.speed = std::clamp(speed, kI2CMinSpeed, kI2CMaxSpeed);
    s.address = address & 0x7F;
    return s;
}

uint16_t I2CTransferSettings::Index() const {
    // Address byte high, speed byte low: 0x50 master read at 100 kbit/s gives 0xA1B0.
    return static_cast<uint16_t>(I2CAddressByte(address, write, master) << 8 | I2CSpeedByte(speed));
}

int I2CTransferSettings::StatusTimeoutMs() const {
    const I2CTransferSettings s = Limited();
    // Nine clocks a byte, the address byte included, at speed kbit/s: bits / speed ms, rounded up.
    const int busMs = (9 * (s.count + 1) + s.speed - 1) / s.speed;
    return busMs + (s.master ? kI2CMasterStatusMarginMs : kI2CSlaveStatusMarginMs);
}

I2CTransfer::I2CTransfer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { RunStep(); });
}

bool I2CTransfer::Start(const I2CTransferSettings& settings, const TerminalBuffer& transmit,
                        DoneHandler done) {
    if (busy_) return false;
    busy_ = true;
    settings_ = settings.Limited();
    TerminalTxBuffer = transmit;
    done_ = std::move(done);
    chunk_ = 0;
    fetched_ = 0;
    pollErrorShown_ = false;
    failStatus_ = 0;
    failure_ = Failure::None;
    badStatus_.clear();
    reportedCount_ = 0;
    requestSent_ = false;
    timeoutMs_ = static_cast<uint32_t>(settings_.StatusTimeoutMs() * timeoutScale_);
    I2CModeByte = 0;
    // A read has nothing to upload and goes straight to the request.
    Schedule(settings_.write ? Step::Upload : Step::Request, 0);
    return true;
}

void I2CTransfer::Schedule(Step step, int pauseMs) {
    step_ = step;
    // Restarting the timer drops any pending step; step_ is read only when it fires.
    timer_.start(static_cast<int>(pauseMs * pauseScale_));
}

void I2CTransfer::RunStep() {
    // A timeout queued before Finish or Abort does nothing.
    if (!busy_) return;
    switch (step_) {
    case Step::Upload: {
        SendRequest(cmdWriteMemory, TerminalTxBuffer.data() + kChunkSize * chunk_, kChunkSize,
                    kTransmitMemory, static_cast<uint16_t>(kChunkSize * chunk_));
        if (RequestFailed()) return;
        ++chunk_;
        // Uploading stops once the chunks cover count or the transmit buffer is used up.
        const bool last =
            kChunkSize * chunk_ >= settings_.count || chunk_ >= kTerminalBufferSize / kChunkSize;
        Schedule(last ? Step::Request : Step::Upload, kUploadPauseMs);
        return;
    }
    case Step::Request: {
        I2CModeByte = I2CMode(settings_.write, settings_.master);
        const uint8_t mode = I2CModeByte;
        // The request's value carries the byte count and its index the address and speed bytes.
        SendRequest(cmdI2CTransfer, &mode, 1, static_cast<uint16_t>(settings_.count), settings_.Index());
        if (RequestFailed()) return;
        // From here a lost device counts as gone mid-transfer instead of absent.
        requestSent_ = true;
        requestedAt_ = TickCount();
        Schedule(Step::Poll, kRequestPauseMs);
        return;
    }
    case Step::Poll:
        Poll();
        return;
    case Step::Fetch: {
        // The first packet lands at the buffer's start, a second one right after it.
        const int offset = kFetchSize * (fetched_ > 0 ? 1 : 0);
        const int32_t got = UsbRead(DeviceLink().UsbInBuffer.data() + offset, kFetchSize);
        if (UsbDevice() == 0) {
            Fail(Failure::DeviceGone, usbkit::kStatusNoDevice);
            return;
        }
        const int delivered = offset + std::max(0, got);
        fetched_ = delivered;
        // A second packet is asked for only when the first came full and more bytes were reported.
        if (got == kFetchSize && I2CReceivedCount > kFetchSize && offset == 0) {
            SendRequest(cmdReadBuffer, nullptr, 0, 1, 0);
            if (RequestFailed()) return;
            Schedule(Step::Fetch, kFetchPauseMs);
            return;
        }
        // What the device did not hand out is not data: the buffer still holds the status bytes there.
        const bool failed = delivered < I2CReceivedCount;
        if (failed) I2CReceivedCount = static_cast<uint16_t>(delivered);
        Finish(Outcome::Completed, failed);
        return;
    }
    }
}

std::span<const uint8_t> I2CTransfer::ReceivedBytes() const {
    const auto& reply = DeviceLink().UsbInBuffer;
    // Never longer than the reply buffer, whatever the count says.
    return {reply.data(), std::min<size_t>(I2CReceivedCount, reply.size())};
}

void I2CTransfer::Poll() {
    uint8_t* reply = DeviceLink().UsbInBuffer.data();
    uint32_t got = 0;
    const usbkit::Status status = UsbTransfer(kInPipe, true, kInPipeOptions, reply, 2, &got, nullptr,
                                              static_cast<uint32_t>(DeviceLink().usb_rd_timeout));
    // A device that is gone never answers: waiting on would hold the window until Reset.
    if (status == usbkit::kStatusNoDevice || UsbDevice() == 0) {
        Fail(Failure::DeviceGone, usbkit::kStatusNoDevice);
        return;
    }
    // A time-out is the normal wait for a slow bus; another failure is worth one word per transaction,
    // and the next try comes after a read's time-out instead of at once.
    const bool failed = status != usbkit::kStatusSuccess && status != usbkit::kStatusTimeout;
    if (failed && DeviceLink().show_exchange_error && !pollErrorShown_) {
        pollErrorShown_ = true;
        ShowExchangeError(status, QString::fromStdString(UsbKit().StatusText(status)));
    }
    if (got == 0) {
        if (TicksSince(requestedAt_) >= timeoutMs_) {
            // The device still runs the transaction (a held clock, no master): the reset ends it.
            EndDeviceTransaction();
            Fail(Failure::NoStatus, status);
            return;
        }
        // A time-out retries at once; another failure waits one read time-out.
        Schedule(Step::Poll, failed ? DeviceLink().usb_rd_timeout : 0);
        return;
    }
    // The status is one reply of two bytes counting what was not transferred: anything else is not the
    // status, and the rest of it will not come.
    const int left = reply[0] | reply[1] << 8;
    if (got != 2 || left > settings_.count) {
        badStatus_.assign(reply, reply + got);
        EndDeviceTransaction();
        Fail(Failure::BadStatus, status);
        return;
    }
    // Count 16 with 4 left reports 12 received.
    I2CReceivedCount = static_cast<uint16_t>(settings_.count - left);
    reportedCount_ = I2CReceivedCount;
    // Writes and empty reads have nothing to fetch.
    if (settings_.write || I2CReceivedCount == 0) {
        Finish(Outcome::Completed, false);
        return;
    }
    SendRequest(cmdReadBuffer, nullptr, 0, 0, 0);
    if (RequestFailed()) return;
    Schedule(Step::Fetch, kFetchPauseMs);
}

bool I2CTransfer::RequestFailed() {
    // The status of the write SendRequest just made.
    const uint32_t status = DeviceLink().LastWriteStatus;
    if (status == usbkit::kStatusSuccess) return false;
    if (status == usbkit::kStatusNoDevice)
        Fail(requestSent_ ? Failure::DeviceGone : Failure::NoDevice, status);
    else
        Fail(Failure::Request, status);
    return true;
}

void I2CTransfer::Fail(Failure failure, uint32_t status) {
    failure_ = failure;
    failStatus_ = status;
    // ReceivedBytes is then empty after any failure.
    I2CReceivedCount = 0;
    Finish(Outcome::Failed, false);
}

void I2CTransfer::EndDeviceTransaction() {
    UsbHaltTransfer(kControlPipe);
    UsbHaltTransfer(kInPipe);
    UsbReset();
}

void I2CTransfer::Abort() {
    if (!busy_) return;
    timer_.stop();
    I2CReceivedCount = 0;
    EndDeviceTransaction();
    Finish(Outcome::Aborted, false);
}

void I2CTransfer::Finish(Outcome outcome, bool fetchFailed) {
    busy_ = false;
    timer_.stop();
    // done_ is moved out and busy_ cleared before the call, so the handler may Start the next
    // transfer.
    DoneHandler done = std::move(done_);
    done_ = nullptr;
    if (done) done(outcome, fetchFailed);
}

} // namespace quarvel
