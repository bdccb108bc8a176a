#pragma once

#include <QAction>
#include <QMenu>
#include <QString>
#include <QWidget>

namespace quarvel {

// The main window's menu item of this name (for a submenu, the item that opens it), or null. Tests name
// the items as the language files do; the program reaches them through the form's typed members.
inline QAction* MenuItemNamed(const QWidget& window, const QString& name) {
    if (const QMenu* menu = window.findChild<QMenu*>(name)) return menu->menuAction();
    return window.findChild<QAction*>(name);
}

} // namespace quarvel
