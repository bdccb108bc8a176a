/*
 * Drives the LAN page's generator editor through its real widgets, then checks that the generator
 * table, the grid's binary and hex columns, the bus copy and the plotted summary agree. Key and
 * mouse events go straight to line edits, the grid's cell editor and the chart. The fixture shows
 * the page with an empty acquisition and switches bus B into generator mode before each test, so
 * every test starts with the editor live. Grid row 0 is a header, so step n sits on row n + 1.
 * File dialogs and message boxes are fakes that hand out queued paths and answers and record the
 * messages shown.
 */
#include "logic/LANGeneratorEditor.h"

#include "language/file_refusal.h"
#include "language/message_texts.h"
#include "logic/LANInstrumentPage.h"
#include "logic/lan_channels.h"
#include "platform/chart/chart.h"
#include "support/fake_dialogs.h"
#include "support/temp_home.h"
#include "ui_LANInstrumentPage.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// Sends a press and then a release straight to the widget, whatever has focus, so any key filter
// on that widget sees both; text is the character the key types.
void KeyClick(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// The key code comes from the upper-case letter, which is how Qt codes letter keys, while the
// event text keeps the typed case: "fxF" sends Key_F with "f", Key_X with "x" and Key_F with "F".
void KeyClicks(QWidget* w, const QString& text) {
    for (QChar ch : text)
        KeyClick(w, ch.toUpper().unicode(), QString(ch));
}

// A release reports no buttons held, while a press or move reports the one button, as a real mouse
// does; the global position is mapped from the widget point.
void Mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint p) {
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class GeneratorEditorTest : public ::testing::Test {
protected:
    // An empty acquisition means nothing can run. Checking the generator button does not switch
    // the mode by itself, so its click handler is called. Pending events are then processed so the
    // grid and chart are laid out before the test reads pixels or cells.
    void SetUp() override {
        page.SetAcquisition({});
        page.resize(1300, 800);
        page.show();
        page.ui().sbLANModeBusG->setChecked(true);
        page.sbLANModeBusGClick();
        QApplication::processEvents();
    }
    LanGeneratorEditor& ed() { return page.Generator(); }
    Ui::LANInstrumentPage& c() { return ed().controls(); }
    QTableWidget& grid() { return *ed().Grid(); }
    void Select(int a, int b) { ed().SelectSteps(a, b); }
    // Row step + 1 skips the header row; column 1 is the binary text and column 2 the hex text.
    QString Cell(int step, int column) { return grid().item(step + 1, column)->text(); }

    // The file dialogs start in working folders, made in the program folder as they are asked for.
    TempHome home;
    // Declared before page, so the fakes exist while the page is built and are destroyed after it.
    FakeDialogs dialogs;
    LANInstrumentPage page;
};

TEST_F(GeneratorEditorTest, OperationsRewriteGridAndPlot) {
    // Steps 10 to 14 are selected, and step 10 starts at 0xFE; incrementing by 3 gives 0xFE, 0x01
    // (0x101 wrapped to 8 bits), 0x04, 0x07 and 0x0A, so step 14 ends at 0x0A.
    Select(10, 14);
    page.GeneratorTable[10] = 0xFE;
    c().spbtLANGeneratorStep->setText("3");
    c().spbtLANGeneratorINC->click();
    EXPECT_EQ(page.GeneratorTable[14], 0x0A);
    EXPECT_EQ(Cell(14, 2), "0A");
    EXPECT_EQ(Cell(14, 1), "00001010");
    EXPECT_EQ(page.Generator().BusCopy()[14], 0x0A);
    EXPECT_EQ(page.Store().Summary(LanSource::Generator).Samples()[14], 0x0A);
    // The selection label counts from one, so steps 10 to 14 read as 11 to 15.
    EXPECT_EQ(page.ui().grboxLANGenerator->findChild<QLabel*>("lbLANGeneratorSelectCell")->text(),
              FormatText(MessageTextId::strSelectBy, {11, 15}));
}

TEST_F(GeneratorEditorTest, ChannelOperationWithAnEmptyEditUsesChannelZero) {
    // An emptied channel edit is refilled with "0", and bit 0 is set across steps 0 to 3 only;
    // step 4, just outside the selection, keeps 0.
    Select(0, 3);
    c().edLANGeneratorCh1->clear();
    c().spbtLANGeneratorCh1->click();
    EXPECT_EQ(c().edLANGeneratorCh1->text(), "0");
    EXPECT_EQ(page.GeneratorTable[0], 0x01);
    EXPECT_EQ(page.GeneratorTable[3], 0x01);
    EXPECT_EQ(page.GeneratorTable[4], 0x00);
}

TEST_F(GeneratorEditorTest, ChannelAndStepEditsFilterKeys) {
    c().edLANGeneratorCh0->clear();
    // Of "9x5" only "5" stays in the channel edit, and of "0a7" only "7" stays in the step edit.
    KeyClicks(c().edLANGeneratorCh0, "9x5");
    EXPECT_EQ(c().edLANGeneratorCh0->text(), "5");
    c().spbtLANGeneratorStep->clear();
    KeyClicks(c().spbtLANGeneratorStep, "0a7");
    EXPECT_EQ(c().spbtLANGeneratorStep->text(), "7");
}

TEST_F(GeneratorEditorTest, CopyPasteAndUpAtTheTop) {
    // Steps 0 to 4 hold 1 to 5; the grid is refreshed over that range so its cells match the
    // table.
    for (int k = 0; k < 5; ++k)
        page.GeneratorTable[static_cast<size_t>(k)] = static_cast<std::uint8_t>(k + 1);
    page.GeneratorRefreshGrid(0, 4);
    // Paste stays disabled until something has been copied.
    EXPECT_FALSE(c().spbtPasteGeneratorData->isEnabled());
    Select(0, 1);
    c().spbtCopyGeneratorData->click();
    EXPECT_TRUE(c().spbtPasteGeneratorData->isEnabled());
    // Pasting the two copied steps (1 and 2) at 1540 fills 1540 and 1541, and the selection moves
    // to 1542, the row after the block.
    Select(1540, 1540);
    c().spbtPasteGeneratorData->click();
    EXPECT_EQ(page.GeneratorTable[1540], 1);
    EXPECT_EQ(page.GeneratorTable[1541], 2);
    int a = -1, b = -1;
    ASSERT_TRUE(ed().Selection(a, b));
    EXPECT_EQ(a, 1542); // the row after the pasted block
    Select(0, 2);
    // Moving steps 0 to 2 up leaves 2 at step 0 and 0 at step 2; the selection stays on 0 to 2,
    // since there is no step above 0.
    c().spbtUpGeneratorData->click();
    EXPECT_EQ(page.GeneratorTable[0], 2);
    EXPECT_EQ(page.GeneratorTable[2], 0);
    ASSERT_TRUE(ed().Selection(a, b));
    EXPECT_EQ(a, 0); // never the header row
    EXPECT_EQ(b, 2);
    // At step 1543, the last of the 1544 steps, moving down keeps the selection where it is.
    Select(1543, 1543);
    c().spbtDownGeneratorData->click();
    ASSERT_TRUE(ed().Selection(a, b));
    EXPECT_EQ(a, 1543);
    EXPECT_EQ(b, 1543);
    // Leaving the generator mode empties the clipboard.
    page.ui().sbLANModeBusG->setChecked(false);
    page.sbLANModeBusGClick();
    EXPECT_EQ(page.Generator().Clipboard().count, 0);
}

TEST_F(GeneratorEditorTest, EditModeTypesHexAndCommitsFF) {
    // Row 5 is step 4; edit mode opens the cell editor and disables the All0 button while it
    // lasts.
    grid().setCurrentCell(5, 2);
    page.ui().grboxLANGenerator->findChild<QToolButton*>("spbtLANGeneratorSelectEdit")->click();
    EXPECT_TRUE(ed().EditMode());
    EXPECT_FALSE(c().spbtLANGeneratorAll0->isEnabled());
    QApplication::processEvents();
    auto* editor = grid().viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // In the hex column "x" is dropped and both cases of "f" are kept, leaving "fF".
    KeyClicks(editor, "fxF");
    EXPECT_EQ(editor->text(), "fF");
    // Return commits 0xFF to step 4, rewrites both columns, and moves the current row down to 6.
    KeyClick(editor, Qt::Key_Return, "\r");
    EXPECT_EQ(page.GeneratorTable[4], 0xFF);
    EXPECT_EQ(Cell(4, 1), "11111111");
    EXPECT_EQ(Cell(4, 2), "FF");
    EXPECT_EQ(grid().currentRow(), 6);
}

TEST_F(GeneratorEditorTest, BinaryColumnDropsOtherKeys) {
    grid().setCurrentCell(1, 1);
    page.ui().grboxLANGenerator->findChild<QToolButton*>("spbtLANGeneratorSelectEdit")->click();
    QApplication::processEvents();
    auto* editor = grid().viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->clear();
    // The binary column keeps only 0 and 1: "1x2a0000001" loses x, 2 and a and leaves eight
    // digits, "10000001", which is 0x81.
    KeyClicks(editor, "1x2a0000001");
    EXPECT_EQ(editor->text(), "10000001");
    ed().GeneratorCommitCell();
    EXPECT_EQ(page.GeneratorTable[0], 0x81);
}

TEST_F(GeneratorEditorTest, PastedCellTextIsFiltered) {
    // Row 3 is step 2; "G" is filtered out of the text given to the cell, leaving "1".
    ed().CommitCellText(3, 2, "G1");
    EXPECT_EQ(page.GeneratorTable[2], 0x01);
}

TEST_F(GeneratorEditorTest, MouseDrawingOnBusB) {
    Chart& chart = *page.ui().chLAN;
    QApplication::processEvents();
    const QRect plot = chart.PlotRect();
    ASSERT_GT(plot.width(), 100);
    const double w = page.Store().StepX(LanSource::Generator);
    ASSERT_GT(w, 0.0);
    // Bus B lines are drawn as levels, B.0 at 7 and B.3 at 4; the extra 0.5 puts the pointer in
    // the middle of the line's band.
    const int yB3 = chart.LeftAxis().PixelOf(4.5); // line B.3: level 4
    // Steps counted from the first one in view.
    const int base = static_cast<int>(std::ceil(chart.BottomAxis().Minimum() / w)) + 1;
    // The half-step offset keeps the pointer inside a step, so pixel rounding does not land it on
    // a boundary.
    const auto xOf = [&](int step) { return chart.BottomAxis().PixelOf((base + step + 0.5) * w); };
    page.GeneratorTable.fill(0xFF);
    page.GeneratorRefreshGrid(0, kGeneratorLastStep);
    // The step is worked out from the pixel actually used, because rounding to whole pixels can
    // put the pointer in a different step from the one intended.
    const int k = static_cast<int>(std::trunc(chart.BottomAxis().ValueAt(xOf(3)) / w));
    Mouse(&chart, QEvent::MouseButtonPress, Qt::RightButton, QPoint(xOf(3), yB3));
    Mouse(&chart, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(xOf(3), yB3));
    // A right click clears B.3 in that one step only: 0xFF becomes 0xF7, and the next step stays
    // 0xFF.
    EXPECT_EQ(page.GeneratorTable[static_cast<size_t>(k)], 0xF7);
    EXPECT_EQ(page.GeneratorTable[static_cast<size_t>(k + 1)], 0xFF);
    // A drag with the left button sets a run on B.0 (level 7).
    page.GeneratorTable.fill(0);
    page.GeneratorRefreshGrid(0, kGeneratorLastStep);
    const int yB0 = chart.LeftAxis().PixelOf(7.5);
    Mouse(&chart, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(xOf(2), yB0));
    // Every step the drag crosses, from the press to the release, gets B.0 set, and the step after
    // the release stays clear.
    Mouse(&chart, QEvent::MouseMove, Qt::LeftButton, QPoint(xOf(10), yB0));
    Mouse(&chart, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(xOf(10), yB0));
    const int first = static_cast<int>(std::trunc(chart.BottomAxis().ValueAt(xOf(2)) / w));
    const int last = static_cast<int>(std::trunc(chart.BottomAxis().ValueAt(xOf(10)) / w));
    for (int s = first; s <= last; ++s)
        EXPECT_EQ(page.GeneratorTable[static_cast<size_t>(s)], 0x01) << s;
    EXPECT_EQ(page.GeneratorTable[static_cast<size_t>(last + 1)], 0x00);
    EXPECT_EQ(Cell(first, 2), "01");
}

TEST_F(GeneratorEditorTest, OpenAndSaveThroughTheDialogs) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.dat");
    page.GeneratorTable.fill(0x33);
    // The queued name has no extension; the saved file appears as p.dat and holds the whole table,
    // 1544 bytes.
    dialogs.saveFiles.push_back(dir.filePath("p"));
    c().spbtSaveGeneratorData->click();
    EXPECT_EQ(QFile(path).size(), 1544);
    page.GeneratorTable.fill(0x44);
    // An unreadable file leaves the table and says so.
    dialogs.openFiles.push_back(dir.filePath("missing.dat"));
    c().spbtOpenGeneratorData->click();
    // A file that cannot be read leaves the table at 0x44 and shows exactly one message, which
    // names the file.
    EXPECT_EQ(page.GeneratorTable[0], 0x44);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains("missing.dat"));
    // An empty file is no pattern: it is refused in words and the table stays.
    const QString empty = dir.filePath("empty.dat");
    {
        QFile e(empty);
        ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    }
    dialogs.messages.clear();
    dialogs.openFiles.push_back(empty);
    c().spbtOpenGeneratorData->click();
    EXPECT_EQ(page.GeneratorTable[0], 0x44);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, FileRefusalMessage(empty, Text(MessageTextId::strFileEmpty)));
    dialogs.openFiles.push_back(path);
    c().spbtOpenGeneratorData->click();
    // A valid file replaces the table, and the grid is refreshed to match.
    EXPECT_EQ(page.GeneratorTable[100], 0x33);
    EXPECT_EQ(Cell(100, 2), "33");
    // Without a dialog a missing file is silent.
    page.SetGeneratorFileName(dir.filePath("absent.dat"));
    // Called directly, with no dialog, a missing file shows nothing, so the message count stays at
    // 1.
    page.spbtOpenGeneratorDataClick();
    EXPECT_EQ(dialogs.messages.size(), 1u);
    // Saving over an existing file asks first.
    dialogs.saveFiles.push_back(path);
    // With the answer No to the overwrite question, the file keeps the 0x33 it was saved with,
    // even though the table now holds 0x55.
    dialogs.answers.push_back(dialogs::Answer::No);
    page.GeneratorTable.fill(0x55);
    c().spbtSaveGeneratorData->click();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(static_cast<std::uint8_t>(f.readAll()[0]), 0x33);
    // New clears the whole table to 0 and refreshes the grid.
    c().spbtNewGeneratorData->click();
    EXPECT_EQ(page.GeneratorTable[7], 0);
    EXPECT_EQ(Cell(7, 1), "00000000");
}

