/*
 * Applies a language to the program's windows and message texts, exports the texts in force back
 * to a file, and fills grids' fixed header rows. A load goes through LoadLanguageFromResource or
 * LoadLanguageFromFile into ApplyLanguage, which walks TranslatedWindows, then the string section,
 * then RefreshLanguageTexts; its report is kept in languageReport_. The export walks
 * ExportedWindows and writes every keyed message in one batch.
 */
#include "frame/language_load.h"
#include "frame/logic_window_calls.h"

#include "frame/ModePage.h"
#include "frame/TfmColor.h"
#include "frame/TfmMain.h"
#include "frame/form_texts.h"
#include "frame/frame_windows.h"
#include "frame/startup_window_steps.h"
#include "language/file_refusal.h"
#include "language/ini_text.h"
#include "language/language_ini.h"
#include "language/language_list.h"
#include "language/language_lists.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "platform/chart/chart.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ini/ini_file.h"
#include "platform/paths.h"
#include "platform/wait_cursor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMetaObject>
#include <QTableWidget>

#include <algorithm>

namespace quarvel {

namespace {

using M = MessageTextId;

// The main window is passed in rather than wired, so the name fmMain maps to it; every other name
// is looked up among the wired windows and may give null.
QWidget* FindWindow(TfmMain& main, const char* name) {
    if (QLatin1String(name) == QLatin1String("fmMain")) return &main;
    return WiredWindowNamed(QLatin1String(name));
}

// Cells beyond the grid's rows or columns are skipped, a missing item is created, and a cell that
// already holds the text is left untouched.
void SetGridCell(QTableWidget& grid, int row, int column, const QString& text) {
    if (row >= grid.rowCount() || column >= grid.columnCount()) return;
    QTableWidgetItem* item = grid.item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid.setItem(row, column, item);
    }
    if (item->text() != text) item->setText(text);
}

// The header rows from the texts in force, and with numberRows the row numbers in the first column below.
void FillHeaders(TfmMain& main, bool numberRows) {
    const FrameWindows::HeaderedGrids& grids = WiredFrameWindows().grids;
    for (const GridHeader& header : GridHeaders()) {
        const ModePage* page = header.page >= 0 ? main.Page(header.page) : nullptr;
        // A header names either a fixed grid, by member pointer into HeaderedGrids, or a page that
        // supplies its own grid; a missing page, grid or window skips the header.
        QTableWidget* grid = header.grid ? (grids.*header.grid).data() : page ? page->HeaderedGrid() : nullptr;
        if (!grid) continue;
        // Cells are written left to right and stop at the first empty text: cells "A", "B", "",
        // "D" write only A and B.
        for (int c = 0; c < static_cast<int>(header.cells.size()) && !header.cells[c].isEmpty(); ++c)
            SetGridCell(*grid, 0, c, header.cells[c]);
        // Rows are numbered from 1 below the header: a grid of 4 rows gets 1, 2 and 3 in column 0.
        if (numberRows)
            for (int r = 1; r < grid->rowCount(); ++r)
                SetGridCell(*grid, r, 0, QString::number(r));
    }
}

} // namespace

// Start-up writes headers and row numbers; a language reload calls FillHeaders with false and
// rewrites only the header row.
void FillGridHeaders(TfmMain& main) {
    FillHeaders(main, true);
}

const std::array<const char*, kTranslatedWindowCount>& TranslatedWindows() {
    static const std::array<const char*, kTranslatedWindowCount> windows = {
        "fmMain",    "fmOptions",    "fmFiltr",          "fmLANSetup", "fmOSC_Buzzer",
        "fmLANStat", "fmLAN_UART",   "fmLAN_SPI",        "fmLAN_I2C",  "fmLAN_1Wire",
        "fmAbout",   "fmUpDateSoft", "fmRemark",         "fmInstall",  "fmSkins",
        "fmColor",   "fmTerminal",   "fmTerminalStatus", "fmClbr",     "fmConfigPCA",
    };
    return windows;
}

const std::array<const char*, kTranslatedWindowCount>& ExportedWindows() {
    static const std::array<const char*, kTranslatedWindowCount> windows = [] {
        // Copies the load order; positions 14 and 15 hold fmSkins and fmColor, so reordering
        // TranslatedWindows changes what the swap below exchanges.
        std::array<const char*, kTranslatedWindowCount> order = TranslatedWindows();
        // The export writes the colours window before the skins window.
        std::swap(order[14], order[15]);
        return order;
    }();
    return windows;
}

QStringList LanguageSections() {
    // Gives bracketed names, "[string]" first and then one per translated window, 21 in all; the
    // file check strips the brackets again.
    QStringList sections{QStringLiteral("[string]")};
    for (const char* window : TranslatedWindows())
        sections << QStringLiteral("[%1]").arg(QLatin1String(window));
    return sections;
}

