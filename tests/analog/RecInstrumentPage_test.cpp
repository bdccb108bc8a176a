#include "analog/RecInstrumentPage.h"
#include "analog/rec_device_acquisition.h"

#include "device/rec_axes.h"
#include "device/usb_math.h"
#include "frame/OscKnob.h"
#include "frame/device_startup.h"
#include "language/device_texts.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "support/fake_dialogs.h"
#include "support/sim_fixture.h"
#include <QAbstractButton>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace quarvel;

namespace {

constexpr double kSecond = 1.0 / 86400.0;

// The page alone with a fake acquisition: the test fills the store and ends the worker.
class RecPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        page.resize(1100, 700);
        page.show();
        RecAcquisition acq;
        acq.start = [this](const RecPageSettings& s, const RecRunOptions& o, RecPointStore& store,
                           std::function<void()> progress, RecDoneHandler done) {
            ++starts;
            settings = s;
            options = o;
            this->store = &store;
            this->progress = std::move(progress);
            this->done = std::move(done);
            RecRun run;
            run.params.realPeriod = 0.001;
            return run;
        };
        acq.stop = [this](TWaitRecPipeThread*) { ++stops; };
        acq.captureDone = [](const TWaitRecPipeThread*) { return true; };
        acq.silence = [this](const TWaitRecPipeThread*) { return silence; };
        page.SetAcquisition(acq);
        QApplication::processEvents();
    }

    void PressRun() { page.frameControls().sbRecRun->click(); }
    // The start delay passes.
    void FireRunTimer() { page.timerRunRecTimer(); }
    // The worker stores count points of a ramp on both channels and publishes them; then a screen frame
    // passes.
    void Record(std::int64_t count, bool both = false) {
        Publish(count, both);
        page.timerRecFrameTimer();
    }
    // A run that has recorded 20 s of points with user marker 2 placed at 19.5 s, inside the view.
    RecMarkerTable& RecordWithAUserMarker() {
        PressRun();
        FireRunTimer();
        RecMarkerTable& t = page.Markers();
        t.askComment = t.askColour = false;
        t.RecMarkerCreate(2, RecMarkerTable::kDefaultColour, "", 19.5 * kSecond);
        Record(20000);
        return t;
    }
    void Publish(std::int64_t count, bool both = false) {
        ASSERT_NE(store, nullptr);
        store->Reset(count + 10, 0.001 / 86400.0, both ? 0.0005 / 86400.0 : 0.0, true, both);
        for (std::int64_t i = 0; i < count; ++i) {
            store->Channel(1).Append(i, 0.5 + 0.001 * static_cast<double>(i % 1000));
            if (both) store->Channel(2).Append(i, -1.0);
        }
        store->Publish(count);
        progress();
    }
    void End(std::uint16_t stopCode = 0) {
        ASSERT_TRUE(done);
        auto d = std::move(done);
        done = nullptr;
        d(RecRunResult{stopCode});
    }
    void Repaint() {
        page.frameControls().chRec->repaint();
        QApplication::processEvents();
    }
    ChartAxis& Bottom() { return page.frameControls().chRec->BottomAxis(); }
    template <typename T> T* Find(const char* name) {
        T* w = page.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    FakeDialogs dialogs;
    RecInstrumentPage page;
    int starts = 0;
    int stops = 0;
    RecPageSettings settings;
    RecRunOptions options;
    RecPointStore* store = nullptr;
    std::function<void()> progress;
    RecDoneHandler done;
    StreamSilence silence; // what the running worker's stream would say
};

