/*
 * Builds the four reference measurement files from byte arrays and a list of damaged copies, each
 * made lazily by editing a fresh copy of one reference. As the edits treat them, blocks start with
 * a type byte, a little-endian 32-bit size at +1 that counts the 9 header bytes, and a 32-bit
 * count at +5, with data from +9 at 8 bytes per double. Each case breaks one rule: size, count,
 * cut, block type, or a numeric field set to zero, a negative, NaN, infinity or an extreme value.
 */
#pragma once
// The reference measurement data files (written by tests/frame/data/make_data_files.py) and damaged copies
// of them that the reader must refuse, shared by the file module's and the pages' tests.

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "frame/data/data_file_reference.inc"

// N is the array's length, so the whole array is copied, including any zero bytes.
template <size_t N> inline QByteArray ReferenceBytes(const unsigned char (&data)[N]) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(N));
}

inline std::vector<QByteArray> References() {
    return {ReferenceBytes(kOscReference), ReferenceBytes(kFFTReference), ReferenceBytes(kRecReference),
            ReferenceBytes(kLANReference)};
}

// Both writers overwrite bytes in place at the offset in little-endian order; the array must
// already be long enough.
inline void PutU32(QByteArray& b, qsizetype at, std::uint32_t v) {
    qToLittleEndian(v, b.data() + at);
}
inline void PutF64(QByteArray& b, qsizetype at, double v) {
    qToLittleEndian(v, b.data() + at);
}

// Offsets in the oscilloscope reference: header, remark, channel B block, end block.
inline constexpr qsizetype kOscRemarkAt = 1206;
// The remark block's 9-byte header plus 39 bytes, so the data block starts right after it at 1254.
inline constexpr qsizetype kOscRemarkSize = 9 + 39;
inline constexpr qsizetype kOscDataAt = kOscRemarkAt + kOscRemarkSize;

// Damaged files: each is refused as a whole.
struct RefusalCase {
    const char* what;
    // A function rather than bytes, so each case is built only when a test asks for it.
    std::function<QByteArray()> bytes;
};

