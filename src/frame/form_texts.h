#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace quarvel {

class IniFile;
class TQvCustomIni;

// What a language load did to one window.
struct FormTextsResult {
    // List sections that were not applied because they would change what a control means: a knob scale
    // with another line count or other values, a combo list with another item count. Those controls keep
    // their lines.
    QStringList refusedSections;
    // Keys and list sections whose texts were longer than kLanguageTextLimit: taken cut to that length.
    QStringList shortenedTexts;
};

// Writes a language's texts into a window and its controls, in the window's section (named after the
// window's objectName):
//   <window>.Caption        the window's title
//   <name>.Caption / .Hint  menu items and menus, buttons, group boxes (shown with a blank on either side),
//                           text labels; tab pages take their caption in capitals
//   <name>.Hint             picture labels, line, spin and date-time edits, tables, combo boxes
//   <dialog>.Filter         the window's file dialogs (dialog_filters.h)
// and the list sections named after its combo boxes (items) and knobs (scale lines). A key present with an
// empty value applies the empty text; an absent key leaves the control alone. Texts that code sets are
// marked in the layouts (dynamic properties "codeText" for the caption or list, "codeHint" for the hint)
// and left alone. A text longer than kLanguageTextLimit is taken cut to that length.
FormTextsResult ApplyFormTexts(const TQvCustomIni& ini, QWidget* window);

// Writes the window's translatable texts into ini: every non-empty caption, hint and filter under the
// window's section, and the list sections of its combo boxes and knobs. Group-box captions are written
// without the blanks the apply step adds, so that export, load and export again give the same file.
void ExportFormTexts(IniFile& ini, QWidget* window);

// The translated windows (language_load.h) by name, in the order a language file holds their sections.
const QStringList& TranslatedWindowNames();

// The named objects of a window that take texts from a language (the window itself first), in the order
// the export writes them.
QList<QObject*> TranslatableObjects(QWidget* window);

} // namespace quarvel
