/*
 * Drives the main window's menu items and device-test buttons against a simulated USB device and
 * checks their effects. The checks cover requests sent, device state, the window title, checked
 * items, processed oscilloscope samples, chart contents, message dialogs and opened URLs.
 * MenuCommandsTest opens the simulated device before building and showing TfmMain, and FakeDialogs
 * captures messages. While a UrlCatcher lives, it takes over file and https URLs from the desktop.
 * Some tests call free helpers such as MakeColorRGB and IdentityCaption directly, or build the
 * about and statistics windows and wire them to the main window.
 */
#include "frame/main_menu_commands.h"

#include "analog/OscInstrumentPage.h"
#include "analog/osc_process.h"
#include "app/program_windows.h"
#include "device/WavUtils.h"
#include "device/calibration.h"
#include "device/usb_decode.h"
#include "device/usb_params.h"
#include "frame/GeneralChart.h"
#include "frame/TfmAbout.h"
#include "frame/TfmMain.h"
#include "frame/settings.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "logic/LANInstrumentPage.h"
#include "logic/TfmLANStat.h"
#include "platform/chart/chart.h"
#include "platform/ini/ini_file.h"
#include "support/fake_dialogs.h"
#include "support/main_window_startup.h"
#include "support/menu_items.h"
#include "support/sim_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cmath>

#include <gtest/gtest.h>

using namespace quarvel;
using Bytes = std::vector<uint8_t>;

namespace {

// Takes what QDesktopServices would hand to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // As handler for both schemes, this object receives every QDesktopServices::openUrl call
    // through take instead of a program being started. The destructor removes both handlers so
    // that later tests get the default handling again.
    UrlCatcher() {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "take");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "take");
    }
    ~UrlCatcher() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QList<QUrl> urls;
public slots:
    void take(const QUrl& url) { urls.push_back(url); }
};

// Returns null when no label has that object name.
QLabel* Label(QWidget& window, const char* name) {
    return window.findChild<QLabel*>(QString::fromLatin1(name));
}

