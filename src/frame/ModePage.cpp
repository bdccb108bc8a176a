/*
 * Gives the base page its own background painting and supplies helpers that the pages share. The
 * page fills its area with the colour the enclosing tab control paints, probed once and cached
 * until a palette, style or parent change clears the cache. Read-out labels keep a minimum width
 * through a keeper object attached to each label. Every keeper is listed in one static registry,
 * so the read-outs under a window can be sized again after a language change. Further helpers give
 * knobs their presets and add coloured channel series to a chart.
 */
#include "frame/ModePage.h"

#include "frame/OscKnob.h"
#include "frame/page_data_file.h"

#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QTabWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace quarvel {

ModePage::ModePage(QWidget* parent) : QWidget(parent) {
    // With this attribute Qt does not clear the area before painting, so paintEvent must cover
    // every exposed rectangle, which it does with the pane colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ModePage::~ModePage() = default;

namespace {

// The colour the page control (the nearest QTabWidget above) paints at the page's centre, asked of the
// control itself so that it follows the style and the skin; the page's own window colour without one.
QColor PaneColourUnder(const QWidget& page) {
    for (QWidget* w = page.parentWidget(); w; w = w->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(w);
        if (!tabs) continue;
        // Only the one pixel under the page's centre is rendered into a 1x1 image prefilled with
        // the page's window colour; if the tab control paints nothing there, the window colour
        // remains.
        const QPoint at = page.mapTo(tabs, page.rect().center());
        QImage probe(1, 1, QImage::Format_RGB32);
        probe.fill(page.palette().color(QPalette::Window));
        tabs->render(&probe, QPoint(), QRegion(QRect(at, QSize(1, 1))), QWidget::DrawWindowBackground);
        return probe.pixelColor(0, 0);
    }
    return page.palette().color(QPalette::Window);
}

} // namespace

void ModePage::paintEvent(QPaintEvent* event) {
    // Probed on the first paint, when the page already has its parent and its style.
    if (!paneColour_) paneColour_ = PaneColourUnder(*this);
    QPainter(this).fillRect(event->rect(), *paneColour_);
}

void ModePage::changeEvent(QEvent* event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::PaletteChange || t == QEvent::StyleChange || t == QEvent::ParentChange) {
        // Clearing the cache makes the next paint probe the tab control again; update() schedules
        // that paint.
        paneColour_.reset();
        update();
    }
    QWidget::changeEvent(event);
}

void ModePage::SetDataFile(std::unique_ptr<PageDataFile> file) {
    dataFile_ = std::move(file);
}

void ApplyKnobPresets(QWidget& page) {
    for (TOscKnob* knob : KnobsBelow(&page))
        if (const auto preset = MainWindowKnobPreset(knob->objectName())) ApplyKnobPreset(*knob, *preset);
}

namespace {

// Sizes a read-out from its samples, again when its font changes or it is shown.
class ReadoutWidthKeeper final : public QObject {
public:
    ReadoutWidthKeeper(QLabel& label, std::function<QStringList()> samples)
        : QObject(&label), label_(label), samples_(std::move(samples)) {
        setObjectName(QStringLiteral("readoutWidthKeeper"));
        Keepers().push_back(this);
        label.installEventFilter(this);
        // Sized at once, before any font-change or show event arrives.
        Apply();
    }
    ~ReadoutWidthKeeper() override {
        Keepers().erase(std::remove(Keepers().begin(), Keepers().end(), this), Keepers().end());
    }

    // Every keeper that exists, in the order they were made.
    static std::vector<ReadoutWidthKeeper*>& Keepers() {
        static std::vector<ReadoutWidthKeeper*> keepers;
        return keepers;
    }
    const QLabel& Label() const { return label_; }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &label_ && (event->type() == QEvent::FontChange || event->type() == QEvent::Show))
            Apply();
        // Returns false so the label still receives and handles the event itself.
        return false;
    }

    void Apply() {
        const QFontMetrics fm = label_.fontMetrics();
        int widest = 0;
        for (const QString& sample : samples_())
            widest = std::max(widest, fm.horizontalAdvance(sample));
        // Example: a widest sample of 40 px, a margin of 0 and an average character width of 6 px
        // give 40 + 0 + 3 = 43.
        const int width = widest + 2 * label_.margin() + fm.averageCharWidth() / 2;
        // An unchanged width is not set again, which avoids a needless layout update.
        if (label_.minimumWidth() != width) label_.setMinimumWidth(width);
    }

private:
    QLabel& label_;
    std::function<QStringList()> samples_;
};

} // namespace

void RefreshReadoutWidths(QWidget& root) {
    // Walks a copy of the registry rather than the live list.
    const std::vector<ReadoutWidthKeeper*> keepers = ReadoutWidthKeeper::Keepers();
    for (ReadoutWidthKeeper* keeper : keepers)
        for (const QObject* p = keeper->parent(); p; p = p->parent())
            if (p == &root) {
                keeper->Apply();
                break;
            }
}

void ReserveReadoutWidth(QLabel& label, std::function<QStringList()> samples) {
    const std::vector<ReadoutWidthKeeper*> keepers = ReadoutWidthKeeper::Keepers();
    for (ReadoutWidthKeeper* keeper : keepers)
        if (&keeper->Label() == &label) delete keeper;
    // The new keeper is owned by the label through its QObject parent, not by this function.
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
