/*
 * Checks the options window, whose table of option rows ties each settings-file key to a form
 * control and a page variable. The fixture opens the simulated device, builds the main and options
 * windows and wires them together. Tests then read and write variables by key through those rows.
 * The tests treat spCancelClick as loading the controls from the variables and spOKClick as
 * storing the controls back, so most tests set variables, call spCancelClick, change controls and
 * then close by one of four paths. Further tests cover the channel mask boxes, combo lists named
 * after knob positions, clamping when the settings file is read, and a streamed capture whose
 * length is the depth chosen in the window.
 */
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

// Gives each test a fresh main window and options window on an open simulated device, plus helpers
// that reach option variables by key or all at once in table order.
class OptionsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // English texts are applied before the windows are built, so captions such as "Options"
        // and message texts compare against known strings.
        ApplyBuiltInEnglishTexts(Messages());
        ASSERT_TRUE(device.Open());
        main = std::make_unique<TfmMain>(CreateModePage);
        options = std::make_unique<TfmOptions>();
        // Without this wiring the options window and the main window do not reach each other, and
        // the menu command and page variables would not connect.
        WireProgramWindows(WindowSetOf({main.get(), options.get()}));
    }
    void TearDown() override {
        // Destroys the options window before the main window, the reverse of creation.
        options.reset();
        main.reset();
    }

    // The option of a settings-file key, bound to its page's variable.
    OptionRow Option(const char* key) const {
        // Linear search by key; with no match it records a non-fatal failure naming the key and
        // returns a default row. The row comes back by value, yet its get and set still reach the
        // page variable, as SetVar relies on.
        for (OptionRow& row : options->OptionRows())
            if (QLatin1String(row.key) == QLatin1String(key)) return row;
        ADD_FAILURE() << key;
        return {};
    }
    QVariant Var(const char* key) const { return Option(key).get(); }
    // Every value goes through toInt, so a bool false arrives as 0 and true as 1.
    void SetVar(const char* key, const QVariant& v) { Option(key).set(v.toInt()); }
    template <class T> T* C(const QString& name) const {
        // Looks the control up by object name; a missing one records a failure naming it and
        // yields null.
        T* c = options->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    // Every variable (panels as their visibility), in table order.
    std::vector<QVariant> Snapshot() const {
        std::vector<QVariant> values;
        for (const OptionRow& row : options->OptionRows())
            values.push_back(row.get());
        return values;
    }
    // Row by row, so that a failure names the option.
    void ExpectSnapshot(const std::vector<QVariant>& expected, const std::string& where) const {
        // Both lists come from OptionRows in one order, so index i names the same option in
        // actual, expected and rows.
        const std::vector<QVariant> actual = Snapshot();
        const std::vector<OptionRow> rows = options->OptionRows();
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(actual[i], expected[i])
                << where << ": " << rows[i].key << " is " << actual[i].toString().toStdString()
                << ", expected " << expected[i].toString().toStdString();
    }
    // Every variable (panels as their visibility) from a Snapshot.
    void SetSnapshot(const std::vector<QVariant>& values) {
        size_t i = 0;
        // The values must be in table order, as Snapshot produced them; i walks them in step with
        // the rows.
        for (const OptionRow& row : options->OptionRows())
            row.set(values[i++].toInt());
    }
    // Values unlike the defaults, each within its control's range.
    void SetUnusualValues() {
        for (const OptionRow& row : options->OptionRows()) {
            switch (row.kind) {
            case OptionKind::IndexList:
            case OptionKind::UpDown:
                // Two steps above the low end stays inside the control's range; a row with low 10
                // and step 5 gets 20.
                row.set(row.low + row.step * 2);
                break;
            case OptionKind::NumberList:
                row.set(32768);
                break;
            case OptionKind::Check:
            case OptionKind::SignalRadio:
                // Inverts the current state, so the value always differs from what it was.
                row.set(row.get() == 0 ? 1 : 0);
                break;
            case OptionKind::ChannelMask:
                // 0x5A sets bits 1, 3, 4 and 6, half the eight channels, which differs from both
                // all and none.
                row.set(0x5A);
                break;
            case OptionKind::PanelShown:
                // Zero hides the panel.
                row.set(0);
                break;
            }
        }
    }

    // The four ways a user can leave the window.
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
            // The Escape press goes straight to the window rather than through the keyboard focus.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(options.get(), &esc);
            break;
        }
        case Close::CloseBox:
            // Closing the window directly is what the title bar's close box does.
            options->close();
            break;
        }
    }

    SimDeviceSetup device;
    // Records message boxes and hands out queued file names and answers, instead of showing real
    // dialogs.
    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> main;
    std::unique_ptr<TfmOptions> options;
};

