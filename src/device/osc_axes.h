#pragma once
// The oscilloscope's time axis: its unit, its span before the first acquisition and with data on the chart
// (zoom and scroll), and the scroll bar that shows which part of the data the axis shows.

namespace quarvel {

// Rounds to three decimals, halves to even.
double RoundTo3(double x);

// The unit (1 s, 1000 ms, 1e6 us) in which a span from n1 to n2 samples of period t reads between 10 and
// 10000, starting from unit u0. u0 when there is nothing to span.
double OscChooseTimeUnit(double n1, double n2, double t, double u0);

struct OscTimeAxis {
    double unit = 1000.0;
    double minimum = 0.0;
    double maximum = 0.0;
    double increment = 0.0;
};

// Before any data: the span of the coming acquisition.
struct OscEmptyAxisInput {
    double timeUnit = 1000.0; // OscTimeUnit
    bool triggerOn = false;
    int passCount = 100;    // OscPassCount
    int sampleCount = 8192; // OscSampleCount
    bool bufMode = false;   // OscBufMode
    bool bothChannels = false;
    double knobPeriod = 5e-6; // OscKnobPeriod
    double zoom = 1.0;        // OscZoomFactor
};
OscTimeAxis OscEmptyTimeAxis(const OscEmptyAxisInput& in);

// With data on the chart. minX/maxX and axisMaximum are in the current unit; the result's unit may differ,
// the series' X values are then to be multiplied by result.unit / timeUnit.
struct OscDataAxisInput {
    double timeUnit = 1000.0;
    int maxPointCount = 0; // the larger point count of the two series
    double samplePeriod = 5e-6;
    double minX = 0.0; // OscMinX
    double maxX = 0.0; // OscMaxX
    double scrollPosition = 0.0;
    double scrollPageSize = 10000.0;
    double axisMaximum = 0.0; // bottom axis Maximum now
    double zoom = 1.0;
    double prevZoom = 1.0; // OscPrevZoomFactor
};
OscTimeAxis OscDataTimeAxis(const OscDataAxisInput& in);

// The window of an axis over data from mn to mx (both in the axis' unit): all of it at zoom 1; after a zoom
// change the scroll bar's window narrowed or widened around its middle and kept within the data; otherwise
// the scroll bar's window. The unit is left as it was.
struct ZoomWindowInput {
    double minX = 0.0;
    double maxX = 0.0;
    double scrollPosition = 0.0;
    double scrollPageSize = 10000.0;
    double axisMaximum = 0.0;
    double zoom = 1.0;
    double prevZoom = 1.0;
};
OscTimeAxis ZoomWindow(const ZoomWindowInput& in);

// Scroll bar (range 0 .. 10000) for an axis showing [axisMin, axisMax] of data spanning [minX, maxX].
struct OscScrollBar {
    int pageSize = 10000;
    int position = 0;
};
OscScrollBar OscScrollBarFor(double axisMin, double axisMax, double minX, double maxX,
                             int barMaximum = 10000);

// The axis window after the bar was moved from position to newPosition; the axis as it was when everything
// is visible (pageSize at the bar's maximum) or nothing moved.
struct OscAxisWindow {
    double minimum = 0.0;
    double maximum = 0.0;
    bool moved = false;
};
OscAxisWindow OscScrollAxis(double axisMin, double axisMax, double minX, double maxX, int position,
                            int newPosition, int pageSize, int barMaximum = 10000);

} // namespace quarvel
