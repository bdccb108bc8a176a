#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>

// The I2C terminal's transaction with the device: the transmit bytes loaded into the device's memory
// (request 8), the transaction request (14), the poll for the device's 2-byte status and, after a read, the
// fetch of the received bytes (request 6). The steps run from a timer on the main thread, so the program
// stays responsive while the bus is busy; no step waits longer than one read's time-out.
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

// One side's settings, limited where the window's edits might hold anything.
struct I2CTransferSettings {
    bool write = false;
    int count = 16; // 1..1024
    bool master = false;
    int address = 0; // 7 bits
    int speed = 100; // 50..400 kbit/s
    I2CTransferSettings Limited() const;
    uint16_t Index() const;
};

// One transaction at a time. Start() runs the steps up to the status poll, which goes on from the timer until
// the device answers or Abort() is called; `done` runs at the end either way.
class I2CTransfer : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Completed, Aborted, Failed };
    // Completed: ReceivedCount() is what was transferred; a read's bytes are in UsbInBuffer. fetchFailed:
    // the device handed out fewer bytes than it reported. Failed: a request did not reach the device, or the
    // device is gone (FailStatus() says why); ReceivedCount() is 0.
    using DoneHandler = std::function<void(Outcome outcome, bool fetchFailed)>;

    explicit I2CTransfer(QObject* parent = nullptr);

    // False (nothing done) while a transaction runs. A write sends its count of the transmit bytes, as they
    // are at the start.
    bool Start(const I2CTransferSettings& settings, const TerminalBuffer& transmit, DoneHandler done);
    bool Busy() const { return busy_; }
    // The link's status of the step that failed the last transaction.
    uint32_t FailStatus() const { return failStatus_; }
    // Halts both pipes, ReceivedCount() := 0, resets the device; `done` runs with Aborted.
    void Abort();
    // The data byte of request 14: 0x40 write, 0x00 read, plus 0x80 with the device as bus master.
    uint8_t ModeByte() const { return I2CModeByte; }
    // Bytes the last transaction transferred (a read: never more than the device handed out); 0 after an
    // abort.
    uint16_t ReceivedCount() const { return I2CReceivedCount; }

    // The pause between the steps that need one (25 ms after each chunk, 20 ms after the request, 50 ms
    // before each fetch read), in ms; tests shorten them.
    void SetPauseScale(double scale) { pauseScale_ = scale; }

private:
    enum class Step { Upload, Request, Poll, Fetch };
    void Schedule(Step step, int pauseMs);
    void RunStep();
    void Finish(Outcome outcome, bool fetchFailed);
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
    double pauseScale_ = 1.0;
    TerminalBuffer TerminalTxBuffer{};
    uint8_t I2CModeByte = 0;
    uint16_t I2CReceivedCount = 0;
};

} // namespace quarvel
