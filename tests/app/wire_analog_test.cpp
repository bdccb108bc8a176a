/*
 * Checks how WireProgramWindows joins the main window's oscilloscope and FFT pages to a filter
 * editor and an alarm window. The fixture makes the three windows unwired, each test wires the set
 * it wants with WindowSetOf, and the pages' buttons and ShowSignalParams are then driven directly.
 * The tests show what reaches a partner only once it is wired, and that a partner left out or
 * deleted after wiring is passed over.
 */
#include "app/program_windows.h"
#include "device/filter_curve.h"
#include "support/fake_dialogs.h"
#include "support/sim_fixture.h"
#include "ui_FFTInstrumentPage.h"
#include "ui_OscInstrumentPage.h"

#include <QAbstractButton>
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace quarvel;

namespace {

// The analog pages in the main window beside the windows they call, wired as the program wires them.
class AnalogWiring : public ::testing::Test {
protected:
    void SetUp() override {
        main = std::make_unique<TfmMain>(CreateModePage);
        filter = std::make_unique<TfmFiltr>();
        alarms = std::make_unique<TfmOSC_Buzzer>();
    }
    // The partners are deleted before the main window they were wired to.
    void TearDown() override {
        filter.reset();
        alarms.reset();
        main.reset();
    }
    // The pages come from the CreateModePage factory passed in SetUp, so the mode pages are cast
    // down to their page types.
    OscInstrumentPage& osc() { return *static_cast<OscInstrumentPage*>(main->tsOsc()); }
    FFTInstrumentPage& fft() { return *static_cast<FFTInstrumentPage*>(main->tsFFT()); }

    SimDeviceSetup device;
    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> main;
    std::unique_ptr<TfmFiltr> filter;
    std::unique_ptr<TfmOSC_Buzzer> alarms;
};

TEST_F(AnalogWiring, FilterButtonsOpenTheWiredEditorOnTheirChannelsCurve) {
    WireProgramWindows(WindowSetOf({main.get(), filter.get(), alarms.get()}));
    // Both pages filter with the one pair of curves the editor shows.
    TRFilterCurves& curves = osc().FilterCurves();
    ASSERT_EQ(&fft().FilterCurves(), &curves);
    const struct {
        QAbstractButton* button;
        TRFilterCurve* curve;
    } cases[] = {{osc().ui().spbtOscFiltrationSetCh1, &curves.FilterCurveCh1},
                 {osc().ui().spbtOscFiltrationSetCh2, &curves.FilterCurveCh2},
                 {fft().ui().spbtFFTFiltrationSetCh1, &curves.FilterCurveCh1},
                 {fft().ui().spbtFFTFiltrationSetCh2, &curves.FilterCurveCh2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        // Hiding the editor and clearing its curve before each click means the case passes only
        // through its own button.
        filter->hide();
        filter->CurFilterCurve = nullptr;
        c.button->click();
        EXPECT_TRUE(filter->isVisible());
        EXPECT_EQ(filter->CurFilterCurve, c.curve);
    }
}

// The same call is made before and after wiring, so Tag going from 0 to 1 comes from the wiring
// alone.
TEST_F(AnalogWiring, MeasurementsReachTheWiredAlarmWindowOnly) {
    osc().ShowSignalParams();
    EXPECT_EQ(alarms->Tag(), 0); // not wired: the alarms are not checked
    WireProgramWindows(WindowSetOf({main.get(), filter.get(), alarms.get()}));
    osc().ShowSignalParams();
    EXPECT_EQ(alarms->Tag(), 1); // the thresholds were read for a check
}

TEST_F(AnalogWiring, AMissingOrDeletedPartnerIsSkipped) {
    WireProgramWindows(WindowSetOf({main.get()}));
    osc().ui().spbtOscFiltrationSetCh1->click();
    fft().ui().spbtFFTFiltrationSetCh2->click();
    osc().ShowSignalParams();
    EXPECT_FALSE(filter->isVisible());

    WireProgramWindows(WindowSetOf({main.get(), filter.get(), alarms.get()}));
    // With the partners deleted after wiring, the calls below pass only if they return without
    // touching them.
    filter.reset();
    alarms.reset();
    osc().ui().spbtOscFiltrationSetCh1->click();
    osc().ShowSignalParams();
}

} // namespace
