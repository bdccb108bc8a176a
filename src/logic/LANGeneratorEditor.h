#pragma once

#include "device/usb_decode.h"
#include "logic/lan_generator.h"

#include <QObject>
#include <QPoint>
#include <memory>

class QAbstractButton;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QTableWidget;
class QLabel;

namespace Ui {
class LANInstrumentPage;
}

namespace quarvel {

class LANInstrumentPage;
class Chart;
class TfmMain;

// The generator group of the logic-analyser page: the step grid with its select and edit modes, the bit
// operations, clipboard, moves, the pattern file and drawing with the mouse on bus B's lines.
class LanGeneratorEditor : public QObject {
    Q_OBJECT
public:
    explicit LanGeneratorEditor(LANInstrumentPage& page);
    ~LanGeneratorEditor() override;

    // The page's controls (this helper's share of them are its search/generator groups).
    Ui::LANInstrumentPage& controls() const { return *controls_; }
    QTableWidget* Grid() const { return grid_; }

    // Rewrites the text columns of steps First..Last and plots them.
    void GeneratorRefreshGrid(int First, int Last);
    void GeneratorCommitCell();
    void GeneratorShowSelection();
    void GeneratorSelectByMarkers();
    // The selected steps a..b (select mode); false when nothing is selected.
    bool Selection(int& a, int& b) const;
    void SelectSteps(int a, int b);
    bool EditMode() const;
    // Generator mode ended: the clipboard is emptied.
    void ClearClipboard();
    const GeneratorClipboardData& Clipboard() const { return GeneratorClipboard; }
    // Steps First..Last of the table into the bus copy.
    void CopyToBus(int First, int Last);
    const TDataBus& BusCopy() const { return GeneratorBusData; }

    void spbtLANGeneratorSelectEditClick();
    void GeneratorOperationClick(GeneratorOp op);
    void spbtCutGeneratorDataClick();
    void spbtCopyGeneratorDataClick();
    void spbtPasteGeneratorDataClick();
    void spbtUpGeneratorDataClick();
    void spbtDownGeneratorDataClick();
    void spbtNewGeneratorDataClick();
    // With a dialog the user picks the file; without one the dialog's current file name is loaded silently.
    void spbtOpenGeneratorDataClick(bool withDialog);
    void spbtSaveGeneratorDataClick();
    // The file the open dialog holds (the program's "test.dat" in calibration mode).
    void SetOpenFileName(const QString& path) { openFileName_ = path; }
    QString OpenFileName() const { return openFileName_; }
    // The file last saved, else the file last opened (a user setup names it); empty without either.
    QString PatternFileName() const { return saveFileName_.isEmpty() ? openFileName_ : saveFileName_; }

    // Cell editing: the text a cell editor holds when it closes (typed or pasted).
    void CommitCellText(int row, int column, const QString& text);
    void strgridLANGeneratorDblClick();
    // Keys typed into the channel edits (all four) and the step edit: whether they go into the edit.
    bool edLANGeneratorCh0KeyPress(QChar key);
    bool spbtLANGeneratorStepKeyPress(QChar key);
    // The grid's cell editor: opening on a cell (its digits and length; the cell is remembered), the text
    // it starts with (an empty cell as zeros), and its keys (true when taken: Enter commits and goes one row
    // down, other characters outside the column's digits are dropped).
    void strgridLANGeneratorGetEditMask(QLineEdit* edit, int row, int column);
    QString strgridLANGeneratorGetEditText(int column, const QString& text) const;
    bool strgridLANGeneratorKeyPress(QLineEdit* edit, const QKeyEvent& key);
    // Leaving the grid and selecting another cell commit the edit in progress.
    void strgridLANGeneratorExit();
    void strgridLANGeneratorSelectCell(int row, int column);

    // Drawing on the chart (generator mode): pixel positions in the chart.
    void chLANMouseDown(Qt::MouseButton button, QPoint p);
    void chLANMouseMove(QPoint p);
    void chLANMouseUp(QPoint p);
    bool Drawing() const { return GeneratorDrawing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class CellDelegate;
    void BuildControls();
    void ConnectHandlers();
    void WriteRow(int step);
    void SetOperationButtonsEnabled(bool on);
    void SyncHeader();
    double TimeAt(int x) const;
    double StepWidth() const;
    void DrawSteps(int first, int last);

    LANInstrumentPage& page_;
    std::array<std::uint8_t, GeneratorTableSize>& GeneratorTable; // the page's
    // A copy of the table (2048 entries) that serves as bus B's data while the generator drives it.
    TDataBus GeneratorBusData = TDataBus(2048, 0);
    // The steps last cut or copied and their count (0: empty).
    GeneratorClipboardData GeneratorClipboard;
    Ui::LANInstrumentPage* controls_;
    QTableWidget* grid_ = nullptr;
    QAbstractButton* selectEdit_ = nullptr;
    QLabel* selectLabel_ = nullptr;
    Chart* chart_ = nullptr;
    QString openFileName_;
    QString saveFileName_;

    int GeneratorEditCol = 0;
    int GeneratorEditRow = 0;
    bool GeneratorCellEdited = false;
    bool GeneratorDrawing = false;
    bool GeneratorDrawClick = false;
    bool GeneratorDrawSet = true;
    std::uint8_t GeneratorDrawMask = 0;
    int GeneratorDrawLastX = 0;
    int GeneratorDrawLastY = 0;
};

} // namespace quarvel
