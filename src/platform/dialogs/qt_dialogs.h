#pragma once

#include "platform/dialogs/dialogs.h"

#include <QPointer>
#include <QWidget>

namespace quarvel::dialogs {

// The default provider: QMessageBox, QFileDialog, QInputDialog and QColorDialog.
class QtDialogs : public DialogProvider {
public:
    void setParent(QWidget* parent) { parent_ = parent; }
    Answer message(const MessageRequest& request) override;
    std::optional<QString> openFile(const FileRequest& request) override;
    std::optional<QString> saveFile(const FileRequest& request) override;
    std::optional<QString> inputText(const InputRequest& request) override;
    std::optional<QColor> chooseColor(const QColor& initial) override;

private:
    QPointer<QWidget> parent_;
};

} // namespace quarvel::dialogs
