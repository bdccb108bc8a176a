#pragma once

#include "device/filter_curve.h"

#include <QString>

#include <optional>

namespace quarvel {

// Gain in decibels, clamped to -100..100; a gain of 0 or less gives -100.
double GainToDb(double k);
double DbToGain(double db);

// What the filter-curve editor shows besides the curve's points: the gain axis limits (in the display unit),
// the frequency axis maximum and the two unit switches. The curve keeps a copy of them.
struct FiltrLimits {
    double Kmax = 2.0;
    double Kmin = 0.0;
    double Fmax = 10000.0;
    bool KdB = false;
    bool Flog = false;
};

// The default curve: three points (1 Hz, 1), (Fmax / 2, 1), (Fmax, 1) with Kmax 2, Kmin 0, Fmax 10000.
void SetDefaultFilterCurve(TRFilterCurve& curve);
FiltrLimits LimitsOf(const TRFilterCurve& curve);

enum class LimitResult { Applied, NotANumber, KmaxNotAboveKmin, KminNotBelowKmax };

// Kmax / Kmin typed into their edits, clamped to -100..40 in decibels or 0..100 in units; refused (the old
// value kept) when not above / below the other limit. On success the curve takes the value.
LimitResult ApplyFiltrKmax(TRFilterCurve& curve, std::optional<double> typed);
LimitResult ApplyFiltrKmin(TRFilterCurve& curve, std::optional<double> typed);

// Fmax typed, clamped to 100..200000 Hz: every point from the second on is scaled so the last lands on Fmax.
// Points keep their order: where scaling would bring a point to or below the one before, Fmax is raised to
// the least value that keeps each point at least 1 Hz above the one before. A last point at 0 Hz (from a
// file) scales nothing.
LimitResult ApplyFiltrFmax(TRFilterCurve& curve, std::optional<double> typed);

// The dB switch: the limits convert to the other unit (rounded to 0.001); the points stay linear.
void SetFiltrDecibels(TRFilterCurve& curve, bool on);

// Inserts a point before the 0-based position `index` (1..CountPoint-1, i.e. into the segment that ends
// there). Nothing with 99 points, or when the segment is narrower than 2 Hz; the point's frequency keeps at
// least 1 Hz from both neighbours. Returns the new point's index, or nothing.
std::optional<int> InsertFiltrPoint(TRFilterCurve& curve, int index, double f, double k);
// Deletes an inner point (0-based); the first and the last stay.
bool DeleteFiltrPoint(TRFilterCurve& curve, int index);
// A dragged point's frequency: inner points only, kept at least 1 Hz from both neighbours.
double DraggedFrequency(const TRFilterCurve& curve, int index, double f);

// ---- Curve files: INI text, section "main" ---------------------------------------------------------------

// Writes exactly the curve (a file being replaced keeps none of its old keys); an existing file stays
// untouched when the new one cannot be written. Returns an error text, or nothing.
std::optional<QString> SaveFilterCurveFile(const QString& path, const TRFilterCurve& curve);

// Reads a curve file, keys missing taking `current`'s values. A count of 0 or 1 gives the default curve.
// Refused (with the reason) when the count is above 99, a point is missing, not finite, K below 0 or F not
// increasing: the caller keeps its curve.
struct CurveFileResult {
    std::optional<TRFilterCurve> curve;
    QString error;
};
// The most a curve file may hold, in bytes (the program writes under 1 KiB); a larger file, an empty one
// or one that is no text is refused before it is parsed.
inline constexpr qint64 kFilterCurveFileLimit = qint64{64} << 10;
CurveFileResult LoadFilterCurveFile(const QString& path, const TRFilterCurve& current);

} // namespace quarvel