TEST_F(OptionsWindowTest, EveryOptionHasItsControlAndPageVariable) {
    EXPECT_EQ(options->objectName(), QStringLiteral("fmOptions"));
    EXPECT_EQ(options->windowTitle(), QStringLiteral("Options"));
    const std::vector<OptionRow> rows = options->OptionRows();
    // The count covers all rows of the four tabs; adding or removing an option changes it.
    EXPECT_EQ(rows.size(), 39u); // the four tabs' options
    // Each row's control is of its kind's type and filled in from the form.
    const OptionControls& c = options->Controls();
    for (const OptionRow& row : rows) {
        std::vector<const QWidget*> controls;
        switch (row.kind) {
        case OptionKind::IndexList:
        case OptionKind::NumberList:
            // OptionControlOf returns the control type the row's kind calls for; the two list
            // kinds share a combo box.
            controls = {OptionControlOf<QComboBox*>(c, row.control)};
            break;
        case OptionKind::UpDown:
            controls = {OptionControlOf<QSpinBox*>(c, row.control)};
            break;
        case OptionKind::Check:
        case OptionKind::PanelShown:
            controls = {OptionControlOf<QCheckBox*>(c, row.control)};
            break;
        case OptionKind::SignalRadio: {
            const OptionRadioPair pair = OptionControlOf<OptionRadioPair>(c, row.control);
            // A signal radio option has two buttons, one for the screen choice and one for the
            // signal choice; both are checked below.
            controls = {pair.screen, pair.signal};
            break;
        }
        case OptionKind::ChannelMask: {
            const std::array<QCheckBox*, 8> boxes =
                OptionControlOf<std::array<QCheckBox*, 8>>(c, row.control);
            // The mask row holds eight boxes, one per channel bit.
            controls.assign(boxes.begin(), boxes.end());
            break;
        }
        }
        for (const QWidget* control : controls) {
            ASSERT_NE(control, nullptr) << row.key;
            // Each control must sit inside the options window itself, not in another window.
            EXPECT_EQ(control->window(), options.get()) << row.key;
        }
        // Both accessors must be bound, or every other helper here would fail on this row.
        EXPECT_TRUE(row.get && row.set) << row.key;
    }
}

