/*
 * Records Qt painting as an Enhanced Metafile byte stream. EmfPaintEngine turns each draw call
 * into little-endian records built with Record, and tracks which pen, brush, font, text colour,
 * clip and fill mode the stream already holds, so only changes produce records. begin reserves
 * zeroed room for the header and writes the background and text-alignment records. end selects the
 * stock pen and brush, appends the end record, then overwrites the reserved bytes with the real
 * header and hands the bytes to the device. The device reports a fixed size and dots per inch to
 * painters.
 */
#include "platform/chart/emf_paint_device.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QTextItem>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace quarvel {

namespace {

// Record types.
enum : quint32 {
    EMR_HEADER = 1,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYPOLYGON = 8,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTW = 84,
};

constexpr quint32 kNullBrush = 0x80000005;
constexpr quint32 kNullPen = 0x80000008;
constexpr quint32 kTransparent = 1;
constexpr quint32 kTaBaseline = 24;
constexpr quint32 kRgnCopy = 5;
constexpr quint32 kSrcCopy = 0x00CC0020;
constexpr int kHeaderSize = 108;

// Red goes in the low byte, then green, then blue, and the top byte stays zero. For example,
// QColor(255, 128, 0) gives 0x000080FF. Alpha is dropped.
quint32 ColorRef(const QColor& c) {
    const QRgb rgb = c.rgb();
    return static_cast<quint32>(qRed(rgb)) | static_cast<quint32>(qGreen(rgb)) << 8 |
           static_cast<quint32>(qBlue(rgb)) << 16;
}

// Non-finite values become 0, and others are clamped to ±1e8 before rounding half away from zero,
// so the qint32 cast cannot overflow. For example, 2.5 gives 3, -2.5 gives -3 and 3e9 gives
// 100000000.
qint32 ToCoord(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<qint32>(std::lround(std::clamp(v, -1e8, 1e8)));
}

// One record under construction: little-endian fields appended in order.
class Record {
public:
    // Every record starts with its type and a size field; the size stays a zero placeholder until
    // Finish patches bytes 4 to 7.
    explicit Record(quint32 type) {
        U32(type);
        U32(0); // size, set by Finish
    }
    // Least significant byte first whatever the host order: 0x01020304 appends 04 03 02 01.
    Record& U32(quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes_.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    // Signed values go out as their two's-complement bit pattern.
    Record& I32(qint32 v) { return U32(static_cast<quint32>(v)); }
    Record& U16(quint16 v) {
        bytes_.append(static_cast<char>(v & 0xFF));
        bytes_.append(static_cast<char>(v >> 8));
        return *this;
    }
    Record& U8(quint8 v) {
        bytes_.append(static_cast<char>(v));
        return *this;
    }
    // memcpy takes the float's IEEE bit pattern without a pointer cast.
    Record& F32(float v) {
        quint32 bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    // QRect's right() and bottom() are inclusive (left + width - 1), and these are the values
    // written.
    Record& Rect(const QRect& r) { return I32(r.left()).I32(r.top()).I32(r.right()).I32(r.bottom()); }
    Record& Bytes(const QByteArray& b) {
        bytes_.append(b);
        return *this;
    }
    // Appends zero bytes up to the next multiple of four.
    Record& Pad4() {
        while (bytes_.size() % 4)
            bytes_.append('\0');
        return *this;
    }
    qsizetype Size() const { return bytes_.size(); }
    // Padding comes first so the size written into bytes 4 to 7 includes it; a 13-byte record
    // becomes 16 and its size field reads 16.
    QByteArray Finish() {
        Pad4();
        const auto size = static_cast<quint32>(bytes_.size());
        for (int i = 0; i < 4; ++i)
            bytes_[4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        return bytes_;
    }

private:
    QByteArray bytes_;
};

// Gives the inclusive box of the points: right() and bottom() equal the largest x and y, so a
// single point gives a 1×1 rectangle. An empty list gives an all-zero rectangle.
QRect BoundsOf(const std::vector<QPoint>& points) {
    if (points.empty()) return QRect(0, 0, 0, 0);
    int l = points[0].x(), r = l, t = points[0].y(), b = t;
    for (const QPoint& p : points) {
        l = std::min(l, p.x());
        r = std::max(r, p.x());
        t = std::min(t, p.y());
        b = std::max(b, p.y());
    }
    return QRect(QPoint(l, t), QPoint(r, b));
}

} // namespace

class EmfPaintEngine : public QPaintEngine {
public:
    // With all features claimed, QPainter hands coordinates over untransformed, which is why every
    // override maps points through Transform() itself.
    explicit EmfPaintEngine(EmfPaintDevice* device)
        : QPaintEngine(QPaintEngine::AllFeatures), device_(device) {}

    // Every piece of selection state is reset so the new stream starts with nothing assumed
    // selected. The reserved header bytes count as one record, so records_ already includes the
    // header when WriteHeader runs.
    bool begin(QPaintDevice*) override {
        out_.clear();
        records_ = 0;
        handles_.clear();
        bounds_ = QRect();
        selectedPen_.reset();
        selectedBrush_.reset();
        selectedFont_.reset();
        penKnown_ = brushKnown_ = false;
        penObject_ = brushObject_ = fontObject_ = 0;
        textColor_.reset();
        clip_.reset();
        clipEmitted_.reset();
        fillMode_ = 0;
        out_.append(QByteArray(kHeaderSize, '\0'));
        records_ = 1;
        // Text is drawn without a background box and placed by its baseline, matching the baseline
        // point that drawTextItem passes.
        Add(Record(EMR_SETBKMODE).U32(kTransparent).Finish());
        Add(Record(EMR_SETTEXTALIGN).U32(kTaBaseline).Finish());
        return true;
    }

    // Order matters here. The stock objects go in first so the last created pen and brush get
    // deleted before the end record. The header is written last because it needs the final byte
    // count, record count and bounds.
    bool end() override {
        SelectStockObjects();
        Add(Record(EMR_EOF).U32(0).U32(16).U32(20).Finish());
        WriteHeader();
        device_->bytes_ = out_;
        out_.clear();
        return true;
    }

    Type type() const override { return static_cast<Type>(QPaintEngine::User + 0x45); }

    // Only pen, brush and clip are copied here; the transform is read from state whenever
    // Transform() is called.
    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen) pen_ = state.pen();
        if (flags & DirtyBrush) brush_ = state.brush();
        if (flags & (DirtyClipRegion | DirtyClipPath | DirtyClipEnabled)) UpdateClip(state);
    }

