/*
 * Implements a rotary scale knob widget and the helpers that give knobs their main-window presets.
 * Scale-code lines are parsed into positions, each with a value, a unit, a hint and label
 * placement, and their angles are spread evenly from the start angle to the stop angle. Rebuild
 * recomputes those angles and marks a cached face image as stale. Each paint redraws that image
 * when needed, then draws the pointer and the value caption on top. Mouse angle, keys and the
 * wheel all choose the nearest enabled position and report it through OnChange. A static registry
 * of live knobs lets callers find the knobs below any window.
 */
#include "frame/OscKnob.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

constexpr double kPi = 3.14159265358979323846;
const QColor kDisabledGrey(160, 160, 164);

// Rounds to the nearest whole number, halves to even.
int Round(double v) {
    return static_cast<int>(std::nearbyint(v));
}

double Sin(double degrees) {
    return std::sin(degrees * kPi / 180.0);
}
double Cos(double degrees) {
    return std::cos(degrees * kPi / 180.0);
}

// A decimal number written with "." or ",": the later of the first "," and the first "." becomes the
// system's separator, then the system's rules convert it.
std::optional<double> ParseDecimal(QString text) {
    // Example: "0,5" on a system whose separator is "." becomes "0.5" and parses as 0.5; text with
    // neither "," nor "." is left as it is.
    QLocale locale;
    int comma = text.indexOf(',');
    int point = text.indexOf('.');
    int at = std::max(comma, point);
    if (at >= 0) text.replace(at, 1, locale.decimalPoint());
    bool ok = false;
    double v = locale.toDouble(text, &ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<int> ParseInteger(const QString& text) {
    bool ok = false;
    int v = text.toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// A label font whose character cell (ascent plus descent) is the given number of pixels high.
QFont LabelFont(const QString& family, int cellHeight) {
    QFont reference(family);
    reference.setPixelSize(100);
    // Measures the family's cell at 100 px and scales it. If that cell is 115 px, a 12 px cell
    // needs round(1200 / 115) = 10 px; the result is never below 1.
    double cell = QFontMetricsF(reference).height();
    QFont f(family);
    f.setPixelSize(std::max(1, Round(cellHeight * 100.0 / (cell > 0 ? cell : 100.0))));
    return f;
}

QColor ButtonFace() {
    return QApplication::palette().color(QPalette::Button);
}

// Where a scale label goes, relative to the knob's centre: its font, text, top-left corner (before a
// radial label's turn) and the rectangle it covers.
struct LabelPlace {
    QFont font;
    QString text;
    QPoint origin;
    QRectF covers;
};

// Angles are in degrees, 0 pointing up and positive to the left, the same convention PointAt uses.
// A radial label is centred on the ray, one text height beyond rOut, and then turned by -a about
// its origin. Any other label sits just inside rOut. It is shifted left by its width on the left
// half (a >= 0) and up by its height on the upper half (|a| < 90), so it lies outside the tick.
LabelPlace PlaceLabel(const KnobScaleLine& line, double a, int rOut, const QString& family) {
    LabelPlace out;
    out.font = LabelFont(family, line.labelHeight);
    QFontMetricsF fm(out.font);
    out.text = KnobNumberText(line.data.Value) + line.data.Dimension;
    double tw = fm.horizontalAdvance(out.text);
    double th = fm.height();
    double px, py;
    if (line.radial) {
        px = -Sin(a) * (rOut + th) - Cos(a) * tw / 2;
        py = -Cos(a) * (rOut + th) + Sin(a) * tw / 2;
    } else {
        double sx = a >= 0 ? -1 : 0;
        double sy = std::fabs(a) < 90 ? -1 : 0;
        px = -Sin(a) * (rOut - 2) + tw * sx;
        py = -Cos(a) * (rOut - 2) + th * sy;
    }
    out.origin = QPoint(Round(px) + line.offsetX, Round(py) + line.offsetY);
    QTransform turn;
    turn.translate(out.origin.x(), out.origin.y());
    if (line.radial) turn.rotate(-a);
    // The covered rectangle is relative to the knob's centre, including the turn; ScaleExtent
    // unites these rectangles.
    out.covers = turn.mapRect(QRectF(0, 0, tw, th));
    return out;
}

} // namespace

QString KnobNumberText(double value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Uses up to 15 significant digits with no grouping, so 1000 gives "1000", and 2.5 gives "2.5"
    // or "2,5" depending on the system's decimal separator.
    return locale.toString(value, 'g', 15);
}

// Each "#" starts a tag: one case-insensitive letter, an optional "=", then a value running up to
// the next "#" and trimmed. For example, "#v=0  #h=set 0  #y=-4 #x=-1" with fontSize 12 gives
// Value 0, Hint "set 0", offsetY -4, offsetX -1 and labelHeight 12. Unknown letters are ignored,
// and a value that does not parse leaves the default in place.
KnobScaleLine ParseScaleLine(const QString& line, int fontSize) {
    KnobScaleLine out;
    out.labelHeight = fontSize;
    QString text = line;
    for (;;) {
        int at = text.indexOf('#');
        if (at < 0) break;
        // The "#" is blanked so the next search finds the following tag.
        text[at] = ' ';
        int next = text.indexOf('#', at + 1);
        if (at == text.size() - 1) break;
        QChar letter = text[at + 1].toUpper();
        if (letter == '#') continue;
        int start = at + 2;
        if (start < text.size() && text[start] == '=') ++start;
        int stop = next < 0 ? text.size() : next;
        QString value = start < stop ? text.mid(start, stop - start).trimmed() : QString();
        switch (letter.unicode()) {
        case 'V':
            if (auto v = ParseDecimal(value)) out.data.Value = *v;
            break;
        case 'E':
            if (auto v = ParseDecimal(value)) out.data.Exp = *v;
            break;
        case 'D':
            out.data.Dimension = value;
            break;
        case 'H':
            out.data.Hint = value;
            break;
        case 'F':
            if (auto v = ParseInteger(value)) {
                // A signed value is relative: with font size 12, "#f=+2" gives 14, while "#f=10"
                // sets 10.
                if (value.startsWith('+') || value.startsWith('-'))
                    out.labelHeight += *v;
                else
                    out.labelHeight = *v;
            }
            break;
        case 'X':
            if (auto v = ParseInteger(value)) out.offsetX = *v;
            break;
        case 'Y':
            if (auto v = ParseInteger(value)) out.offsetY = *v;
            break;
        case 'S':
            out.small = true;
            break;
        case 'P':
            out.noLabel = true;
            break;
        case 'R':
            out.radial = true;
            break;
        default:
            break;
        }
    }
    // Example: "#v=5 #e=-3" gives ValueReal = 10^-3 * 5 = 0.005.
    out.data.ValueReal = std::pow(10.0, out.data.Exp) * out.data.Value;
    return out;
}

// ---------------------------------------------------------------------------------------------------------

namespace {

// Every knob that exists: the knobs below a window are found here, not by walking its children.
std::vector<TOscKnob*>& LiveOscKnobs() {
    // Knobs are added in creation order by the constructor and removed by the destructor, so the
    // list holds only live knobs.
    static std::vector<TOscKnob*> knobs;
    return knobs;
}

bool OscKnobIsBelow(const QObject& knob, const QObject* root) {
    // The walk starts at the parent, so a knob that is itself root is not counted.
    for (const QObject* p = knob.parent(); p; p = p->parent())
        if (p == root) return true;
    return false;
}

} // namespace

std::vector<TOscKnob*> KnobsBelow(const QWidget* root) {
    std::vector<TOscKnob*> below;
    if (!root) return below;
    for (TOscKnob* knob : LiveOscKnobs())
        if (OscKnobIsBelow(*knob, root)) below.push_back(knob);
    return below;
}

TOscKnob::TOscKnob(QWidget* parent) : QWidget(parent) {
    LiveOscKnobs().push_back(this);
    resize(90, 60);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
    color_ = color1CirUp_ = color2CirUp_ = ButtonFace();
    colorScaleSm_ = QApplication::palette().color(QPalette::Dark);
    font_ = QFont(QStringLiteral("Arial"));
    font_.setPixelSize(12);
    fontLabel_ = QFont(QStringLiteral("Arial"));
    fontLabel_.setPixelSize(9);
    // The default scale has 11 positions, 0 to 10. Even positions carry labels; odd positions are
    // short ticks with no label (#s #p).
    scaleCode_ = {"#v=0  #h=set 0  #y=-4 #x=-1", "#v=1  #h=set 1  #s #p",       "#v=2  #h=set 2  #y=+4 #x=-1",
                  "#v=3  #h=set 3  #s #p",       "#v=4  #h=set 4  #y=+6 #x=-1", "#v=5  #h=set 5  #s #p",
                  "#v=6  #h=set 6  #y=+6 #x=+2", "#v=7  #h=set 7  #s #p",       "#v=8  #h=set 8  #y=+4 #x=+3",
                  "#v=9  #h=set 9  #s #p",       "#v=10 #h=set 10 #y=-4 #x=+3"};
    Rebuild();
    UpdateHint();
}

TOscKnob::~TOscKnob() {
    std::vector<TOscKnob*>& knobs = LiveOscKnobs();
    knobs.erase(std::remove(knobs.begin(), knobs.end(), this), knobs.end());
}

const TROscKnobData& TOscKnob::Current() const {
    static const TROscKnobData none;
    // With no positions, or an index out of range, this returns a default-constructed record.
    if (index_ < 0 || index_ >= static_cast<int>(data_.size())) return none;
    return data_[static_cast<size_t>(index_)];
}

QPointF TOscKnob::PointAt(double radius, double angle) const {
    return QPointF(x_ - radius * Sin(angle), y_ - radius * Cos(angle));
}

bool TOscKnob::Disabled(int i) const {
    // -1 means no limit. With a maximum of 8 and a minimum of 2, only positions 3 to 7 are
    // enabled.
    return (indexMaxEnable_ != -1 && i >= indexMaxEnable_) || (indexMinEnable_ != -1 && i <= indexMinEnable_);
}

int TOscKnob::ClampToEnabled(int i) const {
    int n = static_cast<int>(data_.size());
    if (indexMaxEnable_ != -1 && i >= indexMaxEnable_) i = indexMaxEnable_ - 1;
    if (indexMinEnable_ != -1 && i <= indexMinEnable_) i = indexMinEnable_ + 1;
    // An empty window (the lower limit won) must still name a position that exists.
    return std::clamp(i, 0, std::max(n - 1, 0));
}

void TOscKnob::UpdateHint() {
    if (hintAvtoSet_) setToolTip(CurHint());
}

void TOscKnob::TakeIndex(int i) {
    index_ = i;
    // The pointer snaps to the exact angle of the position. repaint() draws at once, before
    // OnChange reaches the listeners. i must be a valid index into data_.
    angle_ = data_[static_cast<size_t>(i)].Angle;
    UpdateHint();
    repaint();
    emit OnChange(this);
}

// ---------------------------------------------------------------------------------------------------------
// Selection

void TOscKnob::SelectByAngle(double a) {
    int n = static_cast<int>(data_.size());
    if (n == 0) return;
    int i = 0;
    if (n >= 2) {
        // A strict comparison keeps the earlier position on a tie. With 11 positions from 130 to
        // -130 (26 degrees apart), angle 40 lies 12 degrees from 52 and 14 degrees from 26, so it
        // picks index 3.
        double best = std::fabs(data_[0].Angle - a);
        for (int k = 1; k < n; ++k) {
            double d = std::fabs(data_[static_cast<size_t>(k)].Angle - a);
            if (d < best) {
                best = d;
                i = k;
            }
        }
    }
    i = ClampToEnabled(i);
    if (i == index_) {
        // Same position: the pointer snaps back onto it, and nothing is reported.
        angle_ = data_[static_cast<size_t>(i)].Angle;
        update();
        return;
    }
    TakeIndex(i);
}

void TOscKnob::SetAngle(double a) {
    // Clamps into [stop, start]; this relies on the start angle lying above the stop angle, as the
    // presets set them (130 and -130).
    a = std::min(a, angleStartScale_);
    a = std::max(a, angleStopScale_);
    SelectByAngle(a);
}

std::optional<double> TOscKnob::AngleFromMouse(QPoint p) const {
    // dx is positive when the mouse is left of the centre and dy positive when it is above,
    // matching the knob's counter-clockwise angles.
    double dx = x_ - p.x();
    double dy = y_ - p.y();
    double r = std::sqrt(dx * dx + dy * dy);
    if (r == 0.0) return std::nullopt;
    double a;
    if (dy >= 0) {
        a = std::asin(dx / r) * 180.0 / kPi;
    } else {
        double sign = dx > 0 ? 1.0 : dx < 0 ? -1.0 : 0.0;
        // Below the centre, 180 degrees is added toward the mouse's side. Down-left at 45 degrees
        // gives asin(-0.707) + 180 = 135, and down-right gives 45 - 180 = -135.
        a = std::asin(-dx / r) * 180.0 / kPi + 180.0 * sign;
    }
    if (a > 180.0) a -= 360.0;
    a = std::min(a, angleStartScale_);
    a = std::max(a, angleStopScale_);
    // Straight below the centre, the sign is 0 and the formula would point up. Instead the end of
    // the scale with the larger magnitude is taken, and on a tie, such as 130 and -130, the start
    // wins.
    if (dx == 0.0 && dy < 0)
        a = std::fabs(angleStopScale_) > angleStartScale_ ? angleStopScale_ : angleStartScale_;
    return a;
}

void TOscKnob::MouseToAngle(QPoint p) {
    if (auto a = AngleFromMouse(p)) SelectByAngle(*a);
}

void TOscKnob::SetIndexSelectData(int v) {
    int n = static_cast<int>(data_.size());
    // Out-of-range values are ignored. An in-range value is moved into the enabled window, and
    // nothing is reported if the index does not change.
    if (v < 0 || v >= n) return;
    v = ClampToEnabled(v);
    if (v == index_) return;
    TakeIndex(v);
}

void TOscKnob::SetIndexMaxEnable(int v) {
    if (v == indexMaxEnable_) return;
    int n = static_cast<int>(scaleCode_.size());
    // Accepts 1 to n-1 scale lines; anything else, including 0, removes the limit.
    indexMaxEnable_ = (v >= 1 && v <= n - 1) ? v : -1;
    Rebuild();
    // Choosing again from the current angle can move the index into the new enabled window, which
    // emits OnChange.
    SelectByAngle(angle_);
    repaint();
}

void TOscKnob::SetIndexMinEnable(int v) {
    if (v == indexMinEnable_) return;
    int n = static_cast<int>(scaleCode_.size());
    indexMinEnable_ = (v >= 0 && v <= n - 1) ? v : -1;
    Rebuild();
    SelectByAngle(angle_);
    repaint();
}

void TOscKnob::SetScaleCode(const QStringList& lines) {
    scaleCode_ = lines;
    // Setting the cached font size to -1 forces ParsedScale to parse the new lines.
    parsedFontSize_ = -1;
    if (fitsScale_) updateGeometry();
    Rebuild();
    // Keeps the pointer near its old angle; the index is chosen again among the new positions.
    SelectByAngle(angle_);
    UpdateHint();
    repaint();
}

// ---------------------------------------------------------------------------------------------------------
// Property setters

#define QV_KNOB_SETTER(Name, member, Type, after)                                                            \
    void TOscKnob::Set##Name(Type v) {                                                                       \
        member = v;                                                                                          \
        if (fitsScale_) updateGeometry();                                                                    \
        after;                                                                                               \
    }

// Each setter stores the value and, while the knob fits its scale, asks the layout for a new size
// hint. Setters that change geometry or the face image rebuild; those that only affect the
// pointer, caption or highlight just repaint.
QV_KNOB_SETTER(X, x_, int, (Rebuild(), repaint()))
QV_KNOB_SETTER(Y, y_, int, (Rebuild(), repaint()))
QV_KNOB_SETTER(RCirDown, rCirDown_, int, (Rebuild(), repaint()))
QV_KNOB_SETTER(RCirUp, rCirUp_, int, (Rebuild(), repaint()))
QV_KNOB_SETTER(RScaleIn, rScaleIn_, int, (Rebuild(), repaint()))
QV_KNOB_SETTER(RScaleOut, rScaleOut_, int, (Rebuild(), repaint()))
QV_KNOB_SETTER(RScaleOutSm, rScaleOutSm_, int, (Rebuild(), repaint()))
QV_KNOB_SETTER(RCursorIn, rCursorIn_, int, (Rebuild(), repaint()))
QV_KNOB_SETTER(HCursor, hCursor_, int, repaint())
QV_KNOB_SETTER(AngleStartScale, angleStartScale_, double, Rebuild())
QV_KNOB_SETTER(AngleStopScale, angleStopScale_, double, Rebuild())
QV_KNOB_SETTER(AngleCursor, angleCursor_, double, repaint())
QV_KNOB_SETTER(AngleFillCirDown, angleFillCirDown_, double, (Rebuild(), repaint()))
QV_KNOB_SETTER(AngleFillCirUp, angleFillCirUp_, double, (Rebuild(), repaint()))
QV_KNOB_SETTER(Color, color_, const QColor&, (Rebuild(), repaint()))
QV_KNOB_SETTER(ColorSelect, colorSelect_, const QColor&, repaint())
QV_KNOB_SETTER(Color1CirDown, color1CirDown_, const QColor&, (Rebuild(), repaint()))
QV_KNOB_SETTER(Color2CirDown, color2CirDown_, const QColor&, (Rebuild(), repaint()))
QV_KNOB_SETTER(Color1CirUp, color1CirUp_, const QColor&, (Rebuild(), repaint()))
QV_KNOB_SETTER(Color2CirUp, color2CirUp_, const QColor&, (Rebuild(), repaint()))
QV_KNOB_SETTER(ColorScale, colorScale_, const QColor&, (Rebuild(), repaint()))
QV_KNOB_SETTER(ColorScaleSm, colorScaleSm_, const QColor&, (Rebuild(), repaint()))
QV_KNOB_SETTER(ColorCursor, colorCursor_, const QColor&, repaint())
QV_KNOB_SETTER(ColorCursorMove, colorCursorMove_, const QColor&, repaint())
QV_KNOB_SETTER(CaptionDimHide, captionDimHide_, bool, repaint())
QV_KNOB_SETTER(HintAvtoSet, hintAvtoSet_, bool, (UpdateHint(), repaint()))
QV_KNOB_SETTER(KnobFont, font_, const QFont&, (Rebuild(), repaint()))
QV_KNOB_SETTER(FontLabel, fontLabel_, const QFont&, repaint())
QV_KNOB_SETTER(FontLabelColor, fontLabelColor_, const QColor&, repaint())

#undef QV_KNOB_SETTER

// ---------------------------------------------------------------------------------------------------------
// Fitting the scale

QRect TOscKnob::ScaleExtent() const {
    // The extent is relative to the centre and covers the discs, the pointer tip and every label.
    // Label angles are computed the same way Rebuild computes them.
    const int r = std::max({rCirDown_, rCirUp_, rScaleOut_, rScaleOutSm_, rCursorIn_ + hCursor_});
    QRectF covers(-r, -r, 2 * r + 1, 2 * r + 1);
    const std::vector<KnobScaleLine>& lines = ParsedScale();
    const int n = static_cast<int>(lines.size());
    const double step = n >= 2 ? (angleStartScale_ - angleStopScale_) / (n - 1) : 0.0;
    for (int i = 0; i < n; ++i) {
        const KnobScaleLine& line = lines[static_cast<size_t>(i)];
        if (line.noLabel || line.labelHeight <= 0) continue;
        const double a = angleStartScale_ - i * step;
        covers |= PlaceLabel(line, a, line.small ? rScaleOutSm_ : rScaleOut_, font_.family()).covers;
    }
    // toAlignedRect rounds outward, so partial pixels of a label are included.
    return covers.toAlignedRect();
}

void TOscKnob::SetFitsScale(bool on) {
    fitsScale_ = on;
    if (on) setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    Rebuild();
    update();
}

QSize TOscKnob::minimumSizeHint() const {
    if (!fitsScale_) return QWidget::minimumSizeHint();
    // Two pixels are added around the extent.
    return ScaleExtent().size() + QSize(2, 2);
}

QSize TOscKnob::sizeHint() const {
    if (!fitsScale_) return QWidget::sizeHint();
    return minimumSizeHint();
}

void TOscKnob::PlaceCentre() {
    if (!fitsScale_) return;
    const QRect e = ScaleExtent();
    // Example: with a width of 100 and an extent 90 wide starting at -40, x_ = 5 + 40 = 45, so the
    // extent spans 5 to 95.
    x_ = (width() - e.width()) / 2 - e.left();
    y_ = (height() - e.height()) / 2 - e.top();
}

// ---------------------------------------------------------------------------------------------------------
// Drawing

const std::vector<KnobScaleLine>& TOscKnob::ParsedScale() const {
    // The parsed lines depend on the font size, because a line's label height starts from it. The
    // cache is therefore keyed by the pixel size, or by the point size when no pixel size is set.
    const int fontSize = font_.pixelSize() > 0 ? font_.pixelSize() : font_.pointSize();
    if (parsedFontSize_ != fontSize) {
        parsedScale_.clear();
        for (const QString& line : scaleCode_)
            parsedScale_.push_back(ParseScaleLine(line, fontSize));
        parsedFontSize_ = fontSize;
    }
    return parsedScale_;
}

// The positions follow every change at once; the face is drawn at the next paint (a knob takes many
// settings while its page is built, and knobs on pages not shown are not painted yet).
void TOscKnob::Rebuild() {
    PlaceCentre();
    const std::vector<KnobScaleLine>& lines = ParsedScale();
    const int n = static_cast<int>(lines.size());
    // An index past the new count becomes the last position. An index of -1 becomes 0 once there
    // are positions, and an empty scale leaves -1.
    if (index_ >= n) index_ = n - 1;
    if (index_ < 0 && n > 0) index_ = 0;
    data_.clear();
    // With 11 lines from 130 to -130 the step is 26. A single line gets step 0 and takes the start
    // angle.
    const double step = n >= 2 ? (angleStartScale_ - angleStopScale_) / (n - 1) : 0.0;
    for (int i = 0; i < n; ++i) {
        data_.push_back(lines[static_cast<size_t>(i)].data);
        data_.back().Angle = angleStartScale_ - i * step;
    }
    pictureStale_ = true;
    update();
}

void TOscKnob::DrawPicture() {
    pictureStale_ = false;
    // The image is at least 1x1, so a zero-size widget still has a valid image to draw.
    QSize s = size().expandedTo(QSize(1, 1));
    if (picture_.size() != s) picture_ = QImage(s, QImage::Format_RGB32);
    picture_.fill(color_);
    QPainter p(&picture_);
    p.setRenderHint(QPainter::Antialiasing, true);
    DrawShadedDisc(p, rCirDown_, color1CirDown_, color2CirDown_, angleFillCirDown_);
    // Equal colours give a flat upper disc drawn with its outline. Otherwise the disc is shaded
    // with no pen.
    if (color1CirUp_ == color2CirUp_) {
        p.setPen(color1CirUp_);
        p.setBrush(color1CirUp_);
        p.drawEllipse(QRect(x_ - rCirUp_, y_ - rCirUp_, 2 * rCirUp_, 2 * rCirUp_));
    } else {
        DrawShadedDisc(p, rCirUp_, color1CirUp_, color2CirUp_, angleFillCirUp_);
    }
    DrawScale(p);
}

void TOscKnob::DrawShadedDisc(QPainter& p, int r, const QColor& c1, const QColor& c2, double angle) const {
    if (r <= 0) return;
    // The gradient runs from the rim point at the given angle to the opposite one.
    int dx = Round(r * Sin(angle));
    int dy = Round(r * Cos(angle));
    // At angle 45, c1 sits at the up-left rim point and c2 at the down-right one.
    QLinearGradient g(QPointF(x_ - dx, y_ - dy), QPointF(x_ + dx, y_ + dy));
    g.setColorAt(0.0, c1);
    g.setColorAt(1.0, c2);
    p.save();
    p.setPen(Qt::NoPen);
    // A disc so small that both ends round to the centre would give a degenerate gradient, so it
    // is filled white.
    p.setBrush(dx == 0 && dy == 0 ? QBrush(Qt::white) : QBrush(g));
    p.drawEllipse(QRect(x_ - r, y_ - r, 2 * r, 2 * r));
    p.restore();
}

void TOscKnob::DrawScale(QPainter& p) {
    const std::vector<KnobScaleLine>& lines = ParsedScale();
    // Drawing stops at the shorter of the two lists, so a position without parsed data is never
    // read.
    const int n = static_cast<int>(std::min(lines.size(), data_.size()));
    for (int i = 0; i < n; ++i) {
        const KnobScaleLine& line = lines[static_cast<size_t>(i)];
        const double a = data_[static_cast<size_t>(i)].Angle;
        int rOut = line.small ? rScaleOutSm_ : rScaleOut_;
        QColor colour = line.small ? colorScaleSm_ : colorScale_;
        if (Disabled(i)) colour = kDisabledGrey;
        // Ticks are drawn without antialiasing so that one-pixel lines stay sharp.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(colour);
        p.drawLine(x_ - Round(rScaleIn_ * Sin(a)), y_ - Round(rScaleIn_ * Cos(a)), x_ - Round(rOut * Sin(a)),
                   y_ - Round(rOut * Cos(a)));
        if (line.noLabel || line.labelHeight <= 0) continue;
        const LabelPlace place = PlaceLabel(line, a, rOut, font_.family());
        p.setFont(place.font);
        p.save();
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.translate(x_ + place.origin.x(), y_ + place.origin.y());
        if (line.radial) p.rotate(-a); // counter-clockwise, as the angles
        // The baseline is placed at the ascent, so the label's top-left corner lies at the
        // computed origin.
        p.drawText(QPointF(0, QFontMetricsF(place.font).ascent()), place.text);
        p.restore();
    }
}

void TOscKnob::paintEvent(QPaintEvent*) {
    // The face is also redrawn when the widget size has changed since the image was made.
    if (pictureStale_ || picture_.size() != size().expandedTo(QSize(1, 1))) DrawPicture();
    QPainter p(this);
    p.drawImage(0, 0, picture_);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!data_.empty()) {
        // A disabled, idle knob draws its pointer in the face colour, so the pointer blends into
        // the face.
        QColor pointer = dragging_ ? colorCursorMove_ : isEnabled() ? colorCursor_ : color_;
        // The tip lies hCursor beyond rCursorIn at the current angle, and the two base corners lie
        // at rCursorIn, angleCursor degrees either side.
        QPointF pts[3] = {PointAt(rCursorIn_, angle_ + angleCursor_), PointAt(rCursorIn_ + hCursor_, angle_),
                          PointAt(rCursorIn_, angle_ - angleCursor_)};
        QPoint rounded[3];
        for (int i = 0; i < 3; ++i)
            rounded[i] = QPoint(Round(pts[i].x()), Round(pts[i].y()));
        p.setPen(pointer);
        p.setBrush(pointer);
        p.drawPolygon(rounded, 3);
    }
    p.setBrush(Qt::NoBrush);
    // The outline takes the select colour while the knob is hovered, dragged or focused.
    p.setPen((mouseOver_ || dragging_ || hasFocus()) ? colorSelect_ : color_);
    p.drawEllipse(QRect(x_ - rCirDown_, y_ - rCirDown_, 2 * rCirDown_ + 1, 2 * rCirDown_ + 1));
    if (data_.empty()) return;
    QString caption = KnobNumberText(CurValue()) + (captionDimHide_ ? QString() : CurDimension());
    QFontMetrics fm(fontLabel_);
    int tw = fm.horizontalAdvance(caption);
    int th = fm.height();
    int left = x_ - (tw + 1) / 2 + 1;
    int top = y_ - th / 2;
    p.setFont(fontLabel_);
    if (isEnabled()) {
        p.setPen(fontLabelColor_);
        p.drawText(QPoint(left, top + fm.ascent()), caption);
    } else {
        p.setPen(Qt::white);
        // A disabled caption is embossed: white text offset by one pixel, then text in the
        // button-face colour over it.
        p.drawText(QPoint(left + 1, top + 1 + fm.ascent()), caption);
        p.setPen(ButtonFace());
        p.drawText(QPoint(left, top + fm.ascent()), caption);
    }
}

