/*
 * Produces the Linux desktop integration files and installs the device rule. Desktop, link,
 * directory and merged-menu files are built as bytes with their formats' escaping; WriteMenuGroup
 * writes them under the user's data and config homes, recording what was written and the first
 * failure. The rule's bytes come from the resources: FindRule compares them with installed copies,
 * InstallRuleFile copies them through a privileged shell command and reads the target back, and
 * CheckRuleFile and ManualRuleCommands serve a rule the user installs by hand.
 */
#include "frame/linux_install.h"

#include "platform/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>

// Q_INIT_RESOURCE has to be called outside any namespace, so this wrapper sits at file scope and
// each reader of a ":" path calls it first.
static void InitFrameResources() {
    Q_INIT_RESOURCE(frame);
}

namespace quarvel {

namespace {

// An argument containing none of these characters is written without quotes.
const QString kReservedInExec = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

QByteArray Lines(const QStringList& lines) {
    // Each file ends with a newline after its last line and is encoded as UTF-8.
    return (lines.join(u'\n') + u'\n').toUtf8();
}

QString XmlEscaped(const QString& text) {
    // toHtmlEscaped covers &, <, > and double quotes; the single quote is added by hand.
    return text.toHtmlEscaped().replace(u'\'', QStringLiteral("&apos;"));
}

QString ShellQuoted(const QString& text) {
    QString quoted = text;
    // Each single quote closes the quoting, adds an escaped quote and reopens it: a'b becomes
    // 'a'\''b'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString DesktopId(const QString& group, const QString& name) {
    return group + u'-' + name + QStringLiteral(".desktop");
}

} // namespace

QIcon ProgramIcon() {
    InitFrameResources();
    return QIcon(QStringLiteral(":/linux/quarvel.svg"));
}

QByteArray DeviceRuleBytes() {
    InitFrameResources();
    QFile file(QStringLiteral(":/linux/60-quarvel.rules"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString DesktopExecArgument(const QString& argument) {
    QString quoted = argument;
    // An empty argument is quoted as well, so it stays an argument of its own.
    const bool needsQuotes = argument.isEmpty() || std::any_of(argument.begin(), argument.end(), [](QChar c) {
                                 return kReservedInExec.contains(c);
                             });
    if (needsQuotes) {
        quoted.clear();
        for (QChar c : argument) {
            // Inside the double quotes, double quote, backquote, dollar and backslash get a
            // backslash: a$b becomes "a\$b".
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
            quoted += c;
        }
        quoted = u'"' + quoted + u'"';
    }
    // Percent signs are doubled after quoting, since a single % starts a field code; the string
    // escaping below then doubles backslashes again, so one backslash in the argument ends up as
    // four.
    quoted.replace(u'%', QStringLiteral("%%"));
    return DesktopStringValue(quoted);
}

QString DesktopStringValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    // Only a leading space is written as \s, keeping it from being dropped as leading blank space
    // when the value is read.
    if (out.startsWith(u' ')) out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

QByteArray DesktopEntryBytes(const ApplicationEntry& entry) {
    QStringList lines = {QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"),
                         QStringLiteral("Name=") + DesktopStringValue(entry.name)};
    if (!entry.comment.isEmpty()) lines << QStringLiteral("Comment=") + DesktopStringValue(entry.comment);
    // Exec and Categories are written as given, so callers pass Exec already built with
    // DesktopExecArgument.
    lines << QStringLiteral("Exec=") + entry.exec;
    if (!entry.icon.isEmpty()) lines << QStringLiteral("Icon=") + DesktopStringValue(entry.icon);
    lines << QStringLiteral("Terminal=false");
    if (!entry.categories.isEmpty()) lines << QStringLiteral("Categories=") + entry.categories;
    return Lines(lines);
}

// The path becomes a file URL, so QUrl percent-encodes spaces and similar characters before the
// string escaping.
QByteArray LinkEntryBytes(const QString& name, const QString& filePath) {
    return Lines({QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Link"),
                  QStringLiteral("Name=") + DesktopStringValue(name),
                  QStringLiteral("URL=") + DesktopStringValue(QUrl::fromLocalFile(filePath).toString())});
}

QByteArray DirectoryEntryBytes(const QString& name) {
    return Lines({QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Directory"),
                  QStringLiteral("Name=") + DesktopStringValue(name), QStringLiteral("Icon=quarvel")});
}

QByteArray MergedMenuBytes(const QString& group, const QStringList& desktopFileIds) {
    QStringList lines = {
        QStringLiteral("<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\""),
        QStringLiteral(" \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">"),
        QStringLiteral("<Menu>"),
        QStringLiteral("  <Name>Applications</Name>"),
        QStringLiteral("  <Menu>"),
        QStringLiteral("    <Name>%1</Name>").arg(XmlEscaped(group)),
        QStringLiteral("    <Directory>%1</Directory>")
            .arg(XmlEscaped(QStringLiteral("quarvel-") + group + QStringLiteral(".directory"))),
        QStringLiteral("    <Include>"),
    };
    for (const QString& id : desktopFileIds)
        lines << QStringLiteral("      <Filename>%1</Filename>").arg(XmlEscaped(id));
    lines << QStringLiteral("    </Include>") << QStringLiteral("  </Menu>") << QStringLiteral("</Menu>");
    return Lines(lines);
}

GroupNameCheck CheckGroupName(const QString& name) {
    if (name.isEmpty()) return GroupNameCheck::Empty;
    // The name becomes part of folder and file names below, so slashes and a leading dot are
    // refused, and control characters as well.
    if (name.contains(u'/') || name.startsWith(u'.')) return GroupNameCheck::Refused;
    for (QChar c : name)
        if (c.category() == QChar::Other_Control) return GroupNameCheck::Refused;
    return GroupNameCheck::Ok;
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, bool executable, QString* failure) {
    const auto fail = [&](const QString& reason) {
        if (failure) *failure = reason;
        return false;
    };
    // A folder that cannot be made is told by the write below, in the system's words.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (const QString error = WriteFileReplacing(path, bytes); !error.isEmpty()) return fail(error);
    if (!executable) return true;
    QFile file(path);
    // Execute bits for owner, group and others are added to the file's existing permissions.
    if (file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                            QFileDevice::ExeOther))
        return true;
    return fail(file.errorString());
}

QByteArray ProgramEntryBytes(const QString& programPath) {
    ApplicationEntry entry;
    entry.name = QStringLiteral("Quarvel");
    entry.comment = QStringLiteral("Oscilloscope, spectrum analyser, recorder and logic analyser");
    entry.exec = DesktopExecArgument(programPath);
    entry.icon = QStringLiteral("quarvel");
    entry.categories = QStringLiteral("Science;Electronics;");
    return DesktopEntryBytes(entry);
}

QString WriteProgramIcon(const QString& dataHome) {
    if (dataHome.isEmpty()) return {};
    InitFrameResources();
    QFile icon(QStringLiteral(":/linux/quarvel.svg"));
    if (!icon.open(QIODevice::ReadOnly)) return {};
    const QString path = dataHome + QStringLiteral("/icons/hicolor/scalable/apps/quarvel.svg");
    return WriteWholeFile(path, icon.readAll()) ? path : QString();
}

GroupFiles WriteMenuGroup(const shell::SetupPlaces& places, const QString& group, const QString& readmePath,
                          const QString& helpPath) {
    GroupFiles files;
    const QString folder = places.dataHome + QStringLiteral("/applications/") + group;
    QStringList ids;
    // Every file is still attempted after a failure, but only the first failure's path and reason
    // are kept.
    auto write = [&](const QString& path, const QByteArray& bytes) {
        QString failure;
        if (WriteWholeFile(path, bytes, false, &failure)) {
            files.written << path;
        } else if (files.ok) {
            files.ok = false;
            files.failedPath = path;
            files.failure = failure;
        }
    };
    write(folder + QStringLiteral("/Quarvel.desktop"), ProgramEntryBytes(places.programPath));
    // Menu ids join group and name, for example "Tools-Quarvel.desktop", and the merged menu lists
    // them under Filename.
    ids << DesktopId(group, QStringLiteral("Quarvel"));
    write(folder + QStringLiteral("/ReadMe.desktop"), LinkEntryBytes(QStringLiteral("ReadMe"), readmePath));
    ids << DesktopId(group, QStringLiteral("ReadMe"));
    // The Help link is written and listed only when the help file exists; ReadMe is always
    // written.
    if (QFileInfo(helpPath).isFile()) {
        write(folder + QStringLiteral("/Help.desktop"), LinkEntryBytes(QStringLiteral("Help"), helpPath));
        ids << DesktopId(group, QStringLiteral("Help"));
    }
    write(places.dataHome + QStringLiteral("/desktop-directories/quarvel-") + group +
              QStringLiteral(".directory"),
          DirectoryEntryBytes(group));
    write(places.configHome + QStringLiteral("/menus/applications-merged/quarvel-") + group +
              QStringLiteral(".menu"),
          MergedMenuBytes(group, ids));
    // A failed icon clears ok without setting failedPath or failure.
    if (const QString icon = WriteProgramIcon(places.dataHome); !icon.isEmpty())
        files.written << icon;
    else
        files.ok = false; // the entries still work without their icon
    return files;
}

QString PackageMenuEntry(const QStringList& applicationFolders) {
    for (const QString& folder : applicationFolders) {
        // Folders are searched in the given order and the first match wins.
        const QString path = folder + QStringLiteral("/quarvel.desktop");
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

RuleState FindRule(const QStringList& folders, const QString& name, const QByteArray& bytes) {
    RuleState state = RuleState::Absent;
    for (const QString& folder : folders) {
        QFile file(folder + u'/' + name);
        if (!file.open(QIODevice::ReadOnly)) continue;
        // An identical copy in any folder returns at once; otherwise any differing copy gives
        // Different, and unreadable files count as absent.
        if (file.readAll() == bytes) return RuleState::Identical;
        state = RuleState::Different;
    }
    return state;
}

PrivilegedCommand RuleInstallCommand(const QString& source, const QString& target) {
    // The paths reach sh as $1 and $2 after "sh" fills $0, so they are never parsed as shell text;
    // a failed reload does not fail the command.
    return {
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("install -m 0644 -- \"$1\" \"$2\" && { udevadm control --reload-rules || true; }"),
         QStringLiteral("sh"), source, target}};
}

RuleInstall InstallRuleFile(shell::PrivilegedRunner& runner, const QString& ruleTarget, const QString& name,
                            const QByteArray& bytes) {
    QTemporaryDir privateFolder; // created 0700: nobody else can swap the file before it is installed
    if (!privateFolder.isValid()) return RuleInstall::NoTemporaryFolder;
    const QString source = privateFolder.filePath(name);
    // A failed write is reported as NoTemporaryFolder as well.
    if (!WriteWholeFile(source, bytes)) return RuleInstall::NoTemporaryFolder;
    const QString target = ruleTarget + u'/' + name;
    const PrivilegedCommand command = RuleInstallCommand(source, target);
    const shell::RunResult result = runner.run(command.program, command.arguments);
    if (!result.started) return RuleInstall::NotStarted;
    if (result.exitCode != 0) return RuleInstall::Refused;
    // Success is judged by reading the target back, so a zero exit with different or unreadable
    // contents gives NotInPlace.
    QFile installed(target);
    return installed.open(QIODevice::ReadOnly) && installed.readAll() == bytes ? RuleInstall::Installed
                                                                               : RuleInstall::NotInPlace;
}

QString ManualRuleCommands(const QString& ruleCopyPath, const QString& ruleTarget, const QString& ruleName) {
    // An empty rule name falls back to kRuleFileName.
    const QString target = ruleTarget + u'/' + (ruleName.isEmpty() ? QLatin1String(kRuleFileName) : ruleName);
    return QStringLiteral("sudo install -m 0644 %1 %2\nsudo udevadm control --reload-rules")
        .arg(ShellQuoted(ruleCopyPath), ShellQuoted(target));
}

RuleFileCheck CheckRuleFile(const QString& path) {
    // Names may hold only letters, digits, dot, underscore and dash and must end in ".rules", such
    // as "70-board.rules".
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+\\.rules$"));
    const QFileInfo info(path);
    // A dangling symlink does not exist for QFileInfo but is still a link, so it passes here and
    // is refused below as not a plain file.
    if (!info.exists() && !info.isSymLink()) return RuleFileCheck::Missing;
    if (!allowed.match(info.fileName()).hasMatch()) return RuleFileCheck::NameRefused;
    if (!info.isFile() || info.isSymLink()) return RuleFileCheck::NotPlainFile;
    // The limit is exclusive: a file of exactly kMaxRuleFileSize bytes is TooLarge.
    return info.size() < kMaxRuleFileSize ? RuleFileCheck::Ok : RuleFileCheck::TooLarge;
}

} // namespace quarvel
