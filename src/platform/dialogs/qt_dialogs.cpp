/*
 * Shows the program's dialog requests with Qt's standard dialogs. Each method builds its dialog on
 * the stack, parented to the stored parent widget, runs it modally with exec() and turns the
 * outcome into an Answer, an empty optional on cancel, or a bool. The two file dialogs prefer the
 * request's owner as parent, share Prepare and Run, and show icons and types judged from file
 * names alone.
 */
#include "platform/dialogs/qt_dialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace quarvel::dialogs {

namespace {

// Icon::None, and any value not listed, gives a box without an icon.
QMessageBox::Icon ToQtIcon(Icon icon) {
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Each program flag present adds its Qt button; an empty set falls back to Ok, so the box always
// has a button that closes it.
QMessageBox::StandardButtons ToQtButtons(Buttons buttons) {
    QMessageBox::StandardButtons qt;
    if (buttons & Ok) qt |= QMessageBox::Ok;
    if (buttons & Cancel) qt |= QMessageBox::Cancel;
    if (buttons & Yes) qt |= QMessageBox::Yes;
    if (buttons & No) qt |= QMessageBox::No;
    if (buttons & Abort) qt |= QMessageBox::Abort;
    if (buttons & Retry) qt |= QMessageBox::Retry;
    if (buttons & Ignore) qt |= QMessageBox::Ignore;
    if (!qt) qt = QMessageBox::Ok;
    return qt;
}

// exec() of a box with standard buttons returns the one pressed; a value outside the seven mapped
// ones gives Answer::None.
Answer FromQtButton(int button) {
    switch (button) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Abort:
        return Answer::Abort;
    case QMessageBox::Retry:
        return Answer::Retry;
    case QMessageBox::Ignore:
        return Answer::Ignore;
    default:
        return Answer::None;
    }
}

// Gives a file's kind and picture from its name alone. Qt's own provider reads the start of a file whose name
// says nothing, and a special file (/proc/kmsg) keeps that read, and with it the dialog, waiting.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    // Overriding only the QFileInfo overload would hide this one by name in this class, so it is
    // restated and simply forwards.
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    // Folders take the generic folder icon; a file takes the theme icon its MIME type names, or
    // the generic file icon when the theme has none.
    QIcon icon(const QFileInfo& info) const override {
        if (info.isDir()) return QFileIconProvider::icon(Folder);
        const QIcon themed = QIcon::fromTheme(ByName(info).iconName());
        return themed.isNull() ? QFileIconProvider::icon(File) : themed;
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QFileIconProvider::type(info);
        const QMimeType mime = ByName(info);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    // MatchExtension makes the database decide from the file name only, without opening the file.
    static QMimeType ByName(const QFileInfo& info) {
        return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
};

// The dialog keeps only a pointer to the icon provider, so the caller must keep it alive until the
// dialog is gone. Folders keep the default icon, so no custom icon is looked up for each one.
// Empty request fields leave Qt's defaults.
void Prepare(QFileDialog& dialog, const FileRequest& request, QAbstractFileIconProvider& icons) {
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
    dialog.setIconProvider(&icons);
    dialog.setWindowTitle(request.caption);
    if (!request.filter.isEmpty()) dialog.setNameFilter(ToQtFilter(request.filter));
    if (!request.initialFolder.isEmpty()) dialog.setDirectory(request.initialFolder);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    if (!request.defaultExtension.isEmpty()) dialog.setDefaultSuffix(request.defaultExtension);
}

// A rejected dialog, or one accepted with no selection, gives an empty optional; otherwise the
// first selected path comes back with the platform's separators (backslashes on Windows).
std::optional<QString> Run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

} // namespace

Answer QtDialogs::message(const MessageRequest& request) {
    QMessageBox box(ToQtIcon(request.icon), request.caption, request.text, ToQtButtons(request.buttons),
                    parent_);
    return FromQtButton(box.exec());
}

std::optional<QString> QtDialogs::openFile(const FileRequest& request) {
    NameOnlyIconProvider icons; // outlives the dialog
    // A destroyed parent_ reads as null through QPointer, and the dialog then has no parent.
    QFileDialog dialog(request.owner ? request.owner : parent_.data());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    Prepare(dialog, request, icons);
    return Run(dialog);
}

std::optional<QString> QtDialogs::saveFile(const FileRequest& request) {
    NameOnlyIconProvider icons; // outlives the dialog
    QFileDialog dialog(request.owner ? request.owner : parent_.data());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The caller asks before replacing a file, in its own words.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    Prepare(dialog, request, icons);
    return Run(dialog);
}

std::optional<QString> QtDialogs::inputText(const InputRequest& request) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, request.caption, request.prompt, QLineEdit::Normal,
                                               request.defaultText, &ok);
    // ok is false when the dialog is cancelled; an accepted empty line comes back as an empty
    // text, not as no answer.
    if (!ok) return std::nullopt;
    return text;
}

std::optional<QColor> QtDialogs::chooseColor(const QColor& initial) {
    QColorDialog dialog(initial, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedColor();
}

bool QtDialogs::print(QPrinter& printer) {
    // The dialog writes the user's choices into printer; true only when accepted, and the caller
    // then does the printing.
    QPrintDialog dialog(&printer, parent_);
    return dialog.exec() == QDialog::Accepted;
}

void QtDialogs::printPreview(QPrinter& printer, const std::function<void(QPrinter*)>& paint) {
    QPrintPreviewDialog dialog(&printer, parent_);
    // paintRequested fires each time the preview needs its pages drawn. paint is captured by
    // reference, and the dialog and its connection both end inside this call.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* p) { paint(p); });
    dialog.exec();
}

} // namespace quarvel::dialogs