TEST_F(OptionsWindowTest, CancelThenOkChangesNothing) {
    SetUnusualValues();
    const std::vector<QVariant> before = Snapshot();
    // Cancel copies the unusual variables into the controls, so OK stores the same values back; no
    // warning is raised on the way.
    options->spCancelClick();
    options->spOKClick();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(OptionsWindowTest, OnlyOkTakesAChangedControl) {
    for (Close path : {Close::Ok, Close::Cancel, Close::Escape, Close::CloseBox}) {
        // Resetting the variable and reloading the controls puts the box unchecked before each
        // path, so the click always checks it.
        SetVar("osc_force_small_buf", false);
        options->spCancelClick();
        options->show();
        auto* box = C<QCheckBox>("cbOscForceSmallBuf");
        box->click();
        CloseBy(path);
        EXPECT_FALSE(options->isVisible()) << static_cast<int>(path);
        // Only the OK path stores the checked box; the other three leave the variable false.
        EXPECT_EQ(Var("osc_force_small_buf").toBool(), path == Close::Ok) << static_cast<int>(path);
        // The next opening shows the variable.
        EXPECT_EQ(box->isChecked(), path == Close::Ok) << static_cast<int>(path);
    }
}

TEST_F(OptionsWindowTest, ChannelBoxesAndMask) {
    for (int i = 0; i < 8; ++i)
        C<QCheckBox>(QStringLiteral("cbLANUseCh%1").arg(i))->setChecked(true);
    // Box i is bit i, so eight checked boxes give 0xFF.
    EXPECT_EQ(CheckBoxesToMask(options->Controls().cbLANUseCh), 0xFF);
    // 0x81 sets bits 0 and 7, so only the first and last boxes end up checked.
    MaskToCheckBoxes(options->Controls().cbLANUseCh, 0x81);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(C<QCheckBox>(QStringLiteral("cbLANUseCh%1").arg(i))->isChecked(), i == 0 || i == 7) << i;
    MaskToCheckBoxes(options->Controls().cbLANUseCh, 0x08);
    // After 0x08 only box 3 is checked, and OK stores that mask.
    options->spOKClick();
    EXPECT_EQ(Var("lan_use_ch_mask").toInt(), 0x08);
}

TEST_F(OptionsWindowTest, OkWithNoBusAChannelTakesTheRestKeepsTheMaskAndStaysOpen) {
    const struct {
        int shownPage;
        Close close;
    } cases[] = {{kPageOsc, Close::Cancel}, {kPageRec, Close::Escape}, {kPageLAN, Close::CloseBox}};
    const std::vector<QVariant> defaults = Snapshot();
    const std::vector<OptionRow> rows = options->OptionRows();
    const auto maskRow = std::find_if(rows.begin(), rows.end(),
                                      [](const OptionRow& r) { return r.kind == OptionKind::ChannelMask; });
    ASSERT_NE(maskRow, rows.end());
    // Position of the mask row, used to pick its value out of each snapshot.
    const auto maskAt = static_cast<size_t>(maskRow - rows.begin());
    for (const auto& c : cases) {
        const std::string where = "page " + std::to_string(c.shownPage);
        dialogs.messages.clear();
        // Restoring the defaults first keeps every case starting from the same variables.
        SetSnapshot(defaults);
        SetUnusualValues();
        const std::vector<QVariant> typed = Snapshot();
        // The mask must differ from its default, or keeping the default could not be told from
        // taking the typed value.
        ASSERT_NE(typed[maskAt], defaults[maskAt]);
        // The controls show the unusual values while the variables hold the defaults again.
        options->spCancelClick();
        SetSnapshot(defaults);
        options->show();
        options->SelectPage(c.shownPage);
        // Clearing every box leaves no bus channel in use, which OK refuses for the mask alone.
        MaskToCheckBoxes(options->Controls().cbLANUseCh, 0);
        options->findChild<QPushButton*>("btOK")->click();

        std::vector<QVariant> taken = typed;
        // Every other option takes its typed value; only the mask keeps its default.
        taken[maskAt] = defaults[maskAt];
        ExpectSnapshot(taken, where);
        ASSERT_EQ(dialogs.messages.size(), 1u) << where;
        EXPECT_EQ(dialogs.messages[0].text, Text(MessageTextId::strDisableAllCh));
        EXPECT_EQ(dialogs.messages[0].icon, dialogs::Icon::Warning);
        EXPECT_TRUE(options->isVisible()) << where;
        // Whatever tab was shown, the refusal switches the window to the LAN tab that holds the
        // boxes.
        EXPECT_EQ(options->pgcntrOptions()->currentWidget()->objectName(), QStringLiteral("tsLAN")) << where;

        CloseBy(c.close);
        EXPECT_FALSE(options->isVisible()) << where;
        ExpectSnapshot(taken, where);
        // After closing, the boxes show the stored mask again rather than the cleared state.
        EXPECT_EQ(CheckBoxesToMask(options->Controls().cbLANUseCh), defaults[maskAt].toInt()) << where;
        // Closing raises no second warning.
        EXPECT_EQ(dialogs.messages.size(), 1u) << where;
    }
}

TEST_F(OptionsWindowTest, DepthOutsideTheListShowsNoItemAndIsKept) {
    SetVar("count_osc_sample_pipe", 10000);
    options->spCancelClick();
    // 10000 is not an item of the list, so the combo selects nothing.
    EXPECT_EQ(C<QComboBox>("cbOscPipeSize")->currentIndex(), -1);
    options->spOKClick();
    // OK with nothing selected keeps the stored depth instead of overwriting it.
    EXPECT_EQ(Var("count_osc_sample_pipe").toInt(), 10000);
    SetVar("count_osc_sample_pipe", 2048);
    options->spCancelClick();
    // A depth that is in the list is shown by its text.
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
        // Lists without "All" name the last positions of the knob; a knob of N positions gives
        // position N-33 for item 0 of a 33-item list.
        const int first = l.all ? 0 : positions - l.items;
        if (l.all) {
            EXPECT_EQ(combo->itemText(0), QStringLiteral("All"));
        }
        for (int item = l.all ? 1 : 0; item < l.items; ++item) {
            // With "All", item k names position k-1, so item 1 of cbOscTdBufIndex names the knob's
            // first position.
            const int position = first + item - (l.all ? 1 : 0);
            EXPECT_EQ(combo->itemText(item), knob->OscKnobData()[static_cast<size_t>(position)].Hint)
                << l.list << " " << item;
        }
    }
    // Spot checks of actual texts at the ends of the lists, independent of the knob data.
    EXPECT_EQ(C<QComboBox>("cbOscTdBufIndex")->itemText(1), QStringLiteral("10 ms"));
    EXPECT_EQ(C<QComboBox>("cbOscTdBufIndex")->itemText(39), QStringLiteral("5 us"));
    EXPECT_EQ(C<QComboBox>("cbRecIndexDisable")->itemText(32), QStringLiteral("5 us"));
    EXPECT_EQ(C<QComboBox>("cbLANPipeSize")->itemText(16), QStringLiteral("256 M"));
}