class MenuCommandsTest : public ::testing::Test {
protected:
    // The device is opened before the window is built so that a connection exists.
    // FinishMainWindowStartup and processEvents let the startup work finish before any item is
    // triggered.
    void SetUp() override {
        ASSERT_TRUE(device.Open());
        window = std::make_unique<TfmMain>(CreateModePage);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
    }
    // Destroys the window, then clears the help folder so one test's folder does not carry into
    // the next.
    void TearDown() override {
        window.reset();
        SetHelpFolder(QString());
    }
    usbkit::SimKit& sim() { return *device.sim; }
    QAction* Item(const char* name) const { return MenuItemNamed(*window, QString::fromLatin1(name)); }
    QAbstractButton* Button(const char* name) const {
        return window->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
    // A failed ASSERT here returns only from this helper. A missing or disabled item is reported
    // rather than triggered.
    void Trigger(const char* name) {
        QAction* item = Item(name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(item->isEnabled()) << name;
        item->trigger();
    }
    // Counts the eight-byte setup packets whose request byte, at index 1, equals code. Packets of
    // any other length are skipped.
    int Requests(uint8_t code) {
        int n = 0;
        for (const Bytes& p : sim().SetupPackets())
            if (p.size() == 8 && p[1] == code) ++n;
        return n;
    }

    SimDeviceSetup device;
    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> window;
};

// Each part is cut to its low byte, with red in the lowest byte. For example, 0x1FF gives FF as
// red, 0x280 gives 80 as green and 0x301 gives 01 as blue, hence 0x0180FF.
TEST(DeviceTestButtons, MakeColorRgbTakesTheLowByteOfEachPart) {
    EXPECT_EQ(MakeColorRGB(255, 128, 0), 0x0080FFu);
    EXPECT_EQ(MakeColorRGB(0x1FF, 0x280, 0x301), 0x0180FFu);
    EXPECT_EQ(MakeColorRGB(0, 0, 255), 0xFF0000u);
}

// Only 0xAA and 0x55 get a named caption. Every other byte, zero included, gives an error caption
// with the byte in two upper-case hex digits.
TEST(DeviceTestButtons, CaptionsOfTheIdentityByte) {
    EXPECT_EQ(IdentityCaption(0xAA), "In main application (ID=0xaa)");
    EXPECT_EQ(IdentityCaption(0x55), "In boot loader (ID=0x55)");
    EXPECT_EQ(IdentityCaption(0x0A), "Error (ID=0A)");
    EXPECT_EQ(IdentityCaption(0x00), "Error (ID=00)");
    EXPECT_EQ(IdentityCaption(0xFE), "Error (ID=FE)");
}

// After btMnToBl the simulated device is in its boot loader and answers the identity request with
// 0x55.
TEST_F(MenuCommandsTest, GetIdShowsTheApplicationThenTheBootLoader) {
    Button("btGetID")->click();
    EXPECT_EQ(window->windowTitle(), "In main application (ID=0xaa)");
    Button("btMnToBl")->click();
    EXPECT_TRUE(sim().Device().State().bootLoader);
    Button("btGetID")->click();
    EXPECT_EQ(window->windowTitle(), "In boot loader (ID=0x55)");
    // The boot loader does not know the LED requests.
    Button("btLedOn")->click();
    EXPECT_FALSE(sim().Device().State().led);
}

TEST_F(MenuCommandsTest, LedButtonsSwitchTheDevicesLed) {
    Button("btLedOn")->click();
    EXPECT_TRUE(sim().Device().State().led);
    Button("btLedOff")->click();
    EXPECT_FALSE(sim().Device().State().led);
}

// The earlier request sets value 0x1234 and index 0x0567. Each button then sends its own request
// code with those same fields, low byte first in bytes 2 to 5, so 0x1234 appears as 34 12.
TEST_F(MenuCommandsTest, ButtonRequestsKeepTheEarlierValueAndIndexFields) {
    SendRequest(cmdWriteMemory, DeviceLink().UsbOutBuffer.data(), 0, 0x1234, 0x0567);
    sim().ClearLog();
    for (const char* name : {"btLedOn", "btLedOff", "btGetID", "btMnToBl"})
        Button(name)->click();
    const auto packets = sim().SetupPackets();
    ASSERT_EQ(packets.size(), 4u);
    // Request codes in the order the buttons were clicked.
    const uint8_t codes[] = {1, 2, 0, 3};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(packets[i], (Bytes{0x40, codes[i], 0x34, 0x12, 0x67, 0x05, 0, 0})) << i;
}

// A reply of 0x0A gives the error caption. A handler that replies nothing, or a closed link, must
// show 00 even though 0xAA was put in the input buffer beforehand. The caption therefore comes
// only from a byte that was received.
TEST_F(MenuCommandsTest, GetIdJudgesOnlyAByteThatArrived) {
    sim().Device().SetHandler(usbkit::SimDevice::Mode::Application, cmdGetID,
                              [](usbkit::SimDevice& d, const usbkit::SimRequest&) { d.Reply({0x0A}); });
    Button("btGetID")->click();
    EXPECT_EQ(window->windowTitle(), "Error (ID=0A)");
    // A reply that never comes leaves no earlier byte behind.
    DeviceLink().UsbInBuffer[0] = 0xAA;
    sim().Device().SetHandler(usbkit::SimDevice::Mode::Application, cmdGetID,
                              [](usbkit::SimDevice&, const usbkit::SimRequest&) {});
    Button("btGetID")->click();
    EXPECT_EQ(window->windowTitle(), "Error (ID=00)");
    UsbClose();
    DeviceLink().UsbInBuffer[0] = 0xAA;
    Button("btGetID")->click();
    EXPECT_EQ(window->windowTitle(), "Error (ID=00)");
}

TEST_F(MenuCommandsTest, ResetButtonResetsTheDevice) {
    const uint32_t before = sim().Device().State().resetCount;
    Button("btReset")->click();
    EXPECT_EQ(sim().Device().State().resetCount, before + 1);
}

// Each item sets both level and order for its channel. No, Min, Middle and Max give levels 0 to 3;
// order is 4 for No and Min and 5 for Middle and Max. CheckedSmoothingLevel must read the same
// level back from the checked items.
TEST_F(MenuCommandsTest, SmoothingItemsSetLevelAndOrder) {
    struct Case {
        const char* item;
        int channel;
        int level, order;
    };
    const Case cases[] = {
        {"miEvenningCh1Min", 1, 1, 4}, {"miEvenningCh1Middle", 1, 2, 5}, {"miEvenningCh1Max", 1, 3, 5},
        {"miEvenningCh1No", 1, 0, 4},  {"miEvenningCh2Middle", 2, 2, 5}, {"miEvenningCh2Min", 2, 1, 4},
        {"miEvenningCh2Max", 2, 3, 5}, {"miEvenningCh2No", 2, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Trigger(c.item);
        EXPECT_TRUE(Item(c.item)->isChecked());
        const TRSmoothing& smoothing = window->smoothing();
        EXPECT_EQ(c.channel == 1 ? smoothing.EvenningLevelCh1 : smoothing.EvenningLevelCh2, c.level);
        EXPECT_EQ(c.channel == 1 ? smoothing.EvenningOrderCh1 : smoothing.EvenningOrderCh2, c.order);
        EXPECT_EQ(CheckedSmoothingLevel(*window, c.channel), c.level);
    }
}

// The signal is a sine with sparse spikes from a fixed index pattern, so smoothing changes it
// measurably. The expected samples come from WaveletSmooth with the item's order and level count;
// for the No item they are the raw signal.
TEST_F(MenuCommandsTest, OscilloscopeSmoothsWithTheChosenLevelAndOrder) {
    auto& osc = *static_cast<OscInstrumentPage*>(window->tsOsc());
    TVector signal(1024);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = std::sin(0.05 * static_cast<double>(i)) + ((i * 7919) % 13 == 0 ? 0.4 : -0.03);
    struct Case {
        const char* item;
        int order, levels;
    };
    for (const Case& c : {Case{"miEvenningCh1Middle", 5, 2}, Case{"miEvenningCh1Min", 4, 1},
                          Case{"miEvenningCh1Max", 5, 3}, Case{"miEvenningCh1No", 0, 0}}) {
        SCOPED_TRACE(c.item);
        Trigger(c.item);
        auto capture = std::make_shared<OscCapture>();
        capture->SamplesCh1 = signal;
        capture->SampleCountCh1 = static_cast<int32_t>(signal.size());
        capture->params.AcqCh1On = true;
        osc.ShowCapture(capture);
        osc.OscProcessAndPlot();
        TVector expected = signal;
        if (c.levels > 0) {
            ASSERT_EQ(WaveletSmooth(signal, c.order, c.levels, expected), WaveletStatus::Ok);
        }
        // Every 97th sample is compared within 1e-12.
        for (size_t i = 0; i < signal.size(); i += 97)
            EXPECT_NEAR(capture->SamplesCh1[i], expected[i], 1e-12) << i;
    }
}

TEST_F(MenuCommandsTest, OscilloscopeTakesTheInversionAndArithmeticItems) {
    // Inversion comes first, then the arithmetic of the checked item.
    auto& osc = *static_cast<OscInstrumentPage*>(window->tsOsc());
    // Smoothing is switched off on both channels so the samples change only by inversion and
    // arithmetic.
    Trigger("miEvenningCh1No");
    Trigger("miEvenningCh2No");
    const TVector A = {1, 2, 3, 4};
    const TVector B = {0.5, 0.5, 1, 1};
    struct Case {
        bool invA, invB;
        const char* math;
        TVector a, b;
    };
    // The results show A-then-B arithmetic written to channel 1 and B-then-A arithmetic written to
    // channel 2. For example, in ApB with B inverted, B becomes -0.5, -0.5, -1, -1, and A plus
    // that gives 0.5, 1.5, 2, 3.
    const Case cases[] = {
        {false, true, "miAnalogMathApB", {0.5, 1.5, 2, 3}, {-0.5, -0.5, -1, -1}},
        {false, false, "miAnalogMathAmB", {0.5, 1.5, 2, 3}, B},
        {false, false, "miAnalogMathBpA", A, {1.5, 2.5, 4, 5}},
        {true, false, "miAnalogMathBmA", {-1, -2, -3, -4}, {1.5, 2.5, 4, 5}},
        {false, false, "miAnalogMathNone", A, B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.math);
        Item("miAnalogMathInvA")->setChecked(c.invA);
        Item("miAnalogMathInvB")->setChecked(c.invB);
        Trigger(c.math);
        auto capture = std::make_shared<OscCapture>();
        capture->SamplesCh1 = A;
        capture->SamplesCh2 = B;
        capture->SampleCountCh1 = capture->SampleCountCh2 = static_cast<int32_t>(A.size());
        capture->params.AcqCh1On = capture->params.AcqCh2On = true;
        osc.ShowCapture(capture);
        osc.OscProcessAndPlot();
        EXPECT_EQ(capture->SamplesCh1, c.a);
        EXPECT_EQ(capture->SamplesCh2, c.b);
    }
}

// GatherSettings must copy both checked states as they stand, for all four combinations.
TEST_F(MenuCommandsTest, LogicAnalyserRunsCarryTheLoopAndKeepSwitches) {
    auto& lan = *static_cast<LANInstrumentPage*>(window->tsLAN());
    for (const bool loop : {false, true})
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "loop " << loop << " keep " << keep);
            Item("miLANCG")->setChecked(loop);
            Item("miLANKeepOUT")->setChecked(keep);
            const LanPageSettings s = lan.GatherSettings();
            EXPECT_EQ(s.loopGeneration, loop);
            EXPECT_EQ(s.keepOutputs, keep);
        }
}

// Unchecking the item sends the release request exactly once and the device marks its outputs
// released. Checking it again sends no request at all.
TEST_F(MenuCommandsTest, KeepOutputsOffReleasesTheOutputsOnce) {
    QAction* keep = Item("miLANKeepOUT");
    keep->setChecked(true);
    sim().ClearLog();
    Trigger("miLANKeepOUT");
    EXPECT_FALSE(keep->isChecked());
    EXPECT_EQ(Requests(cmdReleaseOutputs), 1);
    EXPECT_TRUE(sim().Device().State().outputsReleased);
    sim().ClearLog();
    Trigger("miLANKeepOUT");
    EXPECT_TRUE(keep->isChecked());
    EXPECT_TRUE(sim().SetupPackets().empty());
}

TEST_F(MenuCommandsTest, SwitchesToggleTheirState) {
    for (const char* name : {"miLANCG", "miLANPatch"}) {
        SCOPED_TRACE(name);
        // The item is enabled first so that trigger acts. Two triggers must then bring it back to
        // its starting state.
        Item(name)->setEnabled(true);
        const bool was = Item(name)->isChecked();
        Item(name)->trigger();
        EXPECT_NE(Item(name)->isChecked(), was);
        Item(name)->trigger();
        EXPECT_EQ(Item(name)->isChecked(), was);
    }
}

// Without the file, one message gives the not-found text with the path after a carriage return,
// and no URL is opened. With the file, its URL goes to the desktop and no message is added. With
// an opener that fails, a second message names the path.
TEST_F(MenuCommandsTest, HelpOpensTheFileBesideTheProgram) {
    QTemporaryDir folder;
    SetHelpFolder(folder.path());
    UrlCatcher catcher;
    Trigger("miHelp");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const QString path = QDir(folder.path()).filePath("Quarvel.html");
    EXPECT_EQ(dialogs.messages[0].text, Text(MessageTextId::strNoFindHelpFile) + path);
    EXPECT_TRUE(dialogs.messages[0].text.endsWith(QStringLiteral("\r") + path));
    EXPECT_TRUE(catcher.urls.isEmpty());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
    file.close();
    Trigger("miHelp");
    EXPECT_EQ(dialogs.messages.size(), 1u);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(path));

