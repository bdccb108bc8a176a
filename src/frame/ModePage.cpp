#include "frame/ModePage.h"

#include "frame/OscKnob.h"
#include "frame/page_data_file.h"

namespace quarvel {

ModePage::~ModePage() = default;

void ModePage::SetDataFile(std::unique_ptr<PageDataFile> file) {
    dataFile_ = std::move(file);
}

void ApplyKnobPresets(QWidget& page) {
    for (TOscKnob* knob : page.findChildren<TOscKnob*>())
        if (const auto preset = MainWindowKnobPreset(knob->objectName())) ApplyKnobPreset(*knob, *preset);
}

ChartSeries* AddChannelSeries(Chart& chart, const QString& name, AxisSide axis, const QColor& color,
                              SeriesKind kind) {
    ChartSeries* series = chart.AddSeries(kind, name);
    series->SetVerticalAxis(axis);
    series->SetColor(color);
    return series;
}

} // namespace quarvel
