/*
 * Checks FFTRecordOf, which turns the spectrum view's state into the record saved to file. Each
 * channel's spectrum is cut to what the chart shows. Settings, texts, remark, markers and window
 * go into their own fields.
 */
#include "formats/spectrum_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quarvel {
namespace {

// The values 0, 0.5, 1.0 and so on differ at every index, so a spectrum cut at the wrong place
// shows in the comparison.
std::vector<double> Ramp(int n) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = 0.5 * i;
    return v;
}

// A channel's spectrum goes into the record as many values as the chart shows, never past its array or
// the longest spectrum; a channel the chart does not show has no block.
TEST(SpectrumRecord, KeepsTheShownPartOfEachSpectrum) {
    struct Case {
        const char* name;
        int arrayLength;
        int shown;
        std::optional<int> kept;
    };
    // The kept count is the least of shown, array length and SpectrumArraySize, with no block when
    // nothing is shown or held; for example, 10 held and 20 shown keep 10.
    const Case cases[] = {
        {"none shown", 100, 0, std::nullopt},
        {"fewer shown than held", 100, 33, 33},
        {"all shown", 100, 100, 100},
        {"more shown than held", 10, 20, 10},
        {"past the longest spectrum", SpectrumArraySize + 2, SpectrumArraySize + 2, SpectrumArraySize},
        {"nothing held", 0, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpectrumState s;
        s.spectrumCh2 = Ramp(c.arrayLength);
        // Channel 1 shows nothing, so its record must have no block.
        s.shownValues = {0, c.shown};
        const FFTDataRecord r = FFTRecordOf(s);
        EXPECT_FALSE(r.ch1.has_value());
        ASSERT_EQ(r.ch2.has_value(), c.kept.has_value());
        if (!c.kept) continue;
        EXPECT_EQ(*r.ch2, std::vector<double>(s.spectrumCh2.begin(), s.spectrumCh2.begin() + *c.kept));
    }
}

TEST(SpectrumRecord, CarriesSettingsTextsAndMarkers) {
    SpectrumState s;
    s.sampleRate = 48000.0;
    s.zoom = -1; // a box without a choice is kept as its first item
    s.channelOn = {true, false};
    // The four flags go in order to ch1 dB, ch1 0 dB, ch2 dB and ch2 0 dB.
    s.decibels = {false, true, true, false};
    s.scaleKnob = {3, 7};
    s.results = {1.0, 2.0, 3.0, 4.0, 1000.0, 2000.0};
    s.kniMax = true;
    s.texts = {"1000", "0.12 %", "", "1.000 kHz", "", "", "a text longer than its field"};
    s.remark = "one\ntwo";
    s.markers = {250.0, 4000.0};
    s.window = 3;
    const FFTDataRecord r = FFTRecordOf(s);
    EXPECT_EQ(r.FFTSampleRate, 48000.0);
    EXPECT_EQ(r.cbFFTZoom, 0);
    EXPECT_TRUE(r.sbFFTOnCh1);
    EXPECT_FALSE(r.sbFFTOnCh2);
    EXPECT_FALSE(r.spbtFFTCh1dB);
    EXPECT_TRUE(r.spbtFFTCh10dB);
    EXPECT_TRUE(r.spbtFFTCh2dB);
    EXPECT_FALSE(r.spbtFFTCh20dB);
    EXPECT_EQ(r.knFFTCh1, 3);
    EXPECT_EQ(r.knFFTCh2, 7);
    EXPECT_EQ(r.FFTResults, (std::array<double, 6>{1.0, 2.0, 3.0, 4.0, 1000.0, 2000.0}));
    EXPECT_TRUE(r.cbFFTKNIMax);
    EXPECT_EQ(r.texts[0], QByteArray("1000"));
    EXPECT_EQ(r.texts[3], QByteArray("1.000 kHz"));
    // The last text is cut to its field's nine bytes.
    EXPECT_EQ(r.texts[6], QByteArray("a text lo"));
    // Line breaks are written as carriage return plus line feed.
    EXPECT_EQ(r.remark, QByteArray("one\r\ntwo"));
    ASSERT_TRUE(r.markers.has_value());
    EXPECT_EQ(*r.markers, (std::array<double, 2>{250.0, 4000.0}));
    ASSERT_TRUE(r.window.has_value());
    EXPECT_EQ(*r.window, 3);
    s.window.reset();
    // Without a window in the state, the record carries none either.
    EXPECT_FALSE(FFTRecordOf(s).window.has_value());
}

} // namespace
} // namespace quarvel
