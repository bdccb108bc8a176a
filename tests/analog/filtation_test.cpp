/*
 * Tests the filter curve model: the default curve, the limit setters and their LimitResult, the
 * switch to decibels, and point insertion, deletion and dragging with 1 Hz spacing. It also tests
 * saving and loading curve files. Helpers build the default curve, or a curve from listed points
 * whose Fmax is the last point's frequency. The file tests check the exact text written and a
 * round trip. They also run an external Python parser over a saved file, check that unsound or
 * damaged files are refused, and check that counts below two fall back to the default curve.
 */
#include "analog/filtation.h"
#include "support/damaged_text_files.h"

#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace quarvel;

namespace {

TRFilterCurve Default() {
    TRFilterCurve c;
    SetDefaultFilterCurve(c);
    return c;
}

// Starts from the default, so the limits and flags keep their default values. At least one point
// must be given, because Fmax is read from the last one.
TRFilterCurve WithPoints(std::initializer_list<std::pair<double, double>> points) {
    TRFilterCurve c = Default();
    c.CountPoint = 0;
    for (auto [f, k] : points)
        c.Points[c.CountPoint++] = {f, k};
    c.Fmax = c.Points[c.CountPoint - 1].F;
    return c;
}

void WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    // An ASSERT failure in this void helper only leaves the helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(FilterEditor, DefaultCurve) {
    const TRFilterCurve c = Default();
    EXPECT_EQ(c.CountPoint, 3);
    EXPECT_EQ(c.Kmax, 2.0);
    EXPECT_EQ(c.Kmin, 0.0);
    EXPECT_EQ(c.Fmax, 10000.0);
    EXPECT_FALSE(c.KdB);
    EXPECT_FALSE(c.Flog);
    EXPECT_EQ(c.Points[0].F, 1.0);
    EXPECT_EQ(c.Points[1].F, 5000.0);
    EXPECT_EQ(c.Points[2].F, 10000.0);
    EXPECT_TRUE(c.IsUsable());
}

TEST(FilterEditor, FmaxIsClampedAndScalesAllButTheFirstPoint) {
    // 50 is raised to the floor of 100, 300000 is cut to the ceiling of 200000, and 20000 is kept.
    // The middle point stays at half of Fmax because scaling is proportional, while point 0 stays
    // at 1 Hz.
    const struct { double typed, fmax; } cases[] = {{50, 100}, {300000, 200000}, {20000, 20000}};
    for (const auto& c : cases) {
        TRFilterCurve curve = Default();
        ASSERT_EQ(ApplyFiltrFmax(curve, c.typed), LimitResult::Applied);
        EXPECT_EQ(curve.Fmax, c.fmax);
        EXPECT_EQ(curve.Points[0].F, 1.0);
        EXPECT_DOUBLE_EQ(curve.Points[1].F, c.fmax / 2);
        EXPECT_EQ(curve.Points[2].F, c.fmax);
        EXPECT_TRUE(curve.IsUsable());
    }
    TRFilterCurve curve = Default();
    // A value that is not a number is refused and leaves Fmax unchanged.
    EXPECT_EQ(ApplyFiltrFmax(curve, std::nullopt), LimitResult::NotANumber);
    EXPECT_EQ(curve.Fmax, 10000.0);
}

TEST(FilterEditor, FmaxNeverPutsPointsOutOfOrder) {
    // Point 2 at 2 Hz: Fmax 100 would bring it to 0.02 Hz, below the first point.
    TRFilterCurve c = WithPoints({{1, 1}, {2, 1}, {10000, 0}});
    ASSERT_EQ(ApplyFiltrFmax(c, 100.0), LimitResult::Applied);
    EXPECT_TRUE(c.IsUsable());
    EXPECT_GE(c.Points[1].F, c.Points[0].F + 1.0 - 1e-9);
    // Fmax may end above the requested 100 if that is needed to keep the points in order.
    EXPECT_GE(c.Fmax, 100.0);
    // Two inner points 1 Hz apart: shrinking keeps them 1 Hz apart.
    TRFilterCurve d = WithPoints({{1, 1}, {5000, 1}, {5001, 1}, {10000, 1}});
    ASSERT_EQ(ApplyFiltrFmax(d, 100.0), LimitResult::Applied);
    EXPECT_TRUE(d.IsUsable());
    EXPECT_GE(d.Points[2].F - d.Points[1].F, 1.0 - 1e-9);
    // A last point at 0 Hz (from a file) divides nothing.
    TRFilterCurve e = WithPoints({{0, 1}, {0, 1}});
    // Scaling by the ratio to a last point at 0 Hz would divide by zero, so the result must still
    // be finite.
    ASSERT_EQ(ApplyFiltrFmax(e, 5000.0), LimitResult::Applied);
    EXPECT_TRUE(std::isfinite(e.Points[1].F));
}

