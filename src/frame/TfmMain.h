#pragma once

#include <QMainWindow>

class QGuiApplication;

namespace quarvel {

inline constexpr char kProgramTitle[] = "Quarvel basic 3.82";

// The main window: the program's main form. Closing it ends the program.
class TfmMain : public QMainWindow {
    Q_OBJECT

public:
    // Sets fmMain before anything else runs, so code reached from the constructor finds the window.
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // Repaints the knob controls (their look follows the system colours, which may change while the
    // program is inactive).
    void ApplicationActivate();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs once, when the window is shown for the first time.
    void FormShow();

    bool shownOnce_ = false;
    bool shutDown_ = false;
};

// The main window while it exists, else null.
extern TfmMain* fmMain;

// Binds the application's activation to fmMain->ApplicationActivate(); bound before any window exists.
void BindApplicationActivate(QGuiApplication& app);

// What the activation binding runs: reaches the main window at the moment it runs. False (nothing done)
// while the main window does not exist.
bool HandleApplicationActivate();

} // namespace quarvel