TEST_F(RecPageTest, StartsAfterTheDelayRecordsAndEnds) {
    PressRun();
    EXPECT_TRUE(page.RunButtonDown());
    EXPECT_EQ(page.frameControls().sbRecRun->text(), Text(MessageTextId::strReset));
    EXPECT_FALSE(page.frameControls().knRecTimeDiv->isEnabled());
    EXPECT_EQ(starts, 0); // the worker starts from the timer
    FireRunTimer();
    ASSERT_EQ(starts, 1);
    EXPECT_DOUBLE_EQ(settings.samplePeriod, SnapPeriod(0.001));
    Record(5000);
    EXPECT_EQ(page.ChannelSeries(1)->Count(), 5000);
    // The newest points are at the right edge.
    EXPECT_NEAR(Bottom().Maximum(), page.RecDataEnd(), 1e-15);
    End();
    EXPECT_FALSE(page.RunButtonDown());
    EXPECT_EQ(page.frameControls().sbRecRun->text(), Text(MessageTextId::strStart));
    EXPECT_TRUE(page.frameControls().knRecTimeDiv->isEnabled());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(page.frameControls().lbRecUmaxCh1->text().startsWith("Umax="));
    EXPECT_TRUE(page.frameControls().lbRecUmaxCh2->text().isEmpty());
}

// A recording whose device stopped sending says so in the status bar while it runs (and again as before
// once data come back); a Stop then says why the recording ends early.
TEST_F(RecPageTest, ARecordingWithoutDataForSecondsSaysTheDeviceStoppedAnswering) {
    const struct {
        const char* what;
        StreamSilence silence;
    } cases[] = {{"data came 0.4 s ago", {400, false}}, {"no data for 3.2 s", {3200, true}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.messages.clear();
        silence = {};
        PressRun();
        FireRunTimer();
        Record(500);
        page.WatchStreamSilence();
        EXPECT_EQ(page.RunStatusText(), Text(MessageTextId::strStop));
        silence = c.silence;
        page.WatchStreamSilence();
        EXPECT_EQ(page.RunStatusText(),
                  c.silence.stalled ? StreamSilenceText(3200) : Text(MessageTextId::strStop));
        silence = {100, false};
        page.WatchStreamSilence();
        EXPECT_EQ(page.RunStatusText(), Text(MessageTextId::strStop));
        silence = c.silence;
        PressRun(); // Stop
        EXPECT_EQ(stops, 1);
        stops = 0;
        End();
        EXPECT_EQ(page.ChannelSeries(1)->Count(), 500); // what came is kept
        EXPECT_TRUE(page.RunStatusText().isEmpty());
        if (c.silence.stalled) {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].text, StoppedInSilenceText(3200));
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
        }
    }
}

TEST_F(RecPageTest, StopWithinTheStartDelayEndsTheRunWithoutAWorker) {
    PressRun();
    PressRun(); // Stop at once
    EXPECT_FALSE(page.RunButtonDown());
    EXPECT_EQ(stops, 0);
    FireRunTimer(); // a late timer starts nothing
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(page.frameControls().sbRecRun->isChecked());
    EXPECT_TRUE(page.frameControls().knRecTimeDiv->isEnabled());
}

TEST_F(RecPageTest, ZeroDurationKeepsTheOldRecording) {
    PressRun();
    FireRunTimer();
    Record(3000);
    End();
    Find<QToolButton>("spRecStop")->setChecked(true);
    Find<QTimeEdit>("dtRecStop")->setTime(QTime(0, 0));
    PressRun();
    EXPECT_FALSE(page.frameControls().sbRecRun->isChecked());
    EXPECT_FALSE(page.RunButtonDown());
    EXPECT_EQ(page.ChannelSeries(1)->Count(), 3000); // not cleared
    FireRunTimer();
    EXPECT_EQ(starts, 1);
}

TEST_F(RecPageTest, DurationGoesToTheWorker) {
    Find<QToolButton>("spRecStop")->setChecked(true);
    Find<QTimeEdit>("dtRecStop")->setTime(QTime(0, 0, 10));
    PressRun();
    FireRunTimer();
    EXPECT_TRUE(options.stopAtDuration);
    EXPECT_DOUBLE_EQ(options.durationSeconds, 10.0);
    End();
}