TEST(FilterEditor, DecibelSwitchConvertsTheLimitsOnly) {
    TRFilterCurve c = Default();
    SetFiltrDecibels(c, true);
    // 2 is stored as 6.021 dB, about 20·log10 2 to three decimals. A gain of 0 maps to the -100 dB
    // floor. Point gains stay linear.
    EXPECT_DOUBLE_EQ(c.Kmax, 6.021);
    EXPECT_DOUBLE_EQ(c.Kmin, -100.0);
    EXPECT_EQ(c.Points[1].K, 1.0);
    SetFiltrDecibels(c, false);
    EXPECT_DOUBLE_EQ(c.Kmax, 2.0);
    EXPECT_DOUBLE_EQ(c.Kmin, 0.0);
    EXPECT_DOUBLE_EQ(GainToDb(0.0), -100.0);
    EXPECT_DOUBLE_EQ(GainToDb(1e9), 100.0);
    EXPECT_NEAR(DbToGain(6.0206), 2.0, 1e-4);
}

TEST(FilterEditor, LimitsClampAndRefuse) {
    TRFilterCurve c = Default();
    SetFiltrDecibels(c, true);
    // In decibels Kmax is capped at 40 and Kmin at -100; in linear units Kmax is capped at 100.
    // Refused values leave the field as it was.
    EXPECT_EQ(ApplyFiltrKmax(c, 55.0), LimitResult::Applied);
    EXPECT_EQ(c.Kmax, 40.0);
    EXPECT_EQ(ApplyFiltrKmin(c, -300.0), LimitResult::Applied);
    EXPECT_EQ(c.Kmin, -100.0);
    TRFilterCurve u = Default();
    EXPECT_EQ(ApplyFiltrKmax(u, 150.0), LimitResult::Applied);
    EXPECT_EQ(u.Kmax, 100.0);
    EXPECT_EQ(ApplyFiltrKmax(u, 0.0), LimitResult::KmaxNotAboveKmin);
    EXPECT_EQ(u.Kmax, 100.0);
    EXPECT_EQ(ApplyFiltrKmin(u, 100.0), LimitResult::KminNotBelowKmax);
    EXPECT_EQ(u.Kmin, 0.0);
    EXPECT_EQ(ApplyFiltrKmin(u, std::nullopt), LimitResult::NotANumber);
}

TEST(FilterEditor, PointsKeepAtLeastOneHertzFromTheirNeighbours) {
    TRFilterCurve c = Default();
    // Inserting onto a neighbour's frequency (what rounding gives) moves it 1 Hz away.
    ASSERT_EQ(InsertFiltrPoint(c, 1, 1.0, 0.5), 1);
    EXPECT_EQ(c.Points[1].F, 2.0);
    EXPECT_TRUE(c.IsUsable());
    ASSERT_EQ(InsertFiltrPoint(c, 3, 10000.0, 0.5), 3);
    EXPECT_EQ(c.Points[3].F, 9999.0);
    EXPECT_TRUE(c.IsUsable());
    // A segment narrower than 2 Hz takes no point.
    TRFilterCurve narrow = WithPoints({{1, 1}, {2.5, 1}, {100, 1}});
    // The segment from 1 to 2.5 Hz is 1.5 Hz wide, so no frequency keeps 1 Hz from both ends.
    EXPECT_FALSE(InsertFiltrPoint(narrow, 1, 2.0, 1.0));
    EXPECT_EQ(narrow.CountPoint, 3);
    // Dragging stops 1 Hz from the neighbours; the end points keep their frequency.
    const TRFilterCurve d = Default();
    EXPECT_EQ(DraggedFrequency(d, 1, -50.0), 2.0);
    EXPECT_EQ(DraggedFrequency(d, 1, 20000.0), 9999.0);
    EXPECT_EQ(DraggedFrequency(d, 0, 300.0), 1.0);
    EXPECT_EQ(DraggedFrequency(d, 2, 300.0), 10000.0);
}

TEST(FilterEditor, NinetyNinePointsAndEndPoints) {
    TRFilterCurve c = Default();
    // The last point is moved to 1 MHz to leave room. Each pass inserts before the last point, 10
    // Hz above the point before it, until there are 99.
    c.Points[2].F = 1000000.0;
    while (c.CountPoint < 99)
        ASSERT_TRUE(InsertFiltrPoint(c, c.CountPoint - 1, c.Points[c.CountPoint - 2].F + 10.0, 1.0));
    EXPECT_FALSE(InsertFiltrPoint(c, 1, 3.0, 1.0));
    EXPECT_EQ(c.CountPoint, 99);
    EXPECT_FALSE(DeleteFiltrPoint(c, 0));
    EXPECT_FALSE(DeleteFiltrPoint(c, 98));
    EXPECT_TRUE(DeleteFiltrPoint(c, 50));
    EXPECT_EQ(c.CountPoint, 98);
    EXPECT_TRUE(c.IsUsable());
}

