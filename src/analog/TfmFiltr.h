#pragma once

#include "device/filter_curve.h"
#include "frame/file_dialogs.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QLineEdit;

namespace Ui {
class TfmFiltr;
}

namespace quarvel {

class Chart;
class ChartSeries;

// The filter-curve editor: one channel's gain curve on a chart. A click on the line inserts a point,
// Ctrl+click deletes one, a drag moves it within its neighbours; three edits set the limits, two switches
// the units; curves go to and come from small INI files.
class TfmFiltr : public QWidget {
    Q_OBJECT

public:
    explicit TfmFiltr(QWidget* parent = nullptr);
    ~TfmFiltr() override;

    // The page's filtration-settings button: the curve to edit, the check box that switches it on and the
    // page's option that ticks the box on leaving the editor.
    void EditCurve(TRFilterCurve* curve, QAbstractButton* filtrationCheckBox, std::function<bool()> autoOn);

    void FormShow();
    // The unit texts, the chart's titles and hint again from the texts in use (a language load).
    void RefreshUnitTexts();
    void SetDefaultCurve();
    void LoadCurve();
    void DrawCurve();
    void ApplyKmax();
    void ApplyKmin();
    void ApplyFmax();
    // Enter in a limit edit applies it; true when the key was taken.
    bool edKmaxKeyDown(int key);
    bool edKminKeyDown(int key);
    bool edFmaxKeyDown(int key);
    void spbtKdBClick();
    void spbtFlogClick();
    void spbtNewClick();
    void spbtSaveClick();
    void spbtOpenClick();
    void spbtExitClick();
    void InsertPoint(int index, double f, double k); // 1-based, as the grid of points counts
    void DeletePoint(int index);                     // 1-based

    // Editing on the chart, in chart pixels.
    void chFiltrMouseDown(QPoint at, bool ctrl);
    void chFiltrMouseMove(QPoint at);
    void chFiltrMouseUp();

    TRFilterCurve* CurFilterCurve = nullptr;
    QAbstractButton* CurFiltrationCheckBox = nullptr;
    std::function<bool()> CurAutoOn;
    int FiltrDragIndex = -1;
    QString FiltrStatusText;

    Chart* chFiltr() const;
    ChartSeries* srFiltr() const { return series_; }

    // The program's dialog folders, which the window's file dialogs start in and remember (the wiring hands
    // them over; a window on its own keeps its own).
    void SetDialogFolders(DialogFolders* folders) { folders_.Set(folders); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowLimits();
    void ShowStatus();
    void ApplyLimit(QLineEdit* edit, int which);

    std::unique_ptr<Ui::TfmFiltr> ui;
    ChartSeries* series_ = nullptr;
    QPoint downAt_;
    QPoint lastAt_;
    WindowDialogFolders folders_;
};

} // namespace quarvel