TEST_F(RecPageTest, EachStopCodeShowsItsBoxAndRestoresTheButton) {
    // A device is held: a failed transfer is a read error, not a missing device.
    SimDeviceSetup device;
    ASSERT_TRUE(device.Open());
    const MessageTextId texts[] = {MessageTextId::strRecErrRead, MessageTextId::strRecErrOutMemAs,
                                   MessageTextId::strRecErrOutMem, MessageTextId::strRecErrOutMemShow,
                                   MessageTextId::strRecErrOutTime};
    for (std::uint16_t c = 1; c <= 5; ++c) {
        SCOPED_TRACE(c);
        dialogs.messages.clear();
        PressRun();
        FireRunTimer();
        Record(100);
        End(c);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, Text(texts[c - 1]));
        EXPECT_EQ(dialogs.messages[0].icon, dialogs::Icon::Warning);
        EXPECT_FALSE(page.frameControls().sbRecRun->isChecked());
        EXPECT_TRUE(page.frameControls().sgRecMarker->isEnabled());
        EXPECT_EQ(page.ChannelSeries(1)->Count(), 100); // what was recorded stays
    }
}

TEST_F(RecPageTest, StopWhileRecordingAsksTheWorker) {
    PressRun();
    FireRunTimer();
    PressRun();
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(page.RunButtonDown()); // until the worker has ended
    End();
    EXPECT_FALSE(page.RunButtonDown());
}

TEST_F(RecPageTest, OnlyChannelStaysOnAndBothLimitThePeriodKnob) {
    page.frameControls().sbRecOnCh1->click(); // the only channel: back on
    EXPECT_TRUE(page.frameControls().sbRecOnCh1->isChecked());
    EXPECT_TRUE(page.ChannelOn(1));
    page.frameControls().sbRecOnCh2->click();
    EXPECT_TRUE(page.ChannelOn(2));
    const int limit = page.frameControls().knRecTimeDiv->IndexMaxEnable();
    EXPECT_EQ(kRecTimeDivPositions[static_cast<size_t>(limit - 1)], 1e-5);
}

TEST_F(RecPageTest, EmptyRecordingWindowFollowsZoom) {
    EXPECT_NEAR(Bottom().Minimum(), 0.0, 1e-15);
    EXPECT_NEAR(Bottom().Maximum(), kSecond, 1e-15);
    Find<QComboBox>("cbRecZoom")->setCurrentIndex(14); // 1:2
    page.cbRecZoomChange();
    EXPECT_NEAR(Bottom().Maximum(), 2 * kSecond, 1e-15);
    EXPECT_TRUE(Find<QToolButton>("sbRecZoomUndo")->isEnabled());
    page.sbRecZoomUndoClick();
    EXPECT_FALSE(Find<QToolButton>("sbRecZoomUndo")->isEnabled());
    EXPECT_NEAR(Bottom().Maximum(), kSecond, 1e-15);
}

TEST_F(RecPageTest, ScrollingBackHoldsTheViewWhileRecording) {
    PressRun();
    FireRunTimer();
    Record(20000);
    Repaint();
    QScrollBar* bar = Find<QScrollBar>("scbrRec");
    ASSERT_LT(bar->pageStep(), bar->maximum());
    bar->setValue(0);
    EXPECT_NEAR(Bottom().Minimum(), 0.0, 1e-12);
    // New points come in: the held window stays.
    Record(25000);
    EXPECT_NEAR(Bottom().Minimum(), 0.0, 1e-12);
    page.timerRecStallPosTimer(); // 10 s later
    Record(26000);
    EXPECT_NEAR(Bottom().Maximum(), page.RecDataEnd(), 1e-12);
    End();
}

// Counts the paints of the widgets it watches.
class RecPaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints[watched];
        return false;
    }
    std::map<QObject*, int> paints;
};

void RecSettle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

