/*
 * Keeps one process-wide list of windows and their row callbacks. An entry is erased when its
 * window is destroyed, and WindowSettingsRows calls every callback afresh on each call.
 */
#include "frame/window_settings.h"

#include <QObject>

#include <algorithm>

namespace quarvel {

namespace {

struct Source {
    QObject* window;
    SettingsRowsSource rows;
};

std::vector<Source>& Sources() {
    static std::vector<Source> sources;
    return sources;
}

} // namespace

void AddWindowSettings(QObject* window, SettingsRowsSource source) {
    Sources().push_back({window, std::move(source)});
    QObject::connect(window, &QObject::destroyed, [window] {
        std::erase_if(Sources(), [window](const Source& s) { return s.window == window; });
    });
}

std::vector<SettingsRow> WindowSettingsRows() {
    std::vector<SettingsRow> rows;
    for (const Source& s : Sources())
        for (SettingsRow& row : s.rows())
            rows.push_back(std::move(row));
    return rows;
}

// Rows flagged last are skipped when looking for the insertion point, and a row with no later-step
// row after it goes to the end. Example: for table steps 1, 2, 3, a new step-2 row lands before
// the 3, and a second step-2 row lands after the first.
void InsertSettingsRowsByStep(std::vector<SettingsRow>& table, std::vector<SettingsRow> rows) {
    for (SettingsRow& row : rows) {
        const auto later = std::find_if(table.begin(), table.end(), [&row](const SettingsRow& r) {
            return !r.last && static_cast<int>(r.step) > static_cast<int>(row.step);
        });
        table.insert(later, std::move(row));
    }
}

} // namespace quarvel
