/*
 * Tests the PCA generator configuration window against a simulated USB device, clicking its
 * controls as a user would and checking what the device receives and what the main window shows.
 * Each test builds a main window and the config window, wires them together and clears the
 * simulator log, so PcaBlocks sees only traffic caused by the test. The tests cover control
 * enabling per channel, the blocks sent by Apply and OK, the info labels on the main window's LAN
 * page, the no-device message, releasing channels on off-all, persistence in section PCA, and a
 * logic-analyser capture of the generated signals.
 */
#include "logic/TfmConfigPCA.h"

#include "app/program_windows.h"
#include "frame/TfmMain.h"
#include "frame/logic_window_calls.h"
#include "frame/settings.h"
#include "frame/window_settings.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "logic/LANInstrumentPage.h"
#include "platform/text/format.h"
#include "support/fake_dialogs.h"
#include "support/worker_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace quarvel;
using Bytes = std::vector<uint8_t>;

namespace {

// Searches every descendant of owner by object name; a missing control is reported, with its name,
// as a non-fatal failure.
template <typename T> T* Find(const QObject* owner, const char* name) {
    T* control = owner->findChild<T*>(QLatin1String(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

class ConfigPCATest : public WorkerTest {
protected:
    // The decimal point is forced to '.' so expected texts such as "100.00 kHz" do not depend on
    // locale. English texts are applied before the windows are built. The log is cleared last, so
    // traffic from construction and wiring is never counted.
    void SetUp() override {
        WorkerTest::SetUp();
        text::SetDecimalSeparatorChar(u'.');
        ApplyBuiltInEnglishTexts(Messages());
        main = std::make_unique<TfmMain>(CreateModePage);
        window = std::make_unique<TfmConfigPCA>();
        WireProgramWindows(WindowSetOf({main.get(), window.get()}));
        sim().ClearLog();
    }
    void TearDown() override {
        // Destroys in reverse order of creation: the config window first, then the main window.
        window.reset();
        main.reset();
        WorkerTest::TearDown();
    }

    // Sets a channel as a user would: the box and the mode clicked, the figure typed.
    void SetChannel(int k, bool frequency, const QString& figure) {
        // The box is clicked only when it is unchecked, because a click toggles it; setting the
        // same channel twice therefore leaves it on.
        const TfmConfigPCA::ChannelControls& c = window->Channel(k);
        if (!c.on->isChecked()) c.on->click();
        (frequency ? c.modeFrequency : c.modePWM)->click();
        (frequency ? c.frequency : c.duty)->setText(figure);
    }
    // Unlike Find, this records no failure: a missing label yields a null pointer.
    QLabel* Info(int k) { return main->tsLAN()->findChild<QLabel*>(QStringLiteral("lbPCAInfoCh%1").arg(k)); }
    // The data blocks of request 15 the device received since the log was cleared.
    std::vector<Bytes> PcaBlocks() {
        std::vector<Bytes> blocks;
        bool next = false;
        for (const usbkit::SimLogEntry& e : sim().Log()) {
            // Each Setup entry decides whether the DataOut entries after it count: the packet must
            // be 8 bytes with byte 1, the USB request code, equal to 15. That choice holds until
            // the next Setup entry.
            if (e.kind == usbkit::SimLogEntry::Kind::Setup) next = e.bytes.size() == 8 && e.bytes[1] == 15;
            if (e.kind == usbkit::SimLogEntry::Kind::DataOut && next) blocks.push_back(e.bytes);
        }
        return blocks;
    }

    std::unique_ptr<TfmMain> main;
    std::unique_ptr<TfmConfigPCA> window;
};

} // namespace

TEST_F(ConfigPCATest, PanelFollowsTheChannelsSwitchAndMode) {
    const TfmConfigPCA::ChannelControls& c = window->Channel(3);
    // With the box still unchecked, the refresh disables the mode and figure controls.
    window->ConfigControl(c.on);
    EXPECT_FALSE(c.modeFrequency->isEnabled());
    EXPECT_FALSE(c.frequency->isEnabled());
    EXPECT_FALSE(c.duty->isEnabled());
    c.on->click();
    // After switching on, the frequency field is enabled and the duty field is not, so frequency
    // mode is the one selected at this point.
    EXPECT_TRUE(c.connect->isEnabled());
    EXPECT_TRUE(c.frequency->isEnabled());
    EXPECT_TRUE(c.frequencyReal->isEnabled());
    EXPECT_FALSE(c.duty->isEnabled());
    c.modePWM->click();
    EXPECT_FALSE(c.frequency->isEnabled());
    EXPECT_TRUE(c.duty->isEnabled());
    EXPECT_TRUE(c.dutyUnit->isEnabled());
    // Text that is not a usable figure shows "?" as the real value instead of a number.
    c.frequency->setText("nan");
    EXPECT_EQ(c.frequencyReal->text(), " / ?");
    c.duty->setText("25");
    EXPECT_EQ(c.dutyReal->text(), " /  25.00 %");
    // Every control of a tab carries its channel; a sender of no channel changes nothing.
    EXPECT_EQ(c.dutyReal->property("Tag").toInt(), 3);
    // The stranger's Tag, 5, is not a channel of this window. Signals are blocked so typing "50"
    // does not refresh by itself. The stale " /  25.00 %" proves that ConfigControl updated
    // nothing.
    QObject stranger;
    stranger.setProperty("Tag", 5);
    c.duty->blockSignals(true);
    c.duty->setText("50");
    window->ConfigControl(&stranger);
    EXPECT_EQ(c.dutyReal->text(), " /  25.00 %");
}

TEST_F(ConfigPCATest, ApplySendsTheBlockAndShowsTheInfoLabels) {
    SetChannel(0, true, "100");
    SetChannel(1, false, "25");
    Find<QPushButton>(window.get(), "btApply")->click();
    // One Apply click must produce exactly one request-15 block, and it is compared byte for byte.
    const Bytes expected = {'P', 'C', 'A', 'O', 'K', 'O', 'K', 'F', 10, 10, 'O', 'K', 'B', 192, 192,
                            '-', '-', 0,   0,   0,   '-', '-', 0,   0,  0,  '-', '-', 0,   0,   0};
    ASSERT_EQ(PcaBlocks(), std::vector<Bytes>{expected});
    EXPECT_FALSE(Info(0)->isHidden());
    // At 1 MHz sampling, 7.8125 kHz is a period of 1,000,000 / 7812.5 = 128 samples, which the
    // last test relies on.
    EXPECT_EQ(Info(0)->text(), "Frequency generator 100.00 kHz");
    EXPECT_EQ(Info(1)->text(), "PWM duty ratio 25.00 %, frequency 7.8125 kHz");
    EXPECT_TRUE(Info(2)->isHidden());
    {
        // The simulator's device state is read only under its lock; the inner scope releases the
        // lock before the next clicks.
        auto lock = sim().Lock();
        EXPECT_TRUE(sim().Device().State().inputs.pcaOutputs[0].has_value());
        EXPECT_TRUE(sim().Device().State().inputs.pcaOutputs[1].has_value());
        EXPECT_FALSE(sim().Device().State().inputs.pcaOutputs[2].has_value());
    }

    // OK applies too, and closes the window.
    window->Channel(0).on->click();
    window->show();
    Find<QPushButton>(window.get(), "btOk")->click();
    EXPECT_FALSE(window->isVisible());
    // The log was not cleared, so the Apply block is still first and OK's block is second.
    const std::vector<Bytes> blocks = PcaBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    // In the second block, the group at offsets 5 to 9 starts with '-','-' instead of 'O','K',
    // while the other three bytes stay as they were in the first block.
    EXPECT_EQ(Bytes(blocks[1].begin() + 5, blocks[1].begin() + 10), (Bytes{'-', '-', 'F', 10, 10}));
    EXPECT_TRUE(Info(0)->isHidden());
    EXPECT_FALSE(Info(1)->isHidden());
}

TEST_F(ConfigPCATest, ApplyWithoutTheDeviceSaysSoOnceAndStartUpStaysQuiet) {
    FakeDialogs dialogs;
    SetChannel(0, true, "100");
    sim().Unplug();
    Find<QPushButton>(window.get(), "btApply")->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The Unplug call before the click makes Apply report that the device is not connected.
    EXPECT_EQ(dialogs.messages[0].text, Text(MessageTextId::strDeviceNotConnected));
    EXPECT_TRUE(window->isEnabled());
    // A call with a null sender, which the test's name ties to start-up, adds no second message.
    window->btApplyClick(nullptr);
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(ConfigPCATest, StartAndStopReleaseTheChannelsOnlyWhenAsked) {
    SetChannel(0, true, "100");
    Find<QPushButton>(window.get(), "btApply")->click();
    // Clearing here leaves only the traffic of the two off-all calls in the log.
    sim().ClearLog();
    ApplyGeneratorOffAll(); // box unchecked: the device keeps generating
    EXPECT_TRUE(PcaBlocks().empty());
    Find<QCheckBox>(window.get(), "cbOffAllCh")->setChecked(true);
    ApplyGeneratorOffAll();
    const std::vector<Bytes> blocks = PcaBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    // The first ten bytes are compared: the five-byte head followed by channel 0's group.
    EXPECT_EQ(Bytes(blocks[0].begin(), blocks[0].begin() + 10),
              (Bytes{'-', '-', '-', '-', '-', 'O', 'K', 'F', 10, 10}));
    // The device has released every channel: no label claims a signal.
    for (int k = 0; k < kPcaChannels; ++k)
        EXPECT_TRUE(Info(k)->isHidden()) << k;
    // The lock is held to the end of the test while every output line is checked.
    auto lock = sim().Lock();
    for (const auto& line : sim().Device().State().inputs.pcaOutputs)
        EXPECT_FALSE(line.has_value());
}

TEST_F(ConfigPCATest, ConnectionLabelsNameTheLines) {
    window->show();
    EXPECT_EQ(window->Channel(2).connect->text(), "Connected (B.2) : B.2");
    window->hide();
}

TEST_F(ConfigPCATest, SectionPcaIsWrittenInItsOrderAndReadBack) {
    SetChannel(2, false, "12.5");
    Find<QCheckBox>(window.get(), "cbOffAllCh")->setChecked(true);
    std::vector<SettingsRow> rows = window->SettingsRows();
    // 26 rows: the off-all box plus five keys for each of five channels.
    ASSERT_EQ(rows.size(), 26u);
    IniFile ini;
    ini.loadFromBytes("");
    for (const SettingsRow& row : rows)
        ASSERT_TRUE(WriteSettingsRow(ini, row));
    QStringList expected = {"cbOffAllCh"};
    for (int k = 0; k < 5; ++k)
        for (const char* key : {"chOn", "rbModeFrec", "edFs", "rbModePWM", "edOffDutyRatio"})
            expected << QStringLiteral("%1%2").arg(QLatin1String(key)).arg(k);
    // The section's keys come back in the order the rows were written.
    EXPECT_EQ(ini.readSection(u"PCA"), expected);
    EXPECT_EQ(ini.readString(u"PCA", u"edOffDutyRatio2", {}), "12.5");
    EXPECT_TRUE(ini.readBool(u"PCA", u"rbModePWM2", false));

    // A window with default state is filled only from the file. Channel 1 is never written as on,
    // so it stays off.
    TfmConfigPCA fresh;
    for (const SettingsRow& row : fresh.SettingsRows())
        ReadSettingsRow(ini, row);
    EXPECT_TRUE(Find<QCheckBox>(&fresh, "cbOffAllCh")->isChecked());
    EXPECT_TRUE(fresh.Channel(2).on->isChecked());
    EXPECT_TRUE(fresh.Channel(2).modePWM->isChecked());
    EXPECT_FALSE(fresh.Channel(2).modeFrequency->isChecked());
    EXPECT_EQ(fresh.Channel(2).duty->text(), "12.5");
    EXPECT_FALSE(fresh.Channel(1).on->isChecked());
}

TEST_F(ConfigPCATest, WindowRowsJoinTheSessionTableBeforeLaterSections) {
    std::vector<SettingsRow> table = {
        StringKey(
            SettingsStep::MiscLanguage, "misc", "lang", [] { return QString(); }, [](const QString&) {}),
        StringKey(
            SettingsStep::Clbr, "Clbr", "edDeviceType", [] { return QString(); }, [](const QString&) {})};
    InsertSettingsRowsByStep(table, window->SettingsRows());
    // 2 + 26 = 28 rows. The window's rows go right after the MiscLanguage row, at index 1, and
    // push the Clbr row to the end, at index 27.
    ASSERT_EQ(table.size(), 28u);
    EXPECT_EQ(table[1].key, "cbOffAllCh");
    EXPECT_EQ(table[27].key, "edDeviceType");
}

// Channel 0 at 100 kHz and channel 1 as 25 % PWM reach A.6 and A.7: a capture at 1 MHz shows a period of
// 10 samples on A.6 and 32 high samples of every 128 on A.7.
TEST_F(ConfigPCATest, GeneratedSignalsReachTheLogicAnalyser) {
    // The decoder here reads the bytes as sent: the bus wired in its plain order.
    sim().Device().State().inputs.busAReversed = false;
    SetChannel(0, true, "100");
    SetChannel(1, false, "25");
    Find<QPushButton>(window.get(), "btApply")->click();
    LanPageSettings page; // 1 MHz, bus A
    // An all-zero generator table. Keeping stores the callback count and the finished capture.
    const std::array<uint8_t, GeneratorTableSize> table{};
    int calls = 0;
    std::shared_ptr<LanCapture> capture;
    LANStart(page, 1544, table, Keeping(calls, capture));
    // Waits for exactly one completion callback before the capture is read.
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    ASSERT_TRUE(capture->AcqReady);
    LANDecodeBuffer(*capture);
    ASSERT_EQ(capture->BusACount, 1544);
    const TDataBus& a = capture->BusAData;
    // Returns the indices where the given bit goes from 0 to 1.
    auto risingEdges = [&a](int bit) {
        std::vector<int> at;
        for (size_t i = 1; i < a.size(); ++i)
            if ((a[i] >> bit & 1) && !(a[i - 1] >> bit & 1)) at.push_back(static_cast<int>(i));
        return at;
    };
    const std::vector<int> a6 = risingEdges(6);
    // 100 kHz at 1 MHz is one period per 10 samples, so 1544 samples give about 154 edges, well
    // above 100.
    ASSERT_GT(a6.size(), 100u);
    for (size_t i = 1; i < a6.size(); ++i)
        ASSERT_EQ(a6[i] - a6[i - 1], 10) << i;
    const std::vector<int> a7 = risingEdges(7);
    // 1544 / 128 gives 12 whole PWM periods; at least two edges are needed to measure one period.
    ASSERT_GE(a7.size(), 2u);
    for (size_t i = 1; i < a7.size(); ++i) {
        ASSERT_EQ(a7[i] - a7[i - 1], 128) << i;
        int high = 0;
        // Counts the high samples across one whole period: 25 % of 128 is 32.
        for (int s = a7[i - 1]; s < a7[i]; ++s)
            high += a[static_cast<size_t>(s)] >> 7 & 1;
        EXPECT_EQ(high, 32) << i;
    }
}