TEST_F(RecPageTest, ScrollBarMarkersAndReadoutsFollowTheDataWithoutAPaint) {
    RecMarkerTable& t = RecordWithAUserMarker();
    // No paint has run: what the page placed, it placed from the data and the axis alone.
    const ChartAxis& axis = Bottom();
    const RecScrollBar expected = RecScrollBarFor({axis.Minimum(), axis.Maximum()}, page.RecDataEnd());
    QScrollBar* bar = Find<QScrollBar>("scbrRec");
    EXPECT_EQ(bar->pageStep(), expected.page);
    EXPECT_EQ(bar->value(), expected.position);
    EXPECT_LT(bar->pageStep(), bar->maximum());
    EXPECT_EQ(t.Marker(2).line->x(), axis.PixelOf(19.5 * kSecond));
    EXPECT_TRUE(t.Marker(2).head->isVisibleTo(&page));
    const double t1 = axis.ValueAt(page.frameControls().imRecMarker_1->x() + 8);
    EXPECT_EQ(page.frameControls().lbRecMarker1Time->text(), RecTimeText(t1, false));
    EXPECT_FALSE(page.frameControls().lbRecMarker1VoltA->text().isEmpty());
    End();
}

TEST_F(RecPageTest, WhatChangedWhileHiddenIsPlacedAfterTheFirstPaint) {
    page.hide();
    PressRun();
    FireRunTimer();
    Record(20000);
    End();
    // A split puts channel A's zero a quarter below the top.
    page.miRecZeroCh1_10Click(25);
    page.show();
    RecSettle();
    const ChartAxis& axis = Bottom();
    const RecScrollBar expected = RecScrollBarFor({axis.Minimum(), axis.Maximum()}, page.RecDataEnd());
    QScrollBar* bar = Find<QScrollBar>("scbrRec");
    EXPECT_EQ(bar->pageStep(), expected.page);
    EXPECT_EQ(bar->value(), expected.position);
    Chart* chart = page.frameControls().chRec;
    EXPECT_EQ(page.frameControls().imRecZeroCh1->y(), chart->LeftAxis().PixelOf(0.0) - 7);
}

TEST_F(RecPageTest, NewPointsPaintThePageOnceAndNoPointsNotAtAll) {
    RecordWithAUserMarker();
    RecSettle();
    RecPaintCounter counter;
    Chart* chart = page.frameControls().chRec;
    QScrollBar* bar = Find<QScrollBar>("scbrRec");
    chart->installEventFilter(&counter);
    bar->installEventFilter(&counter);

    // The axis follows the newest points: the chart, the scroll bar and the marker move, and each is painted
    // once.
    Record(20500);
    RecSettle();
    EXPECT_EQ(counter.paints[chart], 1);
    EXPECT_EQ(counter.paints[bar], 1);

    // A step that brings nothing new paints nothing.
    counter.paints.clear();
    progress();
    page.timerRecFrameTimer();
    RecSettle();
    EXPECT_EQ(counter.paints[chart], 0);
    EXPECT_EQ(counter.paints[bar], 0);
    End();
}

TEST_F(RecPageTest, PointsWithinAFrameWaitForItsEnd) {
    PressRun();
    FireRunTimer();
    Publish(1000);
    EXPECT_EQ(page.ChannelSeries(1)->Count(), 1000);
    // The next packet within the frame is shown when the frame ends, with the one after it.
    Publish(2000);
    Publish(3000);
    EXPECT_EQ(page.ChannelSeries(1)->Count(), 1000);
    page.timerRecFrameTimer();
    EXPECT_EQ(page.ChannelSeries(1)->Count(), 3000);
    EXPECT_NEAR(Bottom().Maximum(), page.RecDataEnd(), 1e-15);
    // A frame without new points lets the next packet be shown at once.
    page.timerRecFrameTimer();
    EXPECT_FALSE(page.RecFrameTimer()->isActive());
    Publish(4000);
    EXPECT_EQ(page.ChannelSeries(1)->Count(), 4000);
    // The end shows what waited.
    Publish(5000);
    End();
    EXPECT_EQ(page.ChannelSeries(1)->Count(), 5000);
    EXPECT_FALSE(page.RecFrameTimer()->isActive());
}

