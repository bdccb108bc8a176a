/*
 * Exercises a rotary selector whose positions come from tagged text lines. ParseScaleLine reads
 * one line, and TOscKnob spreads the lines from 130 degrees on the left to -130 on the right. The
 * knob selects one position through keys, the wheel, mouse angles or code. The fixture counts
 * OnChange signals, so each test checks both where the selection ends and how many changes were
 * reported. Enable windows, empty and one-line scales, rendering and the main-window presets are
 * checked on the same widget.
 */
#include "frame/OscKnob.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// Line i carries the value i and the dimension V, so a selected index can be read back as a value.
QStringList Lines(int n) {
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << QString("#v=%1 #d=V #h=pos %1").arg(i);
    return lines;
}

struct KnobFixture : ::testing::Test {
    TOscKnob knob;
    // Tests reset it to 0 just before the inputs they measure, so signals from set-up calls are
    // not counted.
    int changes = 0;
    void SetUp() override {
        QObject::connect(&knob, &TOscKnob::OnChange, [this](QObject*) { ++changes; });
    }
    void Key(int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&knob, &e);
    }
    void Wheel(int delta) {
        QWheelEvent e(QPointF(45, 35), QPointF(45, 35), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&knob, &e);
    }
    // A press carries the left button both as trigger and as held, a move only as held, and a
    // release only as trigger, as in a real drag.
    void Mouse(QEvent::Type type, QPointF p) {
        QMouseEvent e(type, p, p, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&knob, &e);
    }
    // A point at the given knob angle, 15 pixels from the centre.
    QPointF At(double angle) const {
        double r = angle * M_PI / 180.0;
        // Angle 0 points straight up and positive angles turn left, so At(90) lies 15 pixels left
        // of the centre and At(-90) 15 pixels right.
        return QPointF(knob.X() - 15 * std::sin(r), knob.Y() - 15 * std::cos(r));
    }
};

} // namespace

// Each row checks the real value, the label made of number text and dimension, and the flags; 12
// is the height used when no #f is given. A decimal comma reads like a point and an unparsable
// value gives 0. Stray hashes, text before the first tag and unknown tags are skipped. #e scales
// only the real value: #v=10 #e=3 gives 10000 while the label stays 10.
TEST(ScaleLineParse, TagTable) {
    struct Case {
        const char* line;
        double valueReal;
        QString label; // number text plus unit
        int height;
        bool small, noLabel, radial;
    } cases[] = {
        {"#v=2,5 #e=-3 #d=ms", 0.0025, "2.5ms", 12, false, false, false},
        {"#v=2.5 #e=-3 #d=ms", 0.0025, "2.5ms", 12, false, false, false},
        {"#V 1", 1.0, "1", 12, false, false, false},
        {"#v=abc #d=V", 0.0, "0V", 12, false, false, false},
        {"##v=3", 3.0, "3", 12, false, false, false},
        {"#v=4 #", 4.0, "4", 12, false, false, false},
        {"#v=5 #f=+2", 5.0, "5", 14, false, false, false},
        {"#v=5 #f=9", 5.0, "5", 9, false, false, false},
        {"#v=5 #F=9 #f=-1", 5.0, "5", 8, false, false, false},
        {"#v=10 #e=3 #S #P #r", 10000.0, "10", 12, true, true, true},
        {"text before #v=7 #q=ignored", 7.0, "7", 12, false, false, false},
        {"", 0.0, "0", 12, false, false, false},
    };
    // #f with a sign is relative to the default, so +2 gives 12 + 2 = 14, and without a sign it is
    // absolute, giving 9. After #F=9, a relative -1 gives 8.
    for (const Case& c : cases) {
        KnobScaleLine l = ParseScaleLine(c.line, 12);
        EXPECT_NEAR(l.data.ValueReal, c.valueReal, 1e-15) << c.line;
        EXPECT_EQ(KnobNumberText(l.data.Value) + l.data.Dimension, c.label) << c.line;
        EXPECT_EQ(l.labelHeight, c.height) << c.line;
        EXPECT_EQ(l.small, c.small) << c.line;
        EXPECT_EQ(l.noLabel, c.noLabel) << c.line;
        EXPECT_EQ(l.radial, c.radial) << c.line;
    }
    // The hint ends at the next tag and loses its surrounding spaces; the offsets keep their sign.
    KnobScaleLine l = ParseScaleLine("#v=1 #h= set one  #x=-3 #y=+4", 12);
    EXPECT_EQ(l.data.Hint, "set one");
    EXPECT_EQ(l.offsetX, -3);
    EXPECT_EQ(l.offsetY, 4);
}

