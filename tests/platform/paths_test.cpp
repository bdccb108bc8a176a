#include "platform/paths.h"
#include "support/temp_home.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(Paths, ProgramFolderFollowsQuarvelHome) {
    TempHome home;
    EXPECT_EQ(quarvel::ProgramFolder(), QDir(home.path()).absolutePath());
    const QString data = quarvel::WorkingFolder("data");
    EXPECT_TRUE(QDir(data).exists());
    EXPECT_EQ(QDir(data).dirName(), "data");
}