    // No program to show it (no xdg-open): the user is told where the file is.
    SetHelpOpener([](const QUrl&) { return false; });
    Trigger("miHelp");
    SetHelpOpener({});
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, FormatText(MessageTextId::strHelpNotOpened, {path}));
    EXPECT_TRUE(dialogs.messages[1].text.contains(path));
}

// The help file's statements that the program can check: its messages, shortcuts and limits.
TEST_F(MenuCommandsTest, TheHelpSaysWhatTheProgramDoes) {
    // The help file is read from the source tree, not from the build output.
    QFile file(QStringLiteral(QUARVEL_SOURCE_DIR "/resources/help/Quarvel.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString help = QString::fromUtf8(file.readAll());
    MessageTexts english;
    ApplyBuiltInEnglishTexts(english);
    // A run without a device ends with this status text.
    EXPECT_TRUE(help.contains(u'"' + english.text(MessageTextId::strNoDevice) + u'"'));
    EXPECT_FALSE(help.contains("Error reading"));
    // The decibel scale's unit and reference.
    EXPECT_TRUE(help.contains("dBu") && help.contains("0.775 V RMS"));
    // The text export's size limit, in the program's own words.
    EXPECT_TRUE(help.contains(english.format(MessageTextId::strTableCut, {645276})));
    EXPECT_EQ(kTableLimit, 32 * 1024 * 1024);
    // Every shortcut of the main window is in the table of keys.
    QSet<QString> keys;
    // Finds Ctrl, Alt and Shift combinations with one letter or digit, plus F1 alone. Each match
    // is normalised through QKeySequence's portable text so it compares equal with the actions'
    // shortcuts.
    static const QRegularExpression key(QStringLiteral("((Ctrl|Alt|Shift)\\+)+[A-Z0-9]\\b|\\bF1\\b"));
    for (auto it = key.globalMatch(help); it.hasNext();)
        keys.insert(QKeySequence(it.next().captured(0)).toString(QKeySequence::PortableText));
    // Every action of the window that has a shortcut must find it in the help; actions without one
    // are skipped.
    for (const QAction* action : window->findChildren<QAction*>()) {
        const QString shortcut = action->shortcut().toString(QKeySequence::PortableText);
        if (shortcut.isEmpty()) continue;
        EXPECT_TRUE(keys.contains(shortcut))
            << action->objectName().toStdString() << " " << shortcut.toStdString();
    }
}

TEST_F(MenuCommandsTest, TheInstalledHelpFileIsFoundBesideTheProgram) {
    // The build puts the help file beside its programs, as the installation does.
    EXPECT_TRUE(QFile::exists(HelpFilePath())) << HelpFilePath().toStdString();
}

TEST_F(MenuCommandsTest, AboutShowsTheDeviceNumberOfTheRecord) {
    TfmAbout about;
    WireProgramWindows(WindowSetOf({window.get(), &about}));
    // An empty web address hides the link label, which is checked below.
    about.setWebAddress(QString());
    auto& block = window->calibration().CalibrationBlock;
    block.fill(0xFF);
    QString shown;
    // Trigger returns only after the about box closes, so the label is read by a zero-delay timer
    // that runs while the box is shown and then closes it with accept.
    QTimer::singleShot(0, &about, [&] {
        shown = Label(about, "lblSerialNumber")->text();
        about.accept();
    });
    Trigger("miAbout");
    EXPECT_EQ(shown, "65535");
    EXPECT_EQ(Label(about, "lbVersion")->text(), QString::fromLatin1(kProgramTitle));
    EXPECT_TRUE(Label(about, "lbWebPage")->isHidden());
    // With the block all 0xFF the number is 65535. Bytes 257 and 258 set to 0x39 and 0x30 form
    // 0x3039, low byte first, which is 12345.
    block.fill(0);
    block[257] = 0x39;
    block[258] = 0x30;
    QTimer::singleShot(0, &about, [&] {
        shown = Label(about, "lblSerialNumber")->text();
        about.accept();
    });
    Trigger("miAbout");
    EXPECT_EQ(shown, "12345");
}

// A non-empty address shows the label, and a click hands exactly that URL to the desktop.
TEST_F(MenuCommandsTest, AboutLinkOpensTheBuildsAddress) {
    TfmAbout about;
    about.setWebAddress("https://example.org/quarvel");
    EXPECT_FALSE(Label(about, "lbWebPage")->isHidden());
    UrlCatcher catcher;
    about.lbWebPageClick();
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl("https://example.org/quarvel"));
}

TEST_F(MenuCommandsTest, ClearEmptiesTheShownChart) {
    // For every page from the oscilloscope through the logic analyser, a point is added to the
    // first series, and Clear must empty every series of the chart shown.
    for (int page = kPageOsc; page <= kPageLAN; ++page) {
        SCOPED_TRACE(page);
        window->pgcntrMain()->setCurrentIndex(page);
        QApplication::processEvents();
        Chart* chart = window->activeChart();
        ASSERT_NE(chart, nullptr);
        ASSERT_GT(chart->SeriesCount(), 0);
        chart->Series(0)->AddXY(1.0, 2.0);
        Trigger("miEditClear");
        for (int i = 0; i < chart->SeriesCount(); ++i)
            EXPECT_EQ(chart->Series(i)->Count(), 0) << i;
    }
}

// The figures that describe a cleared trace go with it, as before the first run; the recorder's run time
// reads zero again.
TEST_F(MenuCommandsTest, ClearBlanksTheFiguresOfTheClearedTrace) {
    const struct {
        int page;
        std::vector<const char*> labels;
        QString cleared;
    } cases[] = {
        {kPageOsc,
         {"lbOscFCh1", "lbOscUvCh1", "lbOscUcCh1", "lbOscFCh2", "lbOscUvCh2", "lbOscUcCh2"},
         QString()},
        {kPageFFT,
         {"lbFFTFCh1", "lbFFTUvCh1", "lbFFTUcCh1", "lbFFTF1Ch1", "lbFFTKNI1Ch1", "lbFFTKNI3Ch1", "lbFFTFCh2",
          "lbFFTF1Ch2", "lbFFTKNI1Ch2", "lbFFTKNI3Ch2"},
         QString()},
        {kPageRec, {"lbRecRunTime"}, QStringLiteral("00:00:00:000")},
    };
    // The labels are given a value first so the blanking can be seen. The recorder's label gets
    // the zero run time instead of empty text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        window->pgcntrMain()->setCurrentIndex(c.page);
        QApplication::processEvents();
        for (const char* name : c.labels)
            Label(*window, name)->setText(QStringLiteral("12.5"));
        Trigger("miEditClear");
        for (const char* name : c.labels)
            EXPECT_EQ(Label(*window, name)->text(), c.cleared) << name;
    }
}