TEST_F(GeneratorEditorTest, RenamingKeepsEveryListsSelection) {
    Ui::LANInstrumentPage& pc = page.ui();
    // Index 3 is chosen before renaming, so the refresh must keep it.
    pc.cbLANTriggerEdgeCh->setCurrentIndex(3);
    page.LANChannelNames[0] = "CLK";
    page.LANChannelNames[8] = "OUT0";
    page.LANRefreshChannelCombos();
    EXPECT_EQ(pc.cbLANTriggerEdgeCh->itemText(0), "CLK");
    EXPECT_EQ(pc.cbLANTriggerEdgeCh->currentIndex(), 3);
    EXPECT_EQ(pc.cbLANPassImpulsCh->itemText(0), "CLK");
    QComboBox busB;
    // The bus B list has eight lines starting at channel 8 ("OUT0"). Its Tag property holds that
    // first channel, so current index plus Tag gives the channel number.
    page.LANFillChannelCombo(&busB, true, false);
    EXPECT_EQ(busB.count(), 8);
    EXPECT_EQ(busB.currentIndex(), 0); // an empty list starts on its first line, not on -1
    EXPECT_EQ(busB.itemText(0), "OUT0");
    EXPECT_EQ(busB.currentIndex() + busB.property("Tag").toInt(), 8);
    busB.setCurrentIndex(5);
    // Refilling the list keeps the chosen line (5) and takes up the names again.
    page.LANFillChannelCombo(&busB, true, false);
    EXPECT_EQ(busB.currentIndex(), 5);
    EXPECT_EQ(busB.itemText(0), "OUT0");
}

