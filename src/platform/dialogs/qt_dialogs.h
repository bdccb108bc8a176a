/*
 * Declares QtDialogs, the DialogProvider that answers each request with a standard Qt dialog built
 * for that call alone, so its only state is the parent widget.
 */
#pragma once

#include "platform/dialogs/dialogs.h"

#include <QPointer>
#include <QWidget>

namespace quarvel::dialogs {

// The default provider: QMessageBox, QFileDialog, QInputDialog, QColorDialog, QPrintDialog and
// QPrintPreviewDialog.
class QtDialogs : public DialogProvider {
public:
    void setParent(QWidget* parent) { parent_ = parent; }
    Answer message(const MessageRequest& request) override;
    std::optional<QString> openFile(const FileRequest& request) override;
    std::optional<QString> saveFile(const FileRequest& request) override;
    std::optional<QString> inputText(const InputRequest& request) override;
    std::optional<QColor> chooseColor(const QColor& initial) override;
    bool print(QPrinter& printer) override;
    void printPreview(QPrinter& printer, const std::function<void(QPrinter*)>& paint) override;

private:
    // A QPointer turns null when its widget is destroyed, so later dialogs open without a parent.
    QPointer<QWidget> parent_;
};

} // namespace quarvel::dialogs
