/*
 * Reads the built-in languages from the Qt resource folder ":/lang" and lists the language files
 * of folders on disk. The resource is registered on the first call that needs it. LANGLIST gives
 * the menu order of the built-in names, while BuiltInLanguageBytes matches file names with case
 * ignored.
 */
#include "language/language_list.h"

#include <QDir>
#include <QFile>

#include <algorithm>

// Q_INIT_RESOURCE declares a function, so it is called from outside the namespace.
static void InitLanguageListResources() {
    Q_INIT_RESOURCE(language);
}

namespace quarvel {

namespace {

void EnsureResources() {
    // A function-local static is initialised once, so repeated calls register the resource once.
    static const bool ready = (InitLanguageListResources(), true);
    Q_UNUSED(ready);
}

const QString kResourceFolder = QStringLiteral(":/lang");

} // namespace

QStringList BuiltInLanguageNames() {
    EnsureResources();
    QFile file(kResourceFolder + QStringLiteral("/LANGLIST"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Trimming removes the CR of CR LF ends, and blank lines leave no entry.
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty()) names.append(name);
    }
    return names;
}

std::optional<QByteArray> BuiltInLanguageBytes(const QString& name) {
    EnsureResources();
    const QString wanted = name + QStringLiteral(".ini");
    for (const QString& entry : QDir(kResourceFolder).entryList(QDir::Files)) {
        // The first entry that matches is read. If it fails to open, the function gives nothing
        // rather than trying another entry.
        if (entry.compare(wanted, Qt::CaseInsensitive) != 0) continue;
        QFile file(kResourceFolder + u'/' + entry);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    }
    return std::nullopt;
}

QStringList LanguageFileNames(const QString& folder) {
    return LanguageFileNames(QStringList{folder});
}

QStringList LanguageFileNames(const QStringList& folders) {
    QStringList names;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        // An empty name is skipped, since QDir on an empty path means the current folder.
        if (folder.isEmpty() || !dir.exists()) continue;
        // contains compares with case: "A.ini" in one folder and "a.ini" in another are both
        // listed.
        for (const QString& entry : dir.entryList(QDir::Files | QDir::Readable))
            if (entry.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive) && !names.contains(entry))
                names.append(entry);
    }
    // Case-ignored order first, then exact order as the tie-break, so the result is fully ordered:
    // "Russian.ini" comes before "russian.ini" because 'R' < 'r'.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

} // namespace quarvel
