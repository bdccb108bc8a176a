// The recorder page's side of the data files: its shown state as a value, and a file's record shown.

#include "analog/RecInstrumentPage.h"
#include "formats/rec_record.h"
#include "frame/OscKnob.h"
#include "frame/data_file.h"
#include "ui_RecInstrumentPage.h"

#include <QComboBox>
#include <QLabel>

#include <span>

namespace quarvel {

namespace {

std::array<QLabel*, 6> ReadoutLabels(const RecFrameControls& f) {
    return {f.lbRecUmaxCh1, f.lbRecUminCh1, f.lbRecUsrCh1, f.lbRecUmaxCh2, f.lbRecUminCh2, f.lbRecUsrCh2};
}

std::optional<std::vector<double>> ChannelValues(const RecPointStore& store, int channel) {
    const std::int64_t n = store.Published();
    if (!store.ChannelOn(channel) || n <= 0) return std::nullopt;
    std::vector<double> values(static_cast<std::size_t>(n));
    store.Channel(channel).Copy(0, values);
    return values;
}

} // namespace

RecorderState RecInstrumentPage::DataFileState() const {
    const RecFrameControls& f = f_;
    const Chart& ch = *f.chRec;
    RecorderState s;
    s.realPeriod = RealPeriod();
    s.zoom = ui_->cbRecZoom->currentIndex();
    s.channelOn = {f.sbRecOnCh1->isChecked(), f.sbRecOnCh2->isChecked()};
    s.timeKnob = f.knRecTimeDiv->IndexSelectData();
    s.scaleKnob = {f.knRecCh1->IndexSelectData(), f.knRecCh2->IndexSelectData()};
    s.left = LimitsOf(ch.LeftAxis());
    s.right = LimitsOf(ch.RightAxis());
    s.bottom = LimitsOf(ch.BottomAxis());
    s.runTime = f.lbRecRunTime->text();
    const auto labels = ReadoutLabels(f);
    for (size_t i = 0; i < labels.size(); ++i)
        s.readouts[i] = labels[i]->text();
    for (int slot = 1; slot <= datafile::kRecMarkerSlots; ++slot) {
        if (!markers_.Used(slot)) continue;
        s.markers[static_cast<size_t>(slot - 1)] =
            RecorderMarker{markers_.Comment(slot), markers_.Colour(slot), markers_.Time(slot)};
    }
    s.ch1 = ChannelValues(store_, 1);
    s.ch2 = ChannelValues(store_, 2);
    return s;
}

void RecInstrumentPage::ShowFileRecord(const RecDataRecord& r) {
    const RecFrameControls& f = f_;
    Chart& ch = *f.chRec;

    // As Edit > Clear, and the markers go.
    ClearRecording();
    markers_.RecMarkerDeleteAll();

    SetRealPeriod(r.RecRealPeriod);
    QComboBox* zoom = ui_->cbRecZoom;
    if (r.cbRecZoom < zoom->count()) zoom->setCurrentIndex(r.cbRecZoom);
    f.sbRecOnCh1->setChecked(r.sbRecOnCh1);
    f.sbRecOnCh2->setChecked(r.sbRecOnCh2);
    SetLimits(ch.LeftAxis(), r.left);
    SetLimits(ch.RightAxis(), r.right);
    SetLimits(ch.BottomAxis(), r.bottom);
    f.knRecTimeDiv->SetIndexSelectData(r.knRecTimeDiv);
    f.knRecCh1->SetIndexSelectData(r.knRecCh1);
    f.knRecCh2->SetIndexSelectData(r.knRecCh2);

    // Channel A from 0, channel B half a period later when it follows a channel A block; times in days.
    const std::span<const double> a = r.ch1 ? std::span<const double>(*r.ch1) : std::span<const double>();
    const std::span<const double> b = r.ch2 ? std::span<const double>(*r.ch2) : std::span<const double>();
    store_.Load(a, b, RecSampleStepDays(r.RecRealPeriod), RecFirstXDays(r, 2));
    ShowStore(r.RecRealPeriod);
    f.lbRecRunTime->setText(ShortTextFromFile(r.lbRecRunTime));
    // A caption cut to its field can show a wrong figure ("Umax= 1234 mV" kept as "Umax= 123"): a channel
    // with values keeps the read-outs the page has just computed from them, the others take the file's.
    const auto labels = ReadoutLabels(f);
    for (size_t i = 0; i < labels.size(); ++i) {
        const int channel = i < 3 ? 1 : 2;
        if (store_.Published() > 0 && store_.ChannelOn(channel)) continue;
        labels[i]->setText(ShortTextFromFile(r.readouts[i]));
    }

    cbRecZoomChange();
    SetLimits(ch.BottomAxis(), r.bottom);
    // The measurement markers go to the edges of the loaded window, where the read-outs can be seen.
    RequestRelayout();
    RecPlaceOverlays();
    sbRecOnCh1Click();
    sbRecOnCh2Click();
    // The channel switches fit the time axis to the knobs again; the file's window is put back after them,
    // so that saving what was opened writes the limits it held.
    if (r.bottom.Usable() && LimitsOf(ch.BottomAxis()) != r.bottom) {
        SetLimits(ch.BottomAxis(), r.bottom);
        RequestRelayout();
        RecPlaceOverlays();
    }
    for (int slot = 1; slot <= datafile::kRecMarkerSlots; ++slot) {
        const RecFileMarker& m = r.markers[static_cast<size_t>(slot - 1)];
        if (m.used) markers_.RecMarkerCreate(slot, m.color, ShortTextFromFile(m.comment), m.time);
    }
    ch.update();
}

} // namespace quarvel
