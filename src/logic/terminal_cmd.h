#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The I2C terminal's transaction with the device: the transmit bytes loaded into the device's memory
// (request 8), the transaction request (14), the poll for the device's 2-byte status and, after a read, the
// fetch of the received bytes (request 6). The steps run from a timer on the main thread, so the program
// stays responsive while the bus is busy; no step waits longer than one read's time-out, and the whole
// transaction ends within its status time-out.
namespace quarvel {

inline constexpr int kTerminalBufferSize = 1024;
inline constexpr int kI2CMinCount = 1;
inline constexpr int kI2CMaxCount = 1024;
inline constexpr int kI2CMinSpeed = 50;  // kbit/s
inline constexpr int kI2CMaxSpeed = 400; // kbit/s

using TerminalBuffer = std::array<uint8_t, kTerminalBufferSize>;

// The address as the 7 low bits of a binary text ("1010000" is 0x50); digits other than 0 and 1 end it.
int I2CAddressFromText(const QString& text);
// Seven binary digits.
QString I2CAddressText(int address);

// The address byte of request 14's index: master write address x 2, slave write address x 2 + 1 (address 0
// stays 0), master read address x 2 + 1, slave read address x 2.
uint8_t I2CAddressByte(int address, bool write, bool master);
// The speed byte: the low byte of -Round(24,000,000 / (speed x 3000)), speed limited to 50..400 kbit/s.
uint8_t I2CSpeedByte(int kbps);
uint8_t I2CMode(bool write, bool master);

// How long a transaction waits for the device's status beyond the bytes' time on the bus (nine clocks a
// byte, the address byte included, at the set speed): as master, for a slave that stretches the clock; as
// slave, for the outside master to come.
inline constexpr int kI2CMasterStatusMarginMs = 2000;
inline constexpr int kI2CSlaveStatusMarginMs = 30000;

// One side's settings, limited where the window's edits might hold anything.
struct I2CTransferSettings {
    bool write = false;
    int count = 16; // 1..1024
    bool master = false;
    int address = 0; // 7 bits
    int speed = 100; // 50..400 kbit/s
    I2CTransferSettings Limited() const;
    uint16_t Index() const;
    // The status time-out of a transaction with these settings, in ms.
    int StatusTimeoutMs() const;
};

// One transaction at a time. Start() runs the steps up to the status poll, which goes on from the timer until
// the device answers or Abort() is called; `done` runs at the end either way.
class I2CTransfer : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Completed, Aborted, Failed };
    // Why a transaction failed.
    enum class Failure {
        None,
        Request,    // a request did not reach the device (FailStatus() is the link's status)
        NoDevice,   // no device held when the transaction started: nothing was sent
        DeviceGone, // the device went while the transaction waited for it
        NoStatus,   // no status within the time-out: the transaction was ended and the device reset
        BadStatus,  // the status reply was not two bytes, or counted more bytes than asked for
    };
    // Completed: ReceivedCount() is what was transferred; a read's bytes are in UsbInBuffer. fetchFailed:
    // the device handed out fewer bytes than it reported. Failed: FailReason() says why; ReceivedCount() is
    // 0.
    using DoneHandler = std::function<void(Outcome outcome, bool fetchFailed)>;

    explicit I2CTransfer(QObject* parent = nullptr);

    // False (nothing done) while a transaction runs. A write sends its count of the transmit bytes, as they
    // are at the start.
    bool Start(const I2CTransferSettings& settings, const TerminalBuffer& transmit, DoneHandler done);
    bool Busy() const { return busy_; }
    // The link's status of the step that failed the last transaction.
    uint32_t FailStatus() const { return failStatus_; }
    Failure FailReason() const { return failure_; }
    // The status reply that broke its format (BadStatus), as it came.
    const std::vector<uint8_t>& BadStatusReply() const { return badStatus_; }
    // The bytes the device reported as received, of which the fetch delivered ReceivedCount() (fetchFailed).
    uint16_t ReportedCount() const { return reportedCount_; }
    // Halts both pipes, ReceivedCount() := 0, resets the device; `done` runs with Aborted.
    void Abort();
    // The data byte of request 14: 0x40 write, 0x00 read, plus 0x80 with the device as bus master.
    uint8_t ModeByte() const { return I2CModeByte; }
    // Bytes the last transaction transferred (a read: never more than the device handed out); 0 after an
    // abort.
    uint16_t ReceivedCount() const { return I2CReceivedCount; }
    // A completed read's bytes: ReceivedCount() of them, as the fetch left them in the link's reply buffer.
    std::span<const uint8_t> ReceivedBytes() const;

    // The pause between the steps that need one (25 ms after each chunk, 20 ms after the request, 50 ms
    // before each fetch read), in ms; tests shorten them.
    void SetPauseScale(double scale) { pauseScale_ = scale; }
    // Multiplies the status time-out; tests that hold the bus on purpose lengthen it.
    void SetTimeoutScale(double scale) { timeoutScale_ = scale; }
    // The status time-out of the last transaction, in ms.
    uint32_t StatusTimeoutMs() const { return timeoutMs_; }

private:
    enum class Step { Upload, Request, Poll, Fetch };
    void Schedule(Step step, int pauseMs);
    void RunStep();
    void Poll();
    void Finish(Outcome outcome, bool fetchFailed);
    void Fail(Failure failure, uint32_t status);
    // Halts both pipes and resets the device: a transaction the device may still run ends.
    void EndDeviceTransaction();
    // Ends the transaction as Failed when the last request did not reach the device.
    bool RequestFailed();

    QTimer timer_;
    Step step_ = Step::Upload;
    I2CTransferSettings settings_;
    DoneHandler done_;
    bool busy_ = false;
    int chunk_ = 0;
    int fetched_ = 0;
    bool pollErrorShown_ = false;
    uint32_t failStatus_ = 0;
    Failure failure_ = Failure::None;
    std::vector<uint8_t> badStatus_;
    uint16_t reportedCount_ = 0;
    bool requestSent_ = false;
    uint32_t requestedAt_ = 0; // tick count when request 14 went out
    uint32_t timeoutMs_ = 0;
    double pauseScale_ = 1.0;
    double timeoutScale_ = 1.0;
    TerminalBuffer TerminalTxBuffer{};
    uint8_t I2CModeByte = 0;
    uint16_t I2CReceivedCount = 0;
};

} // namespace quarvel
