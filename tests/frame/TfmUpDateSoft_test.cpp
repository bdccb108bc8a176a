/*
 * Drives the firmware update window against the simulated device and checks what it shows and what
 * the device holds afterwards. The fixture owns a FakeDialogs, whose recorded messages are the
 * boxes the window showed, and the window itself. Tests call the window's handlers directly
 * (FormShow, spStartUpDataClick, tmrUpdateSoftTimer), then pump the Qt event loop while the upload
 * runs beside it. Failures come from the simulator: replaced command handlers, an injected
 * transfer error, a delay per transfer or the real clock. After each upload, Identify tells
 * whether the device ended in its application or in its boot loader.
 */
#include "frame/TfmUpDateSoft.h"

#include "device/firmware_upload.h"
#include "device/usb_cmd.h"
#include "frame/program_end.h"
#include "frame/termination_signals.h"
#include "language/message_texts.h"
#include "platform/usbkit/sim_boot_loader.h"
#include "support/fake_dialogs.h"
#include "support/scoped_environment.h"
#include "support/sim_fixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <set>
#include <thread>

using namespace quarvel;

namespace {

class UpDateSoftWindow : public SimDeviceTest {
protected:
    // Clears the end-of-program request that an automatic update raises, so it cannot leak into
    // the next test.
    ~UpDateSoftWindow() override { ClearProgramEndRequest(); }
    QWidget* Get(const char* name) const { return window.findChild<QWidget*>(name); }
    QString Label(const char* name) const { return window.findChild<QLabel*>(name)->text(); }
    QProgressBar* Bar() const { return window.findChild<QProgressBar*>("progbarUpDate"); }
    QString Status() const { return window.findChild<QStatusBar*>("stpnSatusUpDate")->currentMessage(); }
    QString CurrentVersion() const { return Label("lbCurFileVer"); }
    // Lets the upload run to its end; false when it did not end within 20 s.
    bool FinishUpload() {
        // The upload advances only while events are processed, so this polls in 5 ms slices; the
        // 20 s deadline keeps a hung upload from stalling the suite.
        QDeadlineTimer deadline(20000);
        while (window.Uploading() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !window.Uploading();
    }
    bool Upload() {
        window.spStartUpDataClick();
        return FinishUpload();
    }

    // Members are built in declaration order and destroyed in reverse, so the fake dialogs exist
    // before the window is built and are still there when it is destroyed.
    FakeDialogs dialogs;
    TfmUpDateSoft window;
};

TEST_F(UpDateSoftWindow, ShowsTheDeviceVersionAndTheCarriedImage) {
    sim().Device().State().firmwareVersion = {3, 5, 7, 1, 9};
    window.FormShow();
    // Worked example: firmware fields {3, 5, 7, 1, 9} show as "3.5 (07/01/09)", the first two as
    // major.minor and the last three as two-digit figures in brackets.
    EXPECT_EQ(CurrentVersion(), quarvel::Text(MessageTextId::strUpDateShCurVer) + "3.5 (07/01/09)");
    EXPECT_EQ(Label("lbUpDateFileSize"), quarvel::Text(MessageTextId::strUpDateShFS) + "16000");
    EXPECT_EQ(Label("lbUpDateFileVer"), quarvel::Text(MessageTextId::strUpDateShVer) + "3.8");
    EXPECT_EQ(Status(), quarvel::Text(MessageTextId::strUpDateOpPn));
    EXPECT_TRUE(Get("spStartUpData")->isEnabled());
    // Without AutoUpdate the timer stays idle, so showing the window starts nothing by itself.
    EXPECT_FALSE(window.tmrUpdateSoft->isActive());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(UpDateSoftWindow, ADeviceInItsBootLoaderHasNoVersion) {
    // In the boot loader no version can be read, yet the start button stays enabled so the image
    // can still be written.
    SwitchToBootLoader();
    window.FormShow();
    EXPECT_EQ(CurrentVersion(),
              quarvel::Text(MessageTextId::strUpDateShCurVer) + quarvel::Text(MessageTextId::strUpDateNoVer));
    EXPECT_TRUE(Get("spStartUpData")->isEnabled());
}

TEST_F(UpDateSoftWindow, UpgradeWritesTheImageAndClosesWithAMessage) {
    sim().Device().State().firmwareVersion = {3, 5, 7, 1, 9};
    window.FormShow();
    ASSERT_TRUE(Upload());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, quarvel::Text(MessageTextId::strUpDateOkDlFW));
    EXPECT_EQ(Status(), quarvel::Text(MessageTextId::strUpDateOkDlFW));
    const QProgressBar* bar = Bar();
    // The bar counts 32 * 8 = 256 steps and ends full on success.
    EXPECT_EQ(bar->maximum(), 32 * 8);
    EXPECT_EQ(bar->value(), bar->maximum());
    // A manual upgrade keeps the program running; only the automatic update below requests the
    // program's end.
    EXPECT_FALSE(ProgramEndRequested());
    TRFirmwareVersion v;
    ASSERT_EQ(Identify(), kIdApplication);
    ASSERT_EQ(ReadFirmwareVersion(v), 5);
    // Back in its application, the device reports 3.8, the version shown for the carried image,
    // with the day field 15.
    EXPECT_EQ((std::array<uint8_t, 3>{v.major, v.minor, v.day}), (std::array<uint8_t, 3>{3, 8, 15}));
}

TEST_F(UpDateSoftWindow, APageThatNeverProgramsIsReportedAndTheDeviceStaysInItsBootLoader) {
    window.FormShow();
    // Each program-page request in the boot loader is answered with {1}, so no page ever programs;
    // the window reports the error, puts the bar back to 0 and the status to its opening text, and
    // leaves the device in its boot loader.
    sim().Device().SetHandler(usbkit::SimDevice::Mode::BootLoader, cmdProgramPage,
                              [](usbkit::SimDevice& d, const usbkit::SimRequest&) { d.Reply({1}); });
    ASSERT_TRUE(Upload());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, quarvel::Text(MessageTextId::strUpDateErrDlFW));
    EXPECT_EQ(Status(), quarvel::Text(MessageTextId::strUpDateOpPn));
    EXPECT_EQ(Bar()->value(), 0);
    EXPECT_EQ(Identify(), kIdBootLoader);
}

// A load that fails on the way (a transfer error at the device) is an error, not "succeed".
TEST_F(UpDateSoftWindow, AFailedPageLoadIsReportedAsAnError) {
    window.FormShow();
    // Identify, switch, identify, begin, the last page's eight loads and its program request; then the
    // next page's third load fails (the boot loader still holds the last page's bytes in that slot).
    sim().InjectFault(usbkit::SimFault::ErrorStatus, usbkit::SimDirection::Write, 1, 4 + 9 + 2);
    ASSERT_TRUE(Upload());
    sim().ClearFaults();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, quarvel::Text(MessageTextId::strUpDateErrDlFW));
    EXPECT_EQ(Status(), quarvel::Text(MessageTextId::strUpDateOpPn));
    EXPECT_EQ(Bar()->value(), 0);
    EXPECT_EQ(Identify(), kIdBootLoader);
}

