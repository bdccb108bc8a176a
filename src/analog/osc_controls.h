#pragma once
// Small rules of the oscilloscope page's controls that do not need the page: the reading mode a sample
// period gets, the zoom items and the difference-threshold edit.

#include <QChar>
#include <QString>

namespace quarvel {

struct OscReadingChoice {
    double knobPeriod = 5e-6; // OscKnobPeriod: the knob's period snapped to the clock
    bool bufMode = false;     // OscBufMode
    int sampleCount = 8192;   // OscSampleCount
    int passCount = 100;      // OscPassCount
};

struct OscReadingOptions {
    int countIndexBuf = 0;        // count_osc_index_buf: 0 = always buffered
    int countSamplePipe = 8192;   // count_osc_sample_pipe
    int countPassSampleBuf = 100; // count_osc_pass_sample_buf
    int countPassSamplePipe = 100;
};

// knobValue is the period knob's value, thresholdKnobValue the value of its position countIndexBuf - 1.
// Periods from the threshold on (doubled with both channels) are streamed, shorter ones buffered.
OscReadingChoice OscChooseReading(double knobValue, double thresholdKnobValue, bool bothChannels,
                                  const OscReadingOptions& options);

// The zoom factor of a zoom item ("10:1" gives 10); 1 for a text without a number.
double OscZoomOfItem(const QString& item);

// The difference-threshold edit: whether a typed printable key may go into the text (digits and one decimal
// separator, not first), and the value and text after Enter (a text that does not convert keeps the
// previous value; the value is kept within 0.2 .. 20 V).
bool OscTriggerDifKeyAccepted(QChar key, const QString& text, QChar decimalSeparator);
struct OscTriggerDifEntry {
    double value = 0.5;
    QString text;
};
OscTriggerDifEntry OscTriggerDifEntered(const QString& text, double previous);

} // namespace quarvel
