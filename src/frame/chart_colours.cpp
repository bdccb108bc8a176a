/*
 * Puts chart colours onto charts. A shared frame step paints the background, frame, axis lines,
 * ticks, grids and the bottom axis. Each chart kind then adds its own parts, and the
 * oscilloscope's display mode recolours its axis titles and labels. CurrentChartColours gives the
 * colours window's values, or the defaults.
 */
#include "frame/chart_colours.h"

#include "frame/TfmColor.h"
#include "frame/TfmMain.h"
#include "frame/frame_windows.h"
#include "platform/chart/chart.h"

namespace quarvel {

namespace {

void ApplyFrame(Chart& chart, const ChartColours& c) {
    chart.SetBackColor(c.fon);
    chart.SetFrameColor(c.outLineGrid);
    for (ChartAxis* axis : {&chart.LeftAxis(), &chart.RightAxis(), &chart.BottomAxis()}) {
        axis->SetAxisLineColor(c.outLineGrid);
        axis->SetTicksColor(c.grid);
    }
    chart.LeftAxis().SetGridColor(c.grid);
    chart.BottomAxis().SetGridColor(c.grid);
    // These Y/T bottom-axis colours overwrite any A/B or B/A mode colours. So
    // ApplyOscModeAxisColours must run after this, or the mode's axes lose their channel colours.
    chart.BottomAxis().SetTitleColor(c.x);
    chart.BottomAxis().SetLabelsColor(c.scaleX);
}

} // namespace

void ApplyAnalogChartColours(Chart& chart, ChartSeries* a, ChartSeries* b, const ChartColours& c) {
    ApplyFrame(chart, c);
    chart.LeftAxis().SetLabelsColor(c.scaleChA);
    chart.RightAxis().SetLabelsColor(c.scaleChB);
    // A null series is skipped, leaving the frame and axes coloured.
    if (a) {
        a->SetColor(c.chA);
        a->SetWidth(c.width);
    }
    if (b) {
        b->SetColor(c.chB);
        b->SetWidth(c.width);
    }
}

void ApplyLogicChartColours(Chart& chart, const ChartColours& c) {
    ApplyFrame(chart, c);
}

void ApplyOscModeAxisColours(Chart& chart, OscAxisMode mode, const ChartColours& c) {
    ChartAxis& bottom = chart.BottomAxis();
    ChartAxis& left = chart.LeftAxis();
    switch (mode) {
    case OscAxisMode::YT:
        bottom.SetTitleColor(c.x);
        bottom.SetLabelsColor(c.scaleX);
        left.SetTitleColor(c.scaleChA);
        left.SetLabelsColor(c.scaleChA);
        break;
    case OscAxisMode::AB:
    case OscAxisMode::BA: {
        // In A/B the bottom axis carries channel B, so it takes scaleChB and the left takes
        // scaleChA. B/A swaps them.
        const QColor horizontal = mode == OscAxisMode::AB ? c.scaleChB : c.scaleChA;
        const QColor vertical = mode == OscAxisMode::AB ? c.scaleChA : c.scaleChB;
        bottom.SetTitleColor(horizontal);
        bottom.SetLabelsColor(horizontal);
        left.SetTitleColor(vertical);
        left.SetLabelsColor(vertical);
        break;
    }
    }
}

ChartColours CurrentChartColours() {
    // With no colours window wired, the defaults apply, such as a white background with red
    // channel A and blue channel B.
    if (const TfmColor* window = WiredFrameWindows().fmColor) return window->BoxColours();
    return {};
}

} // namespace quarvel
