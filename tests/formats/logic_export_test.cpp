// Captures written as sigrok sessions and VCD and read back: the same samples on the lines in the order
// written, the same names, the rate (a session keeps whole hertz) and the trigger (VCD).
#include "formats/logic_export.h"
#include "formats/sigrok_session.h"
#include "formats/vcd_file.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace formats;

namespace {

// Keeps the sample vectors together with the view that points into them.
struct Capture {
    std::vector<std::uint8_t> a, b;
    LogicCaptureView view;
};

// Runs of random length and level on every line (a few edges per run), the lines that are on named.
Capture Make(double rate, std::size_t samples, std::uint8_t maskA, bool busB,
             std::optional<std::int64_t> trigger) {
    Capture c;
    c.a.resize(samples);
    if (busB) c.b.resize(samples);
    // A fixed seed and a linear congruential step give the same capture on every run; the shift
    // keeps the top 24 bits.
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::uint8_t va = 0x5A;
    std::uint8_t vb = 0xC3;
    for (std::size_t i = 0; i < samples; ++i) {
        // About one sample in 37 flips a random bit of bus A and one in 53 flips a bit of bus B,
        // giving runs of varying length.
        if (next() % 37 == 0) va ^= static_cast<std::uint8_t>(1u << (next() % 8));
        if (next() % 53 == 0) vb ^= static_cast<std::uint8_t>(1u << (next() % 8));
        c.a[i] = va;
        if (busB) c.b[i] = vb;
    }
    c.view.sampleRate = rate;
    c.view.busA = c.a;
    c.view.busB = c.b;
    // Bus A's lines follow maskA's set bits in ascending order. Bus B, when present, adds all
    // eight lines, with quotes in the names to exercise escaping.
    for (int bit = 0; bit < 8; ++bit)
        if ((maskA >> bit) & 1) c.view.lines.push_back({0, bit, QStringLiteral("A line %1").arg(bit)});
    if (busB)
        for (int bit = 0; bit < 8; ++bit)
            c.view.lines.push_back({1, bit, QStringLiteral("B%1 \"x\"").arg(bit)});
    c.view.trigger = trigger;
    return c;
}

// Line i of what was read holds the samples of line i as written.
::testing::AssertionResult SameSamples(const LogicCaptureView& written, const LogicImport& read) {
    if (read.busA.size() != written.Samples())
        return ::testing::AssertionFailure() << read.busA.size() << " samples read of " << written.Samples();
    for (std::size_t i = 0; i < written.lines.size(); ++i) {
        const LogicLine& l = written.lines[i];
        const auto& from = l.bus == 0 ? written.busA : written.busB;
        // The reader packs line i into bit i % 8, of bus A for the first eight lines and of bus B
        // after that, whatever bus and bit it was written from.
        const auto& to = i < 8 ? read.busA : read.busB;
        for (std::size_t s = 0; s < written.Samples(); ++s) {
            if (((from[s] >> l.bit) & 1) != ((to[s] >> (i % 8)) & 1))
                return ::testing::AssertionFailure() << "line " << i << " differs at sample " << s;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(LogicRoundTrip, SessionsAndVcdGiveBackEverySample) {
    struct Case {
        const char* name;
        double rate;
        std::size_t samples;
        std::uint8_t maskA;
        bool busB;
        std::optional<std::int64_t> trigger;
    };
    // The rates run from 24 MHz down to 24 MHz / 65536, including the non-integer 24e6 / 7. The
    // triggers include sample 0 and the last sample.
    const Case cases[] = {
        {"8 lines at the fastest rate, triggered", 24e6, 5000, 0xFF, false, 1000},
        {"16 lines at 1 MHz", 1e6, 5000, 0xFF, true, std::nullopt},
        {"16 lines at 24 MHz / 7, triggered", 24e6 / 7, 5000, 0xFF, true, 4999},
        {"streamed lines A.0, A.2, A.5, A.7 at the slowest rate", 24e6 / 65536, 5000, 0xA5, false, 0},
        {"streamed lines and bus B at 200 kHz", 200e3, 5000, 0x81, true, 17},
        {"one sample", 1e6, 1, 0xFF, true, 0},
        // More samples than one chunk of a session holds (the 256 M-sample capture: bench/formats.cpp).
        {"three chunks of 16 lines", 12e6, 5'000'000, 0xFF, true, 2'500'000},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Capture cap = Make(c.rate, c.samples, c.maskA, c.busB, c.trigger);
        QStringList names;
        for (const LogicLine& l : cap.view.lines)
            names << l.name;

        const QString sr = QDir(dir.path()).filePath("capture.sr");
        ASSERT_EQ(SaveSigrokSession(sr, cap.view), QString());
        const LogicImportResult session = LoadSigrokSession(sr);
        ASSERT_TRUE(session.capture) << session.detail.toStdString();
        EXPECT_TRUE(SameSamples(cap.view, *session.capture));
        EXPECT_EQ(session.capture->names, names);
        // 24e6 / 7 is about 3428571.43 Hz, so a rate kept in whole hertz still lands within the
        // 0.5 Hz allowed.
        EXPECT_NEAR(session.capture->sampleRate, c.rate, 0.5);

        const QString vcd = QDir(dir.path()).filePath("capture.vcd");
        ASSERT_EQ(SaveVcd(vcd, cap.view), QString());
        const LogicImportResult dump = LoadVcd(vcd);
        ASSERT_TRUE(dump.capture) << dump.detail.toStdString();
        EXPECT_TRUE(SameSamples(cap.view, *dump.capture));
        EXPECT_EQ(dump.capture->names, names);
        // VCD must hold the rate to a relative 1e-9 and return the trigger, which the session
        // check leaves uncompared.
        EXPECT_NEAR(dump.capture->sampleRate, c.rate, 1e-9 * c.rate);
        EXPECT_EQ(dump.capture->trigger, c.trigger);
    }
}
