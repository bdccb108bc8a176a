#pragma once

#include <QByteArray>
#include <QColor>
#include <QPaintDevice>
#include <QSize>

#include <memory>

namespace quarvel {

class EmfPaintEngine;

// A paint device that records what is painted on it as an enhanced metafile (EMF): pens, brushes and fonts
// as objects, lines and polygons as poly records, text as Unicode text records, pictures as device-
// independent bitmaps. Coordinates are the device's pixels; the header gives the size in 0.01 mm at the
// device's resolution. Paint on it with one QPainter, end the painter, then take Bytes().
class EmfPaintDevice : public QPaintDevice {
public:
    explicit EmfPaintDevice(const QSize& size, int dotsPerInch = 96);
    ~EmfPaintDevice() override;
    EmfPaintDevice(const EmfPaintDevice&) = delete;
    EmfPaintDevice& operator=(const EmfPaintDevice&) = delete;

    QPaintEngine* paintEngine() const override;
    QSize size() const { return size_; }

    // Pictures with transparent parts are laid on this colour (the metafile's bitmaps have no alpha).
    void SetBackdrop(const QColor& color) { backdrop_ = color; }
    QColor Backdrop() const { return backdrop_; }

    // The finished metafile; empty while a painter is active or before anything was painted.
    QByteArray Bytes() const { return bytes_; }

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    friend class EmfPaintEngine;
    QSize size_;
    int dpi_;
    QColor backdrop_ = Qt::white;
    QByteArray bytes_;
    std::unique_ptr<EmfPaintEngine> engine_;
};

} // namespace quarvel
