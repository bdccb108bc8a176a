#pragma once

#include "frame/window_list.h"

#include <QPixmap>
#include <QWidget>

#include <memory>

namespace Ui {
class TfmLogo;
}

namespace quarvel {

// The splash window shown while the program's windows are created: a picture, a text line and a
// progress bar, driven from outside.
class TfmLogo : public QWidget, public SplashProgress {
    Q_OBJECT

public:
    explicit TfmLogo(QWidget* parent = nullptr);
    ~TfmLogo() override;

    // Sets the progress bar and the text and repaints at once (the event loop is not running yet).
    void setProgress(int percent, const QString& caption) override;

    int progress() const;
    QString caption() const;

private:
    std::unique_ptr<Ui::TfmLogo> ui;
};

// The splash window from its creation until the start-up frees it, else null. Program-wide: it is made
// before any other window and freed by a start-up step deep in the main window's first show.
extern TfmLogo* fmLogo;

// Creates the splash window, stores it in fmLogo and shows it.
TfmLogo* ShowSplash();

// Hides and frees the splash window; nothing when there is none.
void FreeSplash();

// The splash picture, 480 x 208.
QPixmap DrawSplashPicture();

} // namespace quarvel
