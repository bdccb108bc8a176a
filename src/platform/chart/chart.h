#pragma once

#include "platform/chart/axis_limits.h"
#include "platform/chart/decimate.h"
#include "platform/chart/logic_line.h"
#include "platform/chart/value_list.h"

#include <QColor>
#include <QFont>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

namespace quarvel {

class Chart;

enum class AxisSide { Left, Right, Bottom };

// One axis of a chart. Its range is either automatic (from the values of the series drawn against it) or
// fixed by the pages. It converts between axis values and the chart widget's pixels. An axis made without a
// chart (a saved copy of another axis) only keeps settings.

class ChartAxis {
public:
    explicit ChartAxis(AxisSide side, Chart* chart = nullptr);
    ChartAxis(const ChartAxis&) = delete;
    ChartAxis& operator=(const ChartAxis&) = delete;

    AxisSide Side() const { return side_; }

    bool Automatic() const { return automatic_; }
    void SetAutomatic(bool on);
    // The range in use (for an automatic axis the one from the series).
    double Minimum() const;
    double Maximum() const;
    // Setting the range makes the axis fixed.
    void SetMinimum(double v);
    void SetMaximum(double v);
    void SetMinMax(double minimum, double maximum);
    // Moves the range by delta (both ends).
    void Scroll(double delta);
    // Smallest label step; 0 chooses it from the space available.
    double Increment() const { return increment_; }
    void SetIncrement(double v);

    bool Visible() const { return visible_; }
    void SetVisible(bool on);
    bool Logarithmic() const { return logarithmic_; }
    void SetLogarithmic(bool on);
    // Values are date-times in days, labelled with DateTimeFormat ("hh:mm:ss:zzz").
    bool DateTime() const { return dateTime_; }
    void SetDateTime(bool on);
    QString DateTimeFormat() const { return dateTimeFormat_; }
    void SetDateTimeFormat(const QString& format);
    // A time of day in days as text in DateTimeFormat (whole days are left out).
    QString DateTimeText(double days) const;
    // Least gap between labels, in percent of a label's size.
    int LabelSeparation() const { return labelSeparation_; }
    void SetLabelSeparation(int percent);

    QString Title() const { return title_; }
    void SetTitle(const QString& title);
    bool TitleBold() const { return titleFont_.bold(); }
    void SetTitleBold(bool on);
    QFont TitleFont() const { return titleFont_; }
    void SetTitleFont(const QFont& font);
    QColor TitleColor() const { return titleColor_; }
    void SetTitleColor(const QColor& c);
    QFont LabelsFont() const { return labelsFont_; }
    void SetLabelsFont(const QFont& font);
    QColor LabelsColor() const { return labelsColor_; }
    void SetLabelsColor(const QColor& c);
    bool LabelsVisible() const { return labelsVisible_; }
    void SetLabelsVisible(bool on);
    bool GridVisible() const { return gridVisible_; }
    void SetGridVisible(bool on);
    QColor GridColor() const { return gridColor_; }
    void SetGridColor(const QColor& c);
    QColor TicksColor() const { return ticksColor_; }
    void SetTicksColor(const QColor& c);
    QColor AxisLineColor() const { return axisLineColor_; }
    void SetAxisLineColor(const QColor& c);

    // Takes every setting of another axis (range, increment, labels, titles, colours), not its chart.
    void AssignSettings(const ChartAxis& other);

    // Conversions on the chart widget as it is laid out now: the pixel of a value (x for the bottom axis,
    // y for the vertical ones) and the value at a pixel. PixelOf rounds to a whole pixel; a value off the
    // axis, infinite ones included, gives a pixel beyond the edge on its own side.
    double ToPixel(double value) const;
    int PixelOf(double value) const;
    double ValueAt(double pixel) const;
    // First and last pixel of the axis along the plot (left/right or bottom/top edge).
    int StartPixel() const;
    int EndPixel() const;

private:
    friend class Chart;
    void Changed();
    // Sets a field; only a different value counts as a change (pages set their axes on every frame).
    template <typename T, typename V> void Assign(T& field, const V& value) {
        if (field == value) return;
        field = value;
        Changed();
    }