TEST_F(RecPageTest, MarkerReadoutsNeedTwoPoints) {
    Repaint();
    EXPECT_TRUE(page.frameControls().lbRecMarker1VoltA->text().isEmpty());
    PressRun();
    FireRunTimer();
    Record(2000);
    End();
    Repaint();
    EXPECT_FALSE(page.frameControls().lbRecMarker1VoltA->text().isEmpty());
    EXPECT_TRUE(page.frameControls().lbRecMarker1VoltB->text().isEmpty());
    EXPECT_FALSE(page.frameControls().lbRecMarker1Time->text().startsWith('-'));
}

// ---- User markers

TEST_F(RecPageTest, AddingAMarkerUsesItsRowAtTheMiddleOfTheAxis) {
    dialogs.inputs = {QString(200, QChar('x'))};
    dialogs.colors = {QColor(255, 255, 0)};
    RecMarkerTable& t = page.Markers();
    page.frameControls().sgRecMarker->setCurrentCell(5, 1);
    page.sgRecMarkerDblClick();
    ASSERT_TRUE(t.Used(5));
    EXPECT_FALSE(t.Used(1));
    EXPECT_NEAR(t.Time(5), (Bottom().Minimum() + Bottom().Maximum()) / 2, 1e-15);
    EXPECT_EQ(t.Comment(5).size(), 128); // a 200-character comment keeps its first 128
    EXPECT_EQ(t.Colour(5), 0x00FFFFu);
    EXPECT_EQ(page.frameControls().sgRecMarker->item(5, 0)->foreground().color(),
              QColor(Qt::black)); // yellow: black text
    // A used row: a second double click changes nothing.
    page.sgRecMarkerDblClick();
    EXPECT_EQ(t.Colour(5), 0x00FFFFu);
    EXPECT_EQ(dialogs.inputRequests.size(), 1u);
}

TEST_F(RecPageTest, DefaultColourAndCancelledDialogs) {
    RecMarkerTable& t = page.Markers();
    page.frameControls().sgRecMarker->setCurrentCell(2, 1);
    // Cancel in the comment box, or in the colour dialog after a comment, adds nothing.
    page.sgRecMarkerKeyDown(Qt::Key_Insert);
    EXPECT_FALSE(t.Used(2));
    EXPECT_TRUE(dialogs.colorRequests.empty());
    dialogs.inputs = {QString("kept?")};
    page.sgRecMarkerKeyDown(Qt::Key_Insert);
    EXPECT_FALSE(t.Used(2));
    EXPECT_EQ(dialogs.colorRequests.size(), 1u);
    EXPECT_TRUE(page.frameControls().sgRecMarker->item(2, 1) == nullptr ||
                page.frameControls().sgRecMarker->item(2, 1)->text().isEmpty());
    // Confirmed without a choice of colour: the default colour.
    dialogs.inputs = {QString()};
    dialogs.colors = {RecMarkerColor(RecMarkerTable::kDefaultColour)};
    page.sgRecMarkerKeyDown(Qt::Key_Insert);
    ASSERT_TRUE(t.Used(2));
    EXPECT_EQ(t.Colour(2), RecMarkerTable::kDefaultColour);
    EXPECT_TRUE(t.Comment(2).isEmpty());
    EXPECT_EQ(page.frameControls().sgRecMarker->item(2, 0)->foreground().color(), QColor(Qt::white));
    // Editing: a cancelled box keeps the comment, a confirmed colour is taken.
    dialogs.inputs = {QString("first")};
    t.RecMarkerEditComment(2);
    t.RecMarkerEditComment(2);
    EXPECT_EQ(t.Comment(2), "first");
    dialogs.colors = {QColor(0, 0, 255)};
    t.RecMarkerEditColour(2);
    EXPECT_EQ(t.Colour(2), 0xFF0000u);
    page.sgRecMarkerKeyDown(Qt::Key_Delete);
    EXPECT_FALSE(t.Used(2));
}

