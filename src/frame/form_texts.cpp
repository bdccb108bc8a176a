/*
 * Moves a window's translatable texts between the window and a language ini. TranslatableObjects
 * collects the window and its named children that take texts. KindOf classifies each one, and the
 * TakesCaption/TakesHint, Caption/SetCaption and Hint/SetHint switches map that kind onto the Qt
 * property to read or write. ApplyFormTexts walks the objects last to first, reading captions,
 * hints, the list sections of combos and knobs, and the window's dialog filters. ExportFormTexts
 * walks them first to last and writes the same keys. The codeText and codeHint properties and a
 * fixed exemption table keep both directions away from texts that code owns.
 */
#include "frame/form_texts.h"

#include "frame/ColourBox.h"
#include "frame/OscKnob.h"
#include "frame/dialog_filters.h"
#include "frame/language_load.h"
#include "language/language_ini.h"
#include "language/language_lists.h"
#include "platform/file_key.h"
#include "platform/ini/ini_file.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <cmath>
#include <optional>

namespace quarvel {

namespace {

// Suffixes appended to an object's name to form its key, giving keys such as "<name>.Caption" and
// "<name>.Hint".
const QString kCaption = QStringLiteral(".Caption");
const QString kHint = QStringLiteral(".Hint");
const QString kFilter = QStringLiteral(".Filter");

// Labels whose captions no language replaces (addresses and rights); their hints still change.
struct ExemptLabel {
    const char* window;
    const char* label;
};
// Exempt checks these rows when applying and when exporting, so these captions are neither taken
// from nor written to a language file.
constexpr ExemptLabel kExemptLabels[] = {
    {"fmAbout", "lbEmail"},
    {"fmAbout", "lbWebPage"},
    {"fmAbout", "lbAuthorRights"},
    {"fmUpDateSoft", "lbUpDateInfoWWWEng"},
};

// None takes no text at all. Knob takes neither caption nor hint, only its scale section. Picture
// and HintOnly take only a hint.
enum class Kind { None, Action, Menu, TabPage, Knob, Picture, Label, GroupBox, Button, Combo, HintOnly };

// A property that is not set converts to false, so only controls whose layout sets it are skipped.
bool CodeText(const QObject* o) {
    return o->property("codeText").toBool();
}
bool CodeHint(const QObject* o) {
    return o->property("codeHint").toBool();
}

// Qt's own parts of a control (a spin box's line edit, a tab bar's scroll buttons, a scroll area's
// viewport) are not controls of the window.
bool InternalPart(const QObject* o) {
    const QString name = o->objectName();
    // An unnamed object cannot have a key, and "qt_" names belong to Qt's internals.
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) return true;
    const QObject* parent = o->parent();
    // Children of tab bars, spin boxes and combo boxes are skipped whatever their names.
    return qobject_cast<const QTabBar*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent) ||
           qobject_cast<const QComboBox*>(parent);
}

struct TabRef {
    QTabWidget* tabs = nullptr;
    int index = -1;
};

// A tab page is a widget whose parent is the QStackedWidget inside a QTabWidget. The index is
// looked up on every call, so it follows a tab that has moved.
std::optional<TabRef> TabOf(QObject* o) {
    auto* page = qobject_cast<QWidget*>(o);
    if (!page) return std::nullopt;
    auto* stack = qobject_cast<QStackedWidget*>(page->parent());
    if (!stack) return std::nullopt;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parent());
    if (!tabs) return std::nullopt;
    const int index = tabs->indexOf(page);
    if (index < 0) return std::nullopt;
    return TabRef{tabs, index};
}

bool IsPicture(const QLabel* label) {
    // A label showing a pixmap, a picture or a movie counts as a picture and takes only a hint.
    return !label->pixmap().isNull() || !label->picture().isNull() || label->movie() != nullptr;
}

Kind KindOf(QObject* o) {
    // The first matching test wins, so an object found to be a tab page is classed as a page
    // whatever later test its widget type would pass. Separator actions take no text.
    if (auto* action = qobject_cast<QAction*>(o)) return action->isSeparator() ? Kind::None : Kind::Action;
    if (qobject_cast<QMenu*>(o)) return Kind::Menu;
    if (TabOf(o)) return Kind::TabPage;
    if (qobject_cast<TOscKnob*>(o)) return Kind::Knob;
    if (auto* label = qobject_cast<QLabel*>(o)) return IsPicture(label) ? Kind::Picture : Kind::Label;
    if (qobject_cast<QGroupBox*>(o)) return Kind::GroupBox;
    if (qobject_cast<QAbstractButton*>(o)) return Kind::Button;
    // Colour boxes list colour names that the colour code owns.
    if (qobject_cast<QComboBox*>(o)) return qobject_cast<ColourBox*>(o) ? Kind::None : Kind::Combo;
    if (qobject_cast<QAbstractSpinBox*>(o) || qobject_cast<QLineEdit*>(o) || qobject_cast<QTableView*>(o))
        return Kind::HintOnly;
    return Kind::None;
}