std::optional<QString> TfmMain::LoadLanguageFromResource(const QString& name) {
    const WaitCursor wait;
    const std::optional<QByteArray> bytes = BuiltInLanguageBytes(name);
    // When the bytes are missing, nothing is applied and languageReport_ keeps the previous load's
    // report.
    if (!bytes) return QStringLiteral("The built-in language \"%1\" is missing from this program.").arg(name);
    languageReport_ = ApplyLanguage(*this, TQvCustomIni::fromBytes(*bytes));
    return std::nullopt;
}

std::optional<QString> TfmMain::LoadLanguageFromFile(const QString& name) {
    const WaitCursor wait;
    const QString path = LanguageFilePath(name);
    QString error;
    const std::optional<TQvCustomIni> ini = TQvCustomIni::fromFile(path, &error);
    if (!ini) return FileRefusalMessage(QDir::toNativeSeparators(path), error);
    // A file with none of a language's sections would change nothing: it is no language file.
    const QStringList sections = LanguageSections();
    // Each bracketed name is cut to its inside, "[fmMain]" to "fmMain", and the file passes when
    // it holds any one of those sections.
    if (std::none_of(sections.begin(), sections.end(), [&ini](const QString& s) {
            return ini->hasSection(QStringView(s).sliced(1, s.size() - 2));
        }))
        return FileRefusalMessage(QDir::toNativeSeparators(path),
                                  FormatText(M::strFileNoSections, {sections.join(QStringLiteral(", "))}));
    languageReport_ = ApplyLanguage(*this, *ini);
    return std::nullopt;
}

LanguageLoadReport ApplyLanguage(TfmMain& main, const TQvCustomIni& ini) {
    LanguageLoadReport report;
    // Windows apply in TranslatedWindows order; a section or key reported by several windows is
    // listed once.
    for (const char* name : TranslatedWindows()) {
        QWidget* window = FindWindow(main, name);
        if (!window) continue;
        const FormTextsResult result = ApplyFormTexts(ini, window);
        for (const QString& section : result.refusedSections)
            if (!report.refusedSections.contains(section)) report.refusedSections.append(section);
        for (const QString& key : result.shortenedTexts)
            if (!report.shortenedTexts.contains(key)) report.shortenedTexts.append(key);
    }
    const StringSectionResult texts = ApplyStringSection(Messages(), ini);
    // Refused message texts replace the list outright, while shortened message keys are appended
    // to the windows' without removing duplicates.
    report.refusedTexts = texts.refused;
    report.shortenedTexts += texts.shortened;
    // Runs last because it recopies texts that the windows and message texts just changed.
    main.RefreshLanguageTexts();
    return report;
}

void TfmMain::RefreshLanguageTexts() {
    QApplication::setApplicationName(windowTitle());

    for (const int index : {kPageOsc, kPageFFT, kPageRec})
        if (ModePage* page = Page(index)) page->RefreshUnitTexts();
    if (TfmColor* colours = WiredFrameWindows().fmColor) colours->RefreshUnitTexts();

    FillHeaders(*this, false);
    if (const auto& refresh = WiredFrameWindows().refreshFilterEditorTexts) refresh();

    // The run, trigger and channel buttons say their state in texts the layouts leave to code.
    for (int i = 0; i < kModePageCount; ++i)
        if (ModePage* page = Page(i)) page->RefreshStateTexts();
    RefreshReadoutWidths(*this);
    for (Chart* chart : findChildren<Chart*>())
        chart->update();
}

std::optional<QString> TfmMain::ExportLanguageFile(const QString& name) {
    const QString path = QDir(WorkingFolder(QStringLiteral("lang"))).filePath(name);
    IniFile ini;
    // Texts of an existing file that the program does not write stay; a new file appears only when whole.
    const auto mode = QFileInfo::exists(path) ? IniFile::OpenMode::MustExist : IniFile::OpenMode::Replace;
    if (!ini.open(path, mode)) return ini.lastError();
    ini.beginBatch();
    for (const char* window : ExportedWindows())
        if (QWidget* w = FindWindow(*this, window)) ExportFormTexts(ini, w);
    for (int i = 0; i < kMessageTextCount; ++i) {
        const auto id = static_cast<MessageTextId>(i);
        // Only keyed messages are written, each encoded for the ini file under section string.
        if (MessageTexts::isKeyed(id))
            ini.writeText(u"string", MessageTexts::name(id), EncodeIniText(Text(id)));
    }
    if (!ini.endBatch()) return ini.lastError();
    return std::nullopt;
}

void TfmMain::btBildLangFileClick() {
    // The file goes to the lang folder under the working folder; success is told only by a beep, a
    // failure by an error box.
    if (const std::optional<QString> error = ExportLanguageFile(QStringLiteral("Russian.ini"))) {
        dialogs::ShowMessage(*error, QString(), dialogs::Icon::Error);
        return;
    }
    QApplication::beep();
}

void TfmMain::btRuToEnClick() {
    const QDir folder(LanguageFolder());
    QString error;
    if (!TranslitLanguageFile(folder.filePath(QStringLiteral("Russian.ini")),
                              folder.filePath(QStringLiteral("English.ini")), &error)) {
        dialogs::ShowMessage(error, QString(), dialogs::Icon::Error);
        return;
    }
    QApplication::beep();
}

} // namespace quarvel
