#pragma once

#include "frame/file_dialogs.h"

#include <QWidget>

#include <array>
#include <memory>

class QPlainTextEdit;
class QTabWidget;

namespace Ui {
class TfmRemark;
}

namespace quarvel {

// The remarks window "Comments": one free-text remark per mode page, kept for the whole run (the data files
// store the remark of their page). Not modal; the remark of the shown tab can be cleared, read from a text
// file and saved to one.
class TfmRemark : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 420;
    static constexpr int kMinimumHeight = 200;

    explicit TfmRemark(QWidget* parent = nullptr);
    ~TfmRemark() override;

    Ui::TfmRemark& ui() const { return *ui_; }
    QTabWidget* pgcntrRem() const;
    // The memo of a mode page (index as the main window's page control).
    QPlainTextEdit* Memo(int page) const { return memos_[static_cast<size_t>(page)]; }
    // The memo of the shown tab (any tab but the first three gives the logic analyser's).
    QPlainTextEdit* ActiveMemo() const;
    // Shows the tab of a mode page.
    void SelectPage(int page);

    void spbtNewClick();
    void spbtOpenClick();
    void spbtSaveClick();

    // The program's dialog folders, which the window's file dialogs start in and remember (the wiring hands
    // them over; a window on its own keeps its own).
    void SetDialogFolders(DialogFolders* folders) { folders_.Set(folders); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The memo shows the page's stored remark (when it was set from elsewhere, e.g. a data file).
    void ShowStoredRemark(int page);

    std::unique_ptr<Ui::TfmRemark> ui_;
    std::array<QPlainTextEdit*, 4> memos_{};
    WindowDialogFolders folders_;
};

} // namespace quarvel
