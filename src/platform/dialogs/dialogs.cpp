/*
 * Sends every dialog shorthand to one provider: the installed one, or a Qt provider built on first
 * use. Also turns "description|patterns" filters into Qt's form, which separates entries by ";;"
 * and gives each its patterns in brackets.
 */
#include "platform/dialogs/dialogs.h"

#include "platform/dialogs/qt_dialogs.h"

#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

namespace quarvel::dialogs {

namespace {

DialogProvider* g_installed = nullptr;
// A QPointer reads as null once the parent window is destroyed, instead of pointing at a deleted
// widget.
QPointer<QWidget> g_parent;

} // namespace

DialogProvider& Dialogs() {
    if (g_installed) return *g_installed;
    static QtDialogs qtDialogs;
    // The parent is applied again on every call, so a SetDialogParent made after the first dialog
    // still takes effect.
    qtDialogs.setParent(g_parent);
    return qtDialogs;
}

DialogProvider* InstallDialogs(DialogProvider* provider) {
    DialogProvider* previous = g_installed;
    // The provider is not owned, and the caller keeps it alive for as long as it is installed.
    g_installed = provider;
    return previous;
}

void SetDialogParent(QWidget* parent) {
    g_parent = parent;
}

Answer ShowMessage(const QString& text, const QString& caption, Icon icon, Buttons buttons) {
    return Dialogs().message(MessageRequest{text, caption, icon, buttons});
}

std::optional<QString> OpenFile(const FileRequest& request) {
    return Dialogs().openFile(request);
}
std::optional<QString> SaveFile(const FileRequest& request) {
    return Dialogs().saveFile(request);
}
bool Print(QPrinter& printer) {
    return Dialogs().print(printer);
}
void PrintPreview(QPrinter& printer, const std::function<void(QPrinter*)>& paint) {
    Dialogs().printPreview(printer, paint);
}

QString InputBox(const QString& caption, const QString& prompt, const QString& defaultText) {
    // A cancelled box returns defaultText, so callers cannot tell cancelling apart from accepting
    // the proposal.
    return Dialogs().inputText(InputRequest{caption, prompt, defaultText}).value_or(defaultText);
}

std::optional<QColor> ChooseColor(const QColor& initial) {
    return Dialogs().chooseColor(initial);
}

QString ToQtFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Walks the list in description/patterns pairs; a trailing description without patterns is
    // dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts.at(i + 1).split(u';', Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            // Each pattern is offered as written and in lower case, without empties or duplicates:
            // "*.TXT" gives "*.TXT *.txt", while "*.txt" gives it once.
            for (const QString& form : {pattern, pattern.toLower()})
                if (!form.isEmpty() && !patterns.contains(form)) patterns.append(form);
        }
        // A description that already ends with exactly these patterns in brackets is Qt's form as it stands.
        // One that names them in another case ("(*.ini)" for *.INI) takes the other cases into its own
        // brackets rather than a second pair.
        const QString& text = parts.at(i);
        const qsizetype open = text.lastIndexOf(u'(');
        if (open >= 0 && text.endsWith(u')')) {
            // The bracketed text is split on spaces and semicolons, so "(*.a;*.b)" and "(*.a *.b)"
            // both give two patterns.
            const QStringList shown = text.mid(open + 1, text.size() - open - 2)
                                          .split(QRegularExpression("[ ;]"), Qt::SkipEmptyParts);
            auto folded = [](QStringList list) {
                for (QString& p : list)
                    p = p.toLower();
                list.sort();
                list.removeDuplicates();
                return list;
            };
            QStringList exact = shown, wanted = patterns;
            exact.sort();
            wanted.sort();
            if (exact == wanted) {
                entries.append(text);
                continue;
            }
            // For "Text files (*.txt)|*.TXT" the patterns are *.TXT and *.txt, which differ from
            // the shown list exactly but match it when folded, so the result is "Text files (*.txt
            // *.TXT)".
            if (!shown.isEmpty() && folded(shown) == folded(patterns)) {
                QStringList merged = shown;
                for (const QString& p : patterns)
                    if (!merged.contains(p)) merged.append(p);
                entries.append(text.left(open + 1) + merged.join(u' ') + u')');
                continue;
            }
        }
        // Otherwise the patterns get a bracket pair of their own: "All files|*.*" becomes "All
        // files (*.*)".
        entries.append(text + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return entries.join(QStringLiteral(";;"));
}

} // namespace quarvel::dialogs