// The table's names pass through FileKey before they are compared with objectName. The four rows
// are scanned for each object.
bool Exempt(const QWidget* window, const QObject* o) {
    for (const ExemptLabel& e : kExemptLabels)
        if (window->objectName() == FileKey(QLatin1String(e.window)) &&
            o->objectName() == FileKey(QLatin1String(e.label)))
            return true;
    return false;
}

bool TakesCaption(Kind kind) {
    switch (kind) {
    case Kind::Action:
    case Kind::Menu:
    case Kind::TabPage:
    case Kind::Label:
    case Kind::GroupBox:
    case Kind::Button:
        return true;
    default:
        return false;
    }
}

// Tab pages and knobs are absent from this list, so no hint key is read or written for them.
bool TakesHint(Kind kind) {
    switch (kind) {
    case Kind::Action:
    case Kind::Menu:
    case Kind::Picture:
    case Kind::Label:
    case Kind::GroupBox:
    case Kind::Button:
    case Kind::Combo:
    case Kind::HintOnly:
        return true;
    default:
        return false;
    }
}

// Gives the text that the export writes. For a tab page this is the shown text, which SetCaption
// stored in capitals.
QString Caption(QObject* o, Kind kind) {
    switch (kind) {
    case Kind::Action:
        return static_cast<QAction*>(o)->text();
    case Kind::Menu:
        return static_cast<QMenu*>(o)->title();
    case Kind::TabPage: {
        const TabRef tab = *TabOf(o);
        return tab.tabs->tabText(tab.index);
    }
    case Kind::Label:
        return static_cast<QLabel*>(o)->text();
    case Kind::GroupBox: {
        // The blanks the apply step put around the title are not part of the text.
        QString title = static_cast<QGroupBox*>(o)->title();
        // Exactly one blank is removed on each side, matching the one SetCaption adds, so " Range
        // " gives "Range" and export after load stays unchanged.
        if (title.startsWith(u' ')) title.remove(0, 1);
        if (title.endsWith(u' ')) title.chop(1);
        return title;
    }
    case Kind::Button:
        return static_cast<QAbstractButton*>(o)->text();
    default:
        return {};
    }
}

void SetCaption(QObject* o, Kind kind, const QString& text) {
    switch (kind) {
    case Kind::Action:
        static_cast<QAction*>(o)->setText(text);
        break;
    case Kind::Menu:
        static_cast<QMenu*>(o)->setTitle(text);
        break;
    case Kind::TabPage: {
        // Tabs show their names in capitals, every letter of them.
        const TabRef tab = *TabOf(o);
        tab.tabs->setTabText(tab.index, text.toUpper());
        break;
    }
    case Kind::Label:
        static_cast<QLabel*>(o)->setText(text);
        break;
    case Kind::GroupBox:
        // Paired with Caption, which strips exactly these two blanks again.
        static_cast<QGroupBox*>(o)->setTitle(QLatin1Char(' ') + text + QLatin1Char(' '));
        break;
    case Kind::Button:
        static_cast<QAbstractButton*>(o)->setText(text);
        break;
    default:
        break;
    }
}

QString Hint(QObject* o, Kind kind) {
    // An item's tool tip defaults to its caption; only a hint of its own is a text of the layout.
    if (kind == Kind::Action) return static_cast<QAction*>(o)->statusTip();
    if (kind == Kind::Menu) return static_cast<QMenu*>(o)->menuAction()->statusTip();
    // Every other kind that TakesHint admits is a widget, so this cast holds for all of them.
    return static_cast<QWidget*>(o)->toolTip();
}

void SetHint(QObject* o, Kind kind, const QString& text) {
    if (kind == Kind::Action || kind == Kind::Menu) {
        QAction* action =
            kind == Kind::Action ? static_cast<QAction*>(o) : static_cast<QMenu*>(o)->menuAction();
        // Both tips get the text: the tool tip for hovering and the status tip for the status bar.
        // Hint reads the status tip back.
        action->setToolTip(text);
        action->setStatusTip(text);
        return;
    }
    auto* w = static_cast<QWidget*>(o);
    w->setToolTip(text);
    // Controls whose hint also goes to the status bar keep the two in step.
    if (!w->statusTip().isEmpty()) w->setStatusTip(text);
}

