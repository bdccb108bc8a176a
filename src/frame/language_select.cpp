/*
 * Builds the language menu and switches languages. The start-up steps install Qt's dialog
 * translation for the chart code, fill a LanguageTable with built-in names then files found on
 * disk, and select and load the stored choice; a menu click later loads another. The table's
 * LanguageIndex, 1-based with 0 for none, decides which item is ticked, and LangInternal picks a
 * resource or a file load. A successful choice is copied into FrameSettings, and a failed load
 * resets the index so the tick matches what is applied.
 */
#include "frame/language_select.h"

#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/frame_state.h"
#include "frame/session.h"
#include "frame/startup.h"
#include "language/language_ini.h"
#include "language/language_list.h"
#include "language/message_texts.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths.h"
#include "ui_TfmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMenu>
#include <QTranslator>

#include <memory>

namespace quarvel {

namespace {

// The chart dialogs' language codes and Qt's translation of each; the comparison is exact.
struct ChartLanguage {
    const char* code;
    const char* qt;
};
// Each code maps to the qtbase file named by its second field; for example, "GE" gives
// qtbase_de.qm.
constexpr ChartLanguage kChartLanguages[] = {
    {"AR", "ar"}, {"CH", "zh_TW"}, {"CS", "zh_CN"}, {"FR", "fr"}, {"GE", "de"}, {"IT", "it"},
    {"JA", "ja"}, {"PO", "pt_BR"}, {"RU", "ru"},    {"SP", "es"}, {"UA", "uk"},
};

std::unique_ptr<QTranslator>& ChartTranslator() {
    return InstalledFrameState().chartTranslator;
}

// Keeps the settings' copy of the choice in step with the table, for the shutdown to store: the name only
// while a language is selected, so a stored name survives a run without one.
void StoreLanguageChoice(const LanguageTable& table, FrameSettings& f) {
    f.LanguageIndex = table.LanguageIndex;
    if (table.LanguageIndex <= 0) return;
    f.lang = table.name(table.LanguageIndex);
    f.lang_internal = table.LangInternal;
}

StepResult StartLanguage(TfmMain& window, FrameSettings& f) {
    window.LoadLanguageList();
    window.ScanLanguageFiles();
    // The stored name and built-in flag are settled against the language folders, and the settings
    // take the result before the menu is searched.
    const StoredLanguage stored = ResolveStoredLanguage(f.lang, f.lang_internal, LanguageFolders());
    f.lang = stored.name;
    f.lang_internal = stored.internal;
    LanguageTable& table = window.Languages();
    table.LangInternal = stored.internal;
    window.SelectLanguage(stored.name);
    f.LanguageIndex = table.LanguageIndex;
    // An index of 0 or less means the name matched no entry, so the step ends with nothing loaded.
    if (table.LanguageIndex <= 0) return StepResult::Done();
    // The entry says what it is; a stored flag that disagrees does not make a file a resource.
    table.LangInternal = table.isBuiltIn(table.LanguageIndex);
    if (const std::optional<QString> error = window.ApplySelectedLanguage()) {
        // Nothing was applied: no item claims otherwise, and the stored name stays for the next start.
        table.LanguageIndex = 0;
        f.LanguageIndex = 0;
        window.SelectLanguage(QString()); // unticks through the table's index
        return StepResult::Failed(*error);
    }
    StoreLanguageChoice(table, f);
    return StepResult::Done();
}

} // namespace

QString ChartTranslationFile(const QString& code) {
    for (const ChartLanguage& l : kChartLanguages)
        if (code == QLatin1String(l.code)) return QStringLiteral("qtbase_%1.qm").arg(QLatin1String(l.qt));
    return {};
}

QString InstallChartTranslation(const QString& code, const QString& folder) {
    std::unique_ptr<QTranslator>& current = ChartTranslator();
    // The old translator is removed and freed first, so an unknown code or a failed load leaves no
    // translation installed and the dialogs speak English.
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    const QString file = ChartTranslationFile(code);
    if (file.isEmpty()) return {};
    auto translator = std::make_unique<QTranslator>();
    const QString path = QDir(folder).filePath(file);
    // On a failed load the new translator is destroyed on return and nothing is installed.
    if (!translator->load(path)) return {};
    QCoreApplication::installTranslator(translator.get());
    // FrameState owns the translator while it is installed; the application only holds its
    // pointer.
    current = std::move(translator);
    return path;
}

QString QtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

void AddLanguageSteps(StartupSequence& sequence, SessionState& session) {
    // Both steps reach the window through the session when they run and do nothing when it has
    // none.
    sequence.add(StartupStepId::ChartLanguage, [&session] {
        if (session.window) session.window->SetChartLanguage();
    });
    sequence.add(StartupStepId::Language, [&session] {
        return session.window ? StartLanguage(*session.window, session.frame) : StepResult::Done();
    });
}

void TfmMain::ConnectLanguageCommands() {
    for (int i = 1; i <= LanguageTable::kMaxEntries; ++i) {
        QAction* item = LanguageItem(i);
        if (!item) continue;
        // Each item carries its 1-based table index in the Tag property, which miLang1Click reads
        // back.
        item->setProperty("Tag", i);
        connect(item, &QAction::triggered, this, [this, item] { miLang1Click(item); });
    }
    connect(ui_->btBildLangFile, &QAbstractButton::clicked, this, [this] { btBildLangFileClick(); });
    connect(ui_->btRuToEn, &QAbstractButton::clicked, this, [this] { btRuToEnClick(); });
}

QAction* TfmMain::LanguageItem(int index) const {
    QAction* const items[] = {ui_->miLang1,  ui_->miLang2,  ui_->miLang3,  ui_->miLang4,  ui_->miLang5,
                              ui_->miLang6,  ui_->miLang7,  ui_->miLang8,  ui_->miLang9,  ui_->miLang10,
                              ui_->miLang11, ui_->miLang12, ui_->miLang13, ui_->miLang14, ui_->miLang15,
                              ui_->miLang16, ui_->miLang17, ui_->miLang18, ui_->miLang19, ui_->miLang20};
    // Ties the item list's length to the table's capacity at compile time.
    static_assert(sizeof(items) / sizeof(items[0]) == LanguageTable::kMaxEntries);
    // Indexes out of range, including 0 for no language, give null.
    return index >= 1 && index <= LanguageTable::kMaxEntries ? items[index - 1] : nullptr;
}

void TfmMain::AddLanguageEntry(const QString& name, bool builtIn) {
    // When add refuses the name, no item changes; otherwise the item at the new count gets the
    // name and is shown.
    if (!languages_.add(name, builtIn)) return;
    if (QAction* item = LanguageItem(languages_.LanguageCount())) {
        item->setText(name);
        item->setVisible(true);
    }
}

void TfmMain::LoadLanguageList() {
    languages_.clear();
    // Every item is hidden first, so a list shorter than the one before leaves no stale entries.
    for (int i = 1; i <= LanguageTable::kMaxEntries; ++i)
        if (QAction* item = LanguageItem(i)) item->setVisible(false);
    for (const QString& name : BuiltInLanguageNames())
        AddLanguageEntry(name, true);
}

void TfmMain::AddLanguageFile(const QString& name) {
    AddLanguageEntry(name, false);
}

void TfmMain::ScanLanguageFiles(const QStringList& folders) {
    for (const QString& name : LanguageFileNames(folders)) {
        // Built-ins are added first, so files past the table's capacity are the ones dropped.
        if (languages_.LanguageCount() >= LanguageTable::kMaxEntries) break;
        AddLanguageFile(name);
    }
}

void TfmMain::SelectLanguage(const QString& name) {
    languages_.LanguageIndex = languages_.find(name);
    TickSelectedLanguage();
}

void TfmMain::TickSelectedLanguage() {
    for (int i = 1; i <= LanguageTable::kMaxEntries; ++i)
        if (QAction* item = LanguageItem(i)) item->setChecked(i == languages_.LanguageIndex);
}

std::optional<QString> TfmMain::ApplySelectedLanguage() {
    TickSelectedLanguage();
    const QString name = languages_.name(languages_.LanguageIndex);
    // LangInternal must already match the selected entry, since it alone chooses between a
    // resource and a file load.
    return languages_.LangInternal ? LoadLanguageFromResource(name) : LoadLanguageFromFile(name);
}

void TfmMain::miLang1Click(QAction* sender) {
    const int tag = sender->property("Tag").toInt();
    // Clicking the language in use only ticks its item again, undoing the toggle the click made,
    // and reloads nothing.
    if (tag == languages_.LanguageIndex) {
        sender->setChecked(true);
        return;
    }
    // A tag past the current count belongs to a hidden item and is ignored.
    if (tag < 1 || tag > languages_.LanguageCount()) return;
    // The index and flag in force are saved so that a failed load can restore them.
    const int previousIndex = languages_.LanguageIndex;
    const bool previousInternal = languages_.LangInternal;
    languages_.LanguageIndex = tag;
    languages_.LangInternal = languages_.isBuiltIn(tag);
    if (const std::optional<QString> error = ApplySelectedLanguage()) {
        // The language in use stays in use, ticked and stored.
        languages_.LanguageIndex = previousIndex;
        languages_.LangInternal = previousInternal;
        TickSelectedLanguage();
        dialogs::ShowMessage(*error, QString(), dialogs::Icon::Error);
        return;
    }
    StoreLanguageChoice(languages_, session().frame);
    // Qt's own dialogs (the message boxes' buttons, the file dialogs) speak the new language at once.
    SetChartLanguage();
    RepaintKnobs(this);
    // The note comes from the report the load left in languageReport_, for example "English: kept
    // as they were: fmOptions"; an empty report shows nothing.
    QStringList notes;
    const QStringList kept = languageReport_.refusedSections + languageReport_.refusedTexts;
    if (!kept.isEmpty())
        notes << QStringLiteral("kept as they were: %1").arg(kept.join(QStringLiteral(", ")));
    if (!languageReport_.shortenedTexts.isEmpty())
        notes << QStringLiteral("cut to %1 characters: %2")
                     .arg(kLanguageTextLimit)
                     .arg(languageReport_.shortenedTexts.join(QStringLiteral(", ")));
    if (!notes.isEmpty())
        SetStatusText(QStringLiteral("%1: %2").arg(languages_.name(tag), notes.join(QStringLiteral("; "))));
}

void TfmMain::SetChartLanguage(const QString& folder) {
    // The chart code is the current text of strLangPreView, so it follows the language just
    // applied.
    InstallChartTranslation(Text(MessageTextId::strLangPreView), folder);
}

} // namespace quarvel
