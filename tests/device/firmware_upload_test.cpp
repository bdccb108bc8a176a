/*
 * Drives UploadFirmware and WriteFirmwarePage against a simulated device whose setup packets are
 * logged and whose transfers can be made to fail. The fixture opens the simulation, and its
 * helpers read the packet log to count requests and recover the flash offsets of program requests.
 * The tests check image validation, the order of page writes (last page first), repeats of failed
 * program requests without reloading the page, the end states of failed or stopped uploads, and
 * the bytes that land in flash. Each test loads an image with SetFirmwareImage before uploading
 * and often clears the log first, so counts cover only the step under test.
 */
#include "device/firmware_upload.h"
#include "device/usb_cmd.h"
#include "platform/usbkit/sim_boot_loader.h"
#include "support/scoped_environment.h"
#include "support/sim_fixture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <vector>

using namespace quarvel;

namespace {

// A valid image in the device's layout: "QVFW", length, CRC-32 of bytes 10.., date, payload, version.
std::vector<uint8_t> Image(uint32_t length, uint8_t major, uint8_t minor, bool goodCrc = true) {
    // The length goes into bytes 4 and 5 as a little-endian 16-bit value. The pattern fills bytes
    // 13 to length-3, and the last two bytes hold the version.
    std::vector<uint8_t> b(length);
    b[0] = 'Q', b[1] = 'V', b[2] = 'F', b[3] = 'W';
    b[4] = uint8_t(length), b[5] = uint8_t(length >> 8);
    b[10] = 7, b[11] = 1, b[12] = 9;
    for (uint32_t i = 13; i + 2 < length; ++i)
        b[i] = uint8_t(i * 37 + 11);
    b[length - 2] = major, b[length - 1] = minor;
    // The CRC is computed last because it covers everything from byte 10 to the end, including the
    // version. It is stored little-endian in bytes 6 to 9, and a bad image flips only its lowest
    // bit.
    uint32_t crc = usbkit::Crc32(std::span<const uint8_t>(b).subspan(10));
    if (!goodCrc) crc ^= 1;
    for (int i = 0; i < 4; ++i)
        b[size_t(6 + i)] = uint8_t(crc >> (8 * i));
    return b;
}

class FirmwareUpload : public ::testing::Test {
protected:
    // EXPECT rather than ASSERT, since ASSERT cannot return from a constructor; a failed open is
    // reported, and the test still runs.
    FirmwareUpload() { EXPECT_TRUE(device.Open()); }
    // Packets whose second byte is the program-page request carry the flash offset little-endian
    // in bytes 2 and 3; packets shorter than 4 bytes are skipped.
    std::vector<uint16_t> ProgramOffsets() {
        std::vector<uint16_t> offsets;
        for (const auto& p : device.sim->SetupPackets())
            if (p.size() >= 4 && p[1] == cmdProgramPage) offsets.push_back(uint16_t(p[2] | p[3] << 8));
        return offsets;
    }
    // Each match adds the bool as 0 or 1.
    int Count(uint8_t request) {
        int n = 0;
        for (const auto& p : device.sim->SetupPackets())
            n += p.size() >= 2 && p[1] == request;
        return n;
    }
    // The callback captures this, so the progress object it returns must not outlive the fixture.
    FirmwareUploadProgress Recorder() {
        FirmwareUploadProgress r;
        r.progress = [this](int position, int maximum) {
            lastPosition = position;
            lastMaximum = maximum;
        };
        return r;
    }

    SimDeviceSetup device;
    // -1 means the progress callback has not run yet.
    int lastPosition = -1, lastMaximum = -1;
};

TEST_F(FirmwareUpload, TheBuiltInImageIsValidAndOffersNothingAtStartUp) {
    const auto info = LoadFirmwareImage();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 16000u);
    EXPECT_EQ(info->major, 3);
    EXPECT_EQ(info->minor, 8); // the simulated device's factory version: no update offered
    const auto version = usbkit::ValidImageVersion(
        std::span<const uint8_t>(DeviceLink().FirmwareImage.data(), DeviceLink().FirmwareSize));
    ASSERT_TRUE(version);
    // The first two version bytes agree with the major 3 and minor 8 reported by
    // LoadFirmwareImage.
    EXPECT_EQ((std::array<uint8_t, 5>{3, 8, 15, 3, 10}), *version);
}

