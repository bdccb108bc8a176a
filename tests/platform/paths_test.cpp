#include "platform/paths.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Paths, ProgramFolderFollowsQuarvelHome) {
    TempHome home;
    EXPECT_EQ(quarvel::ProgramFolder(), QDir(home.path()).absolutePath());
    const QString data = quarvel::WorkingFolder("data");
    EXPECT_TRUE(QDir(data).exists());
    EXPECT_EQ(QDir(data).dirName(), "data");
}

TEST(Paths, TheExecutablesFolderIsItsOwnWhateverTheHomeAndTheWorkingFolder) {
    const QString previousHome = qEnvironmentVariable("QUARVEL_HOME");
    const QString previousCurrent = QDir::currentPath();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    qunsetenv("QUARVEL_HOME");
    const QString own = QCoreApplication::applicationDirPath();
    EXPECT_EQ(quarvel::ExecutableFolder(), own);
    EXPECT_EQ(quarvel::ProgramFolder(), own);
    qputenv("QUARVEL_HOME", elsewhere.path().toLocal8Bit());
    EXPECT_EQ(quarvel::ExecutableFolder(), own);
    EXPECT_EQ(quarvel::ProgramFolder(), QDir(elsewhere.path()).absolutePath());
    // A folder named in its place (tests) holds until it is taken back.
    quarvel::SetExecutableFolder(elsewhere.path());
    EXPECT_EQ(quarvel::ExecutableFolder(), elsewhere.path());
    quarvel::SetExecutableFolder(QString());
    EXPECT_EQ(quarvel::ExecutableFolder(), own);
    QDir::setCurrent(previousCurrent);
    if (previousHome.isEmpty())
        qunsetenv("QUARVEL_HOME");
    else
        qputenv("QUARVEL_HOME", previousHome.toLocal8Bit());
}
