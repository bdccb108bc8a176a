// File > Export's logic items (VCD, sigrok session) and the logic captures File > Open takes from outside
// files, recognised by their content.
#include "frame/logic_capture_commands.h"

#include "formats/csv_table.h"
#include "formats/format_kind.h"
#include "formats/logic_export.h"
#include "formats/sigrok_session.h"
#include "formats/vcd_file.h"
#include "frame/TfmMain.h"
#include "frame/default_extension.h"
#include "frame/dialog_filters.h"
#include "frame/file_dialogs.h"
#include "frame/page_data_file.h"
#include "frame/session.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/dialogs/dialogs.h"
#include "platform/wait_cursor.h"
#include "ui_TfmMain.h"

#include <QFile>
#include <QFileInfo>
#include <QTabWidget>

namespace quarvel {

namespace {

using M = MessageTextId;
using formats::FormatKind;
using formats::LogicImportFault;

// The dialog-folder key both export formats share; the folder stored under it is replaced after
// each confirmed file choice, so the next export dialog opens where the last one saved.
const QString kLogicDataFolderDialog = QStringLiteral("sdSaveFileData");

// Keeps only the folder, with a trailing slash, so "/home/u/cap.vcd" gives "/home/u/".
QString LogicFolderOf(const QString& fileName) {
    return QFileInfo(fileName).absolutePath() + QLatin1Char('/');
}

void ShowLogicError(const QString& text) {
    dialogs::ShowMessage(text, QString::fromLatin1(kProgramTitle), dialogs::Icon::Error);
}

} // namespace

// Turns the import fault into a reason and wraps it with the file name. Unreadable passes the
// reader's detail unchanged; None is grouped with Damaged, so a result without a capture but with
// no fault set still gives a message.
QString LogicImportRefusalText(const QString& fileName, const formats::LogicImportResult& read) {
    QString why;
    switch (read.fault) {
    case LogicImportFault::Unreadable:
        why = read.detail;
        break;
    case LogicImportFault::Damaged:
    case LogicImportFault::None:
        why = FormatText(M::strLogicFileDamaged, {read.detail});
        break;
    case LogicImportFault::NoLogicLines:
        why = Text(M::strLogicFileNoLines);
        break;
    case LogicImportFault::TooManyLines:
        why = FormatText(M::strLogicFileTooManyLines, {read.detail});
        break;
    case LogicImportFault::TooLong:
        why = FormatText(M::strLogicFileTooLong, {read.detail});
        break;
    case LogicImportFault::RateOutOfRange:
        why = FormatText(M::strLogicFileRate, {read.detail});
        break;
    }
    return FormatText(M::strErrLogicFileToLoad, {fileName, why});
}

// Takes the capture from the logic-analyser page and refuses with one message when there is no
// page, no data file, no data, zero samples or no lines. It then asks for a name, adds the
// extension, confirms replacing an existing file, remembers the folder and writes. An empty
// failure string from the writer means success.
void TfmMain::ExportLogicCapture(FormatKind kind) {
    ModePage* page = Page(kPageLAN);
    PageDataFile* file = page != nullptr ? page->DataFile() : nullptr;
    std::optional<LogicCaptureHold> capture =
        file != nullptr && file->HasData() ? file->LogicCapture() : std::nullopt;
    if (!capture || capture->view.Samples() == 0 || capture->view.lines.empty()) {
        ShowLogicError(Text(M::strNoDataToSave));
        return;
    }
    // As the other exports: Save data's folder, the format's own filter.
    const bool vcd = kind == FormatKind::Vcd;
    const QString extension = vcd ? QStringLiteral("vcd") : QStringLiteral("sr");
    dialogs::FileRequest request = FileDialogRequest(session().frame.dialogFolders, kLogicDataFolderDialog,
                                                     CommandTitle(ExportItem(kind)));
    request.filter = DialogFilter(vcd ? QStringLiteral("sdExportVCD") : QStringLiteral("sdExportSR"));
    request.defaultExtension = extension;
    const std::optional<QString> chosen = dialogs::SaveFile(request);
    // A cancelled dialog, or an empty name, ends without a message.
    if (!chosen || chosen->isEmpty()) return;
    const QString name = WithDefaultExtension(*chosen, extension);
    if (QFileInfo::exists(name) &&
        dialogs::ShowMessage(FormatText(M::strReplaceFile, {name}), QString::fromLatin1(kProgramTitle),
                             dialogs::Icon::Question, dialogs::Yes | dialogs::No) != dialogs::Answer::Yes)
        return;
    // The folder is remembered before writing, so it is kept even when the write fails.
    session().frame.dialogFolders.setFolder(kLogicDataFolderDialog, LogicFolderOf(name));
    QString failure;
    {
        WaitCursor wait;
        failure =
            vcd ? formats::SaveVcd(name, capture->view) : formats::SaveSigrokSession(name, capture->view);
    }
    if (!failure.isEmpty()) ShowLogicError(FormatText(M::strErrDataToSave, {name, failure}));
}

void TfmMain::miFileExportVCDClick() {
    ExportLogicCapture(FormatKind::Vcd);
}

void TfmMain::miFileExportSRClick() {
    ExportLogicCapture(FormatKind::SigrokSession);
}

// Only the first 4096 bytes are read for detection; a file that cannot be opened gives none. A CSV
// counts only with a logic header, so other tables are left to the analog pages.
std::optional<FormatKind> LogicCaptureFormat(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray head = file.read(4096);
    const FormatKind kind = formats::DetectFormat(head, name);
    if (kind == FormatKind::Vcd || kind == FormatKind::SigrokSession) return kind;
    // A logic analyser's table (the analog pages' tables open on their pages).
    if (kind == FormatKind::Csv && formats::IsLogicCsvHeader(head)) return kind;
    return std::nullopt;
}

// Returns none on success and the message to show on failure. The file is read before the page is
// checked, so a missing or hidden page is reported only after the whole load.
std::optional<QString> TfmMain::OpenLogicCapture(const QString& name, FormatKind kind) {
    formats::LogicImportResult read;
    {
        WaitCursor wait;
        read = kind == FormatKind::Vcd             ? formats::LoadVcd(name)
               : kind == FormatKind::SigrokSession ? formats::LoadSigrokSession(name)
                                                   : formats::LoadLogicCsv(name);
    }
    // No capture means refusal; the fault and its detail make up the text.
    if (!read.capture) return LogicImportRefusalText(name, read);
    ModePage* page = Page(kPageLAN);
    PageDataFile* file = page != nullptr ? page->DataFile() : nullptr;
    // Without a visible logic-analyser page nothing takes the capture.
    if (file == nullptr || !pgcntrMain()->isTabVisible(kPageLAN))
        return FormatText(M::strErrDataToLoad, {name});

    // This wait cursor lasts until the function returns, covering the page switch and the import.
    WaitCursor wait;
    session().recentFiles.AddRecentFile(name);
    // Only the file name, without its folder, is kept for the page.
    PageFileNames[static_cast<size_t>(kPageLAN)] = QFileInfo(name).fileName();
    // Setting the index that is already current changes nothing in QTabWidget, so in that case the
    // change handler is called directly and runs either way.
    if (pgcntrMain()->currentIndex() != kPageLAN)
        pgcntrMain()->setCurrentIndex(kPageLAN);
    else
        pgcntrMainChange();
    // The capture is moved out of the result, which is not used afterwards.
    file->ApplyLogicImport(std::move(*read.capture));
    page->PageChart()->update();
    return std::nullopt;
}

} // namespace quarvel
