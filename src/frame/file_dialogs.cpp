/*
 * Builds a file dialog's request from the dialog's name. The filter comes from the language
 * tables, the start folder from the window's remembered folders, and the title from the menu item
 * or button that opened it. DialogStartFolder creates a missing remembered folder and otherwise
 * falls back to the dialog's working folder.
 */
#include "frame/file_dialogs.h"

#include "frame/dialog_filters.h"
#include "platform/paths.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>

namespace quarvel {

QString DialogStartFolder(const DialogFolders& folders, const QString& dialog) {
    const QString folder = folders.folder(dialog);
    // A remembered folder that exists or can be created is used; an empty or uncreatable one falls
    // through to the folder table.
    if (!folder.isEmpty() && (QDir(folder).exists() || QDir().mkpath(folder))) return folder;
    for (const DialogFolders::Entry& e : DialogFolders::Dialogs())
        if (dialog == QLatin1String(e.dialog)) return WorkingFolder(QString::fromLatin1(e.workingFolder));
    return folder;
}

dialogs::FileRequest FileDialogRequest(const DialogFolders& folders, const QString& dialog,
                                       const QString& title, QWidget* owner) {
    dialogs::FileRequest request;
    request.caption = title;
    request.filter = DialogFilter(dialog);
    request.initialFolder = DialogStartFolder(folders, dialog);
    request.owner = owner;
    return request;
}

QString CommandTitle(const QObject* command) {
    QString title;
    if (const auto* action = qobject_cast<const QAction*>(command)) {
        title = action->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(command)) {
        title = button->toolTip().isEmpty() ? button->text() : button->toolTip();
    }
    // "&&" is a shown ampersand; a single "&" marks the accelerator.
    title.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    title.remove(QLatin1Char('&'));
    title.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    title = title.trimmed();
    // Removes every trailing dot and ellipsis character; the final trim takes off a blank left in
    // front of them.
    while (title.endsWith(QLatin1Char('.')) || title.endsWith(QChar(0x2026)))
        title.chop(1);
    return title.trimmed();
}

} // namespace quarvel
