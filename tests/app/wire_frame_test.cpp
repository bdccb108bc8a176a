// The frame's joints as the wiring hands them over: the options window's limits reach the pages, and the
// frame's calls cope with windows that were not made.
#include "app/program_windows.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/TfmOptions.h"
#include "frame/frame_windows.h"
#include "language/message_texts.h"
#include "support/fake_dialogs.h"
#include "support/sim_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quarvel;

namespace {

class FrameWiring : public ::testing::Test {
protected:
    void SetUp() override {
        ApplyBuiltInEnglishTexts(Messages());
        ASSERT_TRUE(device.Open());
        main = std::make_unique<TfmMain>(CreateModePage);
        options = std::make_unique<TfmOptions>();
        WireProgramWindows(WindowSetOf({main.get(), options.get()}));
    }
    void TearDown() override {
        options.reset();
        main.reset();
        Messages().resetToDefaults();
    }
    // Opens the options window on the page's tab, chooses the item of the list and closes it with OK.
    void ChooseInOptions(int page, const char* list, int item) {
        options->spCancelClick();
        QTimer::singleShot(0, options.get(), [this, list, item] {
            options->findChild<QComboBox*>(QLatin1String(list))->setCurrentIndex(item);
            options->spOKClick();
        });
        main->ShowOptions(page);
    }

    SimDeviceSetup device;
    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> main;
    std::unique_ptr<TfmOptions> options;
};

// The least buffered period set in the options window decides, at once, how the knob's period is read: the
// pages' knob handlers run after the window closed.
TEST_F(FrameWiring, OptionsWindowLimitsTakeEffectOnThePagesWhenItCloses) {
    struct Case {
        int page;
        const char* knob;
        int position;
        const char* list;
        int streamedItem; // the knob's position is then read streamed
        std::function<bool(const TfmMain&)> buffered;
    };
    const Case cases[] = {
        {kPageOsc, "knOscTimeDiv", 16, "cbOscTdBufIndex", 23,
         [](const TfmMain& m) { return static_cast<OscInstrumentPage*>(m.tsOsc())->BufferMode(); }},
        {kPageFFT, "knFFTFrecDiv", 16, "cbFFTFdBufIndex", 23,
         [](const TfmMain& m) { return static_cast<FFTInstrumentPage*>(m.tsFFT())->BufferMode(); }},
        {kPageLAN, "knLANFrecDiv", 10, "cbLANFdBufIndex", 17,
         [](const TfmMain& m) { return static_cast<LANInstrumentPage*>(m.tsLAN())->BufferMode(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        main->findChild<TOscKnob*>(QLatin1String(c.knob))->SetIndexSelectData(c.position);
        ChooseInOptions(c.page, c.list, 0); // All: every period buffered
        EXPECT_TRUE(c.buffered(*main));
        ChooseInOptions(c.page, c.list, c.streamedItem);
        EXPECT_FALSE(c.buffered(*main));
        ChooseInOptions(c.page, c.list, 0);
        EXPECT_TRUE(c.buffered(*main));
    }
}

// Windows left out of the set are null in the frame's joints: the commands that would open them do nothing.
TEST_F(FrameWiring, CommandsOfWindowsNotMadeDoNothing) {
    WireProgramWindows(WindowSetOf({main.get()}));
    EXPECT_EQ(WiredFrameWindows().fmOptions, nullptr);
    main->ShowOptions(kPageOsc);
    main->miEditRemClick();
    main->miServiceColorClick();
    main->miAboutClick();
    main->miClbrClick();
    main->PngSpeedButton1Click();
    EXPECT_FALSE(options->isVisible());
    const std::function<QString()>& deviceType = WiredFrameWindows().calibrationDeviceType;
    ASSERT_TRUE(deviceType);
    EXPECT_EQ(deviceType(), QString());
}

} // namespace
