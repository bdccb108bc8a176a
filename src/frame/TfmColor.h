#pragma once

#include "frame/chart_colours.h"
#include "frame/handed_value.h"
#include "frame/settings.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <memory>
#include <vector>

class QTimer;

namespace Ui {
class TfmColor;
}

namespace quarvel {

class ColourBox;
class ChartSeries;
class TfmMain;

// The colours window "Color settings": colours and line widths of the four mode charts, with a preview,
// and the skin of the program. Its controls are the store of the chart colours (the settings file reads
// into and writes from them); OK puts them on the charts, Cancel and closing go back to what was applied
// last and to the skin in use when the window was shown.
class TfmColor : public QDialog {
    Q_OBJECT

public:
    explicit TfmColor(QWidget* parent = nullptr);
    ~TfmColor() override;

    Ui::TfmColor& ui() const { return *ui_; }
    // The nine boxes of group "Color" in their order, then cbColorAB.
    const std::array<ColourBox*, 10>& Boxes() const { return boxes_; }
    // What the controls hold.
    ChartColours BoxColours() const;

    // Puts the controls' settings on the preview (all ten boxes change through here).
    void cbFonChange();
    void udWidthChanging();
    void timerChangeWidthTimer();
    void udWidthABClick();
    void tntSkinListBoxClick();
    // Puts the settings on the main window's charts. A button as sender also re-runs the oscilloscope's
    // display mode; start-up and the setup-file reader call it without one.
    void btOKClick(QObject* sender);
    void btCancelClick();
    // Applies a skin program-wide and gives the main window's knobs its button face; false when there is
    // no skin of that name.
    bool ApplySkin(const QString& name);
    // The main window whose charts take the colours and whose knobs take the skin (the wiring hands it).
    void SetMainWindow(TfmMain* main);
    // The program's name of the skin in use, which the skin list shows and sets (the wiring hands it over).
    void SetSkinName(QString* name) { skinName_.Set(name); }

    // The preview's axis title again from the texts in use (a language load).
    void RefreshUnitTexts();

    // The keys of section color.
    std::vector<SettingsRow> SettingsRows();

    QTimer* timerChangeWidth = nullptr;
    ChartSeries* srColorChA = nullptr;
    ChartSeries* srColorChB = nullptr;
    ChartSeries* srColorAB = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

public slots:
    // Every close ends here; one that was neither OK nor Cancel runs the Cancel path.
    void done(int result) override;

private:
    struct Controls {
        std::array<int, 10> colours{};
        int width = 1;
        int widthAB = 1;
    };
    Controls Values() const;
    void SetValues(const Controls& values);
    void FormShow();
    void FillPreviewCurves();

    std::unique_ptr<Ui::TfmColor> ui_;
    QPointer<TfmMain> main_;
    std::array<ColourBox*, 10> boxes_{};
    Controls applied_;              // what the charts wear: Cancel and closing go back to it
    QString savedSkinName_;         // the skin in use when the window was shown
    HandedValue<QString> skinName_; // the name of the skin in use, kept in the settings file
    bool dialogHandled_ = false;    // OK or Cancel ran since the window was shown
    bool curvesFilled_ = false;
};

} // namespace quarvel