TEST_F(FirmwareUpload, TheImageCrcAgreesWithZlib) {
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) GTEST_SKIP() << "python3 not installed";
    QProcess p;
    // The Python line computes zlib's CRC-32 over the shipped image from byte 10 on, the same span
    // that Crc32 covers here; it gets up to 20000 ms to finish.
    p.start(python, {"-c", "import sys,zlib;b=open(sys.argv[1],'rb').read();print(zlib.crc32(b[10:]))",
                     QStringLiteral(QUARVEL_SOURCE_DIR "/resources/firmware/firmware.bin")});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_TRUE(LoadFirmwareImage());
    EXPECT_EQ(p.readAllStandardOutput().trimmed().toULongLong(),
              usbkit::Crc32(std::span<const uint8_t>(DeviceLink().FirmwareImage.data() + 10,
                                                     DeviceLink().FirmwareSize - 10)));
}

TEST_F(FirmwareUpload, SizesOutsideTheImageRulesAreRefused) {
    const uint8_t one = 1;
    // Images of 1 and 16385 bytes are both refused, and after both refusals FirmwareSize is still
    // 0.
    EXPECT_FALSE(SetFirmwareImage(&one, 1));
    std::vector<uint8_t> big(16385, 0);
    EXPECT_FALSE(SetFirmwareImage(big.data(), uint32_t(big.size())));
    EXPECT_EQ(DeviceLink().FirmwareSize, 0u);
}

TEST_F(FirmwareUpload, WholeImagesAreWrittenLastPageFirstAndStartTheNewApplication) {
    // Both sizes give 32 program requests at offsets from 15872 down to 0, 512 bytes apart; the
    // 16000-byte image still fills 32 pages. The progress maximum of 32 * 8 = 256 counts eight
    // loads per page.
    for (uint32_t size : {16384u, 16000u}) {
        SCOPED_TRACE(size);
        device.sim->ClearLog();
        const auto image = Image(size, 4, 2);
        ASSERT_TRUE(SetFirmwareImage(image.data(), size));
        ASSERT_EQ(UploadFirmware(Recorder()), FirmwareUploadResult::Done);
        const std::vector<uint16_t> offsets = ProgramOffsets();
        ASSERT_EQ(offsets.size(), 32u);
        EXPECT_EQ(offsets.front(), 15872);
        EXPECT_EQ(offsets.back(), 0);
        EXPECT_EQ(lastPosition, lastMaximum);
        EXPECT_EQ(lastMaximum, 32 * 8);
        EXPECT_EQ(Identify(), kIdApplication);
        TRFirmwareVersion v;
        ASSERT_EQ(ReadFirmwareVersion(v), 5);
        EXPECT_EQ(v.major, 4);
        EXPECT_EQ(v.minor, 2);
        // The day of 7 is byte 10 as Image writes it.
        EXPECT_EQ(v.day, 7);
        const auto& flash = device.sim->Device().State().flash;
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    }
}

TEST_F(FirmwareUpload, ADeviceAlreadyInItsBootLoaderIsProgrammedDirectly) {
    // The log is cleared after the switch, so the single boot-loader request counted below is the
    // final start of the application.
    SwitchToBootLoader();
    device.sim->ClearLog();
    const auto image = Image(1024, 3, 9);
    ASSERT_TRUE(SetFirmwareImage(image.data(), 1024));
    ASSERT_EQ(UploadFirmware({}), FirmwareUploadResult::Done);
    // One request 3 only: the final start of the application.
    EXPECT_EQ(Count(cmdBootLoader), 1);
    EXPECT_EQ(Identify(), kIdApplication);
}

