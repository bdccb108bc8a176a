// The File menu's data-file commands of the main window: Save data and Open (also reached through the
// recent files).
#include "formats/format_kind.h"
#include "frame/TfmMain.h"
#include "frame/data_file.h"
#include "frame/default_extension.h"
#include "frame/dialog_filters.h"
#include "frame/file_dialogs.h"
#include "frame/logic_capture_commands.h"
#include "frame/page_data_file.h"
#include "frame/remarks.h"
#include "frame/session.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/ansi_codec.h"
#include "platform/wait_cursor.h"
#include "ui_TfmMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>

namespace quarvel {

namespace {

using M = MessageTextId;

const QString kSaveDialog = QStringLiteral("sdSaveFileData");
const QString kOpenDialog = QStringLiteral("odOpenFileData");

QString FolderOf(const QString& fileName) {
    return QFileInfo(fileName).absolutePath() + QLatin1Char('/');
}

void ShowError(const QString& text) {
    dialogs::ShowMessage(text, QString::fromLatin1(kProgramTitle), dialogs::Icon::Error);
}

} // namespace

void TfmMain::miFileSaveDataClick() {
    const int index = pgcntrMain()->currentIndex();
    ModePage* page = index >= 0 ? Page(index) : nullptr;
    PageDataFile* file = page ? page->DataFile() : nullptr;
    if (file == nullptr || !file->HasData()) {
        ShowError(Text(M::strNoDataToSave));
        return;
    }
    // The file keeps the comment (and the recorder's marker comments) in the 8-bit code page older readers
    // expect: what the page cannot hold is refused here rather than stored as "?".
    const QString outside = text::CharactersOutside(
        (QStringList{PageRemark(index)} + file->CodePageTexts()).join(u'\n'), text::AnsiCodePage());
    if (!outside.isEmpty()) {
        ShowError(FormatText(M::strRemarkOutsideCodePage, {text::CodePageName(text::AnsiCodePage()),
                                                           QStringLiteral("\"%1\"").arg(outside)}));
        return;
    }
    DialogFolders& folders = session().frame.dialogFolders;
    dialogs::FileRequest request =
        FileDialogRequest(session().frame.dialogFolders, kSaveDialog, CommandTitle(ui_->miFileSaveData));
    request.defaultExtension = QStringLiteral("dat");
    const std::optional<QString> chosen = dialogs::SaveFile(request);
    if (!chosen || chosen->isEmpty()) return;
    const QString name = WithDefaultExtension(*chosen, QStringLiteral("dat"));
    if (QFileInfo::exists(name) &&
        dialogs::ShowMessage(FormatText(M::strReplaceFile, {name}), QString::fromLatin1(kProgramTitle),
                             dialogs::Icon::Question, dialogs::Yes | dialogs::No) != dialogs::Answer::Yes)
        return;
    folders.setFolder(kSaveDialog, FolderOf(name));

    std::optional<QString> failure;
    {
        WaitCursor wait;
        failure = SaveDataFile(name, file->Gather());
    }
    if (failure) {
        // The old file, the recent files and the caption stay as they were.
        ShowError(FormatText(M::strErrDataToSave, {name, *failure}));
        return;
    }
    session().recentFiles.AddRecentFile(name);
    PageFileNames[static_cast<size_t>(index)] = QFileInfo(name).fileName();
    pgcntrMainChange();
}

void TfmMain::miFileOpenClick(QObject* sender) {
    QString name = PendingOpenFile;
    if (sender != nullptr) {
        const dialogs::FileRequest request =
            FileDialogRequest(session().frame.dialogFolders, kOpenDialog, CommandTitle(ui_->miFileOpen));
        const std::optional<QString> chosen = dialogs::OpenFile(request);
        if (!chosen || chosen->isEmpty()) return;
        name = *chosen;
    }
    if (const std::optional<QString> error = OpenDataFile(name)) ShowError(*error);
}

std::optional<QString> TfmMain::OpenDataFile(const QString& name) {
    session().frame.dialogFolders.setFolder(kOpenDialog, FolderOf(name));
    // A value change dump, a sigrok session or a logic table, told by its content, opens in the logic
    // analyser.
    if (const std::optional<formats::FormatKind> kind = LogicCaptureFormat(name))
        return OpenLogicCapture(name, *kind);
    // A table is told by its content; the extension only keeps other text files from being taken for one.
    {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly) &&
            formats::DetectFormat(file.read(4096), name) == formats::FormatKind::Csv)
            return OpenCsvTable(name);
    }
    const QString refused = FormatText(M::strErrDataToLoad, {name});
    DataFileRead read;
    {
        WaitCursor wait;
        read = LoadDataFile(name);
    }
    if (!read.record) return DataFileRefusalText(name, read);
    const int index = static_cast<int>(read.record->index());
    ModePage* page = Page(index);
    PageDataFile* file = page->DataFile();
    // A page whose tab is hidden (the logic-analyser-only window) takes no file.
    if (file == nullptr || !pgcntrMain()->isTabVisible(index)) return refused;

    WaitCursor wait;
    session().recentFiles.AddRecentFile(name);
    PageFileNames[static_cast<size_t>(index)] = QFileInfo(name).fileName();
    if (pgcntrMain()->currentIndex() != index)
        pgcntrMain()->setCurrentIndex(index); // runs pgcntrMainChange
    else
        pgcntrMainChange();
    file->Apply(std::move(*read.record));
    page->PageChart()->update();
    // Opened, as the format allows, but the user hears of what was left unread.
    if (const QString notRead = DataFileNotReadText(name, read); !notRead.isEmpty())
        dialogs::ShowMessage(notRead, QString::fromLatin1(kProgramTitle), dialogs::Icon::Warning);
    return std::nullopt;
}

} // namespace quarvel
