#include "formats/rec_record.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

// A marker keeps its slot; the texts go into their fields cut to the fields' lengths.
TEST(RecRecord, MarkersKeepTheirSlotsAndTextsAreCutToTheirFields) {
    RecorderState s;
    s.zoom = -1; // a box without a choice is kept as its first item
    s.runTime = QStringLiteral("00:00:02:201 and more");
    s.readouts = {QStringLiteral("Umax= 1234 mV"), QStringLiteral("Umin=-10 mV")};
    const QString longComment(datafile::kRecCommentLength + 2, QLatin1Char('c'));
    s.markers[0] = RecorderMarker{QStringLiteral("peak one"), 0x0080FFu, 1.5e-5};
    s.markers[datafile::kRecMarkerSlots - 1] = RecorderMarker{longComment, 0x00FF00u, 2.5e-5};
    s.remark = QStringLiteral("one\ntwo");

    const RecDataRecord r = RecRecordOf(s);
    EXPECT_EQ(r.cbRecZoom, 0);
    EXPECT_EQ(r.lbRecRunTime, QByteArray("00:00:02:201"));
    EXPECT_EQ(r.readouts[0], QByteArray("Umax= 123"));
    EXPECT_EQ(r.readouts[1], QByteArray("Umin=-10 "));
    EXPECT_EQ(r.readouts[5], QByteArray());
    EXPECT_EQ(r.markers[0], (RecFileMarker{true, QByteArray("peak one"), 0x0080FFu, 1.5e-5}));
    EXPECT_EQ(r.markers[datafile::kRecMarkerSlots - 1],
              (RecFileMarker{true, QByteArray(datafile::kRecCommentLength, 'c'), 0x00FF00u, 2.5e-5}));
    for (int slot = 2; slot < datafile::kRecMarkerSlots; ++slot)
        EXPECT_FALSE(r.markers[static_cast<size_t>(slot - 1)].used) << "slot " << slot;
    EXPECT_EQ(r.remark, QByteArray("one\r\ntwo"));
}

} // namespace
} // namespace quarvel
