#pragma once
// A window of the logic analyser (protocol decoders, statistics) on a logic-analyser page of its own, as the
// program pairs them. Two ways to fill the page:
//   LanWindowTest<W>   no device: captures are put into the page by hand, as a data file hands them over;
//   LanDeviceTest<W>   the simulated device: captures come through the page's run and the device link.
// Each test has a page of its own: line names and the generator table start as the program starts them.
//
// Header only: the test-support library of a ThreadSanitizer build holds no logic-analyser code.

#include "app/program_windows.h"
#include "device/lan_capture_rules.h"
#include "device/usb_decode.h"
#include "device/usb_params.h"
#include "frame/OscKnob.h"
#include "frame/form_texts.h"
#include "language/language_ini.h"
#include "logic/LANGeneratorEditor.h"
#include "logic/LANInstrumentPage.h"
#include "logic/TfmTerminal.h"
#include "logic/lan_channels.h"
#include "platform/usbkit/sim_signals.h"
#include "support/fake_dialogs.h"
#include "support/lan_captures.h"
#include "support/layout_check.h"
#include "support/worker_fixture.h"
#include "ui_LANInstrumentPage.h"

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace lan_test {

// Bus A sampled at `rate` for `seconds`: sample i is busA(i / rate).
inline std::vector<std::uint8_t> SampleBusA(const std::function<std::uint8_t(double)>& busA, double rate,
                                            double seconds) {
    std::vector<std::uint8_t> samples(static_cast<size_t>(seconds * rate), 0);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = busA(static_cast<double>(i) / rate);
    return samples;
}

// Bus A of the simulated device's lines; `generator` gives the generator's output (looped back to A.6 and
// A.7) at a time, none by default.
inline std::vector<std::uint8_t> SimulatedBusA(const quarvel::usbkit::SimSignals& lines, double rate,
                                               double seconds,
                                               const std::function<std::uint8_t(double)>& generator = {}) {
    return SampleBusA(
        [&](double t) { return quarvel::usbkit::SimBusValue(lines, 0, t, generator ? generator(t) : 0); },
        rate, seconds);
}

// The text of a table cell; empty where the cell has no item.
inline QString CellText(const QTableWidget* grid, int row, int col) {
    const QTableWidgetItem* item = grid->item(row, col);
    return item ? item->text() : QString();
}

// A HEX cell as a number; -1 where the cell has no item.
inline int HexCell(const QTableWidget* grid, int row, int col) {
    const QTableWidgetItem* item = grid->item(row, col);
    return item ? item->text().toInt(nullptr, 16) : -1;
}

// Line `bit` of the page's generator's copy of its table, as a decoder reads it.
inline quarvel::LanChannelView GeneratorCopy(const quarvel::LANInstrumentPage& page, int bit) {
    quarvel::LanChannelView line;
    line.data = std::span<const std::uint8_t>(page.Generator().BusCopy().data(), quarvel::GeneratorTableSize);
    line.bit = bit;
    line.count = quarvel::GeneratorTableSize - 1;
    line.period = page.LANStepPeriod();
    return line;
}

// The window is shown and its terminal button pressed: the window closes and the terminal shows modally on
// the page named, and is gone once closed.
template <class Window> void ExpectTerminalButtonShows(Window& window, const QString& page) {
    quarvel::TfmTerminal terminal;
    quarvel::WireProgramWindows(quarvel::WindowSetOf({&window, &terminal}));
    window.show();
    QApplication::processEvents();
    QString shownPage;
    bool modal = false, windowShown = true;
    QTimer::singleShot(0, &terminal, [&] {
        shownPage = terminal.findChild<QTabWidget*>("pcMain")->currentWidget()->objectName();
        modal = QApplication::activeModalWidget() == &terminal;
        windowShown = window.isVisible();
        terminal.reject();
    });
    window.ui().sbHard->click();
    EXPECT_EQ(shownPage, page);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(windowShown);
    EXPECT_FALSE(terminal.isVisible());
}

// The window in each shipped language passes the layout check; the parameter group's German caption shows
// that the language was applied.
template <class Window> void ExpectLayoutFitsInEveryLanguage() {
    FakeDialogs dialogs;
    for (const char* language : {"English", "Spanish", "Portugues", "Italian", "German", "French"}) {
        SCOPED_TRACE(language);
        Window w;
        const auto ini = quarvel::TQvCustomIni::fromFile(
            QStringLiteral(QUARVEL_SOURCE_DIR "/resources/lang/%1.ini").arg(language));
        ASSERT_TRUE(ini);
        quarvel::ApplyFormTexts(*ini, &w);
        if (QString(language) == "German") {
            EXPECT_EQ(w.ui().grboxParam->title().trimmed(), "Einstellungen");
        }
        w.show();
        QApplication::processEvents();
        layout_check::ExpectLayoutFits(&w);
    }
}

} // namespace lan_test