inline std::vector<RefusalCase> RefusalCases() {
    const QByteArray osc = ReferenceBytes(kOscReference);
    const QByteArray fft = ReferenceBytes(kFFTReference);
    const QByteArray lan = ReferenceBytes(kLANReference);
    const QByteArray rec = ReferenceBytes(kRecReference);
    // The array is taken by value, so the captured reference stays intact for the other cases.
    auto edit = [](QByteArray b, const std::function<void(QByteArray&)>& f) {
        f(b);
        return b;
    };
    const qsizetype fftDataAt = 1297 + 9;
    const qsizetype lanBusBAt = 1076 + 9 + 14;
    return {
        {"first byte 0x81", [=] { return edit(osc, [](QByteArray& b) { b[0] = '\x81'; }); }},
        {"empty file", [] { return QByteArray(); }},
        {"header size 4", [=] { return edit(osc, [](QByteArray& b) { PutU32(b, 1, 4); }); }},
        {"header size 65537",
         [=] {
             // The header claims 65537 bytes, and 65537 - 1206 = 64331 zero bytes are inserted
             // before the remark. The header then really spans that size, so only the size value
             // itself is at fault.
             return edit(osc, [](QByteArray& b) {
                 PutU32(b, 1, 65537);
                 b.insert(1206, QByteArray(65537 - 1206, '\0'));
             });
         }},
        {"second block not a remark",
         [=] { return edit(osc, [](QByteArray& b) { b[kOscRemarkAt] = '\x82'; }); }},
        {"spectrum n = 65537",
         [=] {
             return edit(fft, [=](QByteArray& b) {
                 const std::uint32_t n = 65537;
                 // Size 8 * 65537 + 9 = 524305 agrees with the count, and 8 * (65537 - 513) =
                 // 520192 inserted zero bytes make the data match. Only n itself is too large.
                 PutU32(b, fftDataAt + 1, 8 * n + 9);
                 PutU32(b, fftDataAt + 5, n);
                 b.insert(fftDataAt + 9, QByteArray(8 * (n - 513), '\0'));
             });
         }},
        {"size not 8n + 9",
         [=] { return edit(osc, [](QByteArray& b) { PutU32(b, kOscDataAt + 1, 8 * 8 + 8); }); }},
        {"n = 0x20000000 with size 9",
         [=] {
             return edit(osc, [](QByteArray& b) {
                 // 8 * 0x20000000 is 2^32, which wraps to 0 in 32-bit arithmetic. So size 9
                 // matches 8n + 9 only when the product overflows.
                 PutU32(b, kOscDataAt + 1, 9);
                 PutU32(b, kOscDataAt + 5, 0x20000000);
             });
         }},
        {"n beyond the file",
         [=] {
             return edit(osc, [](QByteArray& b) {
                 // Size and count agree at 800009 and 100000, but the file ends long before that
                 // many values.
                 PutU32(b, kOscDataAt + 1, 8 * 100000 + 9);
                 PutU32(b, kOscDataAt + 5, 100000);
             });
         }},
        {"cut inside a block", [=] { return osc.left(kOscDataAt + 30); }},
        {"cut inside the header", [=] { return osc.left(600); }},
        {"no end block", [=] { return osc.left(osc.size() - 5); }},
        {"unknown type with size 0",
         [=] {
             // Five bytes inserted before the data block: type 0x55 followed by a size of 0.
             return edit(osc, [](QByteArray& b) { b.insert(kOscDataAt, QByteArray("\x55\0\0\0\0", 5)); });
         }},
        {"counted block of another page below 9",
         [=] {
             // Type 0x91 with size 5, below the 9 bytes a counted block's header takes.
             return edit(osc, [](QByteArray& b) { b.insert(kOscDataAt, QByteArray("\x91\x05\0\0\0", 5)); });
         }},
        {"short-text length 200",
         [=] { return edit(rec, [](QByteArray& b) { b[72] = static_cast<char>(200); }); }},
        {"marker comment length 129",
         [=] { return edit(rec, [](QByteArray& b) { b[142 * 3 + 3 + 1] = static_cast<char>(129); }); }},
        {"marker time NaN",
         [=] {
             return edit(rec, [](QByteArray& b) {
                 PutF64(b, 142 * 7 + 3 + 134, std::numeric_limits<double>::quiet_NaN());
             });
         }},
        {"period 0", [=] { return edit(osc, [](QByteArray& b) { PutF64(b, 6, 0.0); }); }},
        {"period negative", [=] { return edit(osc, [](QByteArray& b) { PutF64(b, 6, -2e-6); }); }},
        {"period NaN",
         [=] {
             return edit(osc, [](QByteArray& b) { PutF64(b, 6, std::numeric_limits<double>::quiet_NaN()); });
         }},
        {"rate infinite",
         [=] {
             // Offset 6 holds the time field each case names. Here the rate is made infinite;
             // neighbouring cases try 1e300 and 300.
             return edit(lan, [](QByteArray& b) { PutF64(b, 6, std::numeric_limits<double>::infinity()); });
         }},
        {"capture rate 1e300 Hz", [=] { return edit(lan, [](QByteArray& b) { PutF64(b, 6, 1e300); }); }},
        {"capture rate 300 Hz", [=] { return edit(lan, [](QByteArray& b) { PutF64(b, 6, 300.0); }); }},
        {"period 1e-300 s", [=] { return edit(osc, [](QByteArray& b) { PutF64(b, 6, 1e-300); }); }},
        {"spectrum rate 1e300 Hz", [=] { return edit(fft, [](QByteArray& b) { PutF64(b, 6, 1e300); }); }},
        {"recording period 1e300 s", [=] { return edit(rec, [](QByteArray& b) { PutF64(b, 6, 1e300); }); }},
        {"time unit 7", [=] { return edit(lan, [](QByteArray& b) { PutF64(b, 20, 7.0); }); }},
        {"mode byte 7", [=] { return edit(lan, [](QByteArray& b) { b[18] = 7; }); }},
        {"start time NaN",
         [=] {
             return edit(lan, [](QByteArray& b) { PutF64(b, 28, std::numeric_limits<double>::quiet_NaN()); });
         }},
        {"unequal bus counts",
         [=] {
             return edit(lan, [=](QByteArray& b) {
                 // Bus B's block is rewritten as 4 entries in 4 + 9 bytes, with one data byte
                 // removed. The block stays consistent in itself, and only its count differs from
                 // the other bus's.
                 PutU32(b, lanBusBAt + 1, 4 + 9);
                 PutU32(b, lanBusBAt + 5, 4);
                 b.remove(lanBusBAt + 9, 1);
             });
         }},
        {"remark length beyond its block",
         [=] { return edit(osc, [](QByteArray& b) { PutU32(b, kOscRemarkAt + 5, 1000); }); }},
        {"axis limit 8e307", [=] { return edit(osc, [](QByteArray& b) { PutF64(b, 54, 8e307); }); }},
        {"signal parameter 1e308", [=] { return edit(osc, [](QByteArray& b) { PutF64(b, 102, 1e308); }); }},
        {"sample +inf",
         [=] {
             return edit(osc, [](QByteArray& b) {
                 // The second sample of the oscilloscope data block, 8 bytes past the first.
                 PutF64(b, kOscDataAt + 9 + 8, std::numeric_limits<double>::infinity());
             });
         }},
        {"spectrum value -inf",
         [=] {
             return edit(fft, [=](QByteArray& b) {
                 // The first value of the spectrum data block.
                 PutF64(b, fftDataAt + 9, -std::numeric_limits<double>::infinity());
             });
         }},
        {"recorder axis -8e307", [=] { return edit(rec, [](QByteArray& b) { PutF64(b, 32, -8e307); }); }},
        {"logic start time 1e308", [=] { return edit(lan, [](QByteArray& b) { PutF64(b, 28, 1e308); }); }},
    };
}
