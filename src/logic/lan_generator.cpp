/*
 * Edits the generator's pattern table in place, one byte per step and one bit per channel, and
 * each edit returns the steps it changed. Block operations first clamp both ends to
 * 0..kGeneratorLastStep and do nothing on a reversed block. The cell helpers turn a byte into
 * binary or upper-case hex text, and filter and parse text back into a byte. The file functions
 * move the whole table as raw bytes in step order.
 */
#include "logic/lan_generator.h"

#include "device/generator_file.h"
#include "device/usb_math.h"
#include "language/message_texts.h"
#include "platform/whole_file.h"

#include <algorithm>

namespace quarvel {

namespace {

// An out-of-range end is pulled onto the table, so -3 becomes 0 and no operation indexes outside
// it.
int Clamp(int i) {
    return std::clamp(i, 0, kGeneratorLastStep);
}

} // namespace

GeneratorRange GeneratorApply(GeneratorSteps table, GeneratorOp op, int a, int b, int channel, int step) {
    a = Clamp(a);
    b = Clamp(b);
    if (b < a) return {};
    // Only the low three bits of channel count: channel 3 gives mask 0x08, and channel 9 acts as
    // channel 1.
    const auto bit = static_cast<std::uint8_t>(1u << (channel & 7));
    auto each = [&](auto f) {
        for (int k = a; k <= b; ++k)
            table[static_cast<size_t>(k)] = static_cast<std::uint8_t>(f(table[static_cast<size_t>(k)]));
    };
    switch (op) {
    case GeneratorOp::All0:
        each([](std::uint8_t) { return 0; });
        break;
    case GeneratorOp::All1:
        each([](std::uint8_t) { return 0xFF; });
        break;
    case GeneratorOp::AllInv:
        each([](std::uint8_t v) { return ~v & 0xFF; });
        break;
    case GeneratorOp::Ch0:
        each([bit](std::uint8_t v) { return v & ~bit; });
        break;
    case GeneratorOp::Ch1:
        each([bit](std::uint8_t v) { return v | bit; });
        break;
    case GeneratorOp::ChInv:
        each([bit](std::uint8_t v) { return v ^ bit; });
        break;
    case GeneratorOp::Inc:
    case GeneratorOp::Dec: {
        // Step a keeps its value, and each later step is the one before plus s, wrapping at the
        // byte cast: Inc by 1 from 0xFE runs 0xFE, 0xFF, 0x00.
        const int s = op == GeneratorOp::Inc ? step : -step;
        for (int k = a + 1; k <= b; ++k)
            table[static_cast<size_t>(k)] = static_cast<std::uint8_t>(table[static_cast<size_t>(k - 1)] + s);
        break;
    }
    case GeneratorOp::AllMulti:
    case GeneratorOp::ChMulti: {
        // The block repeats with period n over every step after b, whole bytes for AllMulti and
        // only the channel's bit for ChMulti. With a=2 and b=4, step 5 takes step 2 and step 8
        // takes step 2 again. The block itself is unchanged, yet the range returned runs from a to
        // the last step.
        const int n = b - a + 1;
        const std::uint8_t mask = op == GeneratorOp::AllMulti ? 0xFF : bit;
        for (int k = b + 1; k <= kGeneratorLastStep; ++k) {
            const std::uint8_t src = table[static_cast<size_t>(a + (k - a) % n)];
            std::uint8_t& dst = table[static_cast<size_t>(k)];
            dst = static_cast<std::uint8_t>((dst & ~mask) | (src & mask));
        }
        return {a, kGeneratorLastStep};
    }
    }
    return {a, b};
}

void GeneratorCopy(std::span<const std::uint8_t, GeneratorTableSize> table, int a, int b,
                   GeneratorClipboardData& clip) {
    a = Clamp(a);
    b = Clamp(b);
    if (b < a) return;
    clip.count = b - a + 1;
    std::copy(table.begin() + a, table.begin() + b + 1, clip.steps.begin());
}

GeneratorRange GeneratorPaste(GeneratorSteps table, int a, const GeneratorClipboardData& clip) {
    a = Clamp(a);
    // The paste is cut at the table's end: a count of 5 pasted one step before the last writes 2
    // steps, and an empty clipboard writes nothing.
    const int n = std::min(clip.count, kGeneratorLastStep - a + 1);
    if (n <= 0) return {};
    std::copy(clip.steps.begin(), clip.steps.begin() + n, table.begin() + a);
    return {a, a + n - 1};
}

GeneratorMove GeneratorUp(GeneratorSteps table, int a, int b) {
    a = Clamp(a);
    b = Clamp(b);
    if (b < a) return {{}, a, b};
    // Steps are copied front to back so each is read before it is overwritten. For a=2 and b=4,
    // step 2 goes into 1 and so on up to 4 into 3, step 4 is cleared, steps 1..4 are reported and
    // the selection becomes 1..3.
    for (int k = std::max(a - 1, 0); k <= b - 1; ++k)
        table[static_cast<size_t>(k)] = table[static_cast<size_t>(k + 1)];
    table[static_cast<size_t>(b)] = 0;
    GeneratorMove m{{std::max(a - 1, 0), b}, a, b};
    if (a > 0) {
        m.selFirst = a - 1;
        m.selLast = b - 1;
    }
    return m;
}

GeneratorMove GeneratorDown(GeneratorSteps table, int a, int b) {
    a = Clamp(a);
    b = Clamp(b);
    if (b < a) return {{}, a, b};
    // Steps are copied back to front for the same reason. For a=2 and b=4, steps 3..5 take the
    // block, step 2 is cleared and the selection becomes 3..5.
    for (int k = b; k >= a; --k)
        if (k + 1 <= kGeneratorLastStep) table[static_cast<size_t>(k + 1)] = table[static_cast<size_t>(k)];
    table[static_cast<size_t>(a)] = 0;
    GeneratorMove m{{a, std::min(b + 1, kGeneratorLastStep)}, a, b};
    if (b < kGeneratorLastStep) {
        m.selFirst = a + 1;
        m.selLast = b + 1;
    }
    return m;
}

QString GeneratorCellText(int column, std::uint8_t value) {
    if (column == kGeneratorBinColumn) return ByteToBinStr(value, false);
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

bool GeneratorCellKeyAccepted(int column, QChar key) {
    // Control characters such as backspace always pass, so the editor's own editing keys keep
    // working.
    if (key.unicode() < 32) return true;
    if (column == kGeneratorBinColumn) return key == QLatin1Char('0') || key == QLatin1Char('1');
    return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) ||
           (key >= QLatin1Char('A') && key <= QLatin1Char('F')) ||
           (key >= QLatin1Char('a') && key <= QLatin1Char('f'));
}

std::uint8_t GeneratorCellValue(int column, const QString& text) {
    // Pasting "0x1F" in the hex column keeps "01F", and only the low byte of the parsed value is
    // stored.
    QString digits;
    for (QChar c : text)
        if (c.unicode() >= 32 && GeneratorCellKeyAccepted(column, c)) digits.append(c);
    const std::int32_t v = column == kGeneratorBinColumn ? BinStrToInt(digits) : HexStrToInt(digits);
    return static_cast<std::uint8_t>(v & 0xFF);
}

bool GeneratorChannelKeyAccepted(QChar key) {
    return key.unicode() < 32 || (key >= QLatin1Char('0') && key <= QLatin1Char('7'));
}

bool GeneratorStepKeyAccepted(QChar key) {
    return key.unicode() < 32 || (key >= QLatin1Char('1') && key <= QLatin1Char('9'));
}

int GeneratorChannelOf(const QString& text) {
    const QString t = text.trimmed();
    // Only a single accepted digit after trimming counts: " 5 " gives 5, while "12" gives 0.
    if (t.size() == 1 && t[0] >= QLatin1Char('0') && t[0] <= QLatin1Char('7')) return t[0].unicode() - '0';
    return 0;
}

int GeneratorStepOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() == 1 && t[0] >= QLatin1Char('1') && t[0] <= QLatin1Char('9')) return t[0].unicode() - '0';
    return 1;
}

GeneratorFileResult GeneratorReadFile(const QString& path, GeneratorSteps table) {
    const GeneratorBytesRead r = GeneratorReadBytes(path, table);
    if (r.empty) return {false, Text(MessageTextId::strFileEmpty)};
    return {r.ok, r.error};
}

GeneratorFileResult GeneratorWriteFile(const QString& path,
                                       std::span<const std::uint8_t, GeneratorTableSize> table) {
    const QString failure =
        WriteFileReplacing(path, QByteArray(reinterpret_cast<const char*>(table.data()), GeneratorTableSize));
    if (!failure.isEmpty()) return {false, failure};
    return {true, {}};
}

} // namespace quarvel