TEST_F(UpDateSoftWindow, ADeviceThatDoesNotEnterItsBootLoaderIsReported) {
    window.FormShow();
    // The boot-loader command gets neither a reply nor a mode change, so the device stays in its
    // application and the message is the one for a failed switch to the boot loader.
    sim().Device().SetHandler(usbkit::SimDevice::Mode::Application, cmdBootLoader,
                              [](usbkit::SimDevice&, const usbkit::SimRequest&) {});
    ASSERT_TRUE(Upload());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, quarvel::Text(MessageTextId::strUpDateErrOpBL));
    EXPECT_EQ(Identify(), kIdApplication);
}

TEST_F(UpDateSoftWindow, AutomaticUpdateUploadsOnceAndEndsTheProgram) {
    window.AutoUpdate = true;
    window.FormShow();
    EXPECT_TRUE(window.tmrUpdateSoft->isActive());
    // Calling the timer handler directly stops the timer and clears AutoUpdate, so the automatic
    // upload starts only once.
    window.tmrUpdateSoftTimer();
    EXPECT_FALSE(window.tmrUpdateSoft->isActive());
    EXPECT_FALSE(window.AutoUpdate);
    ASSERT_TRUE(FinishUpload());
    EXPECT_TRUE(dialogs.messages.empty()); // the program ends without the box
    EXPECT_TRUE(ProgramEndRequested());
    EXPECT_EQ(Identify(), kIdApplication);
}