// Showing the window does not by itself put it on top. The on-top item adds or removes the flag,
// and its unchecking also closes the window.
TEST_F(MenuCommandsTest, StatisticsItemShowsTheWindowOnTopWhenAsked) {
    TfmLANStat stat;
    WireProgramWindows(WindowSetOf({window.get(), &stat}));
    EXPECT_EQ(Item("miLANStat")->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    Trigger("miLANStat");
    EXPECT_TRUE(stat.isVisible());
    EXPECT_FALSE(stat.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Checked while shown: it stays shown, on top; unchecked: it is closed.
    Trigger("miLANStatOnTop");
    EXPECT_TRUE(Item("miLANStatOnTop")->isChecked());
    EXPECT_TRUE(stat.isVisible());
    EXPECT_TRUE(stat.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    Trigger("miLANStatOnTop");
    EXPECT_FALSE(stat.isVisible());
    EXPECT_FALSE(stat.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Shown with the item checked, it comes up on top.
    Item("miLANStatOnTop")->setChecked(true);
    Trigger("miLANStat");
    EXPECT_TRUE(stat.isVisible());
    EXPECT_TRUE(stat.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// The settings row stored under "menu" and "miLANStat" holds the on-top item's state. For both
// values the state is written, the item is flipped, and the read must restore it without showing
// the statistics window.
TEST_F(MenuCommandsTest, StatisticsOnTopIsStoredAndRestoredWithoutShowingTheWindow) {
    TfmLANStat stat;
    std::vector<SettingsRow> rows;
    for (SettingsRow& row : MenuSettingsRows(*window))
        if (row.section == "menu" && row.key == "miLANStat") rows.push_back(row);
    ASSERT_EQ(rows.size(), 1u);
    for (const bool onTop : {true, false}) {
        IniFile ini;
        // Loading empty bytes starts from an empty settings file.
        ini.loadFromBytes(QByteArray());
        Item("miLANStatOnTop")->setChecked(onTop);
        ASSERT_TRUE(WriteSettingsRow(ini, rows[0]));
        // The default is the opposite value, so a match proves the key was written.
        EXPECT_EQ(ini.readBool(u"menu", u"miLANStat", !onTop), onTop);
        Item("miLANStatOnTop")->setChecked(!onTop);
        ReadSettingsRow(ini, rows[0]);
        EXPECT_EQ(Item("miLANStatOnTop")->isChecked(), onTop);
        EXPECT_FALSE(stat.isVisible());
    }
}

} // namespace

#include "main_menu_commands_test.moc"