void TOscKnob::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rebuild centres the scale again for the new size and marks the face image stale.
    Rebuild();
    update();
}

// ---------------------------------------------------------------------------------------------------------
// Input

void TOscKnob::keyPressEvent(QKeyEvent* event) {
    int n = static_cast<int>(data_.size());
    if (n > 0) {
        int i = index_;
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
            ++i;
            break;
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_PageDown:
            --i;
            break;
        case Qt::Key_Home:
            i = 0;
            break;
        case Qt::Key_End:
            i = n - 1;
            break;
        default:
            break;
        }
        // Up moves toward higher indices and Down toward lower ones. The result is capped at the
        // last position and moved into the enabled window, so Home and End land on the first or
        // last enabled position.
        i = ClampToEnabled(std::min(i, n - 1));
        if (i != index_) TakeIndex(i);
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // The knob's own keys: not passed on, so no surrounding scroll area or dialog acts on them too.
        event->accept();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TOscKnob::wheelEvent(QWheelEvent* event) {
    int n = static_cast<int>(data_.size());
    if (n > 0) {
        // One notch of 120 units moves one position and 240 units move two. Deltas under 60, as
        // high-resolution wheels send, round to 0 and do not move the knob.
        int i = index_ + Round(event->angleDelta().y() / 120.0);
        i = ClampToEnabled(std::clamp(i, 0, n - 1));
        if (i != index_) TakeIndex(i);
    }
    // The event is accepted even when the knob does not move.
    event->accept();
}

void TOscKnob::mousePressEvent(QMouseEvent* event) {
    // Focus is taken only when a drag begins, and the position follows the press at once.
    if (!dragging_) setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    MouseToAngle(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void TOscKnob::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) MouseToAngle(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void TOscKnob::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_) {
        dragging_ = false;
        QPoint p = event->position().toPoint();
        // Hover was kept during the drag (see leaveEvent), so it is cleared here if the release
        // falls outside the widget.
        if (!rect().contains(p)) mouseOver_ = false;
        MouseToAngle(p);
        // Repaints so the pointer returns from the drag colour.
        repaint();
    }
    QWidget::mouseReleaseEvent(event);
}

void TOscKnob::enterEvent(QEnterEvent* event) {
    mouseOver_ = true;
    update();
    QWidget::enterEvent(event);
}

void TOscKnob::leaveEvent(QEvent* event) {
    if (!dragging_) {
        mouseOver_ = false;
        update();
    }
    QWidget::leaveEvent(event);
}

void TOscKnob::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void TOscKnob::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void TOscKnob::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------------------

void RepaintKnobs(QWidget* root) {
    const std::vector<TOscKnob*> knobs = KnobsBelow(root);
    // Each knob's update() only schedules a paint.
    for (auto it = knobs.rbegin(); it != knobs.rend(); ++it)
        (*it)->update();
}

// Presets are looked up by object name; any other name gets no preset.
std::optional<KnobPreset> MainWindowKnobPreset(const QString& name) {
    const QColor green(192, 220, 192), darkGreen(0, 100, 0), labelGreen(0, 70, 0);
    if (name == "knOscTimeDiv" || name == "knFFTFrecDiv")
        return KnobPreset{{97, 57}, 45, 34, 22, 14, 22, 28, 26, 15, green, darkGreen, labelGreen};
    if (name == "knRecTimeDiv" || name == "knLANFrecDiv")
        return KnobPreset{{102, 57}, 47, 34, 22, 14, 22, 28, 26, 15, green, darkGreen, labelGreen};
    if (name == "knOscCh1" || name == "knFFTCh1" || name == "knRecCh1")
        return KnobPreset{
            {87, 53},         45, 32, 20, 12, 20, 26, 24, 13, QColor(255, 200, 200), QColor(255, 0, 0),
            QColor(255, 0, 0)};
    if (name == "knOscCh2" || name == "knFFTCh2" || name == "knRecCh2")
        return KnobPreset{
            {87, 53},         45, 32, 20, 12, 20, 26, 24, 13, QColor(166, 202, 240), QColor(0, 0, 255),
            QColor(0, 0, 255)};
    return std::nullopt;
}

void ApplyKnobPreset(TOscKnob& knob, const KnobPreset& preset) {
    knob.resize(preset.size);
    knob.SetAngleStartScale(130);
    knob.SetAngleStopScale(-130);
    knob.SetAngleCursor(10);
    knob.SetAngleFillCirDown(45);
    knob.SetAngleFillCirUp(225);
    knob.SetX(preset.x);
    knob.SetY(preset.y);
    knob.SetRCirDown(preset.rCirDown);
    knob.SetRCirUp(preset.rCirUp);
    knob.SetRScaleIn(preset.rScaleIn);
    knob.SetRScaleOut(preset.rScaleOut);
    knob.SetRScaleOutSm(preset.rScaleOutSm);
    knob.SetRCursorIn(preset.rCursorIn);
    knob.SetColorSelect(preset.colorSelect);
    knob.SetColorCursor(preset.colorCursor);
    knob.SetColorCursorMove(preset.colorCursor);
    knob.SetFontLabelColor(preset.fontLabelColor);
    QFont labels(QStringLiteral("Arial"));
    labels.setPixelSize(12);
    knob.SetKnobFont(labels);
    QFont caption(QStringLiteral("Arial"));
    caption.setPixelSize(9);
    knob.SetFontLabel(caption);
    knob.setCursor(Qt::PointingHandCursor);
    // Turned on last. From then on each Rebuild centres the scale's extent in the widget, so x_
    // and y_ follow the widget's size rather than the values set above.
    knob.SetFitsScale(true);
}

} // namespace quarvel
