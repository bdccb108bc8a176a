/*
 * Checks the conversion between page data records and AnalogExport traces. AnalogExportOf turns a
 * record into a trace of the channels that are on, in the unit the page shows. WithTrace lays a
 * trace over a record so that AnalogExportOf gives the same trace back. OscRecord and
 * SpectrumRecord build small records with known numbers, so every expected sample can be worked
 * out by hand. Laying a trace also works out again, or clears, the figures that belonged to the
 * samples it replaces.
 */
#include "frame/analog_exports.h"

#include "frame/ModePage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quarvel;
using formats::AnalogChannel;
using formats::AnalogExport;
using formats::AnalogPage;

namespace {

// Sample period 1e-6 s; A's first sample is at -3e-6 s and B's half a period later, so with both
// channels on, B shares A's rows at offset 0 and the trace starts at A's time.
OscDataRecord OscRecord(bool onA, bool onB) {
    OscDataRecord r;
    r.OscSamplePeriod = 1e-6;
    r.sbOscOnCh1 = onA;
    r.sbOscOnCh2 = onB;
    r.firstXCh1 = -3e-6;
    r.firstXCh2 = -2.5e-6; // B taken half a period after A's first sample
    r.ch1 = std::vector<double>{0.5, -1.0, 2.0};
    r.ch2 = std::vector<double>{7.0, 8.0};
    return r;
}

// FFTResults[0] = 2.0 is the maximum that dB-under-maximum divides by; five bins from eight
// samples at 1000 Hz give a bin step of 1000 / 8 = 125 Hz.
FFTDataRecord SpectrumRecord(bool dB, bool dBUmax) {
    FFTDataRecord r;
    r.FFTSampleRate = 1000.0;
    r.sbFFTOnCh1 = true;
    r.spbtFFTCh1dB = dB;
    r.spbtFFTCh10dB = dBUmax;
    r.FFTResults[0] = 2.0;
    // Bin 0 at 0.775 V is 0 dBu as a mean, and bin 1 at 0.775 * sqrt 2 is 0 dBu as a peak over
    // sqrt 2; bin 3 is zero, so its decibels are -infinity.
    r.ch1 = std::vector<double>{0.775, 0.775 * std::sqrt(2.0), 2.0, 0.0, 1.0}; // 5 values from 8 samples
    return r;
}

} // namespace

