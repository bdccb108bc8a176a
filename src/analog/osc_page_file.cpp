// The oscilloscope page's side of the data files: its shown state as a value, and a file's record shown.

#include "analog/OscInstrumentPage.h"
#include "device/usb_params.h"
#include "formats/osc_record.h"
#include "frame/OscKnob.h"
#include "frame/data_file.h"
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

OscState OscInstrumentPage::DataFileState() const {
    const Chart& ch = *f_.chOsc;
    OscState s;
    s.samplePeriod = ShownSamplePeriod();
    s.zoom = ui_->cbOscZoom->currentIndex();
    s.channelOn = {f_.sbOscOnCh1->isChecked(), f_.sbOscOnCh2->isChecked()};
    s.scaleKnob = {f_.knOscCh1->IndexSelectData(), f_.knOscCh2->IndexSelectData()};
    s.triggerLevel = {TriggerLevel(1), TriggerLevel(2)};
    const double unit = GetOscTimeUnit();
    if (ChannelSeries(1)->Count() > 0) s.firstX[0] = ChannelSeries(1)->XValues().First() / unit;
    if (ChannelSeries(2)->Count() > 0) s.firstX[1] = ChannelSeries(2)->XValues().First() / unit;
    s.left = LimitsOf(ch.LeftAxis());
    s.right = LimitsOf(ch.RightAxis());
    // In the XY modes the bottom axis carries volts; the file keeps the time axis they will return to.
    s.bottom = LimitsOf(DisplayMode() == kOscYT ? ch.BottomAxis() : OscSavedTimeAxis());
    s.signalParamsCh1 = SignalParams(1);
    s.signalParamsCh2 = SignalParams(2);
    s.markers = std::array<double, 2>{MarkerTimes()[0] / unit, MarkerTimes()[1] / unit};
    s.ch1 = SeriesValues(*ChannelSeries(1));
    s.ch2 = SeriesValues(*ChannelSeries(2));
    return s;
}

void OscInstrumentPage::ShowFileRecord(const OscDataRecord& r) {
    const OscFrameControls& f = f_;
    Chart& ch = *f.chOsc;

    // As Edit > Clear: the series go and the period knob's handler sets the empty time axis.
    for (ChartSeries* s : {ChannelSeries(1), ChannelSeries(2), XYSeries()})
        s->Clear();
    knOscTimeDivChange();
    ch.repaint();

    // The file's capture: its period and channels, its samples only as the series hold them.
    auto capture = std::make_shared<OscCapture>();
    capture->params.OscSamplePeriod = r.OscSamplePeriod;
    capture->params.AcqCh1On = r.ch1.has_value();
    capture->params.AcqCh2On = r.ch2.has_value();
    ShowCapture(std::move(capture));
    if (r.cbOscZoom < ui_->cbOscZoom->count()) ui_->cbOscZoom->setCurrentIndex(r.cbOscZoom);
    f.sbOscOnCh1->setChecked(r.sbOscOnCh1);
    f.sbOscOnCh2->setChecked(r.sbOscOnCh2);
    SetLimits(ch.LeftAxis(), r.left);
    SetLimits(ch.RightAxis(), r.right);
    SetLimits(ch.BottomAxis(), r.bottom);
    SetSignalParams(1, r.SignalParamsCh1);
    SetSignalParams(2, r.SignalParamsCh2);
    f.knOscCh1->SetIndexSelectData(r.knOscCh1);
    f.knOscCh2->SetIndexSelectData(r.knOscCh2);

    if (r.ch1) FillSeries(*ChannelSeries(1), *r.ch1, r.firstXCh1, r.OscSamplePeriod);
    if (r.ch2) FillSeries(*ChannelSeries(2), *r.ch2, r.firstXCh2, r.OscSamplePeriod);

    // The X values are in seconds; the zoom's time axis picks the display unit for the loaded period.
    SetOscTimeUnit(1.0);
    RelayoutFlags().OscAxisChanged = true;
    ch.repaint();
    cbOscZoomChange();
    SetLimits(ch.BottomAxis(), r.bottom);
    if (std::isfinite(r.OscTriggerLevelCh1)) SetTriggerLevel(1, r.OscTriggerLevelCh1);
    if (std::isfinite(r.OscTriggerLevelCh2)) SetTriggerLevel(2, r.OscTriggerLevelCh2);
    RelayoutFlags().OscRelayout = true;
    ch.repaint();
    sbOscOnCh1Click();
    sbOscOnCh2Click();
    // The period knob shows the period the capture was taken at (within the limit the switches just set), so
    // that the next run takes what the file shows; with samples on the chart its handler leaves the axis.
    f.knOscTimeDiv->SetIndexSelectData(KnobPositionNearest(*f.knOscTimeDiv, r.OscSamplePeriod));
    // The channel switches re-run the time axis; the page shows the span it was saved with.
    SetLimits(ch.BottomAxis(), r.bottom);
    RelayoutFlags().OscAxisChanged = true;
    if (r.markers) {
        // The markers go back to their times at the next layout, not to the plot's edges.
        SetMarkerTimes((*r.markers)[0] * GetOscTimeUnit(), (*r.markers)[1] * GetOscTimeUnit());
        // Placed at the next layout; their times already belong to the restored axis.
        RelayoutFlags().OscMarkersToEdges = false;
        RelayoutFlags().OscRelayout = true;
        RelayoutFlags().OscAxisChanged = false;
    }
    ShowSignalParams();
    ch.update();
}

} // namespace quarvel
