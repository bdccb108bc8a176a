#include "frame/TfmOptions.h"

#include "analog/OscInstrumentPage.h"
#include "app/program_windows.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/options_table.h"
#include "frame/settings.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "support/fake_dialogs.h"
#include "support/main_window_startup.h"
#include "support/menu_items.h"
#include "support/sim_fixture.h"
#include "support/worker_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quarvel;

namespace {

class OptionsWindowTest : public ::testing::Test {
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
    }

    QVariant Var(int page, const char* name) const { return main->Page(page)->property(name); }
    void SetVar(int page, const char* name, const QVariant& v) { main->Page(page)->setProperty(name, v); }
    template <class T> T* C(const QString& name) const {
        T* c = options->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    // Every variable (panels as their visibility), in table order.
    std::vector<QVariant> Snapshot() const {
        std::vector<QVariant> values;
        for (const OptionRow& row : OptionRows()) {
            if (row.kind == OptionKind::PanelShown)
                values.push_back(!main->Page(row.page)->findChild<QWidget*>(row.variable)->isHidden());
            else
                values.push_back(Var(row.page, row.variable));
        }
        return values;
    }
    // Row by row, so that a failure names the option.
    void ExpectSnapshot(const std::vector<QVariant>& expected, const std::string& where) const {
        const std::vector<QVariant> actual = Snapshot();
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(actual[i], expected[i])
                << where << ": " << OptionRows()[i].variable << " is " << actual[i].toString().toStdString()
                << ", expected " << expected[i].toString().toStdString();
    }
    // Every variable (panels as their visibility) from a Snapshot.
    void SetSnapshot(const std::vector<QVariant>& values) {
        size_t i = 0;
        for (const OptionRow& row : OptionRows()) {
            if (row.kind == OptionKind::PanelShown)
                main->Page(row.page)->findChild<QWidget*>(row.variable)->setVisible(values[i].toBool());
            else
                SetVar(row.page, row.variable, values[i]);
            ++i;
        }
    }
    // Values unlike the defaults, each within its control's range.
    void SetUnusualValues() {
        for (const OptionRow& row : OptionRows()) {
            switch (row.kind) {
            case OptionKind::IndexList:
            case OptionKind::UpDown:
                SetVar(row.page, row.variable, row.low + row.step * 2);
                break;
            case OptionKind::NumberList:
                SetVar(row.page, row.variable, 32768);
                break;
            case OptionKind::Check:
            case OptionKind::SignalRadio:
                SetVar(row.page, row.variable, !Var(row.page, row.variable).toBool());
                break;
            case OptionKind::ChannelMask:
                SetVar(row.page, row.variable, 0x5A);
                break;
            case OptionKind::PanelShown:
                main->Page(row.page)->findChild<QWidget*>(row.variable)->setVisible(false);
                break;
            }
        }
    }

    enum class Close { Ok, Cancel, Escape, CloseBox };
    void CloseBy(Close path) {
        switch (path) {
        case Close::Ok:
            options->findChild<QPushButton*>("btOK")->click();
            break;
        case Close::Cancel:
            options->findChild<QPushButton*>("btCancel")->click();
            break;
        case Close::Escape: {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(options.get(), &esc);
            break;
        }
        case Close::CloseBox:
            options->close();
            break;
        }
    }

    SimDeviceSetup device;
    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> main;
    std::unique_ptr<TfmOptions> options;
};

TEST_F(OptionsWindowTest, EveryOptionHasItsControlAndPageVariable) {
    EXPECT_EQ(options->objectName(), QStringLiteral("fmOptions"));
    EXPECT_EQ(options->windowTitle(), QStringLiteral("Options"));
    for (const OptionRow& row : OptionRows()) {
        const QString name = QLatin1String(row.control);
        if (row.kind == OptionKind::SignalRadio) {
            C<QRadioButton>(name + "Screen");
            C<QRadioButton>(name + "Signal");
        } else if (row.kind == OptionKind::ChannelMask) {
            for (int i = 0; i < 8; ++i)
                C<QCheckBox>(name + QString::number(i));
        } else {
            C<QWidget>(name);
        }
        if (row.kind == OptionKind::PanelShown)
            EXPECT_NE(main->Page(row.page)->findChild<QWidget*>(row.variable), nullptr) << row.variable;
        else
            EXPECT_TRUE(Var(row.page, row.variable).isValid()) << row.variable;
    }
}

TEST_F(OptionsWindowTest, CancelThenOkChangesNothing) {
    SetUnusualValues();
    const std::vector<QVariant> before = Snapshot();
    options->spCancelClick();
    options->spOKClick();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(OptionsWindowTest, OnlyOkTakesAChangedControl) {
    for (Close path : {Close::Ok, Close::Cancel, Close::Escape, Close::CloseBox}) {
        SetVar(kPageOsc, "osc_force_small_buf", false);
        options->spCancelClick();
        options->show();
        auto* box = C<QCheckBox>("cbOscForceSmallBuf");
        box->click();
        CloseBy(path);
        EXPECT_FALSE(options->isVisible()) << static_cast<int>(path);
        EXPECT_EQ(Var(kPageOsc, "osc_force_small_buf").toBool(), path == Close::Ok) << static_cast<int>(path);
        // The next opening shows the variable.
        EXPECT_EQ(box->isChecked(), path == Close::Ok) << static_cast<int>(path);
    }
}

TEST_F(OptionsWindowTest, ChannelBoxesAndMask) {
    for (int i = 0; i < 8; ++i)
        C<QCheckBox>(QStringLiteral("cbLANUseCh%1").arg(i))->setChecked(true);
    EXPECT_EQ(CheckBoxesToMask(*options, "cbLANUseCh"), 0xFF);
    MaskToCheckBoxes(*options, "cbLANUseCh", 0x81);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(C<QCheckBox>(QStringLiteral("cbLANUseCh%1").arg(i))->isChecked(), i == 0 || i == 7) << i;
    MaskToCheckBoxes(*options, "cbLANUseCh", 0x08);
    options->spOKClick();
    EXPECT_EQ(Var(kPageLAN, "lan_use_ch_mask").toInt(), 0x08);
}

TEST_F(OptionsWindowTest, OkWithNoBusAChannelTakesTheRestKeepsTheMaskAndStaysOpen) {
    const struct {
        int shownPage;
        Close close;
    } cases[] = {{kPageOsc, Close::Cancel}, {kPageRec, Close::Escape}, {kPageLAN, Close::CloseBox}};
    const std::vector<QVariant> defaults = Snapshot();
    const auto& rows = OptionRows();
    const auto maskRow = std::find_if(rows.begin(), rows.end(),
                                      [](const OptionRow& r) { return r.kind == OptionKind::ChannelMask; });
    ASSERT_NE(maskRow, rows.end());
    const auto maskAt = static_cast<size_t>(maskRow - rows.begin());
    for (const auto& c : cases) {
        const std::string where = "page " + std::to_string(c.shownPage);
        dialogs.messages.clear();
        SetSnapshot(defaults);
        SetUnusualValues();
        const std::vector<QVariant> typed = Snapshot();
        ASSERT_NE(typed[maskAt], defaults[maskAt]);
        // The controls show the unusual values while the variables hold the defaults again.
        options->spCancelClick();
        SetSnapshot(defaults);
        options->show();
        options->SelectPage(c.shownPage);
        MaskToCheckBoxes(*options, "cbLANUseCh", 0);
        options->findChild<QPushButton*>("btOK")->click();

        std::vector<QVariant> taken = typed;
        taken[maskAt] = defaults[maskAt];
        ExpectSnapshot(taken, where);
        ASSERT_EQ(dialogs.messages.size(), 1u) << where;
        EXPECT_EQ(dialogs.messages[0].text, Text(MessageTextId::strDisableAllCh));
        EXPECT_EQ(dialogs.messages[0].icon, dialogs::Icon::Warning);
        EXPECT_TRUE(options->isVisible()) << where;
        EXPECT_EQ(options->pgcntrOptions()->currentWidget()->objectName(), QStringLiteral("tsLAN")) << where;

        CloseBy(c.close);
        EXPECT_FALSE(options->isVisible()) << where;
        ExpectSnapshot(taken, where);
        EXPECT_EQ(CheckBoxesToMask(*options, "cbLANUseCh"), defaults[maskAt].toInt()) << where;
        EXPECT_EQ(dialogs.messages.size(), 1u) << where;
    }
}

TEST_F(OptionsWindowTest, DepthOutsideTheListShowsNoItemAndIsKept) {
    SetVar(kPageOsc, "count_osc_sample_pipe", 10000);
    options->spCancelClick();
    EXPECT_EQ(C<QComboBox>("cbOscPipeSize")->currentIndex(), -1);
    options->spOKClick();
    EXPECT_EQ(Var(kPageOsc, "count_osc_sample_pipe").toInt(), 10000);
    SetVar(kPageOsc, "count_osc_sample_pipe", 2048);
    options->spCancelClick();
    EXPECT_EQ(C<QComboBox>("cbOscPipeSize")->currentText(), QStringLiteral("2048"));
}

TEST_F(OptionsWindowTest, ListItemsNameTheKnobPositions) {
    const struct {
        const char* list;
        const char* page;
        const char* knob;
        int items;
        bool all;
    } lists[] = {
        {"cbOscTdBufIndex", "tsOsc", "knOscTimeDiv", 40, true},
        {"cbFFTFdBufIndex", "tsFFT", "knFFTFrecDiv", 40, true},
        {"cbLANFdBufIndex", "tsLAN", "knLANFrecDiv", 28, true},
        {"cbRecIndexDisable", "tsRec", "knRecTimeDiv", 33, false},
        {"cbRecIndexHide", "tsRec", "knRecTimeDiv", 33, false},
    };
    for (const auto& l : lists) {
        auto* combo = C<QComboBox>(l.list);
        auto* knob = main->findChild<TOscKnob*>(l.knob);
        ASSERT_NE(knob, nullptr) << l.knob;
        ASSERT_EQ(combo->count(), l.items) << l.list;
        const int positions = static_cast<int>(knob->OscKnobData().size());
        const int first = l.all ? 0 : positions - l.items;
        if (l.all) {
            EXPECT_EQ(combo->itemText(0), QStringLiteral("All"));
        }
        for (int item = l.all ? 1 : 0; item < l.items; ++item) {
            const int position = first + item - (l.all ? 1 : 0);
            EXPECT_EQ(combo->itemText(item), knob->OscKnobData()[static_cast<size_t>(position)].Hint)
                << l.list << " " << item;
        }
    }
    EXPECT_EQ(C<QComboBox>("cbOscTdBufIndex")->itemText(1), QStringLiteral("10 ms"));
    EXPECT_EQ(C<QComboBox>("cbOscTdBufIndex")->itemText(39), QStringLiteral("5 us"));
    EXPECT_EQ(C<QComboBox>("cbRecIndexDisable")->itemText(32), QStringLiteral("5 us"));
    EXPECT_EQ(C<QComboBox>("cbLANPipeSize")->itemText(16), QStringLiteral("256 M"));
}

TEST_F(OptionsWindowTest, ToolsOptionsOpensOnTheShownPageTab) {
    main->pgcntrMain()->setCurrentIndex(kPageRec);
    QString shownTab;
    QTimer::singleShot(0, options.get(), [&] {
        shownTab = options->pgcntrOptions()->currentWidget()->objectName();
        options->reject();
    });
    QAction* item = MenuItemNamed(*main, QStringLiteral("miServiceSetup"));
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(shownTab, QStringLiteral("tsRec"));
    EXPECT_FALSE(options->isVisible());
}

TEST_F(OptionsWindowTest, SettingsFileValuesAreClampedToTheControls) {
    QTemporaryDir dir;
    IniFile ini;
    const QString path = dir.filePath("q.ini");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[opt]\r\ncount_osc_pass_sample_buf=500\r\ncount_osc_pass_sample_pipe=3\r\ncount_osc_index_"
                "buf=-4\r\n"
                "lan_pre_trg_pipe_pr=0\r\ncount_osc_sample_pipe=10000\r\nlan_pre_trg_buf=500\r\n");
    }
    ASSERT_TRUE(ini.open(path, IniFile::OpenMode::CreateIfMissing));
    FrameSettings frame;
    for (const SettingsRow& row : SettingsTable(frame, main.get()))
        if (row.step == SettingsStep::Opt) ReadSettingsRow(ini, row);
    // The oscilloscope's counts refuse values outside the controls' ranges; the others are clamped.
    EXPECT_EQ(Var(kPageOsc, "count_osc_pass_sample_buf").toInt(), 100);
    EXPECT_EQ(Var(kPageOsc, "count_osc_pass_sample_pipe").toInt(), 100);
    EXPECT_EQ(Var(kPageOsc, "count_osc_index_buf").toInt(), 0);
    EXPECT_EQ(Var(kPageLAN, "lan_pre_trg_pipe_pr").toInt(), 1);
    EXPECT_EQ(Var(kPageLAN, "lan_pre_trg_buf").toInt(), 120);
    EXPECT_EQ(Var(kPageOsc, "count_osc_sample_pipe").toInt(), 10000);
}

