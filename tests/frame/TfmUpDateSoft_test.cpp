#include "frame/TfmUpDateSoft.h"

#include "device/firmware_upload.h"
#include "device/usb_cmd.h"
#include "frame/program_end.h"
#include "language/message_texts.h"
#include "platform/usbkit/sim_boot_loader.h"
#include "support/fake_dialogs.h"
#include "support/sim_fixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

class UpDateSoftWindow : public SimDeviceTest {
protected:
    ~UpDateSoftWindow() override { ClearProgramEndRequest(); }
    QWidget* Get(const char* name) const { return window.findChild<QWidget*>(name); }
    QString Label(const char* name) const { return window.findChild<QLabel*>(name)->text(); }
    QProgressBar* Bar() const { return window.findChild<QProgressBar*>("progbarUpDate"); }
    QString Status() const { return window.findChild<QStatusBar*>("stpnSatusUpDate")->currentMessage(); }
    QString CurrentVersion() const { return Label("lbCurFileVer"); }

    FakeDialogs dialogs;
    TfmUpDateSoft window;
};

TEST_F(UpDateSoftWindow, ShowsTheDeviceVersionAndTheCarriedImage) {
    sim().Device().State().firmwareVersion = {3, 5, 7, 1, 9};
    window.FormShow();
    EXPECT_EQ(CurrentVersion(), quarvel::Text(MessageTextId::strUpDateShCurVer) + "3.5 (07/01/09)");
    EXPECT_EQ(Label("lbUpDateFileSize"), quarvel::Text(MessageTextId::strUpDateShFS) + "16000");
    EXPECT_EQ(Label("lbUpDateFileVer"), quarvel::Text(MessageTextId::strUpDateShVer) + "3.8");
    EXPECT_EQ(Status(), quarvel::Text(MessageTextId::strUpDateOpPn));
    EXPECT_TRUE(Get("spStartUpData")->isEnabled());
    EXPECT_FALSE(window.tmrUpdateSoft->isActive());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(UpDateSoftWindow, ADeviceInItsBootLoaderHasNoVersion) {
    SwitchToBootLoader();
    window.FormShow();
    EXPECT_EQ(CurrentVersion(),
              quarvel::Text(MessageTextId::strUpDateShCurVer) + quarvel::Text(MessageTextId::strUpDateNoVer));
    EXPECT_TRUE(Get("spStartUpData")->isEnabled());
}

TEST_F(UpDateSoftWindow, UpgradeWritesTheImageAndClosesWithAMessage) {
    sim().Device().State().firmwareVersion = {3, 5, 7, 1, 9};
    window.FormShow();
    window.spStartUpDataClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, quarvel::Text(MessageTextId::strUpDateOkDlFW));
    EXPECT_EQ(Status(), quarvel::Text(MessageTextId::strUpDateOkDlFW));
    const QProgressBar* bar = Bar();
    EXPECT_EQ(bar->maximum(), 32 * 8);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(ProgramEndRequested());
    TRFirmwareVersion v;
    ASSERT_EQ(Identify(), kIdApplication);
    ASSERT_EQ(ReadFirmwareVersion(v), 5);
    EXPECT_EQ((std::array<uint8_t, 3>{v.major, v.minor, v.day}), (std::array<uint8_t, 3>{3, 8, 15}));
}

TEST_F(UpDateSoftWindow, APageThatNeverProgramsIsReportedAndTheDeviceStaysInItsBootLoader) {
    window.FormShow();
    sim().Device().SetHandler(usbkit::SimDevice::Mode::BootLoader, cmdProgramPage,
                              [](usbkit::SimDevice& d, const usbkit::SimRequest&) { d.Reply({1}); });
    window.spStartUpDataClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, quarvel::Text(MessageTextId::strUpDateErrDlFW));
    EXPECT_EQ(Status(), quarvel::Text(MessageTextId::strUpDateOpPn));
    EXPECT_EQ(Bar()->value(), 0);
    EXPECT_EQ(Identify(), kIdBootLoader);
}

TEST_F(UpDateSoftWindow, ADeviceThatDoesNotEnterItsBootLoaderIsReported) {
    window.FormShow();
    sim().Device().SetHandler(usbkit::SimDevice::Mode::Application, cmdBootLoader,
                              [](usbkit::SimDevice&, const usbkit::SimRequest&) {});
    window.spStartUpDataClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, quarvel::Text(MessageTextId::strUpDateErrOpBL));
    EXPECT_EQ(Identify(), kIdApplication);
}

TEST_F(UpDateSoftWindow, AutomaticUpdateUploadsOnceAndEndsTheProgram) {
    window.AutoUpdate = true;
    window.FormShow();
    EXPECT_TRUE(window.tmrUpdateSoft->isActive());
    window.tmrUpdateSoftTimer();
    EXPECT_FALSE(window.tmrUpdateSoft->isActive());
    EXPECT_FALSE(window.AutoUpdate);
    EXPECT_TRUE(dialogs.messages.empty()); // the program ends without the box
    EXPECT_TRUE(ProgramEndRequested());
    EXPECT_EQ(Identify(), kIdApplication);
}

TEST_F(UpDateSoftWindow, TheRealDeviceGetsNoImageAndNoUpgrade) {
    UsbClose();
    qputenv("QUARVEL_DEVICE", "usb");
    SetUsbKit(usbkit::CreateKitFromEnvironment());
    qunsetenv("QUARVEL_DEVICE");
    window.FormShow();
    EXPECT_FALSE(Get("spStartUpData")->isEnabled());
    EXPECT_EQ(Status(), quarvel::Text(MessageTextId::strUpDateShPn));
    EXPECT_EQ(Label("lbUpDateFileSize"), quarvel::Text(MessageTextId::strUpDateShFS));
    EXPECT_TRUE(dialogs.messages.empty());
    SetUsbKit(device.sim);
}

TEST_F(UpDateSoftWindow, TheWebLinkShowsOnlyWithAnAddress) {
    window.setWebAddress("");
    EXPECT_TRUE(Get("lbUpDateInfoWWWEng")->isHidden());
    window.setWebAddress("https://example.invalid/quarvel");
    EXPECT_FALSE(Get("lbUpDateInfoWWWEng")->isHidden());
    EXPECT_EQ(window.webAddress(), "https://example.invalid/quarvel");
}

} // namespace
