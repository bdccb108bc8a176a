/*
 * Two setup dialogs. TfmInstall checks the group name first and then disables its buttons. It may
 * write a desktop shortcut and a menu group, then installs the udev rule through a privileged step
 * unless an identical rule is already in place. It ends with kResultContinue, or with
 * kResultRestart once a new rule is installed. TfrmInstallInf checks a rules file the user picks
 * and installs it under its own name. Closing it or pressing Esc runs FormClose once, which asks
 * the program to end.
 */
#include "frame/TfmInstall.h"

#include "frame/linux_install.h"
#include "frame/program_end.h"
#include "frame/termination_signals.h"
#include "language/message_texts.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths.h"
#include "platform/shell/system_setup.h"
#include "ui_TfmInstall.h"
#include "ui_TfrmInstallInf.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

namespace quarvel {

namespace {

// The first candidate that is a regular file wins, with its .. parts resolved by cleanPath. If
// none qualifies, the result is an empty string.
QString FirstExisting(const QStringList& candidates) {
    for (const QString& path : candidates)
        if (QFileInfo(path).isFile()) return QDir::cleanPath(path);
    return {};
}

// The README beside the program, in the installed documentation folder, or in the source tree of a build.
QString DefaultReadmePath() {
    const QString dir = QCoreApplication::applicationDirPath();
    return FirstExisting({dir + QStringLiteral("/README.md"),
                          dir + QStringLiteral("/../../share/doc/quarvel/README.md"),
                          dir + QStringLiteral("/../README.md")});
}

QPixmap InstallPicture() {
    // The renderer draws the whole SVG into the 96×96 pixmap over a transparent fill.
    QSvgRenderer renderer(QStringLiteral(":/linux/quarvel.svg"));
    QPixmap picture(96, 96);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

void Inform(const QString& text, dialogs::Icon icon = dialogs::Icon::Information) {
    // The message box has no title and offers only OK.
    dialogs::ShowMessage(text, QString(), icon, dialogs::Ok);
}

} // namespace

TfmInstall::TfmInstall(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfmInstall>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmInstall"));
    // The flags give a fixed-size window with a title, a system menu and a close button, and no
    // minimize or maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    DeviceRuleBytes(); // the resources are registered before the picture is drawn
    ui->imInstall->setPixmap(InstallPicture());
    // The help file is always looked for beside the program; only the README has fallbacks.
    setDocumentPaths(DefaultReadmePath(),
                     QCoreApplication::applicationDirPath() + QStringLiteral("/Quarvel.html"));
    connect(ui->sbInstall, &QPushButton::clicked, this, &TfmInstall::sbInstallClick);
    connect(ui->sbCancel, &QPushButton::clicked, this, &TfmInstall::sbCancelClick);
    connect(ui->cbCreateGroup, &QCheckBox::clicked, this, &TfmInstall::cbCreateGroupClick);
}

TfmInstall::~TfmInstall() = default;

void TfmInstall::setDocumentPaths(const QString& readme, const QString& help) {
    readmePath_ = readme;
    helpPath_ = help;
}

void TfmInstall::cbCreateGroupClick() {
    // The group name and its caption can be edited only while the group is to be made.
    const bool on = ui->cbCreateGroup->isChecked();
    ui->lbGroupNameCaption->setEnabled(on);
    ui->edGroupName->setEnabled(on);
}

void TfmInstall::sbCancelClick() {
    // Cancel ends with the same code as an install that needs no restart.
    done(kResultContinue);
}

namespace {

// Returns an empty string for Installed. Callers take an empty text to mean success, and the two
// refusal outcomes share one message.
QString RuleInstallProblem(RuleInstall outcome) {
    switch (outcome) {
    case RuleInstall::NotStarted:
        return Text(MessageTextId::strInfNotStarted);
    case RuleInstall::Refused:
    case RuleInstall::NoTemporaryFolder:
        return Text(MessageTextId::strInfRefused);
    case RuleInstall::NotInPlace:
        return Text(MessageTextId::strInfNotInPlace);
    case RuleInstall::Installed:
        break;
    }
    return {};
}

} // namespace

void TfmInstall::sbInstallClick() {
    // The places are read once, so every step below writes to the same folders.
    const shell::SetupPlaces places = shell::CurrentSetupPlaces();
    const bool group = ui->cbCreateGroup->isChecked();
    if (group) {
        switch (CheckGroupName(ui->edGroupName->text())) {
        case GroupNameCheck::Empty:
            // An empty name becomes the default name, and the install goes on.
            ui->edGroupName->setText(QLatin1String(kDefaultGroupName));
            break;
        case GroupNameCheck::Refused:
            // Checked before anything is written, so a wrong name leaves no half-made group behind.
            Inform(ui->lbMsgGroupRefused->text(), dialogs::Icon::Warning);
            ui->edGroupName->setFocus();
            return;
        case GroupNameCheck::Ok:
            break;
        }
    }

    // Every path from here ends in done(), so the buttons are never turned back on. This keeps the
    // install from running twice.
    ui->sbInstall->setEnabled(false);
    ui->sbCancel->setEnabled(false);

    if (ui->cbCreateShortcut->isChecked()) {
        // The Desktop folder is the desktop's to make: a missing one is said, not made.
        if (!places.desktopFolder.isEmpty() && QFileInfo(places.desktopFolder).isDir()) {
            const QString shortcut = places.desktopFolder + QStringLiteral("/Quarvel.desktop");
            QString failure;
            // The icon is written only once the shortcut file itself has been written.
            if (WriteWholeFile(shortcut, ProgramEntryBytes(places.programPath), true, &failure))
                WriteProgramIcon(places.dataHome);
            else
                Inform(FormatText(MessageTextId::strErrDataToSave, {shortcut, failure}),
                       dialogs::Icon::Error);
        } else {
            Inform(FormatText(MessageTextId::strSetupNoDesktop, {places.desktopFolder}),
                   dialogs::Icon::Warning);
        }
    }

    if (group) {
        // The package's entry starts the installed program already; a second one would outlive the package.
        if (!PackageMenuEntry(places.systemApplicationFolders).isEmpty())
            Inform(Text(MessageTextId::strSetupMenuEntryThere));
        else if (places.dataHome.isEmpty() || places.configHome.isEmpty())
            Inform(ui->lbMsgNoDataFolder->text(), dialogs::Icon::Warning);
        else if (const GroupFiles files =
                     WriteMenuGroup(places, ui->edGroupName->text(), readmePath_, helpPath_);
                 !files.failedPath.isEmpty())
            Inform(FormatText(MessageTextId::strErrDataToSave, {files.failedPath, files.failure}),
                   dialogs::Icon::Error);
    }

    const QByteArray rule = DeviceRuleBytes();
    const QString ruleName = QLatin1String(kRuleFileName);
    // A rule already present with the same bytes means nothing is left to install, so the dialog
    // ends without a restart.
    if (FindRule(places.ruleFolders, ruleName, rule) == RuleState::Identical) {
        Inform(Text(MessageTextId::strInstallOk));
        done(kResultContinue);
        return;
    }

    Inform(Text(MessageTextId::strInstallPlagDivice));
    // The label's text is kept so it can be restored once the install returns.
    const QString info = ui->lbInfo->text();
    ui->lbInfo->setText(Text(MessageTextId::strInstallWait));
    // repaint() paints at once, unlike update(); the waiting text therefore shows while
    // InstallRuleFile runs, before control returns to the event loop.
    ui->lbInfo->repaint();
    const RuleInstall outcome = InstallRuleFile(shell::Privileged(), places.ruleTarget, ruleName, rule);
    ui->lbInfo->setText(info);

    if (outcome == RuleInstall::Installed) {
        Inform(Text(MessageTextId::strInstallByWin));
        // Only a rule that was actually installed asks for the restart code, 4.
        done(kResultRestart);
        return;
    }
    // Leave a copy where the user can reach it, so the commands we name work as they stand.
    const QString copy = ProgramFolder() + u'/' + ruleName;
    WriteWholeFile(copy, rule);
    // The failure message is built from the outcome's reason, then the label's text, then the
    // shell commands aimed at the copy just written.
    Inform(RuleInstallProblem(outcome) + QStringLiteral("\n\n") + ui->lbMsgRuleFailed->text() +
               QStringLiteral("\n\n") + ManualRuleCommands(copy, places.ruleTarget),
           dialogs::Icon::Error);
    done(kResultContinue);
}

// ---- TfrmInstallInf --------------------------------------------------------------------------------------

TfrmInstallInf::TfrmInstallInf(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmInstallInf>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmInstallInf"));
    setWindowTitle(Text(MessageTextId::strInfTitle));
    // The explanation names the folder where the rule will be installed.
    ui->lbExplain->setText(
        FormatText(MessageTextId::strInfExplain, {shell::CurrentSetupPlaces().ruleTarget}));
    connect(ui->btnSearch, &QPushButton::clicked, this, &TfrmInstallInf::btnSearchClick);
    connect(ui->btnInstall, &QPushButton::clicked, this, &TfrmInstallInf::btnInstallClick);
}

TfrmInstallInf::~TfrmInstallInf() = default;

void TfrmInstallInf::btnSearchClick() {
    dialogs::FileRequest request;
    request.caption = QStringLiteral("Open rules file");
    // The filter is a description and a pattern joined by '|'.
    request.filter = QStringLiteral("udev rules|*.rules");
    request.defaultExtension = QStringLiteral("rules");
    // A cancelled file dialog leaves the path field unchanged.
    if (const auto name = dialogs::OpenFile(request)) ui->editPath->setText(*name);
}

namespace {

// Returns an empty string for Ok; each failed check gives its own message, and a refused name is
// reported by file name only.
QString RuleFileProblem(RuleFileCheck check, const QString& path) {
    using M = MessageTextId;
    switch (check) {
    case RuleFileCheck::Missing:
        return FormatText(M::strInfFileMissing, {path});
    case RuleFileCheck::NameRefused:
        return FormatText(M::strInfNameRefused, {QFileInfo(path).fileName()});
    case RuleFileCheck::NotPlainFile:
        return FormatText(M::strInfNotPlainFile, {path});
    case RuleFileCheck::TooLarge:
        return FormatText(M::strInfTooLarge, {path});
    case RuleFileCheck::Ok:
        break;
    }
    return {};
}

} // namespace

void TfrmInstallInf::btnInstallClick() {
    // Surrounding blanks are dropped, so a path of only spaces counts as empty.
    const QString path = ui->editPath->text().trimmed();
    if (path.isEmpty()) {
        dialogs::ShowMessage(Text(MessageTextId::strInfNoPath), QString(), dialogs::Icon::Warning);
        return;
    }
    const QString target = shell::CurrentSetupPlaces().ruleTarget;
    QString problem;
    const RuleFileCheck check = CheckRuleFile(path);
    // The file is checked before it is opened. A failed open reports the system's error text, and
    // a successful read is installed under the file's own name.
    if (check != RuleFileCheck::Ok) {
        problem = RuleFileProblem(check, path);
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            problem = file.errorString();
        } else {
            const RuleInstall outcome =
                InstallRuleFile(shell::Privileged(), target, QFileInfo(path).fileName(), file.readAll());
            problem = RuleInstallProblem(outcome);
        }
    }
    // An empty problem means every step succeeded. Which button the user presses is not used.
    if (problem.isEmpty()) {
        dialogs::ShowMessage(QStringLiteral("Succesfully installed!"), QString(), dialogs::Icon::Information,
                             dialogs::Ok | dialogs::Cancel);
        return;
    }
    QString text = QStringLiteral("Failed to install!\n\n") + problem;
    // A file that is not there has nothing to install by hand.
    if (check != RuleFileCheck::Missing)
        text += QStringLiteral("\n\n") + Text(MessageTextId::strInstallByHand) + u'\n' +
                ManualRuleCommands(QFileInfo(path).absoluteFilePath(), target, QFileInfo(path).fileName());
    dialogs::ShowMessage(text, QString(), dialogs::Icon::Error, dialogs::Ok | dialogs::Cancel);
}

void TfrmInstallInf::FormClose() {
    // closeEvent and done() both call this, and the flag keeps the message and the end request to
    // one per window.
    if (closing_) return;
    closing_ = true;
    // When a termination has already been requested, the window ends without the message box.
    if (!TerminationRequested())
        dialogs::ShowMessage(QStringLiteral("Application will now close!"), QString(),
                             dialogs::Icon::Information);
    // The start-up goes on to its end; the program then ends instead of entering its message loop.
    RequestProgramEnd();
}

void TfrmInstallInf::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void TfrmInstallInf::done(int result) {
    FormClose(); // Esc ends the window like its close box
    QDialog::done(result);
}

} // namespace quarvel
