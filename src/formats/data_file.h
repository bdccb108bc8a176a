#pragma once
// Measurement data files: one plain record per mode page, the writer that turns a record into the file's
// little-endian blocks, and the reader that parses and checks a whole file before anything uses it. QtCore
// only: the windows (frame/data_file.h) and quarvel-cli read and write them alike.

#include "device/usb_decode.h"
#include "device/usb_math.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

class QIODevice;

namespace quarvel {

// The most a remark holds from a file, in bytes of the file: a remark is a few lines, and a memo given
// megabytes holds the window up for seconds.
inline constexpr qint64 kRemarkFileLimit = qint64{1} << 20;

namespace datafile {

// Block types.
inline constexpr std::uint8_t EndBlock = 0x00;
inline constexpr std::uint8_t RemarkBlock = 0x01;
inline constexpr std::uint8_t OscFileHeader = 0x80;
inline constexpr std::uint8_t FFTFileHeader = 0x90;
inline constexpr std::uint8_t RecFileHeader = 0xA0;
inline constexpr std::uint8_t LANFileHeader = 0xB0;

// Header sizes as written (prefix included).
inline constexpr std::uint32_t kOscHeaderSize = 1206;
inline constexpr std::uint32_t kFFTHeaderSize = 1297;
inline constexpr std::uint32_t kRecHeaderSize = 15227;
inline constexpr std::uint32_t kLANHeaderSize = 1076;
inline constexpr std::uint32_t kMaxHeaderSize = 65536;
inline constexpr std::uint8_t kVersion = 16;

// The most values a data block may hold, per page: what the page itself can keep.
inline constexpr std::uint64_t kOscMaxPoints = 263168;   // the analog sample arrays
inline constexpr std::uint64_t kFFTMaxPoints = 65536;    // a spectrum
inline constexpr std::uint64_t kRecMaxPoints = 33554432; // the recorder's probed arrays stay below 256 MiB
inline constexpr std::uint64_t kLANMaxSamples = 268435456;
// A bus block at least this long is read from a file in parallel pieces, each thread giving its piece its
// pages and reading it; below it the threads would cost more than they gain.
inline constexpr std::uint64_t kParallelBusBytes = std::uint64_t{16} << 20;

// The largest figures a file may hold: no measurement of the device comes near them, and beyond them the
// pages would show axis labels and read-outs hundreds of digits long.
inline constexpr double kLargestVolts = 1e6;      // samples, levels, spectra, measured voltages
inline constexpr double kLargestFrequency = 1e9;  // measured frequencies, hertz
inline constexpr double kLargestAxisValue = 1e12; // axis limits, start and marker times, in display units

// A figure a page can show: finite and no further from zero than `largest` (one of the above).
bool FigureWithin(double v, double largest);
// A figure as a refusal names it: the program's name for it and its value.
QString NamedFigure(const QString& name, double v);

inline constexpr int kRecMarkerSlots = 99;
inline constexpr int kRecCommentLength = 128;
inline constexpr int kReadoutLength = 9;
inline constexpr int kRecRunTimeLength = 12;

} // namespace datafile

// An axis's limits as shown.
struct AxisLimits {
    double maximum = 0.0;
    double minimum = 0.0;
    // A pair the page can show: both finite and increasing.
    bool Usable() const;
    bool operator==(const AxisLimits&) const = default;
};

// The oscilloscope page.
struct OscDataRecord {
    double OscSamplePeriod = 0.0; // seconds
    std::uint16_t cbOscZoom = 0;
    bool sbOscOnCh1 = false;
    bool sbOscOnCh2 = false;
    std::uint16_t knOscCh1 = 0;
    std::uint16_t knOscCh2 = 0;
    double OscTriggerLevelCh1 = 0.0;
    double OscTriggerLevelCh2 = 0.0;
    double firstXCh1 = 0.0; // seconds; 0 for an empty series
    double firstXCh2 = 0.0;
    AxisLimits left, right, bottom;
    TRSignalParams SignalParamsCh1, SignalParamsCh2;
    // Times of marker 1 and 2 (seconds); none in files written without them.
    std::optional<std::array<double, 2>> markers;
    QByteArray remark; // file bytes (ANSI, CR LF)
    std::optional<std::vector<double>> ch1, ch2;
};

// The spectrum page.
struct FFTDataRecord {
    double FFTSampleRate = 0.0; // hertz
    std::uint16_t cbFFTZoom = 0;
    bool sbFFTOnCh1 = false;
    bool sbFFTOnCh2 = false;
    bool spbtFFTCh1dB = false;
    bool spbtFFTCh10dB = false;
    bool spbtFFTCh2dB = false;
    bool spbtFFTCh20dB = false;
    std::uint16_t knFFTCh1 = 0;
    std::uint16_t knFFTCh2 = 0;
    AxisLimits left, right, bottom;
    TRSignalParams SignalParamsCh1, SignalParamsCh2;
    // Spectrum maximum of A, of B; fundamental amplitude of A, of B; fundamental frequency of A, of B.
    std::array<double, 6> FFTResults{};
    bool cbFFTKNIMax = false;
    // edFFTKNIF, lbFFTKNI1Ch1, lbFFTKNI3Ch1, lbFFTF1Ch1, lbFFTKNI1Ch2, lbFFTKNI3Ch2, lbFFTF1Ch2 (ANSI bytes).
    std::array<QByteArray, 7> texts;
    // Frequencies of marker 1 and 2 (hertz); none in files written without them.
    std::optional<std::array<double, 2>> markers;
    // The window function the spectra were taken with (item of cbFFTWinParam, 0-4); none in files written
    // without it.
    std::optional<std::uint8_t> window;
    QByteArray remark;
    std::optional<std::vector<double>> ch1, ch2; // linear magnitudes
};

// One of the recorder's marker slots.
struct RecFileMarker {
    bool used = false;
    QByteArray comment;      // ANSI bytes, at most 128
    std::uint32_t color = 0; // red in the low byte
    double time = 0.0;       // days on the recorder's time axis
    bool operator==(const RecFileMarker&) const = default;
};

// The recorder page.
struct RecDataRecord {
    double RecRealPeriod = 0.0; // seconds
    std::uint16_t cbRecZoom = 0;
    bool sbRecOnCh1 = false;
    bool sbRecOnCh2 = false;
    std::uint16_t knRecTimeDiv = 0;
    std::uint16_t knRecCh1 = 0;
    std::uint16_t knRecCh2 = 0;
    AxisLimits left, right, bottom;
    QByteArray lbRecRunTime;
    // lbRecUmaxCh1, lbRecUminCh1, lbRecUsrCh1, lbRecUmaxCh2, lbRecUminCh2, lbRecUsrCh2.
    std::array<QByteArray, 6> readouts;
    std::array<RecFileMarker, datafile::kRecMarkerSlots> markers{}; // slot i + 1
    QByteArray remark;
    std::optional<std::vector<double>> ch1, ch2; // volts
};

// The logic-analyser page.
struct LANDataRecord {
    double LANCaptureFs = 0.0; // hertz
    std::uint16_t cbLANZoom = 0;
    bool sbLANModeBusG = false;
    bool sbLANModeBusA = false;
    std::uint8_t modeCode = 0; // byte 0 of the parameter block, 0 .. 6
    std::uint8_t lan_use_ch_mask = 0;
    double timeUnit = 1.0;      // 1, 1000 or 1000000
    double busAStartTime = 0.0; // chart units
    AxisLimits bottom;
    QByteArray remark;
    std::optional<TDataBus> busA, busB;
};

// A whole file; the alternative's index is the page's index (oscilloscope, spectrum, recorder, logic).
using DataRecord = std::variant<OscDataRecord, FFTDataRecord, RecDataRecord, LANDataRecord>;

// The file's bytes. False when a write fails (the device's error then says why).
bool WriteDataFile(QIODevice& out, const DataRecord& record);
QByteArray DataFileBytes(const DataRecord& record);

// Why a file is refused, for the words the user reads.
enum class DataFileFault {
    None,
    Unreadable,      // refusal: the system's reason
    Empty,           // no byte at all
    UnknownFormat,   // no page header first
    CutShort,        // the file ends inside a block or before its end block
    Damaged,         // blocks whose sizes, counts or order do not fit
    ImpossibleValue, // figure: a value no measurement gives, with its name
};

// The outcome of reading a file: the checked record, or why the file is refused.
struct DataFileRead {
    std::optional<DataRecord> record;
    QString refusal; // in the file's own terms
    DataFileFault fault = DataFileFault::None;
    QString figure; // "name = value" of an impossible value
    // What an accepted file held that was not read: blocks of another page or of a kind this program does
    // not know (skipped by their size), and bytes after the end block.
    std::uint32_t skippedBlocks = 0;
    std::uint64_t bytesAfterEnd = 0;
};
// Reads the whole device from its current position to its end. Every count is checked against the bytes
// that are left and the page's largest count before anything is allocated.
DataFileRead ReadDataFile(QIODevice& in);
DataFileRead ParseDataFile(const QByteArray& bytes);

// Saves to a file name: a temporary file in the target's folder takes the bytes and replaces the target
// only when all of them are written, so a failed save leaves an existing file as it was. Nothing, or why
// the save failed.
std::optional<QString> SaveDataFile(const QString& fileName, const DataRecord& record);
// Opens and reads a file (refusal: it cannot be opened, or the reader's reason).
DataFileRead LoadDataFile(const QString& fileName);

// Remark text (lines separated by "\n") to and from the file's bytes (ANSI, lines separated by CR LF).
QByteArray RemarkToFile(const QString& text);
QString RemarkFromFile(const QByteArray& bytes);
// A short text field's bytes (ANSI, cut to its field) and back.
QByteArray ShortTextToFile(const QString& text, int field);
QString ShortTextFromFile(const QByteArray& bytes);

// The X values the reader rebuilds: the recorder's channel A starts at 0 and a channel B that follows a
// channel A block half a period later, in days; a spectrum of n values came from (n - 1) x 2 samples.
double RecSampleStepDays(double period);
double RecFirstXDays(const RecDataRecord& record, int channel);
std::int32_t FFTSampleCountOf(std::size_t spectrumValues);

} // namespace quarvel
