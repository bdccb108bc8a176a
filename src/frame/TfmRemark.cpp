/*
 * Runs the remarks window, which keeps four text memos in step with the per-page remark store in
 * both directions. Each edit in a memo is written to the store, and changes made to the store from
 * elsewhere come back to the memo through a listener, which the destructor removes. The New, Open
 * and Save buttons act only on the memo of the tab being shown, and the file dialogs remember
 * their folders under their own names.
 */
#include "frame/TfmRemark.h"
#include "frame/dialog_filters.h"

#include "frame/ModePage.h"
#include "frame/file_dialogs.h"
#include "frame/file_refusal_dialog.h"
#include "frame/remark_file.h"
#include "frame/remarks.h"
#include "language/message_texts.h"
#include "platform/dialogs/dialogs.h"
#include "ui_TfmRemark.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

namespace quarvel {

namespace {

// Example: "/data/notes/a.txt" gives "/data/notes/". The trailing slash is part of the folder that
// gets stored.
QString FolderOf(const QString& fileName) {
    return QFileInfo(fileName).absolutePath() + QLatin1Char('/');
}

} // namespace

TfmRemark::TfmRemark(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TfmRemark>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("fmRemark"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // The order has to follow the page indexes, because Memo indexes this array by page.
    memos_ = {ui_->mmOsc, ui_->mmFFT, ui_->mmRec, ui_->mmLAN};
    ui_->spbtNew->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    ui_->spbtOpen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    ui_->spbtSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    for (QToolButton* b : {ui_->spbtNew, ui_->spbtOpen, ui_->spbtSave})
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (int page = 0; page < kModePageCount; ++page) {
        QPlainTextEdit* memo = Memo(page);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        // The stored text is loaded before textChanged is connected, so this first fill does not
        // write back to the store.
        memo->setPlainText(PageRemark(page));
        // The memo is what the data files save: the store follows every edit.
        connect(memo, &QPlainTextEdit::textChanged, this,
                [memo, page] { PageRemark(page) = memo->toPlainText(); });
    }
    connect(ui_->spbtNew, &QAbstractButton::clicked, this, [this] { spbtNewClick(); });
    connect(ui_->spbtOpen, &QAbstractButton::clicked, this, [this] { spbtOpenClick(); });
    connect(ui_->spbtSave, &QAbstractButton::clicked, this, [this] { spbtSaveClick(); });
    // Changes to the store from outside, such as reading a data file, are shown in the memo. The
    // destructor clears the listener before the memos go away.
    SetPageRemarkListener([this](int page) { ShowStoredRemark(page); });
}

TfmRemark::~TfmRemark() {
    SetPageRemarkListener(nullptr);
}

QTabWidget* TfmRemark::pgcntrRem() const {
    return ui_->pgcntrRem;
}

QPlainTextEdit* TfmRemark::ActiveMemo() const {
    QWidget* tab = ui_->pgcntrRem->currentWidget();
    if (tab == ui_->tsOsc) return ui_->mmOsc;
    if (tab == ui_->tsFFT) return ui_->mmFFT;
    if (tab == ui_->tsRec) return ui_->mmRec;
    return ui_->mmLAN;
}

void TfmRemark::SelectPage(int page) {
    QWidget* const tabs[] = {ui_->tsOsc, ui_->tsFFT, ui_->tsRec, ui_->tsLAN};
    ui_->pgcntrRem->setCurrentWidget(tabs[page >= kPageOsc && page <= kPageRec ? page : kPageLAN]);
}

void TfmRemark::ShowStoredRemark(int page) {
    QPlainTextEdit* memo = Memo(page);
    // The text is replaced only when it differs. This avoids resetting the cursor and the undo
    // history, and avoids a textChanged that would only write back the same text.
    if (memo->toPlainText() != PageRemark(page)) memo->setPlainText(PageRemark(page));
}

void TfmRemark::showEvent(QShowEvent* event) {
    // Catches any store change made while the window was hidden.
    for (int page = 0; page < kModePageCount; ++page)
        ShowStoredRemark(page);
    QWidget::showEvent(event);
}

void TfmRemark::spbtNewClick() {
    // Clearing sends textChanged, so the page's stored remark becomes empty too.
    ActiveMemo()->clear();
}

void TfmRemark::spbtOpenClick() {
    DialogFolders& folders = *folders_;
    const dialogs::FileRequest request =
        FileDialogRequest(folders, QStringLiteral("odOpenRem"), CommandTitle(ui_->spbtOpen), this);
    const std::optional<QString> chosen = dialogs::OpenFile(request);
    if (!chosen) return;
    // The folder is remembered as soon as a file is chosen, even if reading it then fails.
    folders.setFolder(QStringLiteral("odOpenRem"), FolderOf(*chosen));
    const RemarkFileRead read = LoadRemarkFile(*chosen);
    if (read.error) {
        ShowFileRefusal(*chosen, *read.error);
        return;
    }
    // Replacing the text sends textChanged, so the store takes the file's text as the page's
    // remark.
    ActiveMemo()->setPlainText(read.text);
}

void TfmRemark::spbtSaveClick() {
    DialogFolders& folders = *folders_;
    const dialogs::FileRequest request =
        FileDialogRequest(folders, QStringLiteral("sdSaveRem"), CommandTitle(ui_->spbtSave), this);
    const std::optional<QString> chosen = dialogs::SaveFile(request);
    if (!chosen) return;
    // The name RemarkSaveName gives is the one checked for an existing file and the one written.
    const QString fileName = RemarkSaveName(*chosen);
    // Any answer other than Yes, closing the question included, cancels the save before the folder
    // is remembered.
    if (QFileInfo::exists(fileName) &&
        dialogs::ShowMessage(FormatText(MessageTextId::strReplaceFile, {fileName}), QString(),
                             dialogs::Icon::Question, dialogs::Yes | dialogs::No) != dialogs::Answer::Yes)
        return;
    folders.setFolder(QStringLiteral("sdSaveRem"), FolderOf(fileName));
    // A failed write is reported with the file name and the error text. The memo and the store are
    // left as they were.
    if (const std::optional<QString> error = SaveRemarkFile(fileName, ActiveMemo()->toPlainText()))
        dialogs::ShowMessage(FormatText(MessageTextId::strErrDataToSave, {fileName, *error}), QString(),
                             dialogs::Icon::Error);
}

} // namespace quarvel