TEST_F(KnobFixture, MouseAngleSelectsNearestPosition) {
    knob.SetScaleCode(Lines(29));
    // 29 positions spread over 260 degrees in 28 steps of about 9.29 degrees, with position i at
    // 130 - i * step, so position 14 sits at 0.
    double step = 260.0 / 28.0;
    struct Case {
        double angle;
        int index;
    } cases[] = {
        {130.0 - 5 * step - 1.0, 5}, // 1 degree past position 5 towards 6
        {130.0 - 6 * step + 1.0, 6}, // 1 degree short of position 6
        {-170.0, 28},                // in the gap, right of the centre
        {170.0, 0},                  // in the gap, left of the centre
        {0.0, 14},
    };
    for (const Case& c : cases) {
        // The selected index is the position nearest the set angle. Angles in the gap below the
        // scale go to the end on their own side.
        auto a = knob.AngleFromMouse(At(c.angle).toPoint());
        ASSERT_TRUE(a.has_value());
        knob.SetAngle(*a);
        EXPECT_EQ(knob.IndexSelectData(), c.index) << c.angle;
    }
    // Straight below the centre: the default angles give position 0.
    knob.SetAngle(*knob.AngleFromMouse(QPoint(knob.X(), knob.Y() + 10)));
    EXPECT_EQ(knob.IndexSelectData(), 0);
    // The centre itself gives no direction, hence no angle.
    EXPECT_FALSE(knob.AngleFromMouse(QPoint(knob.X(), knob.Y())).has_value());
}