TEST_F(OptionsWindowTest, ToolsOptionsOpensOnTheShownPageTab) {
    // The main window shows the recorder page before the menu command opens the options window.
    main->pgcntrMain()->setCurrentIndex(kPageRec);
    QString shownTab;
    // The zero-delay timer fires inside the event loop the menu command runs for the options
    // window. It records the tab shown and rejects the dialog, so trigger returns.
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
    // The settings file lives in a temporary folder removed when the test ends.
    IniFile ini;
    const QString path = dir.filePath("q.ini");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A file with CRLF line ends holding six out-of-range or off-list values under [opt].
        f.write("[opt]\r\ncount_osc_pass_sample_buf=500\r\ncount_osc_pass_sample_pipe=3\r\ncount_osc_index_"
                "buf=-4\r\n"
                "lan_pre_trg_pipe_pr=0\r\ncount_osc_sample_pipe=10000\r\nlan_pre_trg_buf=500\r\n");
    }
    ASSERT_TRUE(ini.open(path, IniFile::OpenMode::CreateIfMissing));
    FrameSettings frame;
    // The table binds its rows to the main window's page variables, so reading the Opt rows
    // changes what Var reports.
    for (const SettingsRow& row : SettingsTable(frame, main.get()))
        if (row.step == SettingsStep::Opt) ReadSettingsRow(ini, row);
    // The oscilloscope's counts refuse values outside the controls' ranges; the others are clamped.
    EXPECT_EQ(Var("count_osc_pass_sample_buf").toInt(), 100);
    EXPECT_EQ(Var("count_osc_pass_sample_pipe").toInt(), 100);
    EXPECT_EQ(Var("count_osc_index_buf").toInt(), 0);
    // 0 is raised to 1 and 500 lowered to 120.
    EXPECT_EQ(Var("lan_pre_trg_pipe_pr").toInt(), 1);
    EXPECT_EQ(Var("lan_pre_trg_buf").toInt(), 120);
    // The depth is not clamped to the list; 10000 is kept, as the window itself keeps it.
    EXPECT_EQ(Var("count_osc_sample_pipe").toInt(), 10000);
}

// The whole road on the simulated device: the depth chosen in the window is what a streamed run delivers.
class OptionsStreamTest : public WorkerTest {
protected:
    // The worker fixture runs first, then the main window is shown and its startup finished.
    // Pending events are handled before the options window is built.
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
        // The base fixture's teardown runs last, after both windows are gone.
        WorkerTest::TearDown();
    }
    std::unique_ptr<TfmMain> main;
    std::unique_ptr<TfmOptions> options;
};

TEST_F(OptionsStreamTest, ChosenMemoryDepthIsTheStreamedRunLength) {
    auto& osc = *static_cast<OscInstrumentPage*>(main->tsOsc());
    // Loading the controls from the variables first means only the two controls changed below
    // differ from the stored values.
    options->spCancelClick();
    // Periods from 0.1 ms (position 22, item 23) up are streamed, with 2048 samples per channel.
    options->findChild<QComboBox*>("cbOscTdBufIndex")->setCurrentIndex(23);
    auto* depth = options->findChild<QComboBox*>("cbOscPipeSize");
    depth->setCurrentIndex(depth->findText(QStringLiteral("2048")));
    // OK must carry the chosen depth into the oscilloscope page.
    options->spOKClick();
    EXPECT_EQ(osc.CountOscSamplePipe(), 2048);
    osc.frameControls().knOscCh1->SetIndexSelectData(9);
    main->findChild<QAbstractButton*>("sbOscOnCh2")->click();
    // A time division outside buffer mode makes the run streamed, which the next line asserts.
    osc.frameControls().knOscTimeDiv->SetIndexSelectData(16); // 0.5 ms
    ASSERT_FALSE(osc.BufferMode());
    main->findChild<QAbstractButton*>("sbOscRunSingle")->click();
    // Waits until the single run has finished and released its run button.
    ASSERT_TRUE(PumpUntil([&osc] { return !osc.RunButtonDown(); }));
    ASSERT_NE(osc.ShownCapture(), nullptr);
    // Both channels deliver the chosen 2048 samples, in the capture and in the plotted series.
    EXPECT_EQ(osc.ShownCapture()->SampleCountCh1, 2048);
    EXPECT_EQ(osc.ShownCapture()->SampleCountCh2, 2048);
    EXPECT_EQ(osc.ChannelSeries(1)->Count(), 2048);
    EXPECT_EQ(osc.ChannelSeries(2)->Count(), 2048);
    // Every acquisition worker must have ended before teardown.
    EXPECT_TRUE(PumpUntil([] { return AcqWorker::Count() == 0; }));
}

} // namespace