TEST(AnalogExports, RecordsGiveTheChannelsThatAreOnInTheUnitShown) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        DataRecord record;
        std::optional<AnalogExport> trace;
    } cases[] = {
        {"oscilloscope, B in the row of the A sample before it", OscRecord(true, true),
         AnalogExport{AnalogPage::Oscilloscope,
                      -3e-6,
                      1e-6,
                      {{"A", "V", 0, {0.5, -1.0, 2.0}}, {"B", "V", 0, {7.0, 8.0}}}}},
        {"oscilloscope, B off", OscRecord(true, false),
         AnalogExport{AnalogPage::Oscilloscope, -3e-6, 1e-6, {{"A", "V", 0, {0.5, -1.0, 2.0}}}}},
        {"oscilloscope, B alone", OscRecord(false, true),
         AnalogExport{AnalogPage::Oscilloscope, -2.5e-6, 1e-6, {{"B", "V", 0, {7.0, 8.0}}}}},
        {"oscilloscope, both off", OscRecord(false, false), std::nullopt},
        {"spectrum in volts", SpectrumRecord(false, false),
         AnalogExport{AnalogPage::Spectrum,
                      0.0,
                      125.0,
                      {{"A", "V", 0, {0.775, 0.775 * std::sqrt(2.0), 2.0, 0.0, 1.0}}}}},
        // dBu: bin 0 is the mean, the others a sine's peak (an RMS of peak / sqrt 2).
        {"spectrum in dBu", SpectrumRecord(true, false),
         AnalogExport{AnalogPage::Spectrum,
                      0.0,
                      125.0,
                      {{"A",
                        "dBu",
                        0,
                        {0.0, 20.0 * std::log10(0.775 * std::sqrt(2.0) * (std::sqrt(2.0) / 2.0) / 0.775),
                         20.0 * std::log10(2.0 * (std::sqrt(2.0) / 2.0) / 0.775), -inf,
                         20.0 * std::log10(std::sqrt(2.0) / 2.0 / 0.775)}}}}},
        {"spectrum in dB under its maximum", SpectrumRecord(true, true),
         AnalogExport{AnalogPage::Spectrum,
                      0.0,
                      125.0,
                      {{"A",
                        "dB",
                        0,
                        {20.0 * std::log10(0.775 / 2.0), 20.0 * std::log10(0.775 * std::sqrt(2.0) / 2.0), 0.0,
                         -inf, 20.0 * std::log10(0.5)}}}}},
        {"recorder",
         [] {
             // Only sbRecOnCh2 is set, so A's sample is left out; the trace starts at 0 and steps
             // by RecRealPeriod, 0.01.
             RecDataRecord r;
             r.RecRealPeriod = 0.01;
             r.sbRecOnCh2 = true;
             r.ch1 = std::vector<double>{1.0};
             r.ch2 = std::vector<double>{2.0, 3.0};
             return DataRecord(r);
         }(),
         AnalogExport{AnalogPage::Recorder, 0.0, 0.01, {{"B", "V", 0, {2.0, 3.0}}}}},
        {"logic analyser", LANDataRecord{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case checks page, start, step, channel names, units, offsets and every value
        // against the expected trace.
        const std::optional<AnalogExport> got = AnalogExportOf(c.record);
        ASSERT_EQ(got.has_value(), c.trace.has_value());
        if (!got) continue;
        EXPECT_EQ(got->page, c.trace->page);
        EXPECT_DOUBLE_EQ(got->first, c.trace->first);
        EXPECT_DOUBLE_EQ(got->step, c.trace->step);
        ASSERT_EQ(got->channels.size(), c.trace->channels.size());
        for (size_t k = 0; k < got->channels.size(); ++k) {
            const AnalogChannel& g = got->channels[k];
            const AnalogChannel& w = c.trace->channels[k];
            EXPECT_EQ(g.name, w.name);
            EXPECT_EQ(g.unit, w.unit);
            EXPECT_EQ(g.offset, w.offset);
            ASSERT_EQ(g.values.size(), w.values.size());
            for (size_t i = 0; i < g.values.size(); ++i) {
                // Infinite expected values are compared exactly, so the match does not rest on the
                // difference of two infinities.
                if (std::isinf(w.values[i]))
                    EXPECT_EQ(g.values[i], w.values[i]) << i;
                else
                    EXPECT_NEAR(g.values[i], w.values[i], 1e-12) << i;
            }
        }
    }
}

// A trace laid over a page's record and taken out again is the trace (relative decibels come back under a
// maximum of 1 V, which they do not show).
TEST(AnalogExports, ATraceLaidOverARecordComesBackTheSame) {
    const struct {
        const char* what;
        DataRecord current;
        AnalogExport trace;
    } cases[] = {
        {"oscilloscope", OscRecord(true, false),
         AnalogExport{
             AnalogPage::Oscilloscope, -5e-6, 2e-6, {{"A", "V", 0, {1.0, 2.0, 3.0}}, {"B", "V", 2, {4.0}}}}},
        {"spectrum in dBu and volts", SpectrumRecord(false, false),
         AnalogExport{AnalogPage::Spectrum,
                      0.0,
                      50.0,
                      {{"A", "dBu", 0, {-3.0, 1.5, -20.0}}, {"B", "V", 0, {0.25, 0.5, 0.125}}}}},
        {"spectrum in dB", SpectrumRecord(true, true),
         AnalogExport{AnalogPage::Spectrum, 0.0, 50.0, {{"A", "dB", 0, {-6.0, 0.0, -40.0}}}}},
        {"recorder", RecDataRecord{},
         AnalogExport{AnalogPage::Recorder, 0.0, 0.5, {{"A", "V", 0, {1.0, -1.0}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The trace's page must map to the same DataRecord alternative as the record it is laid
        // over.
        EXPECT_EQ(PageOfTrace(c.trace), static_cast<int>(c.current.index()));
        const std::optional<AnalogExport> back = AnalogExportOf(WithTrace(c.current, c.trace));
        ASSERT_TRUE(back.has_value());
        // Start and step get tight bounds; values get 1e-9 because the decibel cases go through a
        // conversion and back.
        EXPECT_NEAR(back->first, c.trace.first, 1e-15);
        EXPECT_NEAR(back->step, c.trace.step, 1e-12);
        ASSERT_EQ(back->channels.size(), c.trace.channels.size());
        for (size_t k = 0; k < back->channels.size(); ++k) {
            EXPECT_EQ(back->channels[k].unit, c.trace.channels[k].unit);
            EXPECT_EQ(back->channels[k].offset, c.trace.channels[k].offset);
            ASSERT_EQ(back->channels[k].values.size(), c.trace.channels[k].values.size());
            for (size_t i = 0; i < back->channels[k].values.size(); ++i)
                EXPECT_NEAR(back->channels[k].values[i], c.trace.channels[k].values[i], 1e-9);
        }
    }
}

// A table opened on the oscilloscope shows its samples' measurements, not those of the samples it replaced.
TEST(AnalogExports, AnOscilloscopeTableIsMeasuredAgain) {
    OscDataRecord current = OscRecord(true, true);
    current.SignalParamsCh1.Umax = 99.0;
    // Worked example: samples {1, -1, 3, -1} give Umax 3, Umin -1 and Uc (1 - 1 + 3 - 1) / 4 =
    // 0.5, replacing the stale Umax of 99.
    const AnalogExport trace{AnalogPage::Oscilloscope, 0.0, 1e-3, {{"A", "V", 0, {1.0, -1.0, 3.0, -1.0}}}};
    const auto r = std::get<OscDataRecord>(WithTrace(current, trace));
    EXPECT_EQ(r.SignalParamsCh1.Umax, 3.0);
    EXPECT_EQ(r.SignalParamsCh1.Umin, -1.0);
    EXPECT_DOUBLE_EQ(r.SignalParamsCh1.Uc, 0.5);
    EXPECT_EQ(r.SignalParamsCh2.Umax, 0.0); // B is not in the table
    // A channel absent from the trace leaves that channel's samples empty.
    EXPECT_FALSE(r.ch2.has_value());
}

// Neither do a spectrum's distortion figures outlive the spectra they were worked out from.
TEST(AnalogExports, ASpectrumTableDropsTheFiguresOfTheSpectraItReplaces) {
    FFTDataRecord current = SpectrumRecord(false, false);
    // Of these seven texts, only the first survives the new spectrum; FFTResults[0] also stays at
    // 2.0.
    current.texts = {"800", "1001", "0.06", "0.03", "999", "0.1", "0.2"};
    const AnalogExport trace{AnalogPage::Spectrum, 0.0, 50.0, {{"A", "V", 0, {1.0, 2.0, 0.5}}}};
    const auto r = std::get<FFTDataRecord>(WithTrace(current, trace));
    EXPECT_EQ(r.texts[0], "800");
    for (size_t i = 1; i < r.texts.size(); ++i)
        EXPECT_TRUE(r.texts[i].isEmpty()) << i;
    EXPECT_EQ(r.FFTResults[0], 2.0);
}

TEST(AnalogExports, ARecorderTableDropsTheReadoutsAndMarkersOfTheRecordingItReplaces) {
    RecDataRecord current;
    current.lbRecRunTime = "00:00:02:683";
    current.readouts[0] = "9 mV";
    current.markers[0] = {true, "start", 0xFF, 0.5};
    const AnalogExport trace{AnalogPage::Recorder, 0.0, 0.01, {{"A", "V", 0, {1.0, 2.0}}}};
    // The run time, readouts and markers are cleared, and the period is taken from the trace's
    // step of 0.01.
    const auto r = std::get<RecDataRecord>(WithTrace(DataRecord(current), trace));
    EXPECT_TRUE(r.lbRecRunTime.isEmpty());
    for (const QByteArray& readout : r.readouts)
        EXPECT_TRUE(readout.isEmpty());
    EXPECT_FALSE(r.markers[0].used);
    EXPECT_EQ(r.RecRealPeriod, 0.01);
}
