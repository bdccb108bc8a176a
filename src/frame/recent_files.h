#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QAction;

namespace quarvel {

class IniFile;

// The measurement data files opened or saved last, newest first, kept in section `UseFiles` of the settings
// file between runs.
class RecentFileList {
public:
    static constexpr int kMaxEntries = 5;

    // `Count`, then keys "0" .. Count-1; empty values are skipped. The list is not cut to
    // five here (the first addition does that). A damaged `Count` (negative, or more than the section has
    // keys) is capped, so start-up never loops over millions of absent keys.
    void LoadRecentFiles(const IniFile& ini);
    // `Count` and one key per entry. A list that was never loaded writes nothing, so an
    // aborted start-up cannot wipe the list kept in the file. False when the file refuses a write.
    bool SaveRecentFiles(IniFile& ini) const;
    bool loaded() const { return loaded_; }

    // After a successful open or save: the name goes to the front (moved when present), at most five stay.
    void AddRecentFile(const QString& name);
    // After a failed open: false when the name was not in the list.
    bool RemoveRecentFile(const QString& name);

    const QStringList& entries() const { return entries_; }
    void clear();

    // Runs after every change that the menu has to show (the menu refresh).
    std::function<void()> changed;

private:
    void notify() const;

    QStringList entries_;
    bool loaded_ = false;
};

// A path shortened to maxLen characters for a menu: leading folders are kept, the last folders are replaced
// by an ellipsis; a name that does not fit even alone is cut.
QString ShortenPath(const QString& path, int maxLen);

// The File menu's recent items `miFile1` .. `miFile5` (whose data is the entry index) and the separator
// `miFileSeparator3`; null entries are skipped.
struct RecentFileMenu {
    std::array<QAction*, RecentFileList::kMaxEntries> items{};
    QAction* separator = nullptr;
};

// The caption of menu item index (0 based) for a file name.
QString RecentMenuCaption(int index, const QString& name);
void RefreshRecentMenu(const RecentFileList& list, const RecentFileMenu& menu);

// Opens entry index of the list through the data-file reader (which returns an error text, or nothing on
// success). A file that is missing or that the reader refuses is removed from the list and its message is
// returned for the caller to show.
using DataFileOpener = std::function<std::optional<QString>(const QString& name)>;
std::optional<QString> OpenRecentFile(RecentFileList& list, int index, const DataFileOpener& open);

} // namespace quarvel
