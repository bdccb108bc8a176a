#pragma once

#include "frame/options_table.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

class QTabWidget;

namespace Ui {
class TfmOptions;
}

namespace quarvel {

class ModePage;
class TfmMain;

// The options window "Options": the option variables of the four mode pages on four tabs. The variables
// belong to the pages; the window copies them into its controls (spCancelClick) and back (spOKClick). Every
// close that is not an accepted OK shows the variables again, so nothing typed survives a Cancel.
class TfmOptions : public QDialog {
    Q_OBJECT

public:
    explicit TfmOptions(QWidget* parent = nullptr);
    ~TfmOptions() override;

    Ui::TfmOptions& ui() const { return *ui_; }
    // The controls the pages' option rows name.
    const OptionControls& Controls() const { return controls_; }
    QTabWidget* pgcntrOptions() const;
    // Shows the tab of a mode page (index as the main window's page control).
    void SelectPage(int page);

    // OK: every control goes into its variable and the window closes. With no bus-A channel box checked the
    // mask keeps its old value, the warning is shown, the logic-analyser tab comes up and the window stays.
    void spOKClick();
    // Every variable into its control (also run by the start-up and the setup-file reader).
    void spCancelClick();
    // Whether the last spOKClick took the values.
    bool OptionsOkPressed() const { return okPressed_; }

    // Every page's options, page by page in tab order.
    std::vector<OptionRow> OptionRows() const;

    // The period and rate lists follow the pages' knobs; built when the window is made and on showing.
    void FillKnobLists();
    // The main window whose pages own the variables (the wiring hands it); the lists follow its knobs.
    void SetMainWindow(TfmMain* main);

protected:
    void showEvent(QShowEvent* event) override;

public slots:
    // Every close ends here (OK, Cancel, Esc, the close box).
    void done(int result) override;

private:
    ModePage* PageOf(int page) const;
    void FormCloseQuery();
    void RecShowMarkerValues();
    void ControlToVariable(const OptionRow& row);
    void VariableToControl(const OptionRow& row);

    std::unique_ptr<Ui::TfmOptions> ui_;
    OptionControls controls_;
    QPointer<TfmMain> main_;
    bool okPressed_ = false;
};

} // namespace quarvel
