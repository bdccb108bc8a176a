#include "frame/ModePage.h"

#include "frame/OscKnob.h"
#include "frame/page_data_file.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <utility>

namespace quarvel {

ModePage::~ModePage() = default;

void ModePage::SetDataFile(std::unique_ptr<PageDataFile> file) {
    dataFile_ = std::move(file);
}

void ApplyKnobPresets(QWidget& page) {
    for (TOscKnob* knob : page.findChildren<TOscKnob*>())
        if (const auto preset = MainWindowKnobPreset(knob->objectName())) ApplyKnobPreset(*knob, *preset);
}

namespace {

// Sizes a read-out from its samples, again when its font changes or it is shown.
class ReadoutWidthKeeper final : public QObject {
public:
    // Found by this name (the class has no meta-object of its own).
    static constexpr const char* kName = "readoutWidthKeeper";

    ReadoutWidthKeeper(QLabel& label, std::function<QStringList()> samples)
        : QObject(&label), label_(label), samples_(std::move(samples)) {
        setObjectName(QLatin1String(kName));
        label.installEventFilter(this);
        Apply();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &label_ && (event->type() == QEvent::FontChange || event->type() == QEvent::Show))
            Apply();
        return false;
    }

    void Apply() {
        const QFontMetrics fm = label_.fontMetrics();
        int widest = 0;
        for (const QString& sample : samples_())
            widest = std::max(widest, fm.horizontalAdvance(sample));
        const int width = widest + 2 * label_.margin() + fm.averageCharWidth() / 2;
        if (label_.minimumWidth() != width) label_.setMinimumWidth(width);
    }

private:
    QLabel& label_;
    std::function<QStringList()> samples_;
};

} // namespace

void RefreshReadoutWidths(QWidget& root) {
    for (QObject* keeper : root.findChildren<QObject*>(QLatin1String(ReadoutWidthKeeper::kName)))
        static_cast<ReadoutWidthKeeper*>(keeper)->Apply();
}

void ReserveReadoutWidth(QLabel& label, std::function<QStringList()> samples) {
    delete label.findChild<QObject*>(QLatin1String(ReadoutWidthKeeper::kName), Qt::FindDirectChildrenOnly);
    new ReadoutWidthKeeper(label, std::move(samples));
}

ChartSeries* AddChannelSeries(Chart& chart, const QString& name, AxisSide axis, const QColor& color,
                              SeriesKind kind) {
    ChartSeries* series = chart.AddSeries(kind, name);
    series->SetVerticalAxis(axis);
    series->SetColor(color);
    return series;
}

} // namespace quarvel