TEST_F(FirmwareUpload, AFailedProgramRequestIsRepeatedWithoutLoadingThePageAgain) {
    const auto image = Image(512, 3, 9);
    ASSERT_TRUE(SetFirmwareImage(image.data(), 512));
    SwitchToBootLoader();
    SendRequest(cmdBeginProgramming);
    const struct {
        const char* what;
        usbkit::SimDirection direction;
        int faults; // consecutive failed transfers from the first program request's status read
    } cases[] = {
        {"the first status read fails", usbkit::SimDirection::Read, 1},
        {"two status reads fail: success on the third try", usbkit::SimDirection::Read, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SendRequest(cmdBeginProgramming);
        device.sim->ClearLog();
        // The third argument is the number of consecutive faults; here they begin at the first
        // read after the log is cleared.
        device.sim->InjectFault(usbkit::SimFault::ErrorStatus, c.direction, c.faults);
        EXPECT_TRUE(WriteFirmwarePage(0, 0, 1, {}));
        device.sim->ClearFaults();
        // Loads stay at 8 whatever the faults, because only the program request is repeated; with
        // 2 faults there are 3 program requests.
        EXPECT_EQ(Count(cmdLoadPage), 8);
        EXPECT_EQ(ProgramOffsets().size(), size_t(c.faults + 1));
        EXPECT_TRUE(std::equal(image.begin(), image.end(), device.sim->Device().State().flash.begin()));
    }
}

TEST_F(FirmwareUpload, AWriteThatNeverSucceedsLeavesTheDeviceInItsBootLoader) {
    const auto image = Image(1024, 3, 9);
    ASSERT_TRUE(SetFirmwareImage(image.data(), 1024));
    // From the third read on, every read fails (-1 faults), so no page is ever confirmed.
    device.sim->InjectFault(usbkit::SimFault::ErrorStatus, usbkit::SimDirection::Read, -1, 2);
    EXPECT_EQ(UploadFirmware({}), FirmwareUploadResult::PageFailed);
    device.sim->ClearFaults();
    EXPECT_EQ(Identify(), kIdBootLoader);
}

// Every step of an upload that does not reach the device fails it, and so does a device that stays in its
// boot loader after the final start: success is said only of a device that runs its application again.
TEST_F(FirmwareUpload, AFailedTransferOrADeviceLeftInItsBootLoaderFailsTheUpload) {
    const struct {
        const char* what;
        bool goodCrc;
        int failedWrite; // writes that go through before one fails (-1: none fails)
        FirmwareUploadResult result;
    } cases[] = {
        // Identify, switch, identify, begin: the fifth write is the last page's first load.
        {"the last page's first load fails", true, 4, FirmwareUploadResult::PageFailed},
        {"the last page's third load fails", true, 6, FirmwareUploadResult::PageFailed},
        // Then seven loads of page 1 and its program request: the program request fails once, then succeeds.
        {"a program request is lost once", true, 12, FirmwareUploadResult::Done},
        {"the first page's last load fails", true, 4 + 9 + 7, FirmwareUploadResult::PageFailed},
        {"an image with a bad check sum keeps the boot loader", false, -1, FirmwareUploadResult::NotStarted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case restarts the simulation so it begins in the application with no faults left
        // over.
        ASSERT_TRUE(device.Restart());
        ASSERT_EQ(Identify(), kIdApplication);
        const auto image = Image(1024, 3, 9, c.goodCrc);
        ASSERT_TRUE(SetFirmwareImage(image.data(), 1024));
        // The fault argument failedWrite sets how many writes go through before the single
        // failure.
        if (c.failedWrite >= 0)
            device.sim->InjectFault(usbkit::SimFault::ErrorStatus, usbkit::SimDirection::Write, 1,
                                    c.failedWrite);
        EXPECT_EQ(UploadFirmware({}), c.result);
        device.sim->ClearFaults();
        EXPECT_EQ(Identify(), c.result == FirmwareUploadResult::Done ? kIdApplication : kIdBootLoader);
    }
}

TEST(FirmwareImage, TheRealDeviceHasNone) {
    SimDeviceSetup sim;
    // With the device variable set to usb, the kit comes from the environment rather than the
    // simulation.
    ScopedEnvironmentVariable device("QUARVEL_DEVICE", "usb");
    SetUsbKit(usbkit::CreateKitFromEnvironment());
    EXPECT_FALSE(FirmwareImageCarried());
    EXPECT_FALSE(LoadFirmwareImage());
}

TEST_F(FirmwareUpload, APageThatProgramsOnItsThirdTryRepeatsItsRequestTwice) {
    const auto image = Image(512, 3, 9);
    ASSERT_TRUE(SetFirmwareImage(image.data(), 512));
    SwitchToBootLoader();
    SendRequest(cmdBeginProgramming);
    device.sim->ClearLog();
    auto& sim = device.sim->Device();
    // The original handler is kept so that the third call can program the page for real; the first
    // two calls reply {1}, which the upload takes as failure.
    const auto program = sim.HandlerOf(usbkit::SimDevice::Mode::BootLoader, cmdProgramPage);
    int calls = 0;
    sim.SetHandler(usbkit::SimDevice::Mode::BootLoader, cmdProgramPage,
                   [&calls, program](usbkit::SimDevice& d, const usbkit::SimRequest& r) {
                       if (++calls < 3) {
                           d.Reply({1});
                           return;
                       }
                       program(d, r);
                   });
    EXPECT_TRUE(WriteFirmwarePage(0, 0, 1, Recorder()));
    EXPECT_EQ(ProgramOffsets().size(), 3u);
    // The boot loader keeps its page buffer: only the program request is repeated.
    EXPECT_EQ(Count(cmdLoadPage), 8);
    // Progress stops at 8 of 8 even though the program request ran three times, since progress
    // counts page loads.
    EXPECT_EQ(lastPosition, 8);
    EXPECT_EQ(lastMaximum, 8);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), sim.State().flash.begin()));
}

