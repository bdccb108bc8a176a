// The analog pages' own start-up steps: what the settings file set is applied through the pages' handlers,
// in the order of the start-up's step ids.
#include "analog/FFTInstrumentPage.h"
#include "analog/OscInstrumentPage.h"
#include "analog/RecInstrumentPage.h"
#include "frame/startup.h"
#include "frame/startup_window_steps.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "ui_FFTInstrumentPage.h"
#include "ui_OscInstrumentPage.h"
#include "ui_RecInstrumentPage.h"

#include <QFontMetrics>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace quarvel {

namespace {

// Marker 1 is purple and marker 2 green on every page that draws its marker lines through this
// helper.
const QColor kMarker1Colour(128, 0, 128);
const QColor kMarker2Colour(0, 128, 0);

void DrawPageMarkerLines(QLabel* first, QLabel* second) {
    DrawMarkerLine(first, kMarker1Colour, Qt::SolidLine, true);
    DrawMarkerLine(second, kMarker2Colour, Qt::SolidLine, true);
}

} // namespace

void OscInstrumentPage::AddStartupSteps(StartupSequence& sequence) {
    using S = StartupStepId;
    Ui::OscInstrumentPage& u = *ui_;
    // Steps capture u by reference into the page's ui_, so they must run while the page and its ui
    // still exist.
    sequence.add(S::OscOnButtons, [&u] {
        // The channel switches keep one width whichever of their two captions they show; the coupling and
        // digital-phosphor buttons stay in sight beside them.
        for (QToolButton* b : {u.sbOscOnCh1, u.sbOscOnCh2}) {
            const QFontMetrics fm = b->fontMetrics();
            // Example: with On at 20 px, Off at 24 px and an average character of 6 px, the
            // minimum width is 24 + 24 = 48.
            const int caption = std::max(fm.horizontalAdvance(Text(MessageTextId::strChOn)),
                                         fm.horizontalAdvance(Text(MessageTextId::strChOff)));
            b->setMinimumWidth(caption + 4 * fm.averageCharWidth());
        }
    });
    sequence.add(S::MarkerLines, [&u] {
        DrawPageMarkerLines(u.imOscMarkerLine_1, u.imOscMarkerLine_2);
        DrawMarkerLine(u.imOscTriggerMarkerLineCh1, QColor(255, 0, 0), Qt::DotLine, false);
        DrawMarkerLine(u.imOscTriggerMarkerLineCh2, QColor(0, 0, 255), Qt::DotLine, false);
    });
    // Automatic zero serves only an automatic range.
    sequence.add(S::MainFirst, [&u] {
        // Each channel's automatic-zero button follows its own automatic-range button's state as
        // the settings left it.
        u.sbOscAvtoZeroCh1->setEnabled(u.sbOscAvtoRangeCh1->isChecked());
        u.sbOscAvtoZeroCh2->setEnabled(u.sbOscAvtoRangeCh2->isChecked());
    });
    // Unlike the A-to-B and B-to-A steps, these handlers run whatever the switch states are.
    sequence.add(S::OscOnCh1, [this] { sbOscOnCh1Click(); });
    sequence.add(S::OscOnCh2, [this] { sbOscOnCh2Click(); });
    sequence.add(S::OscTimeDiv, [this] { knOscTimeDivChange(); });
    sequence.add(S::AtoB, [this] {
        // Only a ticked button's handler runs, so an unticked one changes nothing at start-up.
        if (ui_->sbAToB->isChecked()) sbAtoBClick();
    });
    sequence.add(S::BtoA, [this] {
        if (ui_->sbBToA->isChecked()) sbBtoAClick();
    });
}

void FFTInstrumentPage::AddStartupSteps(StartupSequence& sequence) {
    using S = StartupStepId;
    Ui::FFTInstrumentPage& u = *ui_;
    sequence.add(S::MarkerLines, [&u] { DrawPageMarkerLines(u.imFFTMarkerLine_1, u.imFFTMarkerLine_2); });
    // The "0 dB = Umax" buttons serve only a decibel scale.
    sequence.add(S::MainFirst, [&u] {
        u.spbtFFTCh10dB->setEnabled(u.spbtFFTCh1dB->isChecked());
        u.spbtFFTCh20dB->setEnabled(u.spbtFFTCh2dB->isChecked());
    });
    sequence.add(S::FftDbRelease, [&u] {
        // A 0 dB button ticked in the settings while its dB button is off is unticked, matching
        // the disabling done in the MainFirst step.
        if (!u.spbtFFTCh1dB->isChecked()) u.spbtFFTCh10dB->setChecked(false);
        if (!u.spbtFFTCh2dB->isChecked()) u.spbtFFTCh20dB->setChecked(false);
    });
    sequence.add(S::FftDbHandlers, [this, &u] {
        // A handler runs only for a ticked button, and within each channel the dB handler comes
        // before the 0 dB one.
        if (u.spbtFFTCh1dB->isChecked()) spbtFFTCh1dBClick();
        if (u.spbtFFTCh10dB->isChecked()) spbtFFTCh10dBClick();
        if (u.spbtFFTCh2dB->isChecked()) spbtFFTCh2dBClick();
        if (u.spbtFFTCh20dB->isChecked()) spbtFFTCh20dBClick();
    });
    sequence.add(S::FftOnCh1, [this] { sbFFTOnCh1Click(); });
    sequence.add(S::FftOnCh2, [this] { sbFFTOnCh2Click(); });
    sequence.add(S::FftRateKnob, [this] { knFFTFrecDivChange(); });
}

void RecInstrumentPage::AddStartupSteps(StartupSequence& sequence) {
    using S = StartupStepId;
    Ui::RecInstrumentPage& u = *ui_;
    sequence.add(S::RecorderChart, [this, &u] {
        u.chRec->BottomAxis().SetMinMax(0.0, 0.1 / 86400.0); // 0.1 s in days
        // Either series may be null here and is then skipped; the other stops drawing every point.
        for (ChartSeries* series : {srRec_Ch1, srRec_Ch2})
            if (series) series->SetDrawAllPoints(false);
    });
    sequence.add(S::MarkerLines, [&u] { DrawPageMarkerLines(u.imRecMarkerLine_1, u.imRecMarkerLine_2); });
    sequence.add(S::RecOnCh1, [this] { sbRecOnCh1Click(); });
    sequence.add(S::RecOnCh2, [this] { sbRecOnCh2Click(); });
    sequence.add(S::RecTimeDiv, [this] { knRecTimeDivChange(); });
}

} // namespace quarvel