    // Polyline mode uses only the pen. Filled modes write one closed polygon with fill rule 2 for
    // winding and 1 otherwise, and a polygon with a visible pen but no visible brush still goes
    // out with the null brush.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (count <= 0) return;
        std::vector<QPoint> pts = Map(points, count);
        if (mode == PolylineMode) {
            if (!StrokeVisible()) return;
            PrepareStroke();
            PolyRecord(EMR_POLYLINE, pts);
            return;
        }
        if (!FillVisible() && !StrokeVisible()) return;
        PrepareFill(mode == WindingMode ? 2 : 1);
        PolyRecord(EMR_POLYGON, pts);
    }
    // Integer points are widened to floating point and take the same path.
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        QPolygonF f;
        f.reserve(count);
        for (int i = 0; i < count; ++i)
            f.append(points[i]);
        drawPolygon(f.constData(), count, mode);
    }

    // Each line and each rectangle is a record of its own: readers join the parts of a poly-poly record
    // more often than not.
    void drawLines(const QLineF* lines, int count) override {
        // The pen is prepared once, then each line becomes its own two-point polyline record.
        if (count <= 0 || !StrokeVisible()) return;
        PrepareStroke();
        for (int i = 0; i < count; ++i) {
            const QPointF ends[2] = {lines[i].p1(), lines[i].p2()};
            PolyRecord(EMR_POLYLINE, Map(ends, 2));
        }
    }
    void drawLines(const QLine* lines, int count) override {
        std::vector<QLineF> f(lines, lines + count);
        drawLines(f.data(), count);
    }

    // Each rectangle is written as a four-corner polygon, so a rotated or sheared transform still
    // maps its corners correctly.
    void drawRects(const QRectF* rects, int count) override {
        if (count <= 0 || (!FillVisible() && !StrokeVisible())) return;
        PrepareFill(1);
        for (int i = 0; i < count; ++i) {
            const QRectF& r = rects[i];
            const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
            PolyRecord(EMR_POLYGON, Map(corners, 4));
        }
    }
    void drawRects(const QRect* rects, int count) override {
        std::vector<QRectF> f(rects, rects + count);
        drawRects(f.data(), count);
    }

    // Each point becomes one pixel record carrying the pen colour itself, so no pen object is
    // selected. The bounds grow by a 1×1 box per point.
    void drawPoints(const QPointF* points, int count) override {
        const QColor color = pen_.color();
        if (pen_.style() == Qt::NoPen) return;
        for (int i = 0; i < count; ++i) {
            const std::vector<QPoint> p = Map(points + i, 1);
            Grow(QRect(p[0], QSize(1, 1)));
            Add(Record(EMR_SETPIXELV).I32(p[0].x()).I32(p[0].y()).U32(ColorRef(color)).Finish());
        }
    }

    // The path is flattened into subpath polygons already mapped through the transform, so here
    // they are only rounded. The fill goes out with the pen set to none so outlines are not drawn
    // twice, and then the outline is drawn as separate polylines.
    void drawPath(const QPainterPath& path) override {
        const QList<QPolygonF> polygons = path.toSubpathPolygons(Transform());
        if (polygons.isEmpty()) return;
        std::vector<std::vector<QPoint>> polys;
        for (const QPolygonF& poly : polygons) {
            std::vector<QPoint> pts;
            pts.reserve(static_cast<size_t>(poly.size()));
            for (const QPointF& p : poly)
                pts.emplace_back(ToCoord(p.x()), ToCoord(p.y()));
            if (!pts.empty()) polys.push_back(std::move(pts));
        }
        if (FillVisible()) {
            const QPen pen = pen_;
            pen_ = QPen(Qt::NoPen);
            PrepareFill(path.fillRule() == Qt::WindingFill ? 2 : 1);
            if (polys.size() == 1)
                PolyRecord(EMR_POLYGON, polys.front());
            else
                PolyPolyRecord(EMR_POLYPOLYGON, polys); // holes need the parts together
            // The caller's pen is restored for the stroke pass and for later calls.
            pen_ = pen;
        }
        if (StrokeVisible()) {
            PrepareStroke();
            for (const auto& poly : polys)
                PolyRecord(EMR_POLYLINE, poly);
        }
    }

    // Pixmaps are converted and written through the image path.
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                   Qt::ImageConversionFlags) override {
        // The source is cut to the image and composited over the device's backdrop colour into
        // 24-bit RGB, because the bitmap written carries no alpha. Transparent parts take the
        // backdrop colour.
        const QRect source = sr.toAlignedRect().intersected(image.rect());
        if (source.isEmpty()) return;
        QImage flat(source.size(), QImage::Format_RGB888);
        flat.fill(device_->backdrop_);
        {
            QPainter p(&flat);
            p.drawImage(QPoint(0, 0), image, source);
        }
        const QRect dest = Transform().mapRect(r).toAlignedRect();
        if (dest.isEmpty()) return;
        const int w = flat.width();
        const int h = flat.height();
        // Bitmap rows are padded to four bytes: w = 5 needs 15 bytes, (15 + 3) & ~3 gives 16.
        const int stride = (w * 3 + 3) & ~3;
        QByteArray bits(static_cast<qsizetype>(stride) * h, '\0');
        // Rows are stored bottom-up, and each pixel's bytes are reversed from RGB to blue, green,
        // red.
        for (int y = 0; y < h; ++y) {
            const uchar* line = flat.constScanLine(h - 1 - y); // bottom-up rows
            char* to = bits.data() + static_cast<qsizetype>(y) * stride;
            for (int x = 0; x < w; ++x) {
                to[3 * x] = static_cast<char>(line[3 * x + 2]);
                to[3 * x + 1] = static_cast<char>(line[3 * x + 1]);
                to[3 * x + 2] = static_cast<char>(line[3 * x]);
            }
        }
        Record rec(EMR_STRETCHDIBITS);
        rec.Rect(dest.adjusted(0, 0, -1, -1));
        // The fixed fields end at byte 80, where the 40-byte bitmap header starts, so the pixels
        // start at 120. Adding or removing any field before them shifts all three offsets.
        rec.I32(dest.x()).I32(dest.y()).I32(0).I32(0).I32(w).I32(h);
        rec.U32(80).U32(40).U32(120).U32(static_cast<quint32>(bits.size()));
        rec.U32(0).U32(kSrcCopy).I32(dest.width()).I32(dest.height());
        // BITMAPINFOHEADER: 24 bits, no compression.
        rec.U32(40).I32(w).I32(h).U16(1).U16(24).U32(0).U32(static_cast<quint32>(bits.size()));
        rec.I32(0).I32(0).U32(0).U32(0);
        rec.Bytes(bits);
        Grow(dest);
        // The clip goes in before the record so it applies to the image.
        ApplyClip();
        Add(rec.Finish());
    }

    // The font height follows the transform's vertical scale, and the escapement follows its
    // rotation in tenths of a degree, negated because device Y grows downwards. For example, a 12
    // pt font at 96 dpi with scale 1 gives em 16 and height -16.
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        const QString text = item.text();
        if (text.isEmpty() || pen_.style() == Qt::NoPen) return;
        const QTransform t = Transform();
        const double scaleX = std::hypot(t.m11(), t.m12());
        const double scaleY = std::hypot(t.m21(), t.m22());
        const double angle = std::atan2(t.m12(), t.m11()) * 180.0 / M_PI;
        const QFont font = item.font();
        const double em =
            (font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * device_->dpi_ / 72.0) * scaleY;
        FontKey key{QFontInfo(font).family(),
                    -std::max(1, ToCoord(em)),
                    ToCoord(-angle * 10.0),
                    font.weight() >= QFont::DemiBold ? 700 : 400,
                    font.italic(),
                    font.underline(),
                    font.strikeOut()};
        SelectFont(key);
        const quint32 color = ColorRef(pen_.color());
        // textColor_ starts empty, so the first text always writes its colour; after that the
        // colour is written only when it changes.
        if (textColor_ != color) {
            Add(Record(EMR_SETTEXTCOLOR).U32(color).Finish());
            textColor_ = color;
        }
        const QPointF at = t.map(p);
        const QFontMetricsF metrics(font);
        const auto n = static_cast<quint32>(text.size());
        // Each character's advance comes from Qt's metrics, scaled horizontally, rounded and kept
        // non-negative, so the reader spaces the text as Qt measured it.
        std::vector<quint32> dx(n);
        for (quint32 i = 0; i < n; ++i) {
            const double advance = metrics.horizontalAdvance(text.at(static_cast<qsizetype>(i))) * scaleX;
            dx[i] = static_cast<quint32>(std::max(0L, std::lround(advance)));
        }
        const QRectF box =
            t.mapRect(QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
        const QRect bounds = box.toAlignedRect();
        // The fixed part of the record ends at byte 76, where the UTF-16 string starts. The
        // advances follow once the string is padded to four bytes, so three characters take 6
        // bytes, padded to 8, and the advances start at 84.
        const quint32 stringOffset = 76;
        const quint32 stringBytes = (n * 2 + 3) & ~3u;
        Record rec(EMR_EXTTEXTOUTW);
        rec.Rect(bounds.adjusted(0, 0, -1, -1));
        rec.U32(1).F32(0.0f).F32(0.0f); // compatible graphics mode, no scaling
        rec.I32(ToCoord(at.x())).I32(ToCoord(at.y())).U32(n).U32(stringOffset).U32(0);
        rec.Rect(QRect(0, 0, 0, 0));
        rec.U32(stringOffset + stringBytes);
        for (QChar c : text)
            rec.U16(c.unicode());
        rec.Pad4();
        for (quint32 d : dx)
            rec.U32(d);
        Grow(bounds);
        ApplyClip();
        Add(rec.Finish());
    }