QStringList ComboItems(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// A relative test: values within one part in 10^12 of the larger magnitude count as equal. The
// exact comparison covers two zeros, where the tolerance would be zero.
bool SameValue(double a, double b) {
    return a == b || std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
}

// A translated scale keeps the positions: as many lines, each with the value it had.
bool SameScale(const QStringList& oldLines, const QStringList& newLines, int fontSize) {
    // Only each line's parsed ValueReal is compared, so a line's wording may change as long as its
    // value stays.
    if (oldLines.size() != newLines.size()) return false;
    for (qsizetype i = 0; i < oldLines.size(); ++i) {
        const TROscKnobData a = ParseScaleLine(oldLines[i], fontSize).data;
        const TROscKnobData b = ParseScaleLine(newLines[i], fontSize).data;
        if (!SameValue(a.ValueReal, b.ValueReal)) return false;
    }
    return true;
}

// The value of a key of the window's section; nothing when the section lacks the key.
std::optional<QString> ReadFormKey(const TQvCustomIni& ini, const QString& section, const QString& key) {
    return ini.value(section, key);
}

// The combo box's items from the list section named after it. False, and the items stay, when the section
// holds another number of items: the selection would move to another meaning.
bool ReadComboItems(const TQvCustomIni& ini, QComboBox* combo, bool* cut) {
    QStringList items = ReadIniItemList(ini, combo->objectName());
    if (items.size() != combo->count()) return false;
    // The cutting happens only after the count check. Each over-long item is cut in place and
    // flagged through *cut, and the caller then records the combo's name.
    for (QString& item : items)
        if (CutLanguageText(item)) *cut = true;
    // Signals are blocked while the items are renamed, so the combo's listeners see no change
    // events from the rename.
    const QSignalBlocker block(combo);
    for (int k = 0; k < combo->count(); ++k)
        combo->setItemText(k, items[k]);
    return true;
}

// The knob's scale lines from the list section named after it. False, and the scale stays, unless the
// section keeps the positions (SameScale).
bool ReadKnobScale(const TQvCustomIni& ini, TOscKnob* knob) {
    const QStringList lines = ReadIniItemList(ini, knob->objectName());
    if (!SameScale(knob->ScaleCode(), lines, knob->KnobFont().pixelSize())) return false;
    // The selected position is remembered across SetScaleCode and put back when the new scale
    // moved it.
    const int position = knob->IndexSelectData();
    knob->SetScaleCode(lines);
    if (knob->IndexSelectData() != position) knob->SetIndexSelectData(position);
    return true;
}

void WriteComboItems(IniFile& ini, const QComboBox* combo) {
    const QStringList items = ComboItems(combo);
    // Items are written under keys "0", "1", "2" and so on, in the section named after the combo.
    for (qsizetype i = 0; i < items.size(); ++i)
        ini.writeString(combo->objectName(), QString::number(i), items[i]);
}

void WriteKnobScale(IniFile& ini, const TOscKnob* knob) {
    const QStringList lines = knob->ScaleCode();
    // Scale lines use the same numbered keys, in the section named after the knob.
    for (qsizetype i = 0; i < lines.size(); ++i)
        ini.writeString(knob->objectName(), QString::number(i), lines[i]);
}

// A null window gives an empty result. The reader must offer hasSection and must suit ReadFormKey
// and the list readers.
template <class Reader> FormTextsResult Apply(const Reader& ini, QWidget* window) {
    FormTextsResult result;
    if (window == nullptr) return result;
    const QString section = window->objectName();
    // Fetches one key and records it in shortenedTexts when its text had to be cut. Absent keys
    // give nullopt, while an empty value is still applied.
    auto read = [&](const QString& key) {
        std::optional<QString> value = ReadFormKey(ini, section, key);
        if (value && CutLanguageText(*value)) result.shortenedTexts << key;
        return value;
    };

    const QList<QObject*> objects = TranslatableObjects(window);
    // Last to first, as the components were always visited.
    for (qsizetype i = objects.size() - 1; i >= 0; --i) {
        QObject* o = objects[i];
        const QString name = o->objectName();
        // The window itself takes only its title. It is first in the list, so with the reverse
        // walk it is handled last.
        if (o == window) {
            if (const auto v = read(name + kCaption)) window->setWindowTitle(*v);
            continue;
        }
        const Kind kind = KindOf(o);
        // Caption and hint are guarded separately: codeText protects only the caption and codeHint
        // only the hint.
        if (TakesCaption(kind) && !CodeText(o) && !Exempt(window, o))
            if (const auto v = read(name + kCaption)) SetCaption(o, kind, *v);
        if (TakesHint(kind) && !CodeHint(o))
            if (const auto v = read(name + kHint)) SetHint(o, kind, *v);

        // Only ReadComboItems sets cut, and only after it accepted the items, so a refused list
        // never counts as shortened.
        bool cut = false;
        // A list section is tried only when the ini holds one named after the control. A refused
        // section is recorded, and the control keeps its items or scale.
        if (kind == Kind::Combo && !CodeText(o) && ini.hasSection(name) &&
            !ReadComboItems(ini, static_cast<QComboBox*>(o), &cut))
            result.refusedSections << name;
        if (cut) result.shortenedTexts << name;
        if (kind == Kind::Knob && !CodeText(o) && ini.hasSection(name) &&
            !ReadKnobScale(ini, static_cast<TOscKnob*>(o)))
            result.refusedSections << name;
    }
    // Filters are read from the window's section by dialog name and stored through
    // SetDialogFilter, so DialogFilter returns them until ResetDialogFilters.
    for (const DialogFilterRow& row : DialogFilterTable()) {
        if (section != QLatin1String(row.window)) continue;
        if (const auto v = read(QLatin1String(row.dialog) + kFilter))
            SetDialogFilter(QString::fromLatin1(row.dialog), *v);
    }
    return result;
}

} // namespace