// The window and its page, and what tests do to them through the controls.
template <class Window, class Base> class LanWindowOnPage : public Base {
protected:
    void ShowOnPage() {
        page.resize(1300, 800);
        page.show();
        w.SetPage(&page);
        QApplication::processEvents();
    }
    QString Cell(int row, int col) const { return lan_test::CellText(w.ui().strgridResult, row, col); }
    int Hex(int row, int col) const { return lan_test::HexCell(w.ui().strgridResult, row, col); }
    // Rows 1.. of column `col` hold `bytes` in HEX, as the user types them for the encoder.
    template <class Bytes> void SetHexColumn(int col, const Bytes& bytes) {
        for (size_t k = 0; k < bytes.size(); ++k)
            w.ui().strgridResult->setItem(static_cast<int>(k + 1), col,
                                          new QTableWidgetItem(QString::number(bytes[k], 16)));
    }
    // A choice in a list as the user makes it.
    void Pick(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // The page's generator mode, as its button turns it on.
    void GeneratorMode() {
        page.ui().sbLANModeBusG->setChecked(true);
        page.sbLANModeBusGClick();
    }

    FakeDialogs dialogs;
    quarvel::LANInstrumentPage page;
    Window w;
};

// The page without a device.
template <class Window> class LanWindowTest : public LanWindowOnPage<Window, ::testing::Test> {
protected:
    void SetUp() override {
        this->page.SetAcquisition({});
        this->ShowOnPage();
    }

    // A stream capture of bus A at `rate` shown on the page, both markers at its start.
    void Capture(const std::vector<std::uint8_t>& samples, double rate) {
        this->page.LANShowData(lan_test::MakeCapture(true, samples, rate), true, true, 0.0);
        this->page.SetMarkerTime(1, 0.0);
        this->page.SetMarkerTime(2, 0.0);
    }
    // The same of `seconds` of the simulated device's lines.
    void Capture(const quarvel::usbkit::SimSignals& lines, double rate, double seconds,
                 const std::function<std::uint8_t(double)>& generator = {}) {
        Capture(lan_test::SimulatedBusA(lines, rate, seconds, generator), rate);
    }
};

// The page on the simulated device: the newer device, and the built-in setting that expects its wiring, as
// the program runs it.
template <class Window> class LanDeviceTest : public LanWindowOnPage<Window, WorkerTest> {
protected:
    void SetUp() override {
        WorkerTest::SetUp();
        this->sim().Device().State().inputs.busAReversed = true;
        this->page.SetBusAInverse(true);
        this->ShowOnPage();
    }

    // The simulated device's lines from now on.
    void UseLines(const quarvel::usbkit::SimSignals& lines) {
        auto lock = this->sim().Lock();
        this->sim().Device().State().inputs = lines;
    }
    // Presses Run and waits for the capture to be shown.
    bool Run() {
        this->page.ui().sbLANRun->setChecked(true);
        this->page.sbLANRunClick();
        return this->PumpUntil(
            [this] { return !this->page.ui().sbLANRun->isChecked() && quarvel::AcqWorker::Count() == 0; });
    }
    // Turns the rate knob to `rate` samples a second; false where it has no such position.
    bool SetRate(double rate) {
        for (int p = 0; p < quarvel::kLANKnobPositions; ++p)
            if (quarvel::LANKnobRates()[static_cast<size_t>(p)] == rate) {
                this->page.ui().knLANFrecDiv->SetIndexSelectData(p);
                return true;
            }
        return false;
    }
};