private:
    // These keys hold exactly what a created object records, so an equal key means the selected
    // object can stay.
    struct PenKey {
        quint32 style;
        qint32 width;
        quint32 color;
        bool operator==(const PenKey&) const = default;
    };
    struct BrushKey {
        quint32 style;
        quint32 color;
        bool operator==(const BrushKey&) const = default;
    };
    struct FontKey {
        QString family;
        qint32 height;
        qint32 escapement;
        qint32 weight;
        bool italic;
        bool underline;
        bool strikeOut;
        bool operator==(const FontKey&) const = default;
    };

    // Returns the identity transform while no painter state is attached.
    QTransform Transform() const { return state ? state->transform() : QTransform(); }

    std::vector<QPoint> Map(const QPointF* points, int count) const {
        const QTransform t = Transform();
        std::vector<QPoint> out;
        out.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const QPointF m = t.map(points[i]);
            out.emplace_back(ToCoord(m.x()), ToCoord(m.y()));
        }
        return out;
    }

    // A stroke or fill counts as invisible when it has no style or a fully transparent colour; any
    // other alpha is dropped by ColorRef.
    bool StrokeVisible() const { return pen_.style() != Qt::NoPen && pen_.color().alpha() > 0; }
    bool FillVisible() const { return brush_.style() != Qt::NoBrush && brush_.color().alpha() > 0; }

    // Every record passes through here, which keeps the header's record count right.
    void Add(const QByteArray& record) {
        out_.append(record);
        ++records_;
    }

    // A null bounds_ means nothing has been drawn yet, so the first rectangle simply becomes the
    // bounds.
    void Grow(const QRect& r) { bounds_ = bounds_.isNull() ? r : bounds_.united(r); }

    // A free object slot (1-based; slot 0 is the metafile itself).
    quint32 NewHandle() {
        // The lowest freed slot is reused before the table grows, so the handle count in the
        // header stays at the most objects alive at once. For example, with slots 1 and 2 taken
        // and 1 freed, the next call returns 1.
        for (size_t i = 0; i < handles_.size(); ++i)
            if (!handles_[i]) {
                handles_[i] = true;
                return static_cast<quint32>(i + 1);
            }
        handles_.push_back(true);
        return static_cast<quint32>(handles_.size());
    }
    void DeleteHandle(quint32 h) {
        // Handle 0 stands for a stock object or nothing, and writes no delete record.
        if (h == 0) return;
        Add(Record(EMR_DELETEOBJECT).U32(h).Finish());
        handles_[h - 1] = false;
    }

    void SelectPen(const std::optional<PenKey>& key) {
        // penKnown_ tells apart "nothing selected yet" from "the null pen selected", which both
        // hold an empty optional. Without it, the first request for the null pen would write
        // nothing.
        if (penKnown_ && selectedPen_ == key) return;
        const quint32 old = penObject_;
        if (!key) {
            Add(Record(EMR_SELECTOBJECT).U32(kNullPen).Finish());
            penObject_ = 0;
        } else {
            // The new pen is created and selected before the old one is deleted, so a selected
            // object is never deleted.
            penObject_ = NewHandle();
            Add(Record(EMR_CREATEPEN)
                    .U32(penObject_)
                    .U32(key->style)
                    .I32(key->width)
                    .I32(0)
                    .U32(key->color)
                    .Finish());
            Add(Record(EMR_SELECTOBJECT).U32(penObject_).Finish());
        }
        DeleteHandle(old);
        selectedPen_ = key;
        penKnown_ = true;
    }

    void SelectBrush(const std::optional<BrushKey>& key) {
        if (brushKnown_ && selectedBrush_ == key) return;
        const quint32 old = brushObject_;
        if (!key) {
            Add(Record(EMR_SELECTOBJECT).U32(kNullBrush).Finish());
            brushObject_ = 0;
        } else {
            brushObject_ = NewHandle();
            Add(Record(EMR_CREATEBRUSHINDIRECT)
                    .U32(brushObject_)
                    .U32(key->style)
                    .U32(key->color)
                    .U32(0)
                    .Finish());
            Add(Record(EMR_SELECTOBJECT).U32(brushObject_).Finish());
        }
        DeleteHandle(old);
        selectedBrush_ = key;
        brushKnown_ = true;
    }

    void SelectFont(const FontKey& key) {
        // An empty selectedFont_ never equals a key, so the first text always creates a font.
        if (selectedFont_ == key) return;
        const quint32 h = NewHandle();
        Record rec(EMR_EXTCREATEFONTINDIRECTW);
        // The escapement is written twice, once as escapement and once as orientation.
        rec.U32(h).I32(key.height).I32(0).I32(key.escapement).I32(key.escapement).I32(key.weight);
        rec.U8(key.italic ? 1 : 0).U8(key.underline ? 1 : 0).U8(key.strikeOut ? 1 : 0);
        rec.U8(1).U8(0).U8(0).U8(4).U8(0); // default character set, antialiased quality
        // The face-name field holds 32 UTF-16 units; at most 31 are copied so a terminating zero
        // always remains.
        const QString face = key.family.left(31);
        for (int i = 0; i < 32; ++i)
            rec.U16(i < face.size() ? face.at(i).unicode() : 0);
        Add(rec.Finish());
        Add(Record(EMR_SELECTOBJECT).U32(h).Finish());
        DeleteHandle(fontObject_);
        fontObject_ = h;
        selectedFont_ = key;
    }

    // Objects are deleted only when no longer selected: the stock objects go in before the end.
    void SelectStockObjects() {
        SelectPen(std::nullopt);
        SelectBrush(std::nullopt);
    }

    std::optional<PenKey> CurrentPen() const {
        // An invisible stroke yields no key, which selects the null pen. Solid lines and any Qt
        // style not listed map to style 0.
        if (!StrokeVisible()) return std::nullopt;
        quint32 style = 0;
        switch (pen_.style()) {
        case Qt::DashLine:
            style = 1;
            break;
        case Qt::DotLine:
            style = 2;
            break;
        case Qt::DashDotLine:
            style = 3;
            break;
        case Qt::DashDotDotLine:
            style = 4;
            break;
        default:
            break;
        }
        // Unless the pen is cosmetic, its width scales by the square root of the transform's area
        // factor: width 2 under a uniform scale of 3 gives determinant 9, root 3, width 6.
        const double width = pen_.isCosmetic()
                                 ? pen_.widthF()
                                 : pen_.widthF() * std::sqrt(std::fabs(Transform().determinant()));
        // Windows draws styled lines only one pixel wide.
        const qint32 w = style ? 1 : std::max(1, ToCoord(width));
        return PenKey{style, w, ColorRef(pen_.color())};
    }

    void PrepareStroke() {
        // Clip, then pen, then the null brush; each writes records only when it differs from what
        // the stream already has.
        ApplyClip();
        SelectPen(CurrentPen());
        SelectBrush(std::nullopt);
    }

    void PrepareFill(quint32 fillMode) {
        ApplyClip();
        // The pen is selected as well, so a filled shape is outlined with the current pen, or with
        // none.
        SelectPen(CurrentPen());
        if (FillVisible())
            SelectBrush(BrushKey{0, ColorRef(brush_.color())});
        else
            SelectBrush(std::nullopt);
        // fillMode_ starts at 0, which neither caller passes, so the first fill always writes its
        // mode.
        if (fillMode_ != fillMode) {
            Add(Record(EMR_SETPOLYFILLMODE).U32(fillMode).Finish());
            fillMode_ = fillMode;
        }
    }

    // The record holds bounds, point count, then x/y pairs, and those bounds also grow the
    // metafile's overall box.
    void PolyRecord(quint32 type, const std::vector<QPoint>& pts) {
        const QRect b = BoundsOf(pts);
        Grow(b);
        Record rec(type);
        rec.Rect(b).U32(static_cast<quint32>(pts.size()));
        for (const QPoint& p : pts)
            rec.I32(p.x()).I32(p.y());
        Add(rec.Finish());
    }

    // All parts share one bounds and one point array, preceded by each part's point count, so the
    // fill rule applies across parts together.
    void PolyPolyRecord(quint32 type, const std::vector<std::vector<QPoint>>& polys) {
        std::vector<QPoint> all;
        for (const auto& p : polys)
            all.insert(all.end(), p.begin(), p.end());
        if (all.empty()) return;
        const QRect b = BoundsOf(all);
        Grow(b);
        Record rec(type);
        rec.Rect(b).U32(static_cast<quint32>(polys.size())).U32(static_cast<quint32>(all.size()));
        for (const auto& p : polys)
            rec.U32(static_cast<quint32>(p.size()));
        for (const QPoint& p : all)
            rec.I32(p.x()).I32(p.y());
        Add(rec.Finish());
    }

    // Only the bounding rectangle of the clip path or region is kept, mapped to device pixels by
    // the transform in force. An intersect operation narrows an existing clip and any other
    // operation replaces it. A change that only enables clipping leaves clip_ as it was.
    void UpdateClip(const QPaintEngineState& state) {
        if (!state.isClipEnabled() || state.clipOperation() == Qt::NoClip) {
            clip_.reset();
            return;
        }
        QRectF area;
        if (state.state() & DirtyClipPath)
            area = state.clipPath().boundingRect();
        else
            area = state.clipRegion().boundingRect();
        if (state.state() & (DirtyClipPath | DirtyClipRegion)) {
            const QRect mapped = state.transform().mapRect(area).toAlignedRect();
            if (state.clipOperation() == Qt::IntersectClip && clip_)
                clip_ = clip_->intersected(mapped);
            else
                clip_ = mapped;
        }
    }

    // The clip rectangle in force goes into the metafile before the next drawing record.
    void ApplyClip() {
        // Nothing is written while the stream already holds this clip, so repeated draws under one
        // clip cost a single record.
        if (clip_ == clipEmitted_) return;
        Record rec(EMR_EXTSELECTCLIPRGN);
        if (!clip_) {
            // Region data of zero length with the copy mode resets clipping to none.
            rec.U32(0).U32(kRgnCopy);
        } else {
            const QRect c = *clip_;
            // 48 bytes of region data: a 32-byte header followed by one 16-byte rectangle. Right
            // and bottom are exclusive here (left + width), unlike QRect::right().
            rec.U32(48).U32(kRgnCopy);
            rec.U32(32).U32(1).U32(1).U32(16); // region header: rectangles, one of 16 bytes
            rec.I32(c.left()).I32(c.top()).I32(c.left() + c.width()).I32(c.top() + c.height());
            // With a single rectangle, the header bounds and the rectangle are the same.
            rec.I32(c.left()).I32(c.top()).I32(c.left() + c.width()).I32(c.top() + c.height());
        }
        Add(rec.Finish());
        clipEmitted_ = clip_;
    }

    void WriteHeader() {
        const QSize size = device_->size_;
        // The frame is in hundredths of a millimetre: 960 px at 96 dpi is 254 mm, so the frame is
        // 25400 wide. When nothing was drawn, the bounds fall back to a 1×1 box.
        const double mmPerPixel = 25.4 / device_->dpi_;
        const QRect frame(0, 0, static_cast<int>(std::lround(size.width() * mmPerPixel * 100.0)),
                          static_cast<int>(std::lround(size.height() * mmPerPixel * 100.0)));
        const QRect bounds = bounds_.isNull() ? QRect(0, 0, 1, 1) : bounds_;
        Record rec(EMR_HEADER);
        rec.Rect(bounds);
        rec.Rect(frame.adjusted(0, 0, -1, -1));
        rec.U32(0x464D4520).U32(0x00010000);
        // out_ already includes the reserved bytes, so this total is right only because the
        // finished header is exactly kHeaderSize bytes; a header of any other size would shift
        // every record after it.
        rec.U32(static_cast<quint32>(out_.size())).U32(records_);
        // One handle more than the table holds, for slot 0.
        rec.U16(static_cast<quint16>(handles_.size() + 1)).U16(0);
        rec.U32(0).U32(0).U32(0);                 // no description, no palette
        rec.I32(size.width()).I32(size.height()); // reference device in pixels
        rec.I32(static_cast<qint32>(std::lround(size.width() * mmPerPixel)));
        rec.I32(static_cast<qint32>(std::lround(size.height() * mmPerPixel)));
        rec.U32(0).U32(0).U32(0); // no pixel format, no OpenGL
        // The same sizes in micrometres.
        rec.I32(static_cast<qint32>(std::lround(size.width() * mmPerPixel * 1000.0)));
        rec.I32(static_cast<qint32>(std::lround(size.height() * mmPerPixel * 1000.0)));
        const QByteArray header = rec.Finish();
        out_.replace(0, kHeaderSize, header);
    }

    EmfPaintDevice* device_;
    QByteArray out_;
    // Counts the header as well as every record added.
    quint32 records_ = 0;
    // Entry i marks whether object slot i + 1 is in use.
    std::vector<bool> handles_;
    QRect bounds_;
    QPen pen_;
    QBrush brush_;
    std::optional<PenKey> selectedPen_;
    std::optional<BrushKey> selectedBrush_;
    std::optional<FontKey> selectedFont_;
    bool penKnown_ = false;
    bool brushKnown_ = false;
    quint32 penObject_ = 0;
    quint32 brushObject_ = 0;
    quint32 fontObject_ = 0;
    std::optional<quint32> textColor_;
    // clip_ is the clip the painter wants, and clipEmitted_ is the one last written to the stream;
    // ApplyClip brings the stream up to date.
    std::optional<QRect> clip_;
    std::optional<QRect> clipEmitted_;
    quint32 fillMode_ = 0;
};

// Size is at least 1×1 and dpi at least 1, so the divisions by dpi_ in metric and WriteHeader
// never divide by zero.
EmfPaintDevice::EmfPaintDevice(const QSize& size, int dotsPerInch)
    : size_(size.expandedTo(QSize(1, 1))), dpi_(std::max(1, dotsPerInch)),
      engine_(std::make_unique<EmfPaintEngine>(this)) {}

EmfPaintDevice::~EmfPaintDevice() = default;

QPaintEngine* EmfPaintDevice::paintEngine() const {
    return engine_.get();
}

// Millimetre sizes are derived from pixels and dpi: 960 px at 96 dpi reports 254 mm.
int EmfPaintDevice::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth:
        return size_.width();
    case PdmHeight:
        return size_.height();
    case PdmWidthMM:
        return static_cast<int>(std::lround(size_.width() * 25.4 / dpi_));
    case PdmHeightMM:
        return static_cast<int>(std::lround(size_.height() * 25.4 / dpi_));
    case PdmNumColors:
        return 0xFFFFFF;
    case PdmDepth:
        return 24;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return dpi_;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
    default:
        return QPaintDevice::metric(metric);
    }
}

} // namespace quarvel
