/*
 * Keeps the recent data-file list, loads and saves it in the settings file's UseFiles section, and
 * turns it into File-menu captions and items. Every change to the list goes through notify, which
 * runs the changed callback so that the menu refresh follows. LoadRecentFiles sets loaded_, and
 * SaveRecentFiles writes nothing until it is set; clear resets it. OpenRecentFile removes an entry
 * that is missing or that the opener refuses, and that removal notifies too.
 */
#include "frame/recent_files.h"

#include "language/message_texts.h"
#include "platform/ini/ini_file.h"

#include <QAction>
#include <QFileInfo>

#include <algorithm>

namespace quarvel {

namespace {
const QString kSection = QStringLiteral("UseFiles");
const QString kCount = QStringLiteral("Count");
} // namespace

void RecentFileList::LoadRecentFiles(const IniFile& ini) {
    entries_.clear();
    // Count cannot name more entries than the section holds keys.
    const int stored = static_cast<int>(ini.readSection(kSection).size());
    // The section size counts the Count key as well. For example, Count 1000000 in a section
    // holding Count, "0", "1" and "2" gives four reads. Key "3" is absent, so its empty value is
    // skipped. A negative Count reads nothing.
    const int count = std::clamp(ini.readInteger(kSection, kCount, 0), 0, stored);
    for (int i = 0; i < count; ++i) {
        const QString name = ini.readString(kSection, QString::number(i), QString());
        // Empty or absent values are dropped without leaving a gap, so the entry stored under key
        // "3" can become entry 2.
        if (!name.isEmpty()) entries_.append(name);
    }
    loaded_ = true;
    notify();
}

bool RecentFileList::SaveRecentFiles(IniFile& ini) const {
    if (!loaded_) return true;
    if (!ini.writeInteger(kSection, kCount, static_cast<int>(entries_.size()))) return false;
    for (int i = 0; i < entries_.size(); ++i)
        if (!ini.writeString(kSection, QString::number(i), entries_[i])) return false;
    return true;
}

void RecentFileList::AddRecentFile(const QString& name) {
    // Linux file names differ by letter case, so the comparison keeps it.
    const qsizetype p = entries_.indexOf(name);
    // There are three cases. When p is 0 the name is already first and nothing moves. When p is
    // above 0 the name moves to the front. When p is -1 the name is new and is prepended.
    if (p != 0) {
        if (p > 0) entries_.removeAt(p);
        entries_.prepend(name);
    }
    // This also cuts a longer list that LoadRecentFiles read from the file.
    while (entries_.size() > kMaxEntries)
        entries_.removeLast();
    // Notifies even when the name was already first, so the menu is refreshed after every open or
    // save.
    notify();
}

bool RecentFileList::RemoveRecentFile(const QString& name) {
    const qsizetype p = entries_.indexOf(name);
    if (p < 0) return false;
    entries_.removeAt(p);
    notify();
    return true;
}

void RecentFileList::clear() {
    entries_.clear();
    loaded_ = false;
}

void RecentFileList::notify() const {
    // The callback is optional; with none set, changes are not reported.
    if (changed) changed();
}

QString ShortenPath(const QString& path, int maxLen) {
    if (path.size() <= maxLen) return path;
    const QChar ellipsis(0x2026);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QString folder = slash >= 0 ? path.left(slash + 1) : QString();
    const QString name = path.mid(slash + 1);
    const QString drive; // POSIX paths have no drive part
    // Worked case: a name too long to stand alone is cut to k characters. With maxLen 10 and the
    // 15-character name "measurement.dat", k is 6, and the result "/…/measur…" is exactly 10
    // characters.
    if (maxLen < name.size() + drive.size() + 3) {
        const qsizetype k = std::max<qsizetype>(maxLen - drive.size() - 4, 3);
        return drive + QLatin1Char('/') + ellipsis + QLatin1Char('/') + name.left(k) + ellipsis;
    }
    // Folders are dropped from the end until the text fits. For example, "/aa/bb/cc/file.txt" with
    // maxLen 15 becomes "/aa/bb/", then "/aa/". The result is "/aa/…/file.txt", which is 14
    // characters.
    while (folder.size() + 2 + name.size() > maxLen) {
        const qsizetype cut = folder.left(folder.size() - 1).lastIndexOf(QLatin1Char('/'));
        const QString shorter = cut >= 0 ? folder.left(cut + 1) : QString();
        // Stops once no folder is left to drop, because an empty folder cannot get shorter.
        if (shorter.size() >= folder.size()) break;
        folder = shorter;
    }
    return folder + ellipsis + QLatin1Char('/') + name;
}

QString RecentMenuCaption(int index, const QString& name) {
    // A single "&" would turn the next character into the item's shortcut.
    QString shown = ShortenPath(name, 50);
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The 1-based number after "&" becomes the item's shortcut digit, 1 to 5.
    return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}

void RefreshRecentMenu(const RecentFileList& list, const RecentFileMenu& menu) {
    const QStringList& entries = list.entries();
    for (int i = 0; i < RecentFileList::kMaxEntries; ++i) {
        QAction* item = menu.items[static_cast<size_t>(i)];
        if (!item) continue;
        if (i < entries.size()) {
            item->setText(RecentMenuCaption(i, entries[i]));
            // The item's data is the 0-based entry index that OpenRecentFile expects.
            item->setData(i);
            item->setVisible(true);
        } else {
            item->setVisible(false);
        }
    }
    // The separator shows only when at least one recent item shows.
    if (menu.separator) menu.separator->setVisible(!entries.isEmpty());
}

std::optional<QString> OpenRecentFile(RecentFileList& list, int index, const DataFileOpener& open) {
    if (index < 0 || index >= list.entries().size()) return std::nullopt;
    const QString name = list.entries()[index];
    std::optional<QString> error;
    // A missing file never reaches the opener; its message is built here. When there is no opener
    // and the file exists, no error arises and the entry stays.
    if (!QFileInfo(name).isFile())
        error = FormatText(MessageTextId::strNoFindRecentFile, {name});
    else if (open)
        error = open(name);
    // Removal goes by name and notifies, so the menu drops the item before the caller shows the
    // message.
    if (error) list.RemoveRecentFile(name);
    return error;
}

} // namespace quarvel