// The upload runs beside the window: it goes on painting its progress and taking events, and a close while
// the device is half written is refused.
TEST_F(UpDateSoftWindow, TheWindowPaintsAndAnswersWhileUploading) {
    window.show();
    // A millisecond of real time per transfer: the upload lasts long enough to be watched.
    sim().SetTransferHook([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    int ticks = 0;
    QTimer beat;
    // A 5 ms beat counts event-loop turns; more than 20 ticks shows the loop kept running during
    // the upload.
    QObject::connect(&beat, &QTimer::timeout, [&ticks] { ++ticks; });
    beat.start(5);
    std::set<int> positions;
    window.spStartUpDataClick();
    ASSERT_TRUE(window.Uploading());
    EXPECT_FALSE(Get("spStartUpData")->isEnabled());
    bool refused = false;
    QDeadlineTimer deadline(20000);
    while (window.Uploading() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // More than 10 distinct bar values shows the progress was painted in steps rather than
        // only at the start and the end.
        positions.insert(Bar()->value());
        // Once past half way, a reject is tried once; the window must stay visible and the upload
        // must keep running.
        if (!refused && Bar()->value() > Bar()->maximum() / 2) {
            window.reject(); // Escape or the close box
            refused = true;
            EXPECT_TRUE(window.isVisible());
            EXPECT_TRUE(window.Uploading());
        }
    }
    ASSERT_FALSE(window.Uploading());
    sim().SetTransferHook(nullptr);
    EXPECT_TRUE(refused);
    EXPECT_GT(ticks, 20);
    EXPECT_GT(positions.size(), 10u);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, quarvel::Text(MessageTextId::strUpDateOkDlFW));
    // After a successful upload the window closes by itself once its message is shown.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(Identify(), kIdApplication);
}

// A termination signal in the middle of an upload (on the real clock, with the device's real pauses): the
// upload stops at once, the window closes without a word and the program's window after it, well within
// 2 s; the device stays in its boot loader, as after an unplug.
TEST_F(UpDateSoftWindow, ATerminationSignalStopsTheUploadAndEndsTheProgramAtOnce) {
    SystemClock realTime;
    // On the real clock the device's pauses take real time, so the 2 s limit measures a true stop.
    ScopedClock useRealTime(realTime);
    QWidget program;
    program.show();
    CloseOnTerminationSignals(&program);
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    window.spStartUpDataClick();
    QDeadlineTimer writing(5000);
    // Waits until the status says the firmware is being written, so the signal lands mid-write
    // rather than during the switch to the boot loader.
    while (Status() != quarvel::Text(MessageTextId::strUpDateDlFW) && !writing.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(window.Uploading());
    ASSERT_EQ(Status(), quarvel::Text(MessageTextId::strUpDateDlFW));
    QElapsedTimer took;
    took.start();
    std::raise(SIGTERM);
    QDeadlineTimer deadline(10000);
    while ((window.isVisible() || program.isVisible()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_LT(took.elapsed(), 2000);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(program.isVisible());
    EXPECT_FALSE(window.Uploading());
    EXPECT_TRUE(dialogs.messages.empty());
    // A bar short of its maximum shows the upload stopped part way through.
    EXPECT_LT(Bar()->value(), Bar()->maximum());
    EXPECT_EQ(Identify(), kIdBootLoader);
    RestoreTerminationSignals();
}

TEST_F(UpDateSoftWindow, TheRealDeviceGetsNoImageAndNoUpgrade) {
    UsbClose();
    {
        // The kit is created while QUARVEL_DEVICE is "usb", and the variable is put back when the
        // block ends.
        ScopedEnvironmentVariable device("QUARVEL_DEVICE", "usb");
        SetUsbKit(usbkit::CreateKitFromEnvironment());
    }
    window.FormShow();
    // With the real kit the window offers no image: the start button is disabled, the status is
    // strUpDateShPn and the file size label carries no figure.
    EXPECT_FALSE(Get("spStartUpData")->isEnabled());
    EXPECT_EQ(Status(), quarvel::Text(MessageTextId::strUpDateShPn));
    EXPECT_EQ(Label("lbUpDateFileSize"), quarvel::Text(MessageTextId::strUpDateShFS));
    EXPECT_TRUE(dialogs.messages.empty());
    // Puts the simulator back so the fixture's later calls reach it again.
    SetUsbKit(device.sim);
}

TEST_F(UpDateSoftWindow, TheWebLinkShowsOnlyWithAnAddress) {
    // An empty address hides the link label, a non-empty one shows it, and webAddress returns the
    // address as it was set.
    window.setWebAddress("");
    EXPECT_TRUE(Get("lbUpDateInfoWWWEng")->isHidden());
    window.setWebAddress("https://example.invalid/quarvel");
    EXPECT_FALSE(Get("lbUpDateInfoWWWEng")->isHidden());
    EXPECT_EQ(window.webAddress(), "https://example.invalid/quarvel");
}

} // namespace