QList<QObject*> TranslatableObjects(QWidget* window) {
    QList<QObject*> objects;
    if (window == nullptr) return objects;
    objects << window;
    // findChildren returns every descendant, not just the direct children; after the window they
    // keep findChildren's order.
    for (QObject* o : window->findChildren<QObject*>()) {
        if (InternalPart(o)) continue;
        const Kind kind = KindOf(o);
        if (kind == Kind::None) continue;
        // Controls of another window parented here belong to that window; popup menus belong here.
        if (auto* w = qobject_cast<QWidget*>(o); w && !qobject_cast<QMenu*>(w) && w->window() != window)
            continue;
        objects << o;
    }
    return objects;
}

FormTextsResult ApplyFormTexts(const TQvCustomIni& ini, QWidget* window) {
    return Apply(ini, window);
}

void ExportFormTexts(IniFile& ini, QWidget* window) {
    if (window == nullptr) return;
    const QString section = window->objectName();
    // The null check returns before the batch opens, so every beginBatch here is matched by the
    // endBatch at the end.
    ini.beginBatch();
    auto write = [&](const QString& key, const QString& value) {
        // Empty texts are not written. On load an absent key leaves the control as it is, so both
        // give the same result.
        if (!value.isEmpty()) ini.writeString(section, key, value);
    };
    QList<QObject*> lists;
    for (QObject* o : TranslatableObjects(window)) {
        const QString name = o->objectName();
        if (o == window) {
            if (!CodeText(o)) write(name + kCaption, window->windowTitle());
            continue;
        }
        const Kind kind = KindOf(o);
        if (TakesCaption(kind) && !CodeText(o) && !Exempt(window, o))
            write(name + kCaption, Caption(o, kind));
        if (TakesHint(kind) && !CodeHint(o)) write(name + kHint, Hint(o, kind));
        // The lists of combos and knobs are queued here and written after the section's keys.
        // Colour boxes never reach this point, because KindOf classes them as None.
        if ((kind == Kind::Combo || kind == Kind::Knob) && !CodeText(o)) lists << o;
    }
    for (const DialogFilterRow& row : DialogFilterTable())
        if (section == QLatin1String(row.window))
            write(QLatin1String(row.dialog) + kFilter, DialogFilter(QString::fromLatin1(row.dialog)));
    // The list sections follow their window's section.
    for (QObject* o : lists) {
        // Knobs are tested first; anything else in lists was collected as a combo.
        if (auto* knob = qobject_cast<TOscKnob*>(o))
            WriteKnobScale(ini, knob);
        else
            WriteComboItems(ini, static_cast<QComboBox*>(o));
    }
    ini.endBatch();
}

const QStringList& TranslatedWindowNames() {
    // Built once, on the first call, from ExportedWindows, whose Latin-1 names become QStrings in
    // the same order.
    static const QStringList names = [] {
        QStringList list;
        for (const char* name : ExportedWindows())
            list.append(QLatin1String(name));
        return list;
    }();
    return names;
}

} // namespace quarvel