TEST_F(RecPageTest, RowZeroNamesNoSlot) {
    RecMarkerTable& t = page.Markers();
    page.frameControls().sgRecMarker->setCurrentCell(0, 1);
    page.sgRecMarkerKeyDown(Qt::Key_Insert);
    page.sgRecMarkerDblClick();
    for (int slot = 1; slot <= RecMarkerTable::kSlots; ++slot)
        EXPECT_FALSE(t.Used(slot));
    t.RecMarkerCreate(0, 0, "", 0.0);
    t.RecMarkerCreate(100, 0, "", 0.0);
    EXPECT_FALSE(t.Used(0));
    EXPECT_FALSE(t.Used(100));
}

TEST_F(RecPageTest, MarkersHideOutsideTheWindowAndGoToShowsThem) {
    PressRun();
    FireRunTimer();
    Record(100000); // 100 s
    End();
    RecMarkerTable& t = page.Markers();
    t.askComment = t.askColour = false;
    t.RecMarkerCreate(3, RecMarkerTable::kDefaultColour, "a", 0.3 * kSecond);
    t.RecMarkerCreate(7, RecMarkerTable::kDefaultColour, "b", 99.8 * kSecond);
    t.RecMarkerCreate(9, RecMarkerTable::kDefaultColour, "c", 50 * kSecond);
    Repaint();
    // The window is the last second: only 7 is in view.
    EXPECT_FALSE(t.Marker(3).head->isVisible());
    EXPECT_TRUE(t.Marker(7).head->isVisible());
    t.RecMarkerGoTo(3);
    EXPECT_NEAR(Bottom().Minimum(), 0.0, 1e-15);
    EXPECT_NEAR(Bottom().Maximum(), kSecond, 1e-12);
    Repaint();
    EXPECT_TRUE(t.Marker(3).head->isVisible());
    t.RecMarkerGoTo(7);
    EXPECT_NEAR(Bottom().Maximum(), page.RecDataEnd(), 1e-12);
    t.RecMarkerGoTo(9);
    EXPECT_NEAR(Bottom().Minimum(), 49.5 * kSecond, 1e-12);
    // Loading replaces all: deleting all leaves none.
    page.miRecMarkerDelAllClick();
    EXPECT_FALSE(t.Used(3));
    EXPECT_FALSE(t.Used(7));
    EXPECT_EQ(page.frameControls().sgRecMarker->item(7, 1)->text(), "");
}

TEST_F(RecPageTest, DraggedMarkerStopsAtTheEdgesWithoutNegativeTimes) {
    RecMarkerTable& t = page.Markers();
    t.RecMarkerCreate(4, RecMarkerTable::kDefaultColour, "", 0.5 * kSecond);
    Repaint();
    QLabel* head = t.Marker(4).head;
    const QRect plot = page.frameControls().chRec->PlotRect();
    page.RecMarkerMouseDown(head, QPoint(8, 4), Qt::LeftButton);
    page.RecMarkerMouseMove(head, QPoint(8 - 5000, 4));
    EXPECT_EQ(head->x(), plot.left() - 8);
    EXPECT_GE(t.Time(4), 0.0);
    page.RecMarkerMouseMove(head, QPoint(8 + 5000, 4));
    EXPECT_EQ(head->x(), plot.right() - 8);
    EXPECT_EQ(t.Marker(4).line->x(), plot.right() - 1);
    page.RecMarkerMouseUp(head);
    EXPECT_EQ(page.frameControls().sgRecMarker->currentRow(), 4);
}

