#include "analog/osc_data_file.h"

#include "analog/OscInstrumentPage.h"
#include "analog/analog_page_common.h"
#include "analog/osc_controls.h"
#include "device/usb_math.h"
#include "device/usb_params.h"
#include "frame/OscKnob.h"
#include "frame/remarks.h"
#include "platform/chart/chart.h"
#include "ui_OscInstrumentPage.h"

#include <cmath>

namespace quarvel {

namespace {

std::optional<std::vector<double>> SeriesValues(const ChartSeries& series) {
    if (series.Count() == 0) return std::nullopt;
    const double* y = series.YValues().Data();
    return std::vector<double>(y, y + series.Count());
}

void FillSeries(ChartSeries& series, const std::vector<double>& values, double x0, double period) {
    series.Clear();
    const int n = static_cast<int>(values.size());
    double* x = series.XValues().MutableData(n);
    for (int i = 0; i < n; ++i)
        x[i] = x0 + i * period;
    series.YValues().Assign(values.data(), n);
    series.Changed();
}

} // namespace

bool OscDataFile::HasData() const {
    return page_.ChannelSeries(1)->Count() > 0 || page_.ChannelSeries(2)->Count() > 0;
}

DataRecord OscDataFile::Gather() const {
    const OscInstrumentPage& p = page_;
    const OscFrameControls& f = p.frameControls();
    const Chart& ch = *f.chOsc;
    OscDataRecord r;
    r.OscSamplePeriod = p.ShownSamplePeriod();
    r.cbOscZoom = static_cast<std::uint16_t>(std::max(0, p.ui().cbOscZoom->currentIndex()));
    r.sbOscOnCh1 = f.sbOscOnCh1->isChecked();
    r.sbOscOnCh2 = f.sbOscOnCh2->isChecked();
    r.knOscCh1 = static_cast<std::uint16_t>(f.knOscCh1->IndexSelectData());
    r.knOscCh2 = static_cast<std::uint16_t>(f.knOscCh2->IndexSelectData());
    r.OscTriggerLevelCh1 = p.TriggerLevel(1);
    r.OscTriggerLevelCh2 = p.TriggerLevel(2);
    const double unit = p.GetOscTimeUnit();
    if (p.ChannelSeries(1)->Count() > 0) r.firstXCh1 = p.ChannelSeries(1)->XValues().First() / unit;
    if (p.ChannelSeries(2)->Count() > 0) r.firstXCh2 = p.ChannelSeries(2)->XValues().First() / unit;
    r.left = LimitsOf(ch.LeftAxis());
    r.right = LimitsOf(ch.RightAxis());
    // In the XY modes the bottom axis carries volts; the file keeps the time axis they will return to.
    r.bottom = LimitsOf(p.DisplayMode() == kOscYT ? ch.BottomAxis() : p.OscSavedTimeAxis());
    r.SignalParamsCh1 = p.SignalParams(1);
    r.SignalParamsCh2 = p.SignalParams(2);
    r.markers = std::array<double, 2>{p.MarkerTimes()[0] / unit, p.MarkerTimes()[1] / unit};
    r.remark = RemarkToFile(PageRemark(kPageOsc));
    r.ch1 = SeriesValues(*p.ChannelSeries(1));
    r.ch2 = SeriesValues(*p.ChannelSeries(2));
    return r;
}

void OscDataFile::Apply(DataRecord record) {
    OscDataRecord& r = std::get<OscDataRecord>(record);
    OscInstrumentPage& p = page_;
    const OscFrameControls& f = p.frameControls();
    Ui::OscInstrumentPage& c = p.ui();
    Chart& ch = *f.chOsc;

    // As Edit > Clear: the series go and the period knob's handler sets the empty time axis.
    for (ChartSeries* s : {p.ChannelSeries(1), p.ChannelSeries(2), p.XYSeries()})
        s->Clear();
    p.knOscTimeDivChange();
    ch.repaint();

    // The file's capture: its period and channels, its samples only as the series hold them.
    auto capture = std::make_shared<OscCapture>();
    capture->params.OscSamplePeriod = r.OscSamplePeriod;
    capture->params.AcqCh1On = r.ch1.has_value();
    capture->params.AcqCh2On = r.ch2.has_value();
    p.ShowCapture(std::move(capture));
    if (r.cbOscZoom < c.cbOscZoom->count()) c.cbOscZoom->setCurrentIndex(r.cbOscZoom);
    f.sbOscOnCh1->setChecked(r.sbOscOnCh1);
    f.sbOscOnCh2->setChecked(r.sbOscOnCh2);
    SetLimits(ch.LeftAxis(), r.left);
    SetLimits(ch.RightAxis(), r.right);
    SetLimits(ch.BottomAxis(), r.bottom);
    p.SetSignalParams(1, r.SignalParamsCh1);
    p.SetSignalParams(2, r.SignalParamsCh2);
    f.knOscCh1->SetIndexSelectData(r.knOscCh1);
    f.knOscCh2->SetIndexSelectData(r.knOscCh2);

    SetPageRemark(kPageOsc, RemarkFromFile(r.remark));

    if (r.ch1) {
        FillSeries(*p.ChannelSeries(1), *r.ch1, r.firstXCh1, r.OscSamplePeriod);
    }
    if (r.ch2) {
        FillSeries(*p.ChannelSeries(2), *r.ch2, r.firstXCh2, r.OscSamplePeriod);
    }

    // The X values are in seconds; the zoom's time axis picks the display unit for the loaded period.
    p.SetOscTimeUnit(1.0);
    p.RelayoutFlags().OscAxisChanged = true;
    ch.repaint();
    p.cbOscZoomChange();
    SetLimits(ch.BottomAxis(), r.bottom);
    if (std::isfinite(r.OscTriggerLevelCh1)) p.SetTriggerLevel(1, r.OscTriggerLevelCh1);
    if (std::isfinite(r.OscTriggerLevelCh2)) p.SetTriggerLevel(2, r.OscTriggerLevelCh2);
    p.RelayoutFlags().OscRelayout = true;
    ch.repaint();
    p.sbOscOnCh1Click();
    p.sbOscOnCh2Click();
    // The period knob shows the period the capture was taken at (within the limit the switches just set), so
    // that the next run takes what the file shows; with samples on the chart its handler leaves the axis.
    f.knOscTimeDiv->SetIndexSelectData(KnobPositionNearest(*f.knOscTimeDiv, r.OscSamplePeriod));
    // The channel switches re-run the time axis; the page shows the span it was saved with.
    SetLimits(ch.BottomAxis(), r.bottom);
    p.RelayoutFlags().OscAxisChanged = true;
    if (r.markers) {
        // The markers go back to their times at the next layout, not to the plot's edges.
        p.SetMarkerTimes((*r.markers)[0] * p.GetOscTimeUnit(), (*r.markers)[1] * p.GetOscTimeUnit());
        // Placed at the next layout; their times already belong to the restored axis.
        p.RelayoutFlags().OscMarkersToEdges = false;
        p.RelayoutFlags().OscRelayout = true;
        p.RelayoutFlags().OscAxisChanged = false;
    }
    p.ShowSignalParams();
    ch.update();
}

} // namespace quarvel
