#pragma once
// Pure rules of the logic-analyser page: the sample-rate table, the reading mode and pre-trigger count that
// follow from the page's settings, the time unit and window of the chart, the read-out texts and the
// arithmetic of the merge of two captures.

#include "device/capture_sizes.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace quarvel {

inline constexpr int kLANKnobPositions = 37;
inline constexpr int kLANKnobInitial = 31;
inline constexpr double kScrollScale = 2000000000.0;
// Samples across the chart at zoom "1:1" (whatever the capture's size).
inline constexpr double kLANWindowSamples = 128.0;

// Samples per second of each knob position (position 33 is 8/3 MHz).
const std::array<double, kLANKnobPositions>& LANKnobRates();
QStringList LANFrecDivScaleCode();
// A run of knob positions.
struct LANRateSet {
    int first;
    int last;
    constexpr bool contains(int position) const { return position >= first && position <= last; }
};
inline constexpr LANRateSet LANHighRateSet{32, 36}; // 2 .. 8 MHz: eight lines into the device's buffer
inline constexpr LANRateSet LANFastRateSet{34,
                                           36}; // 4, 6, 8 MHz: 128 samples, no pre-trigger, no pulse skipping
// Entry i of the stream memory sizes: 4096 shifted left by i (i is kept inside 0 .. 16).
std::int64_t LANPipeSizeTable(int index);

// What the reading mode depends on.
struct LanModeInputs {
    int position = kLANKnobInitial;
    bool modeBusG = false;
    bool modeBusA = false;
    bool triggerOn = false;
    bool passActive = false; // a pulse-skip button down and a pulse count above 0
    int lan_index_buf = 24;
    int lan_pre_trg_buf = 32;
    int lan_mem_size_index = 4;
    int lan_pre_trg_pipe_pr = 10;
};

struct LanMode {
    double fs = 1000000.0;
    bool bufMode = true;
    std::int64_t bufSize = LanBufferSamples;
    std::int64_t preTrg = 0;
};

// Rate, reading mode, capture size and pre-trigger count of a knob position.
LanMode LANModeFor(const LanModeInputs& in);
// The pre-trigger count of a reading mode and size already chosen (a typed rate keeps them).
std::int64_t LANPreTrigger(bool bufMode, std::int64_t bufSize, const LanModeInputs& in);

// A typed external-clock rate in kHz: clamped to 1 .. 1000; nullopt when the text is no number.
struct TypedRate {
    bool valid = false;
    double kHz = 0.0;
};
TypedRate ParseTypedRate(const QString& text, QChar decimalSeparator);
// A rate in kHz as the six-character edit shows it.
QString LANRateText(double kHz, const QString& decimalSeparator);

// The time unit (1 s, 1000 ms, 1,000,000 us) that shows count samples of period seconds at zoom in a span
// between 10 and 10,000 units, starting from unit.
double LANChooseUnit(double unit, double count, double period, double zoom);

// Zoom item "1:k" gives 1/k, "k:1" gives k.
double LANZoomOfItem(const QString& item);
QStringList LANZoomItems();
// Items wider than "1:500" come first, so that the largest stream capture fits in the window; data files
// keep the item's index without them ("1:500" is 0, wider items are stored as it).
inline constexpr int kLANZoomWider = 12;
inline constexpr int kLANZoomOneToOne = kLANZoomWider + 15;
int LANZoomFileIndex(int item);
int LANZoomItemOfFile(int index);
// The item up to "1:500" whose window (kLANWindowSamples of period seconds, zoomed) is nearest a window of
// span seconds.
int LANZoomItemOfWindow(double span, double period);

// The X of the sample at or left of x among count samples at first + i * step (i kept inside the capture; a
// millionth of a sample left of one counts as on it); x itself when there are none.
double LANSampleXAt(double x, double first, double step, std::int64_t count);

// Marker time read-out ("%5.2f" and the like) without the unit; with more decimals where a sample step (in
// the same unit) needs them to be told apart.
QString LANTimeText(double t, double step = 0.0);
// "0101.1100" and "0x5C".
QString LANBinText(std::uint8_t v);
QString LANHexText(std::uint8_t v);

// The index of the sample at chart time t of a line whose sample 0 is at first and step apart; -1 outside
// 0 .. count - 1.
std::int64_t LANSampleAt(double t, double first, double step, std::int64_t count);

} // namespace quarvel
