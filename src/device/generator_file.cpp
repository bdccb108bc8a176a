#include "device/generator_file.h"

#include <QFile>
#include <algorithm>
#include <array>

namespace quarvel {

GeneratorBytesRead GeneratorReadBytes(const QString& path,
                                      std::span<std::uint8_t, GeneratorTableSize> table) {
    QFile file(path);
    // Reading needs no write access: a read-only pattern loads.
    if (!file.open(QIODevice::ReadOnly)) return {false, false, file.errorString()};
    std::array<std::uint8_t, GeneratorTableSize> read{};
    qint64 total = 0;
    while (total < GeneratorTableSize) {
        const qint64 n = file.read(reinterpret_cast<char*>(read.data()) + total, GeneratorTableSize - total);
        if (n < 0) return {false, false, file.errorString()};
        if (n == 0) break;
        total += n;
    }
    // Any byte is a step, but no byte at all is no pattern: it would clear the table without a word.
    if (total == 0) return {false, true, {}};
    std::copy(read.begin(), read.end(), table.begin());
    return {true, false, {}};
}

} // namespace quarvel
