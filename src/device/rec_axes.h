#pragma once
// The recorder page's pure logic: knob scales and limits, the time-axis window (follow, zoom, scroll, go
// to), and the texts of times and levels. Times are date-time values in days.

#include <QString>
#include <QStringList>

#include <array>

namespace quarvel {

inline constexpr double kDaySeconds = 86400.0;
inline constexpr int kRecScrollScale = 2000000000; // ScrollScale
inline constexpr int kRecOptionItems = 33;         // items of the two recorder option combos

// knRecCh1 / knRecCh2: 0.1 ... 20 V (29 positions); knRecTimeDiv: 10 s ... 5 us (60 positions).
extern const std::array<double, 29> kRecVoltsPositions;
extern const std::array<double, 60> kRecTimeDivPositions;
QStringList RecVoltsScaleCode();
QStringList RecTimeDivScaleCode();

// count_rec_index_disable / count_rec_index_hide as the knob can use them (0 .. 32).
int RecClampOptionIndex(int index);

// The period knob's thresholds and limit from the options (knRecTimeDivChange steps 2-4).
struct RecPeriodLimits {
    double thresholdAvg = 0.0;  // RecRateThresholdAvg
    double thresholdFast = 0.0; // RecRateThresholdFast
    int indexMaxEnable = 0;     // first disabled knob position
    double showPeriod = 0.0;    // value of the "Ts min show" position
};
RecPeriodLimits RecPeriodLimitsFor(int countIndexDisable, int countIndexHide, bool bothOn);

// Whether a recording at samplePeriod is drawn while it runs ("En").
bool RecShownWhileRecording(double samplePeriod, double showPeriod, bool bothOn);

// cbRecZoom's items and the factor of an item's text (n for "n:1", 1/n for "1:n").
QStringList RecZoomItems();
inline constexpr int kRecZoomDefaultItem = 15;
double RecZoomFactorOf(const QString& text);

struct RecWindow {
    double lo = 0.0;
    double hi = 0.0;
};

// RecInstrumentPage::RecFollowTimeAxis: the bottom axis window. dataEnd is RecDataEnd (0: no data); page and
// position are the scroll bar's; period is the one the axis width follows.
struct RecFollowInput {
    double dataEnd = 0.0;
    double samplePeriod = 0.001; // RecSamplePeriod (s)
    double windowPeriod = 0.001; // rec_scale_by_Td ? RecSamplePeriod : RecRealPeriod (s)
    double zoomFactor = 1.0;
    int scrollPage = kRecScrollScale;
    int scrollPosition = 0;
    bool follow = false;
    bool restore = false;
    double stallMin = 0.0;
    double stallMax = 0.0;
};
RecWindow RecFollowWindow(const RecFollowInput& in);

// scbrRecScroll: the window moved by the scroll bar from oldPosition to newPosition; nullopt-like (moved
// false) when nothing changes.
struct RecScrollResult {
    bool moved = false;
    RecWindow window;
};
RecScrollResult RecScrollWindow(RecWindow current, double dataEnd, int page, int maximum, int oldPosition,
                                int newPosition);

// The scroll bar from the window (after-draw step 1).
struct RecScrollBar {
    int page = kRecScrollScale;
    int position = 0;
};
RecScrollBar RecScrollBarFor(RecWindow window, double dataEnd);

// RecMarkerGoTo: the window of width W that shows a marker at t, given the newest time L (0: none).
RecWindow RecGoToWindow(double t, double width, double dataEnd);

// A recorder time as shown: "hh:mm:ss:zzz", or minutes to microseconds with rec_time_in_us. Negative times
// show as 0.
QString RecTimeText(double days, bool inMicroseconds);
// The marker difference: " " + time when positive, else "-" + time (" " + time with microseconds).
QString RecTimeDiffText(double t1, double t2, bool inMicroseconds);

// Umax/Umin/Umid after a recording: millivolts ("%3.0f") when |unitValue| <= 1 V, else volts ("%5.2f").
QString RecLevelText(double value, double unitValue, const QString& unitV, const QString& unitMV);

} // namespace quarvel