TEST_F(GeneratorEditorTest, GotoTimePutsAMarkerInView) {
    QApplication::processEvents();
    const double w = page.Store().StepX(LanSource::Generator);
    // Asks for marker 2 at 1000 step periods. The marker then stands within two plot steps of step
    // 1000, the view moves to include it, and any search position is reset to -1.
    page.LANGotoTime(8, 2, 1000 * page.LANStepPeriod());
    QApplication::processEvents();
    EXPECT_NEAR(page.LANMarker2Time, 1000 * w, 2 * w);
    const ChartAxis& axis = page.ui().chLAN->BottomAxis();
    EXPECT_LE(axis.Minimum(), page.LANMarker2Time);
    EXPECT_GE(axis.Maximum(), page.LANMarker2Time);
    EXPECT_EQ(page.LANFindIndex, -1);
}

TEST_F(GeneratorEditorTest, SelectByMarkersTakesTheStepsBetweenThem) {
    QApplication::processEvents();
    const LanLineFacts b0 = page.Store().Line(8);
    ASSERT_TRUE(b0.hasPoints);
    const double w = b0.step;
    const double lo = page.ui().chLAN->BottomAxis().Minimum();
    // Marker 2 is put ten steps right of the first step in view, and marker 1 twenty steps after
    // it; the selection spans them, within one step at each end.
    const int first = static_cast<int>(std::ceil(lo / w)) + 10;
    page.LANPutMarker(2, first * w);
    page.LANPutMarker(1, (first + 20) * w);
    page.GeneratorSelectByMarkers();
    int a = -1, b = -1;
    ASSERT_TRUE(ed().Selection(a, b));
    EXPECT_NEAR(a, first, 1);
    EXPECT_NEAR(b, first + 20, 1);
}

} // namespace