    AxisSide side_;
    Chart* chart_;
    bool automatic_ = true;
    double minimum_ = 0.0;
    double maximum_ = 1.0;
    double increment_ = 0.0;
    bool visible_ = true;
    bool logarithmic_ = false;
    bool dateTime_ = false;
    QString dateTimeFormat_ = QStringLiteral("hh:mm:ss");
    int labelSeparation_ = 10;
    QString title_;
    QFont titleFont_;
    QColor titleColor_ = Qt::black;
    QFont labelsFont_;
    QColor labelsColor_ = Qt::black;
    bool labelsVisible_ = true;
    bool gridVisible_ = true;
    QColor gridColor_ = QColor(128, 128, 128);
    QColor ticksColor_ = QColor(128, 128, 128);
    QColor axisLineColor_ = Qt::black;
};

enum class SeriesKind {
    FastLine, // many points, drawn as per-pixel-column minimum and maximum
    Line,     // every point joined
    Stair,    // logic line: the level holds until the next point
    Logic     // logic line of a LogicLineSource, asked per pixel column; holds no points
};

// Points kept outside a series (a long recording): X values evenly spaced from X0() in steps of Step(), Y
// values and their extremes over index ranges answered by the source, so that drawing costs the same per
// pixel column however many points there are.
class SeriesSource {
public:
    virtual ~SeriesSource() = default;
    virtual std::int64_t Count() const = 0;
    virtual double X0() const = 0;
    virtual double Step() const = 0;
    virtual double Y(std::int64_t i) const = 0;
    // Minimum and maximum of Y over [first, last), first < last <= Count().
    virtual void MinMax(std::int64_t first, std::int64_t last, double& minimum, double& maximum) const = 0;
};

// A series of (X, Y) points drawn against the bottom axis and one vertical axis.
class ChartSeries {
public:
    ChartSeries(SeriesKind kind, const QString& name, Chart* chart);

    SeriesKind Kind() const { return kind_; }
    QString Name() const { return name_; }
    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }
    long long Tag() const { return tag_; }
    void SetTag(long long tag) { tag_ = tag; }
    bool Active() const { return active_; }
    void SetActive(bool on);
    QColor Color() const { return color_; }
    void SetColor(const QColor& c);
    int Width() const { return width_; }
    void SetWidth(int pixels);
    Qt::PenStyle Style() const { return style_; }
    void SetStyle(Qt::PenStyle style);
    AxisSide VerticalAxis() const { return verticalAxis_; }
    void SetVerticalAxis(AxisSide side);
    // Off: points that fall on one pixel column are drawn as that column's extremes (same picture, less
    // work). On: every point is joined.
    bool DrawAllPoints() const { return drawAllPoints_; }
    void SetDrawAllPoints(bool on);
    // A circle of this radius around every point (0: none).
    int PointMarkerRadius() const { return pointMarkerRadius_; }
    void SetPointMarkerRadius(int pixels);

    ValueList& XValues() { return x_; }
    ValueList& YValues() { return y_; }
    const ValueList& XValues() const { return x_; }
    const ValueList& YValues() const { return y_; }
    int Count() const {
        return source_ ? static_cast<int>(std::min<std::int64_t>(source_->Count(), INT_MAX)) : y_.Count();
    }
    double XValue(int i) const { return source_ ? source_->X0() + i * source_->Step() : x_[i]; }
    double YValue(int i) const { return source_ ? source_->Y(i) : y_[i]; }
    // Draws the points of a source instead of the value lists (not owned; nullptr: the value lists again).
    void SetSource(const SeriesSource* source);
    const SeriesSource* Source() const { return source_; }
    void AddXY(double x, double y);
    void Clear();
    // The samples of a Logic series (not owned; null draws nothing).
    const LogicLineSource* LogicSource() const { return logic_; }
    void SetLogicSource(const LogicLineSource* source);
    // Tells the chart that the value lists were written directly.
    void Changed();

private:
    SeriesKind kind_;
    QString name_;
    Chart* chart_;
    QString title_;
    long long tag_ = 0;
    bool active_ = true;
    QColor color_ = Qt::red;
    int width_ = 1;
    Qt::PenStyle style_ = Qt::SolidLine;
    AxisSide verticalAxis_ = AxisSide::Left;
    bool drawAllPoints_ = false;
    const LogicLineSource* logic_ = nullptr;
    const SeriesSource* source_ = nullptr;
    int pointMarkerRadius_ = 0;
    ValueList x_;
    ValueList y_;
};

// The chart widget: a plot with left, right and bottom axes and any number of series, drawn with QPainter.
// It neither zooms nor scrolls by itself (the pages do). After every paint it emits AfterDraw, where pages
// place their overlay images, which are ordinary child widgets and so always lie on top of the plot.
class Chart : public QWidget {
    Q_OBJECT
public:
    explicit Chart(QWidget* parent = nullptr);
    ~Chart() override;

    ChartAxis& LeftAxis() { return left_; }
    ChartAxis& RightAxis() { return right_; }
    ChartAxis& BottomAxis() { return bottom_; }
    const ChartAxis& LeftAxis() const { return left_; }
    const ChartAxis& RightAxis() const { return right_; }
    const ChartAxis& BottomAxis() const { return bottom_; }
    ChartAxis& Axis(AxisSide side);
    const ChartAxis& Axis(AxisSide side) const;