// Axis labels that widen move the plot's edges (a volts knob, a zoom): the measurement markers stay on the
// plot, and what they read is the time at their place.
TEST_F(RecPageTest, MarkersStayOnThePlotWhenItsEdgesMove) {
    const RecFrameControls& f = page.frameControls();
    Chart& chart = *f.chRec;
    auto* zoom = Find<QComboBox>("cbRecZoom");
    auto zoomTo = [&](const char* item) {
        zoom->setCurrentIndex(zoom->findText(QString::fromLatin1(item)));
        page.cbRecZoomChange();
    };
    Repaint();
    RecSettle();
    const int left = chart.PlotRect().left();
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"volts 1 V", [&] { f.knRecCh1->SetIndexSelectData(9); }},
        {"a recording",
         [&] {
             PressRun();
             FireRunTimer();
             Record(3000);
             End();
         }},
        {"zoom 1:20", [&] { zoomTo("1:20"); }},
        {"zoom 1:1", [&] { zoomTo("1:1"); }},
        {"zoom 40:1", [&] { zoomTo("40:1"); }},
        {"volts 0.1 V", [&] { f.knRecCh1->SetIndexSelectData(0); }},
        {"volts 20 V", [&] { f.knRecCh1->SetIndexSelectData(28); }},
    };
    for (const Step& s : steps) {
        const bool first = &s == &steps[0];
        SCOPED_TRACE(s.what);
        s.act();
        Repaint();
        RecSettle();
        const QRect plot = chart.PlotRect();
        const ChartAxis& axis = chart.BottomAxis();
        for (QLabel* line : {f.imRecMarkerLine_1, f.imRecMarkerLine_2}) {
            EXPECT_GE(line->x(), plot.left() - 1);
            EXPECT_LE(line->x(), plot.right() - 1);
        }
        EXPECT_EQ(f.imRecMarker_1->x(), f.imRecMarkerLine_1->x() - 7);
        EXPECT_EQ(f.imRecMarker_2->x(), f.imRecMarkerLine_2->x() - 7);
        EXPECT_EQ(f.lbRecMarker1Time->text(), RecTimeText(axis.ValueAt(f.imRecMarker_1->x() + 8), false));
        EXPECT_EQ(f.lbRecMarker2Time->text(), RecTimeText(axis.ValueAt(f.imRecMarker_2->x() + 8), false));
        if (first) {
            EXPECT_NE(plot.left(), left); // the labels did widen
        }
    }
}

// "Time in us" writes the user markers' times in the grid as it does the read-outs, from the moment the
// options window closes.
TEST_F(RecPageTest, TimeInUsRewritesTheMarkerGrid) {
    RecMarkerTable& t = page.Markers();
    t.RecMarkerCreate(3, RecMarkerTable::kDefaultColour, "", 1.5 * kSecond + 0.25e-3 * kSecond);
    t.RecMarkerCreate(8, 0x00FFFF, "", 2.0 * kSecond);
    std::function<void(int)> setInUs;
    for (const OptionRow& row : page.Options())
        if (row.control == OptionControl(&OptionControls::cbRecTimeInUs)) setInUs = row.set;
    ASSERT_TRUE(setInUs);
    for (bool inUs : {true, false, true}) {
        setInUs(inUs ? 1 : 0);
        page.OptionsClosed();
        QTableWidget* grid = page.frameControls().sgRecMarker;
        for (int slot : {3, 8}) {
            const QString text = grid->item(slot, 1)->text();
            EXPECT_EQ(text, RecTimeText(t.Time(slot), inUs)) << slot << " in us " << inUs;
            // A cell's text keeps the style's focus margin on either side, or it is cut with an ellipsis.
            const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
            EXPECT_GE(grid->columnWidth(1), grid->fontMetrics().horizontalAdvance(text) + 2 * margin) << slot;
        }
    }
}

} // namespace