TEST_F(FirmwareUpload, AStatusByteLeftInTheBufferIsNoSuccess) {
    const auto image = Image(512, 3, 9);
    ASSERT_TRUE(SetFirmwareImage(image.data(), 512));
    SwitchToBootLoader();
    SendRequest(cmdBeginProgramming);
    // The device answers nothing to the program request: the 0 that an earlier reply left must not count.
    DeviceLink().UsbInBuffer[0] = 0;
    // The replacement handler sends no reply at all, so the only status byte is the stale 0
    // planted above.
    device.sim->Device().SetHandler(usbkit::SimDevice::Mode::BootLoader, cmdProgramPage,
                                    [](usbkit::SimDevice&, const usbkit::SimRequest&) {});
    EXPECT_FALSE(WriteFirmwarePage(512, 1, 2, {}));
}

// A stop ends the upload at its next step, wherever it is: in the pause after the switch to the boot
// loader, or between the pages. Nothing more is sent and the device stays in its boot loader.
TEST_F(FirmwareUpload, AStopEndsTheUploadAtItsNextStepInTheBootLoader) {
    // The 4096-byte image has 8 pages, so when stopped during pages only the last page, at offset
    // 3584 = 7 * 512, has been programmed and nine loads were sent.
    const auto image = Image(4096, 3, 9);
    ASSERT_TRUE(SetFirmwareImage(image.data(), 4096));
    for (const bool duringPages : {false, true}) {
        SCOPED_TRACE(duringPages);
        ASSERT_TRUE(device.Restart());
        ASSERT_EQ(Identify(), kIdApplication);
        device.sim->ClearLog();
        ClockEvent stop;
        FirmwareUploadProgress report;
        report.stop = &stop;
        report.stage = [&stop, duringPages](FirmwareUploadProgress::Stage stage) {
            // A stop signalled on entering the boot loader ends the upload before any
            // begin-programming or load request is sent.
            if (!duringPages && stage == FirmwareUploadProgress::Stage::EnteringBootLoader) stop.Signal();
        };
        // The second page's first load.
        report.progress = [&stop, duringPages](int position, int) {
            if (duringPages && position == 9) stop.Signal();
        };
        EXPECT_EQ(UploadFirmware(report), FirmwareUploadResult::Stopped);
        EXPECT_EQ(Count(cmdLoadPage), duringPages ? 9 : 0);
        EXPECT_EQ(ProgramOffsets(), duringPages ? std::vector<uint16_t>{3584} : std::vector<uint16_t>{});
        EXPECT_EQ(Count(cmdBeginProgramming), duringPages ? 1 : 0);
        // In both cases the device is left in its boot loader.
        EXPECT_EQ(Identify(), kIdBootLoader);
    }
}

} // namespace
