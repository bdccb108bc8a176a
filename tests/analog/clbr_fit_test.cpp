/*
 * Tests FitCalibration, which returns either a ClbrFit or a ClbrFitRefusal in a variant, and
 * ClbrGridCount, which sizes the search grid. Fits are checked against expected pairs read from a
 * golden text file. They are also checked against an exact two-point case built from known true
 * values, and against each refusal reason together with how fast it comes. The grid counts are
 * checked for positive, negative and zero centres.
 */
#include "analog/clbr_fit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// One golden case: the fit inputs (end-point flag, working pair, points) and the pair the fit is
// expected to find.
struct GoldenCase {
    QString name;
    bool byEndPoint = false;
    ClbrPair working;
    std::vector<ClbrPoint> points;
    ClbrPair result;
};

// Pairs made by scripts/clbr_fit_reference.py (numpy) for fixed point sets.
std::vector<GoldenCase> ReadGolden() {
    QFile file(QStringLiteral(QUARVEL_SOURCE_DIR "/tests/analog/data/clbr_fit_golden.txt"));
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns
    // a value. A failed open yields no cases, and the size check then fails.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    std::vector<GoldenCase> cases;
    // Each line is "case name flag U0 K", "point a b" or "result U0 K". Point and result lines
    // belong to the most recent case line.
    for (const QString& line : QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(' ');
        if (f[0] == "case") {
            // A flag field of "1" selects the end-point estimate; anything else clears it.
            cases.push_back({f[1], f[2] == "1", {f[3].toDouble(), f[4].toDouble()}, {}, {}});
        } else if (f[0] == "point") {
            cases.back().points.push_back({f[1].toDouble(), f[2].toDouble()});
        } else if (f[0] == "result") {
            cases.back().result = {f[1].toDouble(), f[2].toDouble()};
        }
    }
    return cases;
}

TEST(ClbrFit, MatchesTheIndependentReferenceToTheGridStep) {
    const std::vector<GoldenCase> cases = ReadGolden();
    ASSERT_EQ(cases.size(), 4u);
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto result = FitCalibration(c.points, c.working, c.byEndPoint);
        ASSERT_TRUE(std::holds_alternative<ClbrFit>(result));
        const ClbrFit& fit = std::get<ClbrFit>(result);
        // Allows the fit to land on a neighbouring grid node, with 1% slack for rounding in the
        // step.
        EXPECT_NEAR(fit.best.U0, c.result.U0, kClbrStepU * 1.01);
        EXPECT_NEAR(fit.best.K, c.result.K, kClbrStepK * 1.01);
        // The chosen pair must never fit the points worse than the working pair it started from.
        EXPECT_LE(fit.newError, fit.oldError);
        ASSERT_EQ(fit.fitted.size(), c.points.size());
        // Each fitted value is U0 - code * K for the best pair; the first point is checked
        // exactly.
        EXPECT_DOUBLE_EQ(fit.fitted[0], fit.best.U0 - fit.codes[0] * fit.best.K);
    }
}

TEST(ClbrFit, TwoExactPointsKeepTheirEstimate) {
    // Um read through a wrong working pair; the end-point estimate passes through both references exactly.
    const ClbrPair working{22.87, 0.000714};
    const ClbrPair truth{21.68, 0.000653};
    std::vector<ClbrPoint> points;
    for (double ue : {1.0, 5.0}) {
        // Inverts ue = U0 - code * K for the true pair. For ue = 1 the code is about 31669, and
        // reading it through the wrong working pair gives Um of about 0.26.
        const double code = (truth.U0 - ue) / truth.K;
        points.push_back({working.U0 - code * working.K, ue});
    }
    const auto result = FitCalibration(points, working, true);
    ASSERT_TRUE(std::holds_alternative<ClbrFit>(result));
    const ClbrFit& fit = std::get<ClbrFit>(result);
    // Exact equality: an estimate that already has zero error is kept as the best pair and not
    // moved to a grid node.
    EXPECT_EQ(fit.best.U0, fit.estimate.U0);
    EXPECT_EQ(fit.best.K, fit.estimate.K);
    EXPECT_NEAR(fit.best.U0, truth.U0, 1e-9);
    EXPECT_NEAR(fit.newError, 0.0, 1e-12);
}

TEST(ClbrFit, RefusesWhatItCannotFit) {
    const ClbrPair working{21.7, 0.00065};
    const struct {
        const char* what;
        std::vector<ClbrPoint> points;
        ClbrPair working;
        bool byEndPoint;
        ClbrFitRefusal refusal;
    } cases[] = {
        {"K of 0", {{1, 1}, {5, 5}}, {21.7, 0.0}, true, ClbrFitRefusal::ZeroK},
        {"a reference of 0 V", {{1, 1}, {0.01, 0}, {5, 5}}, working, true, ClbrFitRefusal::ZeroReference},
        {"equal end codes", {{2, 1}, {3, 4}, {2, 5}}, working, true, ClbrFitRefusal::EqualCodes},
        {"equal neighbour codes", {{1, 1}, {3, 4}, {3, 5}}, working, false, ClbrFitRefusal::EqualCodes},
        {"a wild estimate", {{1, 1}, {1.0001, 100}}, working, true, ClbrFitRefusal::GridTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer timer;
        timer.start();
        const auto result = FitCalibration(c.points, c.working, c.byEndPoint);
        ASSERT_TRUE(std::holds_alternative<ClbrFitRefusal>(result));
        EXPECT_EQ(std::get<ClbrFitRefusal>(result), c.refusal);
        // Every refusal must come within a second, so no large search runs before a case is
        // refused.
        EXPECT_LT(timer.elapsed(), 1000);
    }
}

TEST(ClbrFit, TheGridIsCountedWithoutAccumulatedSteps) {
    // 21.7 +- 2.17 in steps of 0.001: 4340 candidates, the last below the upper bound.
    EXPECT_EQ(ClbrGridCount(21.7, kClbrStepU), 4340);
    // A negative centre gives the same count as its magnitude, and a zero centre gives an empty
    // grid.
    EXPECT_EQ(ClbrGridCount(-21.7, kClbrStepU), 4340);
    EXPECT_EQ(ClbrGridCount(0.0, kClbrStepU), 0);
    EXPECT_EQ(ClbrGridCount(0.00065, kClbrStepK), 1300);
}

} // namespace