// The whole road on the simulated device: the depth chosen in the window is what a streamed run delivers.
class OptionsStreamTest : public WorkerTest {
protected:
    void SetUp() override {
        WorkerTest::SetUp();
        ApplyBuiltInEnglishTexts(Messages());
        main = std::make_unique<TfmMain>(CreateModePage);
        main->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
        options = std::make_unique<TfmOptions>();
        WireProgramWindows(WindowSetOf({main.get(), options.get()}));
    }
    void TearDown() override {
        options.reset();
        main.reset();
        WorkerTest::TearDown();
    }
    std::unique_ptr<TfmMain> main;
    std::unique_ptr<TfmOptions> options;
};

TEST_F(OptionsStreamTest, ChosenMemoryDepthIsTheStreamedRunLength) {
    auto& osc = *static_cast<OscInstrumentPage*>(main->tsOsc());
    options->spCancelClick();
    // Periods from 0.1 ms (position 22, item 23) up are streamed, with 2048 samples per channel.
    options->findChild<QComboBox*>("cbOscTdBufIndex")->setCurrentIndex(23);
    auto* depth = options->findChild<QComboBox*>("cbOscPipeSize");
    depth->setCurrentIndex(depth->findText(QStringLiteral("2048")));
    options->spOKClick();
    EXPECT_EQ(osc.count_osc_sample_pipe, 2048);
    osc.frameControls().knOscCh1->SetIndexSelectData(9);
    main->findChild<QAbstractButton*>("sbOscOnCh2")->click();
    osc.frameControls().knOscTimeDiv->SetIndexSelectData(16); // 0.5 ms
    ASSERT_FALSE(osc.OscBufMode);
    main->findChild<QAbstractButton*>("sbOscRunSingle")->click();
    ASSERT_TRUE(PumpUntil([&osc] { return !osc.RunButtonDown(); }));
    ASSERT_NE(osc.ShownCapture(), nullptr);
    EXPECT_EQ(osc.ShownCapture()->SampleCountCh1, 2048);
    EXPECT_EQ(osc.ShownCapture()->SampleCountCh2, 2048);
    EXPECT_EQ(osc.srOsc_Ch1->Count(), 2048);
    EXPECT_EQ(osc.srOsc_Ch2->Count(), 2048);
    EXPECT_TRUE(PumpUntil([] { return AcqWorker::Count() == 0; }));
}

} // namespace
