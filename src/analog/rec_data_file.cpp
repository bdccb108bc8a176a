#include "analog/rec_data_file.h"

#include "analog/RecInstrumentPage.h"
#include "frame/OscKnob.h"
#include "frame/remarks.h"
#include "platform/chart/chart.h"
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

bool RecDataFile::HasData() const {
    const RecPointStore& store = page_.Store();
    return store.Published() > 0 && (store.ChannelOn(1) || store.ChannelOn(2));
}

DataRecord RecDataFile::Gather() const {
    RecInstrumentPage& p = page_;
    const RecFrameControls& f = p.frameControls();
    const Chart& ch = *f.chRec;
    RecDataRecord r;
    r.RecRealPeriod = p.RealPeriod();
    r.cbRecZoom = static_cast<std::uint16_t>(std::max(0, p.ui().cbRecZoom->currentIndex()));
    r.sbRecOnCh1 = f.sbRecOnCh1->isChecked();
    r.sbRecOnCh2 = f.sbRecOnCh2->isChecked();
    r.knRecTimeDiv = static_cast<std::uint16_t>(f.knRecTimeDiv->IndexSelectData());
    r.knRecCh1 = static_cast<std::uint16_t>(f.knRecCh1->IndexSelectData());
    r.knRecCh2 = static_cast<std::uint16_t>(f.knRecCh2->IndexSelectData());
    r.left = LimitsOf(ch.LeftAxis());
    r.right = LimitsOf(ch.RightAxis());
    r.bottom = LimitsOf(ch.BottomAxis());
    r.lbRecRunTime = ShortTextToFile(f.lbRecRunTime->text(), datafile::kRecRunTimeLength);
    const auto labels = ReadoutLabels(f);
    for (size_t i = 0; i < labels.size(); ++i)
        r.readouts[i] = ShortTextToFile(labels[i]->text(), datafile::kReadoutLength);
    const RecMarkerTable& markers = p.Markers();
    for (int slot = 1; slot <= datafile::kRecMarkerSlots; ++slot) {
        if (!markers.Used(slot)) continue;
        r.markers[static_cast<size_t>(slot - 1)] = {
            true, ShortTextToFile(markers.Comment(slot), datafile::kRecCommentLength), markers.Colour(slot),
            markers.Time(slot)};
    }
    r.remark = RemarkToFile(PageRemark(kPageRec));
    r.ch1 = ChannelValues(p.Store(), 1);
    r.ch2 = ChannelValues(p.Store(), 2);
    return r;
}

QStringList RecDataFile::CodePageTexts() const {
    QStringList comments;
    const RecMarkerTable& markers = page_.Markers();
    for (int slot = 1; slot <= datafile::kRecMarkerSlots; ++slot)
        if (markers.Used(slot)) comments << markers.Comment(slot);
    return comments;
}

void RecDataFile::Apply(DataRecord record) {
    RecDataRecord& r = std::get<RecDataRecord>(record);
    RecInstrumentPage& p = page_;
    const RecFrameControls& f = p.frameControls();
    Chart& ch = *f.chRec;

    // As Edit > Clear, and the markers go.
    p.ClearRecording();
    p.Markers().RecMarkerDeleteAll();

    p.SetRealPeriod(r.RecRealPeriod);
    QComboBox* zoom = p.ui().cbRecZoom;
    if (r.cbRecZoom < zoom->count()) zoom->setCurrentIndex(r.cbRecZoom);
    f.sbRecOnCh1->setChecked(r.sbRecOnCh1);
    f.sbRecOnCh2->setChecked(r.sbRecOnCh2);
    SetLimits(ch.LeftAxis(), r.left);
    SetLimits(ch.RightAxis(), r.right);
    SetLimits(ch.BottomAxis(), r.bottom);
    f.knRecTimeDiv->SetIndexSelectData(r.knRecTimeDiv);
    f.knRecCh1->SetIndexSelectData(r.knRecCh1);
    f.knRecCh2->SetIndexSelectData(r.knRecCh2);

    SetPageRemark(kPageRec, RemarkFromFile(r.remark));

    // Channel A from 0, channel B half a period later when it follows a channel A block; times in days.
    const std::span<const double> a = r.ch1 ? std::span<const double>(*r.ch1) : std::span<const double>();
    const std::span<const double> b = r.ch2 ? std::span<const double>(*r.ch2) : std::span<const double>();
    p.Store().Load(a, b, RecSampleStepDays(r.RecRealPeriod), RecFirstXDays(r, 2));
    p.ShowStore(r.RecRealPeriod);
    f.lbRecRunTime->setText(ShortTextFromFile(r.lbRecRunTime));
    // A caption cut to its field can show a wrong figure ("Umax= 1234 mV" kept as "Umax= 123"): a channel
    // with values keeps the read-outs the page has just computed from them, the others take the file's.
    const auto labels = ReadoutLabels(f);
    for (size_t i = 0; i < labels.size(); ++i) {
        const int channel = i < 3 ? 1 : 2;
        if (p.Store().Published() > 0 && p.Store().ChannelOn(channel)) continue;
        labels[i]->setText(ShortTextFromFile(r.readouts[i]));
    }

    p.cbRecZoomChange();
    SetLimits(ch.BottomAxis(), r.bottom);
    // The measurement markers go to the edges of the loaded window, where the read-outs can be seen.
    p.RequestRelayout();
    p.RecPlaceOverlays();
    p.sbRecOnCh1Click();
    p.sbRecOnCh2Click();
    // The channel switches fit the time axis to the knobs again; the file's window is put back after them,
    // so that saving what was opened writes the limits it held.
    if (r.bottom.Usable() && LimitsOf(ch.BottomAxis()) != r.bottom) {
        SetLimits(ch.BottomAxis(), r.bottom);
        p.RequestRelayout();
        p.RecPlaceOverlays();
    }
    for (int slot = 1; slot <= datafile::kRecMarkerSlots; ++slot) {
        const RecFileMarker& m = r.markers[static_cast<size_t>(slot - 1)];
        if (m.used) p.Markers().RecMarkerCreate(slot, m.color, ShortTextFromFile(m.comment), m.time);
    }
    ch.update();
}

} // namespace quarvel
