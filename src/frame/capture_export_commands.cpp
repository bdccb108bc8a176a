// File > Export's commands of the main window (CSV and WAV), and opening a CSV table this program wrote.
#include "formats/csv_table.h"
#include "formats/format_kind.h"
#include "formats/wav_file.h"
#include "frame/TfmMain.h"
#include "frame/analog_exports.h"
#include "frame/default_extension.h"
#include "frame/dialog_filters.h"
#include "frame/file_dialogs.h"
#include "frame/page_data_file.h"
#include "frame/session.h"
#include "language/file_refusal.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/dialogs/dialogs.h"
#include "platform/wait_cursor.h"
#include "platform/whole_file.h"
#include "ui_TfmMain.h"

#include <QFile>
#include <QFileInfo>
#include <QTabWidget>

#include <functional>

namespace quarvel {

namespace {

using M = MessageTextId;

// The exports start in Save data's folder and leave theirs there.
const QString kDataFolderDialog = QStringLiteral("sdSaveFileData");
// The most bytes of a table read back: the longest recording at its longest rows, with room to spare.
constexpr qint64 kCsvMaxBytes = qint64{3} << 30;

void ShowExportError(const QString& text) {
    dialogs::ShowMessage(text, QString::fromLatin1(kProgramTitle), dialogs::Icon::Error);
}

// The file an export writes, asked as Save data asks: the dialog's choice with its extension, after the
// question before replacing a file. Nothing when cancelled or not to be replaced.
std::optional<QString> AskExportFile(DialogFolders& folders, const QString& filterDialog,
                                     const QString& extension, const QString& title) {
    dialogs::FileRequest request = FileDialogRequest(folders, kDataFolderDialog, title);
    request.filter = DialogFilter(filterDialog);
    request.defaultExtension = extension;
    const std::optional<QString> chosen = dialogs::SaveFile(request);
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    const QString name = WithDefaultExtension(*chosen, extension);
    if (QFileInfo::exists(name) &&
        dialogs::ShowMessage(FormatText(M::strReplaceFile, {name}), QString::fromLatin1(kProgramTitle),
                             dialogs::Icon::Question, dialogs::Yes | dialogs::No) != dialogs::Answer::Yes)
        return std::nullopt;
    folders.setFolder(kDataFolderDialog, QFileInfo(name).absolutePath() + QLatin1Char('/'));
    return name;
}

// Writes through the one write path; a failure is shown once with the file's name, the old file stays.
void WriteExportFile(const QString& name, const std::function<bool(QIODevice&)>& write) {
    QString failure;
    {
        WaitCursor wait;
        WholeFile file(name);
        if (!file.open(QIODevice::WriteOnly) || !write(file) || !file.commit()) failure = file.failure();
    }
    if (!failure.isEmpty()) ShowExportError(FormatText(M::strErrDataToSave, {name, failure}));
}

} // namespace

void TfmMain::miFileExportCSVClick() {
    const int index = pgcntrMain()->currentIndex();
    ModePage* page = index >= 0 ? Page(index) : nullptr;
    PageDataFile* data = page ? page->DataFile() : nullptr;
    if (data == nullptr || !data->HasData()) {
        ShowExportError(Text(M::strNoDataToSave));
        return;
    }
    std::function<bool(QIODevice&)> write;
    if (std::optional<LogicCaptureHold> logic = data->LogicCapture()) {
        if (logic->view.Samples() == 0 || logic->view.lines.empty()) {
            ShowExportError(Text(M::strNoDataToSave));
            return;
        }
        write = [logic = std::move(*logic)](QIODevice& out) {
            return formats::WriteLogicCsv(out, logic.view);
        };
    } else {
        std::optional<formats::AnalogExport> trace;
        {
            WaitCursor wait;
            trace = AnalogExportOf(data->Gather());
        }
        if (!trace) {
            ShowExportError(Text(M::strNoDataToSave));
            return;
        }
        write = [trace = std::move(*trace)](QIODevice& out) { return formats::WriteAnalogCsv(out, trace); };
    }
    const std::optional<QString> name =
        AskExportFile(session().frame.dialogFolders, QStringLiteral("sdExportCSV"), QStringLiteral("csv"),
                      CommandTitle(ui_->miFileExportCSV));
    if (name) WriteExportFile(*name, write);
}

void TfmMain::miFileExportWAVClick() {
    const int index = pgcntrMain()->currentIndex();
    ModePage* page = index >= 0 ? Page(index) : nullptr;
    PageDataFile* data = page ? page->DataFile() : nullptr;
    std::optional<formats::AnalogExport> trace;
    if (data != nullptr && data->HasData()) {
        WaitCursor wait;
        trace = AnalogExportOf(data->Gather());
    }
    if (!trace || trace->page == formats::AnalogPage::Spectrum) {
        ShowExportError(Text(M::strNoDataToSave));
        return;
    }
    // What the format cannot hold is said before a file is asked for.
    const formats::WavPlan plan = formats::PlanWav(*trace);
    if (plan.fault == formats::WavFault::RateTooLow) {
        ShowExportError(FormatText(M::strWavRateTooLow, {QString::number(plan.exactRate, 'g', 6)}));
        return;
    }
    if (plan.fault == formats::WavFault::TooLarge) {
        ShowExportError(FormatText(M::strWavTooLarge, {QString::number(plan.DataBytes())}));
        return;
    }
    if (plan.fault != formats::WavFault::None) {
        ShowExportError(Text(M::strNoDataToSave));
        return;
    }
    const std::optional<QString> name =
        AskExportFile(session().frame.dialogFolders, QStringLiteral("sdExportWAV"), QStringLiteral("wav"),
                      CommandTitle(ui_->miFileExportWAV));
    if (name)
        WriteExportFile(
            *name, [trace = std::move(*trace)](QIODevice& out) { return formats::WriteWav(out, trace); });
}

std::optional<QString> TfmMain::OpenCsvTable(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return FileRefusalMessage(name, file.errorString());
    if (file.size() > kCsvMaxBytes) return FileRefusalMessage(name, Text(M::strCsvTooLong));
    formats::AnalogCsvRead read;
    {
        WaitCursor wait;
        // Mapped, not read: the table is walked in place and only its values are held.
        const qint64 size = file.size();
        uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
        if (size > 0 && mapped == nullptr) return FileRefusalMessage(name, file.errorString());
        read = formats::ParseAnalogCsv(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size),
                                       static_cast<std::int64_t>(datafile::kRecMaxPoints));
        if (mapped != nullptr) file.unmap(mapped);
    }
    switch (read.fault) {
    case formats::CsvFault::None:
        break;
    case formats::CsvFault::NotOurs:
        return FileRefusalMessage(name, Text(M::strCsvNotOurs));
    case formats::CsvFault::BadRow:
        return FileRefusalMessage(name, FormatText(M::strCsvBadRow, {static_cast<int>(read.line)}));
    case formats::CsvFault::Uneven:
        return FileRefusalMessage(name, Text(M::strCsvUneven));
    case formats::CsvFault::TooLong:
        return FileRefusalMessage(name, Text(M::strCsvTooLong));
    }
    const int index = PageOfTrace(*read.trace);
    ModePage* page = Page(index);
    PageDataFile* data = page->DataFile();
    if (data == nullptr || !pgcntrMain()->isTabVisible(index)) return FormatText(M::strErrDataToLoad, {name});
    // The table laid over the page's record goes through the data files' own checks, so the page takes only
    // what it can show (a rate, a spectrum length, a count it holds).
    DataFileRead checked = ParseDataFile(DataFileBytes(WithTrace(data->Gather(), *read.trace)));
    if (!checked.record) return DataFileRefusalText(name, checked);

    WaitCursor wait;
    session().recentFiles.AddRecentFile(name);
    PageFileNames[static_cast<size_t>(index)] = QFileInfo(name).fileName();
    if (pgcntrMain()->currentIndex() != index)
        pgcntrMain()->setCurrentIndex(index);
    else
        pgcntrMainChange();
    data->Apply(std::move(*checked.record));
    page->PageChart()->update();
    return std::nullopt;
}

} // namespace quarvel
