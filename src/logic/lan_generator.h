#pragma once
// The generator table's editing rules without a window: operations on a selected block of steps, the
// clipboard, moves, cell texts and the 1544-byte pattern file. Every operation says which steps it changed
// so that the page refreshes only those rows.

#include "device/usb_params.h"

#include <QChar>
#include <QString>
#include <array>
#include <cstdint>
#include <span>

namespace quarvel {

inline constexpr int kGeneratorLastStep = GeneratorTableSize - 1;
inline constexpr int kGeneratorClipboardSize = 2048;

using GeneratorSteps = std::span<std::uint8_t, GeneratorTableSize>;

// Steps first..last (inclusive); empty when last < first.
struct GeneratorRange {
    int first = 0;
    int last = -1;
    bool Empty() const { return last < first; }
};

enum class GeneratorOp { All0, All1, AllInv, Ch0, Ch1, ChInv, Inc, Dec, AllMulti, ChMulti };

// Applies a button of the bit-operation and selection groups to steps a..b. channel is 0-7, step 1-9.
GeneratorRange GeneratorApply(GeneratorSteps table, GeneratorOp op, int a, int b, int channel, int step);

struct GeneratorClipboardData {
    std::array<std::uint8_t, kGeneratorClipboardSize> steps{};
    int count = 0; // 0: empty
};

void GeneratorCopy(std::span<const std::uint8_t, GeneratorTableSize> table, int a, int b,
                   GeneratorClipboardData& clip);
// Writes the clipboard from step a on, cut at the last step; returns the steps written.
GeneratorRange GeneratorPaste(GeneratorSteps table, int a, const GeneratorClipboardData& clip);

// A block move of one step: the changed steps and where the selection goes. A block already at the top
// (Up) or bottom (Down) keeps its selection, which would otherwise leave the step rows.
struct GeneratorMove {
    GeneratorRange changed;
    int selFirst = 0;
    int selLast = 0;
};
GeneratorMove GeneratorUp(GeneratorSteps table, int a, int b);
GeneratorMove GeneratorDown(GeneratorSteps table, int a, int b);

// The grid's text columns.
inline constexpr int kGeneratorBinColumn = 1;
inline constexpr int kGeneratorHexColumn = 2;
QString GeneratorCellText(int column, std::uint8_t value);
// The keys a cell editor lets through: control characters, and binary or hex digits for its column.
bool GeneratorCellKeyAccepted(int column, QChar key);
// Whatever reached a cell (typed or pasted) as the step value: only the column's digits count.
std::uint8_t GeneratorCellValue(int column, const QString& text);

// The one-character edits: channel '0'-'7', step '1'-'9'; an empty or foreign text gives the default.
bool GeneratorChannelKeyAccepted(QChar key);
bool GeneratorStepKeyAccepted(QChar key);
int GeneratorChannelOf(const QString& text);
int GeneratorStepOf(const QString& text);

// The pattern file: the table's bytes in step order. Reading leaves the table untouched on any failure (an
// empty file is one); a short file leaves the remaining steps 0, bytes beyond the table are ignored. The
// error is the system's reason or the program's words.
struct GeneratorFileResult {
    bool ok = false;
    QString error;
};
GeneratorFileResult GeneratorReadFile(const QString& path, GeneratorSteps table);
GeneratorFileResult GeneratorWriteFile(const QString& path,
                                       std::span<const std::uint8_t, GeneratorTableSize> table);

} // namespace quarvel
