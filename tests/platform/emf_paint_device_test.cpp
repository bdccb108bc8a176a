#include "platform/chart/emf_paint_device.h"

#include "support/emf_records.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

QByteArray PaintScene() {
    EmfPaintDevice device(QSize(200, 100));
    QPainter p(&device);
    p.fillRect(QRect(0, 0, 200, 100), Qt::white);
    p.setPen(QPen(Qt::red, 1));
    const QPointF line[] = {{10, 10}, {50, 40}, {90, 10}};
    p.drawPolyline(line, 3);
    p.setPen(QPen(Qt::blue, 0, Qt::DotLine));
    p.drawLine(0, 50, 200, 50);
    p.setClipRect(QRect(20, 20, 100, 50));
    p.setPen(Qt::black);
    p.drawText(QPointF(30, 60), QStringLiteral("Time, ms"));
    p.setClipping(false);
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(QColor(0, 128, 0, 255));
    image.setPixelColor(0, 0, Qt::transparent);
    p.drawImage(QPoint(150, 60), image);
    p.save();
    p.translate(180, 50);
    p.rotate(-90);
    p.drawText(QPointF(0, 0), QStringLiteral("U, V"));
    p.restore();
    p.end();
    return device.Bytes();
}

TEST(EmfPaintDevice, HeaderCountsMatchTheRecords) {
    const QByteArray bytes = PaintScene();
    const EmfFile emf = ParseEmf(bytes);
    ASSERT_TRUE(emf.valid) << emf.error.toStdString();
    ASSERT_FALSE(emf.records.empty());
    EXPECT_EQ(emf.records.front().type, 1u);
    EXPECT_EQ(emf.records.back().type, 14u); // end of file
    EXPECT_EQ(emf.headerBytes, static_cast<quint32>(bytes.size()));
    EXPECT_EQ(emf.headerRecords, emf.records.size());
    EXPECT_EQ(Le32(bytes, 40), 0x464D4520u); // " EMF"
    // Frame in 0.01 mm: 200 x 100 pixels at 96 dpi are 52.92 x 26.46 mm.
    EXPECT_EQ(Le32(bytes, 24), 0u);
    EXPECT_NEAR(static_cast<int>(Le32(bytes, 32)), 5291, 2);
    EXPECT_NEAR(static_cast<int>(Le32(bytes, 36)), 2645, 2);
    // Every object used lies within the header's handle count.
    const quint32 handles = Le16(bytes, 56);
    for (const EmfRecord& r : emf.records)
        if (r.type == 37 && !(Le32(bytes, r.offset + 8) & 0x80000000u)) {
            EXPECT_LT(Le32(bytes, r.offset + 8), handles);
        }
}

TEST(EmfPaintDevice, DrawsWithObjectsPolylinesTextAndBitmaps) {
    const QByteArray bytes = PaintScene();
    const EmfFile emf = ParseEmf(bytes);
    ASSERT_TRUE(emf.valid);
    auto count = [&](quint32 type) {
        return std::count_if(emf.records.begin(), emf.records.end(),
                             [type](const EmfRecord& r) { return r.type == type; });
    };
    EXPECT_GE(count(38), 2); // pens
    EXPECT_GE(count(39), 1); // brushes
    EXPECT_GE(count(82), 2); // fonts (one rotated)
    EXPECT_EQ(count(84), 2); // texts
    EXPECT_EQ(count(4), 2); // the polyline and the line
    EXPECT_EQ(count(81), 1); // the picture
    EXPECT_GE(count(75), 2); // clip set and cleared
    // The polyline's points in pixels.
    for (const EmfRecord& r : emf.records)
        if (r.type == 4 && Le32(bytes, r.offset + 24) != 2) {
            EXPECT_EQ(Le32(bytes, r.offset + 24), 3u);
            EXPECT_EQ(static_cast<qint32>(Le32(bytes, r.offset + 28)), 10);
            EXPECT_EQ(static_cast<qint32>(Le32(bytes, r.offset + 36)), 50);
            EXPECT_EQ(static_cast<qint32>(Le32(bytes, r.offset + 40)), 40);
        }
    // The text in UTF-16 and the rotated font's escapement (tenths of a degree, counter-clockwise).
    EXPECT_TRUE(bytes.contains(QByteArray("T\0i\0m\0e\0,\0 \0m\0s\0", 16)));
    bool rotated = false;
    for (const EmfRecord& r : emf.records)
        if (r.type == 82 && static_cast<qint32>(Le32(bytes, r.offset + 20)) == 900) rotated = true;
    EXPECT_TRUE(rotated);
    // The picture's transparent pixel lies on the backdrop (white), the others are green.
    for (const EmfRecord& r : emf.records)
        if (r.type == 81) {
            const quint32 bitsAt = r.offset + Le32(bytes, r.offset + 56);
            const quint32 stride = 12; // 4 pixels of 3 bytes
            // Rows run bottom-up: the top-left pixel starts the last row.
            EXPECT_EQ(bytes.mid(bitsAt + 3 * stride, 3), QByteArray("\xFF\xFF\xFF", 3));
            EXPECT_EQ(bytes.mid(bitsAt, 3), QByteArray("\x00\x80\x00", 3));
        }
}

TEST(EmfPaintDevice, NothingBeforeThePainterEnds) {
    EmfPaintDevice device(QSize(10, 10));
    EXPECT_TRUE(device.Bytes().isEmpty());
    QPainter p(&device);
    p.drawLine(0, 0, 5, 5);
    EXPECT_TRUE(device.Bytes().isEmpty());
    p.end();
    EXPECT_FALSE(device.Bytes().isEmpty());
    EXPECT_EQ(device.width(), 10);
    EXPECT_EQ(device.logicalDpiX(), 96);
}

} // namespace