    ChartSeries* AddSeries(SeriesKind kind, const QString& name);
    int SeriesCount() const { return static_cast<int>(series_.size()); }
    ChartSeries* Series(int i) const { return series_[static_cast<size_t>(i)].get(); }
    ChartSeries* FindSeries(const QString& name) const;

    QColor BackColor() const { return backColor_; }
    void SetBackColor(const QColor& c);
    QColor FrameColor() const { return frameColor_; }
    void SetFrameColor(const QColor& c);
    // Space around the plot and its axes, in pixels.
    void SetMargins(int left, int top, int right, int bottom);
    QMargins Margins() const { return margins_; }

    // The plot rectangle in widget pixels.
    QRect PlotRect() const;

    // Draws the chart (without child widgets) into target on any paint device: the widget, a QImage, a
    // printer page or a vector device. Only the given painter is used.
    void Draw(QPainter& painter, const QRect& target) const;
    // Draws the chart as shown, overlays included, scaled into target.
    void DrawWithOverlays(QPainter& painter, const QRect& target);
    // The chart as shown, overlays included, as a picture of the widget's size.
    QImage ToImage();

    // Called by axes and series when something drawn changed.
    void Invalidate();

    // Labels formatted by the last layout, those tried and dropped included: the work it took.
    int LabelsFormatted() const { return labelsFormatted_; }

signals:
    void AfterDraw(QPainter* painter);
    void Resized();
    void MouseMoved(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct Tick {
        double value = 0.0;
        QString label;
        double width = 0.0;
        QStaticText text;
    };
    struct AxisLayout {
        AxisMap map;
        bool shown = false;
        std::vector<Tick> ticks;
    };
    struct Layout {
        QRect plot;
        AxisLayout left;
        AxisLayout right;
        AxisLayout bottom;
    };
    friend class ChartAxis;
    friend class ChartSeries;
    mutable int labelsFormatted_ = 0;

    void Range(const ChartAxis& axis, double& lo, double& hi) const;
    bool AxisShown(const ChartAxis& axis) const;
    Layout ComputeLayout(const QRect& target, QPaintDevice* device) const;
    const Layout& WidgetLayout() const;
    const AxisLayout& WidgetAxisLayout(AxisSide side) const;
    void MakeTicks(const ChartAxis& axis, double lo, double hi, double lengthPixels, double labelPixels,
                   std::vector<Tick>& ticks) const;
    QString FormatLabel(const ChartAxis& axis, double value, double step) const;
    // `exposed`: the part a paint event asks for (empty: all of it).
    void DrawLayout(QPainter& painter, const QRect& target, const Layout& layout, bool useBackground,
                    const QRegion& exposed = QRegion()) const;
    void DrawBackground(QPainter& painter, const QRect& target, const Layout& layout) const;
    bool CanUseBackground(QPainter& painter) const;
    void SeriesChanged();
    // Whether the automatic axes' ranges are still those of the cached layout.
    bool RangesKept() const;
    void DrawSeries(QPainter& painter, const ChartSeries& s, const Layout& layout) const;
    void DrawLogic(QPainter& painter, const ChartSeries& s, const Layout& layout) const;
    void DrawSourceSeries(QPainter& painter, const ChartSeries& s, const Layout& layout) const;
    void FillSpans(QPainter& painter, const ChartSeries& s, const Layout& layout) const;
    // Writes spans_, cut to inside, in an opaque colour straight into the painter's raster image, when it
    // can; false: nothing was written.
    bool WriteSpans(QPainter& painter, const QColor& color, const QRect& inside) const;
    // The line in scratch_ in the series' pen (one point as a dot).
    void StrokeScratch(QPainter& painter, const ChartSeries& s) const;

    ChartAxis left_;
    ChartAxis right_;
    ChartAxis bottom_;
    std::vector<std::unique_ptr<ChartSeries>> series_;
    QColor backColor_ = Qt::white;
    QColor frameColor_ = Qt::black;
    QMargins margins_{5, 10, 5, 0};
    mutable std::unique_ptr<Layout> layout_;
    mutable std::vector<QPoint> scratch_;
    mutable std::vector<QRect> spans_;
    mutable std::vector<QLine> segments_;
    mutable std::vector<SampleRange> ranges_;
    mutable std::vector<LineLevel> levels_;
    mutable std::vector<double> logicX_, logicY_;
    mutable std::vector<double> sourceX_, sourceY_; // a source's points reduced to its pixel columns
    // Everything but the series, for repaints at the widget's own size (cleared with the layout).
    mutable QImage background_;
};

} // namespace quarvel
