/*
 * Checks the upload notice window: while hidden its 2-second shutdown timer idles, and once shown
 * the timer runs; its tick requests program end and stops the timer.
 */
#include "frame/TfmAutomaticUpdateInf.h"

#include "frame/program_end.h"

#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quarvel;

TEST(AutomaticUpdateInf, HiddenItWaitsShownItEndsTheProgramTwoSecondsLater) {
    TfmAutomaticUpdateInf window;
    EXPECT_EQ(window.objectName(), "fmAutomaticUpdateInf");
    EXPECT_EQ(window.windowTitle(), "Info");
    EXPECT_EQ(window.lbInfo->text(), "Succesfully uploaded! Quarvel will shutdown.");
    EXPECT_EQ(window.tmrShutDown->interval(), 2000);
    EXPECT_FALSE(window.tmrShutDown->isActive());

    window.show();
    EXPECT_TRUE(window.tmrShutDown->isActive());
    EXPECT_FALSE(ProgramEndRequested());
    window.tmrShutDownTimer();
    EXPECT_TRUE(ProgramEndRequested());
    EXPECT_FALSE(window.tmrShutDown->isActive());
    // Clears the process-wide request so later tests start without it.
    ClearProgramEndRequest();
}
