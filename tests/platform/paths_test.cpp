/*
 * Checks how the program's folders are found. The program folder follows QUARVEL_HOME when it is
 * set and the executable's own folder otherwise, and it gives way to the user's data folder when
 * that folder cannot be written. SetExecutableFolder overrides the executable folder until it is
 * passed an empty string. Each test saves the environment variables and current folder it changes
 * and restores them at its end. The last test checks which command installed entries use to start
 * the program.
 */
#include "platform/paths.h"
#include "platform/shell/system_setup.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Paths, ProgramFolderFollowsQuarvelHome) {
    TempHome home;
    EXPECT_EQ(quarvel::ProgramFolder(), QDir(home.path()).absolutePath());
    // WorkingFolder creates the named subfolder below the program folder, so it exists after the
    // call.
    const QString data = quarvel::WorkingFolder("data");
    EXPECT_TRUE(QDir(data).exists());
    EXPECT_EQ(QDir(data).dirName(), "data");
}

TEST(Paths, TheExecutablesFolderIsItsOwnWhateverTheHomeAndTheWorkingFolder) {
    const QString previousHome = qEnvironmentVariable("QUARVEL_HOME");
    const QString previousCurrent = QDir::currentPath();
    QTemporaryDir elsewhere;
    // With the current folder moved elsewhere, neither folder can be coming from the working
    // directory.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    qunsetenv("QUARVEL_HOME");
    const QString own = QCoreApplication::applicationDirPath();
    EXPECT_EQ(quarvel::ExecutableFolder(), own);
    EXPECT_EQ(quarvel::ProgramFolder(), own);
    // With QUARVEL_HOME set, only the program folder moves; the executable folder stays the
    // application's own.
    qputenv("QUARVEL_HOME", elsewhere.path().toLocal8Bit());
    EXPECT_EQ(quarvel::ExecutableFolder(), own);
    EXPECT_EQ(quarvel::ProgramFolder(), QDir(elsewhere.path()).absolutePath());
    // A folder named in its place (tests) holds until it is taken back.
    quarvel::SetExecutableFolder(elsewhere.path());
    EXPECT_EQ(quarvel::ExecutableFolder(), elsewhere.path());
    quarvel::SetExecutableFolder(QString());
    EXPECT_EQ(quarvel::ExecutableFolder(), own);
    // The current folder is restored before elsewhere is removed at the end of the scope.
    QDir::setCurrent(previousCurrent);
    if (previousHome.isEmpty())
        qunsetenv("QUARVEL_HOME");
    else
        qputenv("QUARVEL_HOME", previousHome.toLocal8Bit());
}

TEST(Paths, AFolderTheUserCannotWriteGivesWayToTheUsersDataFolder) {
    const QString previousHome = qEnvironmentVariable("QUARVEL_HOME");
    const QString previousData = qEnvironmentVariable("XDG_DATA_HOME");
    QTemporaryDir data;
    qunsetenv("QUARVEL_HOME");
    // XDG_DATA_HOME points at a temporary folder, so the fallback lands there rather than in the
    // real user data folder.
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    // A folder that does not exist cannot be written, even by root.
    quarvel::SetExecutableFolder(data.path() + "/no/such/folder");
    // With QUARVEL_HOME unset and the executable folder unwritable, the program folder becomes the
    // user data folder, which is created, with working folders below it.
    const QString expected = QDir(data.path()).filePath("Quarvel");
    EXPECT_EQ(quarvel::UserDataFolder(), expected);
    EXPECT_EQ(quarvel::ProgramFolder(), expected);
    EXPECT_TRUE(QDir(expected).exists());
    EXPECT_EQ(QDir(quarvel::WorkingFolder("data")).absolutePath(), expected + "/data");
    // Without XDG_DATA_HOME (or with a relative one) the default below the home folder.
    qputenv("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(quarvel::UserDataFolder(), QDir::homePath() + "/.local/share/Quarvel");
    // A writable executable folder is used directly again.
    quarvel::SetExecutableFolder(data.path());
    EXPECT_EQ(quarvel::ProgramFolder(), data.path());
    quarvel::SetExecutableFolder(QString());
    if (previousData.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previousData.toLocal8Bit());
    // QUARVEL_HOME was unset above, so it only needs to be set again when it held a value before.
    if (!previousHome.isEmpty()) qputenv("QUARVEL_HOME", previousHome.toLocal8Bit());
}

TEST(Paths, InstalledEntriesStartTheLauncherBesideTheProgram) {
    QTemporaryDir prefix;
    // The installed layout is prefix/lib/quarvel/quarvel, and the launcher is looked for at
    // prefix/bin/quarvel.
    const QString program = prefix.filePath("lib/quarvel/quarvel");
    QDir().mkpath(prefix.filePath("lib/quarvel"));
    // No launcher: the executable itself.
    EXPECT_EQ(quarvel::shell::ProgramCommand(program), program);
    QDir().mkpath(prefix.filePath("bin"));
    QFile launcher(prefix.filePath("bin/quarvel"));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    // The launcher is a real file; only its permissions decide whether it counts.
    launcher.write("#!/bin/sh\n");
    launcher.close();
    // A launcher that cannot be run is no command either.
    launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(quarvel::shell::ProgramCommand(program), program);
    launcher.setPermissions(launcher.permissions() | QFile::ExeOwner);
    EXPECT_EQ(quarvel::shell::ProgramCommand(program), prefix.filePath("bin/quarvel"));
    // A build tree's executable is started as it is.
    EXPECT_EQ(quarvel::shell::ProgramCommand(prefix.filePath("build/quarvel")),
              prefix.filePath("build/quarvel"));
}
