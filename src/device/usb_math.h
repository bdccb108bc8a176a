#pragma once
// Small mathematical and text helpers shared by the acquisition code and the pages: snapping periods and
// rates to the device's 24 MHz clock, the signal measurement, and byte <-> binary/hex text conversions.

#include <QString>
#include <cstdint>

namespace quarvel {

// The device's sample clock; every sample period is a whole number of its cycles.
inline constexpr double BaseClockHz = 24000000.0;

// Measurement record of one channel (five doubles in this order; data files store it in this layout).
struct TRSignalParams {
    double Uc = 0.0;   // mean (V)
    double Uv = 0.0;   // RMS of the AC part, population standard deviation (V)
    double Umax = 0.0; // largest sample (V)
    double Umin = 0.0; // smallest sample (V)
    double F = 0.0;    // frequency from the mean crossings (Hz); 0 = not determined
};

// Period made a whole number of clock cycles, truncated toward zero.
double SnapPeriod(double T);
// 24 MHz divided by a whole number, never below F. F must be above 0 and at most 24 MHz; outside that range
// the nearest valid divider (1) is used instead of dividing by zero.
double SnapFrequency(double F);

// v truncated toward zero and limited to [lo, hi]; NaN gives lo. Computed doubles reach integers through it:
// converting one beyond the integer's range is undefined.
std::int64_t TruncClamped(double v, std::int64_t lo, std::int64_t hi);

std::uint8_t BoolToByte(bool B);
bool ByteToBool(std::uint8_t B);
// Eight "1"/"0" characters, most significant bit first; with Dot a "." after the fourth.
QString ByteToBinStr(std::uint8_t B, bool Dot);
// Trimmed; "1" adds a one bit, any other character a zero bit. Empty text gives 0.
std::int32_t BinStrToInt(const QString& S);
// Upper-cased and trimmed; digits above '9' count as c - 55, no validation. Empty text gives 0.
std::int32_t HexStrToInt(const QString& S);
// "mm:ss:zzz:uuu" of a date-time value in days (hours are not shown). Works on the whole count of
// microseconds, so a rounded-up microsecond part carries into the milliseconds.
QString FormatTimeUs(double T);

// Fills all five fields from Data[0 .. Count - 1] sampled at Fs hertz. Count <= 0 gives zeros.
void MeasureSignal(const double* Data, int Count, TRSignalParams& Params, double Fs);

} // namespace quarvel
