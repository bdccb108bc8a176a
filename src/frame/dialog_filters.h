#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace quarvel {

// The file dialogs of the translated windows and the filters they offer. A filter's descriptions belong to
// the interface language, so a language can replace them (key "<dialog>.Filter" in the window's section);
// the code that opens a dialog asks for its filter here at the moment of use.
struct DialogFilterRow {
    const char* window; // the window whose section holds the dialog's key
    const char* dialog;
    const char* filter; // the layout's (English) filter, "description|patterns|..."
};

// Every dialog, grouped by window in the windows' order; dialog names are unique across the program.
const std::vector<DialogFilterRow>& DialogFilterTable();

// The filter the dialog shows now: the language's one when a language gave it, else the English one.
// An unknown dialog has the empty filter.
QString DialogFilter(QStringView dialog);
void SetDialogFilter(QStringView dialog, const QString& filter);
// Back to the English filters (tests).
void ResetDialogFilters();

} // namespace quarvel
