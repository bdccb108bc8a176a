/*
 * Gives installer tests a setup that stays inside a temporary folder. InstallFixture builds
 * SetupPlaces under that folder, creates the rule and desktop folders, and installs those places
 * for the test's lifetime; its destructor puts back the previous places. FakeRunner stands in for
 * the privileged runner and records every call. Depending on its Mode, it reports a missing
 * program, a refusal or a success that installs nothing, or it really copies its fourth argument's
 * file to its fifth. Small helpers read, write and list files, and a desktop entry check runs an
 * external validator.
 */
#pragma once

#include "platform/shell/system_setup.h"
#include "support/fake_dialogs.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

// Test helpers for the installer: a fake pkexec, places in a temporary folder, small file helpers.
namespace install_support {

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Lists every file below root, hidden ones included, as sorted paths relative to root joined with
// '/'. Folders show up only through their files, so an empty folder adds nothing.
inline QStringList FilesBelow(const QString& root) {
    QStringList files;
    QDir dir(root);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isDir())
            for (const QString& f : FilesBelow(info.filePath()))
                files << info.fileName() + u'/' + f;
        else
            files << info.fileName();
    }
    files.sort();
    return files;
}

// Desktop entries pass the freedesktop validator where it is installed.
inline void ExpectValidEntry(const QString& path) {
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // Without the validator the check is skipped rather than failed.
    if (validator.isEmpty()) return;
    QProcess process;
    process.start(validator, {path});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << path.toStdString() << ": " << process.readAll().toStdString();
}

// Plays pkexec: records each call, and installs (copies $1 to $2) only when told to succeed.
class FakeRunner : public quarvel::shell::PrivilegedRunner {
public:
    enum class Mode { Succeeds, Refuses, Missing, ClaimsButInstallsNothing };
    FakeRunner() : previous_(quarvel::shell::InstallPrivilegedRunner(this)) {}
    ~FakeRunner() override { quarvel::shell::InstallPrivilegedRunner(previous_); }

    quarvel::shell::RunResult run(const QString& program, const QStringList& arguments) override {
        calls << (QStringList{program} + arguments);
        // onRun runs before `mode` is read, so a test can change files or the mode at the moment
        // of the call.
        if (onRun) onRun();
        switch (mode) {
        case Mode::Missing:
            return {false, -1};
        case Mode::Refuses:
            return {true, 126};
        case Mode::ClaimsButInstallsNothing:
            return {true, 0};
        case Mode::Succeeds:
            break;
        }
        // QStringList::value gives an empty string for a missing argument, so a short call copies
        // nothing and reports exit code 1.
        const QString source = arguments.value(3), target = arguments.value(4);
        // QFile::copy does not overwrite an existing file, so the target is removed first.
        QFile::remove(target);
        return {true, QFile::copy(source, target) ? 0 : 1};
    }

    Mode mode = Mode::Succeeds;
    QList<QStringList> calls;
    std::function<void()> onRun;

private:
    quarvel::shell::PrivilegedRunner* previous_;
};

class InstallFixture : public ::testing::Test {
protected:
    InstallFixture() {
        places.desktopFolder = root.filePath("Desktop");
        places.dataHome = root.filePath("data");
        places.configHome = root.filePath("config");
        places.ruleTarget = root.filePath("etc-rules");
        places.ruleFolders = {places.ruleTarget, root.filePath("usr-lib-rules"), root.filePath("lib-rules")};
        places.programPath = QStringLiteral("/opt/quarvel/quarvel");
        for (const QString& f : places.ruleFolders)
            QDir().mkpath(f);
        QDir().mkpath(places.desktopFolder);
        previous_ = quarvel::shell::InstallSetupPlaces(&places);
    }
    ~InstallFixture() override { quarvel::shell::InstallSetupPlaces(previous_); }

    TempHome home;
    QTemporaryDir root;
    quarvel::shell::SetupPlaces places;
    FakeDialogs dialogs;
    FakeRunner runner;

private:
    const quarvel::shell::SetupPlaces* previous_ = nullptr;
};

} // namespace install_support