// With one line the knob stays at position 0's angle, and no key, wheel or click moves it or
// signals.
TEST_F(KnobFixture, OnePositionScaleStaysAtZero) {
    knob.SetScaleCode(Lines(1));
    EXPECT_DOUBLE_EQ(knob.CurAngle(), 130.0);
    changes = 0;
    Key(Qt::Key_Up);
    Wheel(-240);
    Mouse(QEvent::MouseButtonPress, At(-90));
    Mouse(QEvent::MouseButtonRelease, At(-90));
    EXPECT_EQ(knob.IndexSelectData(), 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(KnobFixture, EnableWindowClamps) {
    knob.SetScaleCode(Lines(29));
    knob.SetIndexSelectData(20);
    changes = 0;
    // Lowering the maximum under the selection pulls it to 9, the highest position a maximum of 10
    // allows, with one report; End cannot pass it.
    knob.SetIndexMaxEnable(10);
    EXPECT_EQ(knob.IndexSelectData(), 9);
    EXPECT_EQ(changes, 1);
    Key(Qt::Key_End);
    EXPECT_EQ(knob.IndexSelectData(), 9);
    EXPECT_EQ(changes, 1);

    // Setting the position in code stays inside the window too, and reports a change.
    struct Case {
        int write, expected, events;
    } cases[] = {{25, 9, 0}, {3, 3, 1}, {-1, 3, 0}, {29, 3, 0}, {0, 0, 1}};
    for (const Case& c : cases) {
        changes = 0;
        knob.SetIndexSelectData(c.write);
        EXPECT_EQ(knob.IndexSelectData(), c.expected) << c.write;
        EXPECT_EQ(changes, c.events) << c.write;
    }

    struct Bound {
        int write, max;
    } maxima[] = {{29, -1}, {0, -1}, {28, 28}, {1, 1}};
    for (const Bound& b : maxima) {
        knob.SetIndexMaxEnable(b.write);
        EXPECT_EQ(knob.IndexMaxEnable(), b.max) << b.write;
    }
    knob.SetIndexMaxEnable(-1);
    // A minimum of 0 is kept and lifts the selection from 0 to 1; 29 lies outside the scale and
    // clears the minimum.
    knob.SetIndexMinEnable(0);
    EXPECT_EQ(knob.IndexMinEnable(), 0);
    EXPECT_EQ(knob.IndexSelectData(), 1);
    knob.SetIndexMinEnable(29);
    EXPECT_EQ(knob.IndexMinEnable(), -1);
}

TEST_F(KnobFixture, EventCountsForKeysWheelAndMouse) {
    knob.SetScaleCode(Lines(11));
    knob.SetIndexSelectData(5);
    changes = 0;
    Key(Qt::Key_Up);
    Key(Qt::Key_PageDown);
    Key(Qt::Key_A);
    Key(Qt::Key_Home);
    Key(Qt::Key_Down);
    EXPECT_EQ(knob.IndexSelectData(), 0);
    EXPECT_EQ(changes, 3);

    changes = 0;
    // Each 120 units of delta move one position: +240 goes from 0 to 2, -120 back to 1, and -600
    // stops at 0, with one report per move.
    Wheel(240);
    EXPECT_EQ(knob.IndexSelectData(), 2);
    Wheel(-120);
    EXPECT_EQ(knob.IndexSelectData(), 1);
    Wheel(-600);
    EXPECT_EQ(knob.IndexSelectData(), 0);
    EXPECT_EQ(changes, 3);

    // A click off a position's exact angle that stays on one position reports nothing.
    double a5 = knob.OscKnobData()[5].Angle;
    knob.SetIndexSelectData(5);
    changes = 0;
    Mouse(QEvent::MouseButtonPress, At(a5 + 3));
    Mouse(QEvent::MouseMove, At(a5 - 3));
    Mouse(QEvent::MouseButtonRelease, At(a5 - 3));
    EXPECT_EQ(knob.IndexSelectData(), 5);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(knob.Dragging());

    // A drag over three positions reports each new one once.
    double a8 = knob.OscKnobData()[8].Angle;
    Mouse(QEvent::MouseButtonPress, At(a5));
    Mouse(QEvent::MouseMove, At((a5 + a8) / 2 + 1));
    Mouse(QEvent::MouseMove, At(a8));
    Mouse(QEvent::MouseMove, At(a8 - 1));
    Mouse(QEvent::MouseButtonRelease, At(a8));
    EXPECT_EQ(knob.IndexSelectData(), 8);
    EXPECT_EQ(changes, 2); // 5 -> 6 or 7, then -> 8
}

TEST_F(KnobFixture, EmptyScaleSelectsNothing) {
    knob.SetScaleCode({});
    // Without lines the selection is -1, and neither input nor writing 0 can select anything.
    EXPECT_EQ(knob.IndexSelectData(), -1);
    EXPECT_EQ(knob.CurValueReal(), 0.0);
    EXPECT_TRUE(knob.CurDimension().isEmpty());
    changes = 0;
    Key(Qt::Key_Up);
    Wheel(120);
    knob.SetIndexSelectData(0);
    Mouse(QEvent::MouseButtonPress, At(0));
    Mouse(QEvent::MouseButtonRelease, At(0));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(knob.IndexSelectData(), -1);
    QImage img(knob.size(), QImage::Format_RGB32);
    knob.render(&img); // paints without a position
}

// A list of the same length, such as translated texts, keeps the index and takes the new dimension
// without a report.
TEST_F(KnobFixture, SameLineCountKeepsPositionWithoutEvent) {
    knob.SetScaleCode(Lines(11));
    knob.SetIndexSelectData(7);
    changes = 0;
    QStringList translated = Lines(11);
    translated.replaceInStrings("#d=V", "#d=B");
    knob.SetScaleCode(translated);
    EXPECT_EQ(knob.IndexSelectData(), 7);
    EXPECT_EQ(knob.CurDimension(), "B");
    EXPECT_EQ(changes, 0);
}

TEST_F(KnobFixture, PointerShownOnlyWhenEnabled) {
    knob.SetScaleCode(Lines(11));
    knob.SetIndexSelectData(5); // pointer straight up
    // Counts pure red pixels in a 7 by 5 box above the centre, where the upward pointer is drawn
    // while the widget is enabled.
    auto pointerPixels = [&] {
        QImage img(knob.size(), QImage::Format_RGB32);
        knob.render(&img);
        int red = 0;
        // Between the inner disc's rim and the tip of the pointer, above the centre.
        for (int y = knob.Y() - 17; y <= knob.Y() - 13; ++y)
            for (int x = knob.X() - 3; x <= knob.X() + 3; ++x)
                if (img.pixelColor(x, y) == QColor(255, 0, 0)) ++red;
        return red;
    };
    EXPECT_GT(pointerPixels(), 3);
    knob.setEnabled(false);
    EXPECT_EQ(pointerPixels(), 0);
}

// Each of the ten main-window knob names has a preset, and any other name has none.
TEST(KnobPresets, MainWindowTable) {
    const char* names[] = {"knOscTimeDiv", "knFFTFrecDiv", "knRecTimeDiv", "knLANFrecDiv", "knOscCh1",
                           "knFFTCh1",     "knRecCh1",     "knOscCh2",     "knFFTCh2",     "knRecCh2"};
    for (const char* n : names)
        EXPECT_TRUE(MainWindowKnobPreset(n).has_value()) << n;
    EXPECT_FALSE(MainWindowKnobPreset("knOther").has_value());

    auto rec = *MainWindowKnobPreset("knRecTimeDiv");
    EXPECT_EQ(rec.size, QSize(102, 57));
    EXPECT_EQ(rec.x, 47);
    EXPECT_EQ(rec.rScaleOut, 28);
    EXPECT_EQ(rec.colorCursor, QColor(0, 100, 0));
    EXPECT_EQ(rec.fontLabelColor, QColor(0, 70, 0));
    auto b = *MainWindowKnobPreset("knFFTCh2");
    EXPECT_EQ(b.size, QSize(87, 53));
    EXPECT_EQ(b.y, 32);
    EXPECT_EQ(b.rCirDown, 20);
    EXPECT_EQ(b.colorSelect, QColor(166, 202, 240));

    TOscKnob knob;
    // ApplyKnobPreset carries the preset's size, cursor colour and font over to the widget.
    ApplyKnobPreset(knob, *MainWindowKnobPreset("knOscCh1"));
    EXPECT_EQ(knob.size(), QSize(87, 53));
    EXPECT_EQ(knob.ColorCursorMove(), QColor(255, 0, 0));
    EXPECT_EQ(knob.KnobFont().pixelSize(), 12);
}

// RepaintKnobs reaches a knob below an intermediate widget and accepts a null root, without
// emitting OnChange.
TEST(RepaintKnobsTest, ReachesNestedKnobsWithoutRunningHandlers) {
    QWidget root;
    auto* inner = new QWidget(&root);
    auto* k1 = new TOscKnob(&root);
    auto* k2 = new TOscKnob(inner);
    int changes = 0;
    for (auto* k : {k1, k2})
        QObject::connect(k, &TOscKnob::OnChange, [&](QObject*) { ++changes; });
    RepaintKnobs(&root);
    RepaintKnobs(nullptr);
    EXPECT_EQ(changes, 0);
}

// A main-window knob in a layout asks for the room of its whole scale: at its size hint every label lies
// inside the control, also after a scale with longer labels arrives.
TEST(KnobPresets, LabelsLieInsideAtTheSizeHint) {
    const QStringList volts = {"#v=0.1 #d=V", "#v=0.5 #d=V #s #p", "#v=1 #d=V",
                               "#v=5 #d=V",   "#v=10 #d=V",        "#v=20 #d=V"};
    const QStringList times = {"#v=10 #d=ms", "#v=1 #d=ms",  "#v=0.1 #d=ms",
                               "#v=50 #d=us", "#v=10 #d=us", "#v=5 #d=us"};
    for (const char* name : {"knOscCh1", "knOscTimeDiv", "knRecTimeDiv"}) {
        for (const QStringList& scale : {volts, times}) {
            TOscKnob knob;
            ApplyKnobPreset(knob, *MainWindowKnobPreset(name));
            knob.SetScaleCode(scale);
            knob.resize(knob.sizeHint());
            knob.show(); // the pending resize places the centre
            // ScaleExtent is relative to the centre, so it is moved by X() and Y() into widget
            // coordinates before the check.
            const QRect drawn = knob.ScaleExtent().translated(knob.X(), knob.Y());
            EXPECT_TRUE(knob.rect().contains(drawn))
                << name << " " << scale.first().toStdString() << ": " << drawn.x() << "," << drawn.y() << " "
                << drawn.width() << "x" << drawn.height() << " in " << knob.width() << "x" << knob.height();
        }
    }
}