TEST(FilterCurveFile, WritesExactlyTheCurveAndReplacesAnOldFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("curve.txt");
    // The old file has an extra key and another section; neither may survive, which shows the file
    // is replaced and not merged.
    WriteText(path, "[main]\r\nCountPoint=2\r\nF9=5\r\n[other]\r\nx=1\r\n");
    TRFilterCurve c = Default();
    c.Points[1].K = 0.25;
    ASSERT_FALSE(SaveFilterCurveFile(path, c).has_value());
    const QByteArray bytes = ReadFileBytes(path);
    // The file must start with a UTF-16 byte order mark; the rest is read as UTF-16.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    // Keys come in a fixed order with CRLF line ends, numbers in their shortest form and the flags
    // written as 0 or 1.
    EXPECT_EQ(
        text,
        "[main]\r\nCountPoint=3\r\nKmax=2\r\nKmin=0\r\nFmax=10000\r\nKdB=0\r\nFlog=0\r\nF1=1\r\nK1=1\r\n"
        "F2=5000\r\nK2=0.25\r\nF3=10000\r\nK3=1\r\n");
    const CurveFileResult back = LoadFilterCurveFile(path, TRFilterCurve{});
    ASSERT_TRUE(back.curve);
    EXPECT_EQ(back.curve->CountPoint, 3);
    EXPECT_EQ(back.curve->Points[1].K, 0.25);
    // A folder that refuses the new file leaves the old one whole.
    EXPECT_TRUE(SaveFilterCurveFile("/proc/no-such-folder/c.txt", c).has_value());
}

TEST(FilterCurveFile, ConfigParserReadsTheSameKeys) {
    const QString python = QStandardPaths::findExecutable("python3");
    // The test is skipped, not failed, where python3 is not installed.
    if (python.isEmpty()) GTEST_SKIP() << "python3 not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("c.txt");
    ASSERT_FALSE(SaveFilterCurveFile(path, Default()).has_value());
    QProcess p;
    p.start(python, {QStringLiteral(QUARVEL_SOURCE_DIR "/tests/analog/data/read_curve_file.py"), path});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The script must find the same keys, in the same order, as the program writes.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
              "CountPoint Kmax Kmin Fmax KdB Flog F1 K1 F2 K2 F3 K3");
}

TEST(FilterCurveFile, UnsoundFilesAreRefusedAndSmallCountsGiveTheDefault) {
    QTemporaryDir dir;
    const struct {
        const char* body;
        bool accepted;
        int count;
    } cases[] = {
        {"CountPoint=300\nF1=1\nK1=1\nF2=2\nK2=1\n", false, 0},
        {"CountPoint=5\nF1=1\nK1=1\nF2=2\nK2=1\nF3=3\nK3=1\nF4=4\nK4=1\n", false, 0},
        {"CountPoint=2\nF1=10\nK1=1\nF2=5\nK2=1\n", false, 0},
        {"CountPoint=2\nF1=1\nK1=nan\nF2=5\nK2=1\n", false, 0},
        {"CountPoint=2\nF1=1\nK1=-1\nF2=5\nK2=1\n", false, 0},
        {"CountPoint=2\nF1=1,5\nK1=1\nF2=5\nK2=0,5\n", true, 2},
        {"CountPoint=0\n", true, 3},
        {"CountPoint=1\nF1=7\nK1=1\n", true, 3},
    };
    // The current curve has two points, so a result of three points shows that the default was
    // used and not the current curve.
    TRFilterCurve current = WithPoints({{1, 0.5}, {7, 0.5}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const QString path = dir.filePath("c.txt");
        WriteText(path, QByteArray("[main]\n") + c.body);
        const CurveFileResult r = LoadFilterCurveFile(path, current);
        ASSERT_EQ(r.curve.has_value(), c.accepted) << r.error.toStdString();
        if (!c.accepted) {
            EXPECT_FALSE(r.error.isEmpty());
            continue;
        }
        EXPECT_EQ(r.curve->CountPoint, c.count);
        EXPECT_TRUE(r.curve->IsUsable());
    }
}

// A file that is no curve text is refused with its reason before it is parsed.
TEST(FilterCurveFile, DamagedFilesAreRefusedWithTheirReason) {
    QTemporaryDir dir;
    const TRFilterCurve current = WithPoints({{1, 0.5}, {7, 0.5}});
    // Each damaged variant of a valid body comes with the reason the loader must give for it.
    for (const DamagedTextFile& c : DamagedTextFiles(
             kFilterCurveFileLimit, "[main]\r\nCountPoint=2\r\nF1=1\r\nK1=1\r\nF2=5\r\nK2=1\r\n")) {
        const QString path = dir.filePath("c.txt");
        WriteText(path, c.bytes);
        const CurveFileResult r = LoadFilterCurveFile(path, current);
        EXPECT_FALSE(r.curve.has_value()) << c.what;
        EXPECT_EQ(r.error, c.why) << c.what;
    }
}

} // namespace
