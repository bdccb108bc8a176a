#pragma once
// Logic captures as IEEE 1364 value change dumps (VCD), the text that waveform viewers and sigrok read: one
// 1-bit wire per line that is on, only the changes written.

#include "formats/logic_export.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

class QIODevice;

namespace formats {

// The time unit a capture is written in: the coarsest of 1, 10 or 100 s, ms, us, ns, ps or fs that holds the
// sample period a whole number of times, or, where none does, one at least a thousand times finer than it.
struct VcdTimescale {
    int exponent = 0;            // the unit is 10^exponent seconds (0 ... -15)
    double ticksPerSample = 0.0; // the sample period in units
    bool exact = false;          // ticksPerSample is a whole number
    QByteArray Text() const;     // "1 us", "100 ps"
};
VcdTimescale VcdTimescaleFor(double sampleRate);

// A line name as a VCD reference: letters, digits and '_', not starting with a digit; empty gives fallback.
QByteArray VcdIdentifier(const QString& name, const QByteArray& fallback);

// Writes the capture (its lines that are on). False when a write fails; the device's error says why.
bool WriteVcd(QIODevice& out, const LogicCaptureView& capture);

// How the changes are formatted: in pieces of `samples` samples, by up to `threads` helper threads ahead of
// the writing (0: all where they are written). The text is the same whatever the pieces.
struct VcdPieces {
    std::size_t samples = 0;
    int threads = 0;
};
// The pieces WriteVcd takes for a capture: as many threads as help, a few megabytes of text per piece.
VcdPieces VcdPiecesFor(const LogicCaptureView& capture);
bool WriteVcd(QIODevice& out, const LogicCaptureView& capture, const VcdPieces& pieces);
// Writes the file through the program's one write path. Empty, or the system's reason of a failure.
QString SaveVcd(const QString& path, const LogicCaptureView& capture);

// Reads a whole VCD: its 1-bit wires in the order declared are the lines, the sample rate is the one the
// file states in its comment, else its time unit and the smallest step between two times. The device is
// read twice (it must be able to seek back to its start); nothing is kept of a file that is refused.
LogicImportResult ReadVcd(QIODevice& in);
LogicImportResult ParseVcd(const QByteArray& bytes);
LogicImportResult LoadVcd(const QString& path);

} // namespace formats
