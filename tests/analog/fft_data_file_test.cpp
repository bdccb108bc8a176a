/*
 * Tests opening and saving FFT spectrum data files through a full main window running on a
 * simulated device. Each test opens the device, clears the FFT page's remark and builds and shows
 * TfmMain. It then finishes startup and makes a "data" folder under the device's temporary home.
 * Files go in and out through names queued in FakeDialogs and the File menu handlers. The checks
 * cover a stable byte-for-byte round trip, a damaged file leaving the shown capture alone, marker
 * lines and the window choice restored on reopen, and the rate knob and markers coming back from a
 * file.
 */
#include "analog/fft_data_file.h"

#include "analog/FFTInstrumentPage.h"
#include "app/program_windows.h"
#include "device/spectrum_data.h"
#include "device/usb_decode.h"
#include "device/usb_params.h"
#include "frame/OscKnob.h"
#include "frame/remarks.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "support/data_file_damage.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/main_window_startup.h"
#include "support/menu_items.h"
#include "support/sim_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

class FFTDataFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without an open simulated device nothing else in the test can work, so SetUp stops here.
        ASSERT_TRUE(device.Open());
        PageRemark(kPageFFT).clear();
        window = std::make_unique<TfmMain>(CreateModePage);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
        folder = QDir(device.home.path()).filePath(QStringLiteral("data"));
        QDir().mkpath(folder);
    }
    // The window is destroyed here, while the simulated device and fake dialogs still exist.
    void TearDown() override { window.reset(); }
    // Assumes the FFT tab is an FFTInstrumentPage.
    FFTInstrumentPage& page() { return *static_cast<FFTInstrumentPage*>(window->tsFFT()); }
    QString file(const QString& name) const { return QDir(folder).filePath(name); }
    // Queues the name for the next open dialog, then runs the File > Open handler with its own
    // menu item.
    void Open(const QString& name) {
        dialogs.openFiles.push_back(name);
        window->miFileOpenClick(MenuItemNamed(*window, QStringLiteral("miFileOpen")));
    }

    SimDeviceSetup device;
    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> window;
    QString folder;
};

} // namespace

TEST_F(FFTDataFileTest, SpectrumOf513ValuesIsDrawnAndSavedAgainAsItWas) {
    const QString name = file(QStringLiteral("fft.dat"));
    WriteFileBytes(name, ReferenceBytes(kFFTReference));
    Open(name);
    // The text after << is evaluated only when the assertion fails, so front() is never called on
    // an empty list.
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageFFT);
    ASSERT_NE(page().ShownCapture(), nullptr);
    // 1024 samples on channel 1, which give the 513 spectrum values of the test's name (1024 / 2 +
    // 1); the last of them is 1.0.
    EXPECT_EQ(page().ShownCapture()->SampleCountCh1, 1024);
    EXPECT_TRUE(page().ShownCapture()->params.AcqCh1On);
    EXPECT_FALSE(page().ShownCapture()->params.AcqCh2On);
    EXPECT_EQ(page().Spectrum(1)[512], 1.0);
    EXPECT_GT(page().ChannelSeries(1)->Count(), 0);
    // Channel 2 is off in the file, so its series stays empty.
    EXPECT_EQ(page().ChannelSeries(2)->Count(), 0);
    EXPECT_EQ(page().FFTSampleRate(), 1e6);
    EXPECT_EQ(window->findChild<QLabel*>("lbFFTKNI1Ch1")->text(), QStringLiteral("0.12 %"));

    const QString again = file(QStringLiteral("again.dat"));
    dialogs.saveFiles.push_back(again);
    window->miFileSaveDataClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    // Reloads the saved file and compares its channel-1 data with the reference parsed directly
    // from bytes.
    const DataFileRead read = LoadDataFile(again);
    ASSERT_TRUE(read.record.has_value());
    const auto& r = std::get<FFTDataRecord>(*read.record);
    ASSERT_TRUE(r.ch1.has_value());
    EXPECT_EQ(*r.ch1, *std::get<FFTDataRecord>(*ParseDataFile(ReferenceBytes(kFFTReference)).record).ch1);
    // The second save, of a file the program itself wrote, must match the first byte for byte.
    const QByteArray first = ReadFileBytes(again);
    Open(again);
    const QString third = file(QStringLiteral("third.dat"));
    dialogs.saveFiles.push_back(third);
    window->miFileSaveDataClick();
    EXPECT_EQ(ReadFileBytes(third), first);
}

TEST_F(FFTDataFileTest, RefusedFileLeavesTheSpectrum) {
    const QString name = file(QStringLiteral("fft.dat"));
    WriteFileBytes(name, ReferenceBytes(kFFTReference));
    Open(name);
    ASSERT_TRUE(dialogs.messages.empty());
    // The page's state before the bad open, gathered into bytes for comparison afterwards.
    const QByteArray before = DataFileBytes(page().DataFile()->Gather());
    const QString bad = file(QStringLiteral("bad.dat"));
    QByteArray damaged = ReferenceBytes(kFFTReference);
    // Overwrites a double in the reference so that the file reports an FFTSampleRate of 0, as the
    // expected message below shows.
    PutF64(damaged, 6, 0.0);
    WriteFileBytes(bad, damaged);
    Open(bad);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The reason for the refusal is nested inside the load error, together with the file's path.
    EXPECT_EQ(dialogs.messages[0].text, FormatText(MessageTextId::strErrFileToLoad,
                                                   {bad, FormatText(MessageTextId::strDataFileValue,
                                                                    {QStringLiteral("FFTSampleRate = 0")})}));
    EXPECT_EQ(DataFileBytes(page().DataFile()->Gather()), before);
    EXPECT_EQ(page().ShownCapture()->SampleCountCh1, 1024);
}

// A spectrum saved with its markers, opened after the rate knob was turned and the chart cleared: both marker
// lines are drawn over the plot's height, not only their heads.
TEST_F(FFTDataFileTest, MarkerLinesAreDrawnOnAReopenedSpectrum) {
    auto button = [this](const char* name) { return window->findChild<QAbstractButton*>(name); };
    QComboBox* windowBox = window->findChild<QComboBox*>(QStringLiteral("cbFFTWinParam"));
    windowBox->setCurrentIndex(2); // Hanning
    // A single run, then events are processed in 5 ms slices until channel 1 has points and the
    // run button is up. The test fails after 20 s.
    button("sbFFTRunSingle")->click();
    QDeadlineTimer deadline(20000);
    while (page().ChannelSeries(1)->Count() == 0 || page().RunButtonDown()) {
        ASSERT_FALSE(deadline.hasExpired());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    button("spbtFFTCh1dB")->click();
    Chart& chart = *page().PageChart();
    const ChartAxis& bottom = chart.BottomAxis();
    // Markers at 20% and 60% of the bottom axis's visible span.
    page().SetMarkerFrequencies(bottom.Minimum() + 0.2 * (bottom.Maximum() - bottom.Minimum()),
                                bottom.Minimum() + 0.6 * (bottom.Maximum() - bottom.Minimum()));
    // These flags make the next repaint place the markers at their frequencies rather than at the
    // chart's edges.
    page().RelayoutFlags().FFTMarkersToEdges = false;
    page().RelayoutFlags().FFTRelayout = true;
    chart.repaint();
    QApplication::processEvents();
    const QString name = file(QStringLiteral("markers.dat"));
    dialogs.saveFiles.push_back(name);
    window->miFileSaveDataClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    // Turning the knob, changing the window and clearing the chart leave a state that the reopened
    // file must replace.
    window->findChild<TOscKnob*>(QStringLiteral("knFFTFrecDiv"))->SetIndexSelectData(28); // 100 kHz
    windowBox->setCurrentIndex(0);
    window->miEditClearClick();
    chart.repaint();
    Open(name);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    chart.repaint();
    QApplication::processEvents();
    // The window box shows the window the spectrum was taken with.
    EXPECT_EQ(windowBox->currentIndex(), 2);
    // The saved file itself records window 2.
    EXPECT_EQ(std::get<FFTDataRecord>(*ParseDataFile(ReadFileBytes(name)).record).window, std::uint8_t{2});
    const QRect r = chart.PlotRect();
    const QImage shown = chart.grab().toImage();
    for (const char* lineName : {"imFFTMarkerLine_1", "imFFTMarkerLine_2"}) {
        SCOPED_TRACE(lineName);
        const QLabel* line = window->findChild<QLabel*>(QLatin1String(lineName));
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->y(), r.top());
        // Each line must start at the plot's top and cover its height, with 2 pixels of slack.
        EXPECT_GE(line->height(), r.height() - 2);
        const QColor colour = QByteArray(lineName).endsWith('1') ? QColor(128, 0, 128) : QColor(0, 128, 0);
        // A point one pixel inside the line, halfway down. Its colour in the grabbed chart image
        // shows the line is actually painted there.
        const QPoint middle = line->mapTo(&chart, QPoint(1, line->height() / 2));
        EXPECT_EQ(shown.pixelColor(middle).rgb(), colour.rgb()) << middle.x() << "," << middle.y();
    }
}

// A file that does not say which window its spectra were taken with leaves the window box empty.
TEST_F(FFTDataFileTest, WindowBoxIsEmptyForAFileThatDoesNotSay) {
    QComboBox* windowBox = window->findChild<QComboBox*>(QStringLiteral("cbFFTWinParam"));
    // The box is set to another entry first, so an index of -1 afterwards proves the open cleared
    // it.
    windowBox->setCurrentIndex(3);
    const QString name = file(QStringLiteral("reference.dat"));
    WriteFileBytes(name, ReferenceBytes(kFFTReference));
    // Confirms the reference file carries no window field.
    ASSERT_FALSE(std::get<FFTDataRecord>(*ParseDataFile(ReadFileBytes(name)).record).window.has_value());
    Open(name);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    EXPECT_EQ(windowBox->currentIndex(), -1);
    // Gathering the page again keeps the field absent, so a later save does not add a window.
    EXPECT_FALSE(std::get<FFTDataRecord>(page().DataFile()->Gather()).window.has_value());
}

TEST_F(FFTDataFileTest, RateKnobAndMarkersComeBackWithTheFile) {
    // A spectrum taken at 20 kHz with its markers at 2 and 7 kHz, opened while the knob stands at 100 kHz.
    auto record = std::get<FFTDataRecord>(*ParseDataFile(ReferenceBytes(kFFTReference)).record);
    // The record is changed in memory and written back through DataFileBytes. Its bottom axis
    // maximum of 10 is checked after the open.
    record.FFTSampleRate = 20000.0;
    record.bottom = {10.0, 0.0};
    record.markers = std::array<double, 2>{2000.0, 7000.0};
    const QString name = file(QStringLiteral("rate.dat"));
    WriteFileBytes(name, DataFileBytes(record));
    TOscKnob* rate = window->findChild<TOscKnob*>(QStringLiteral("knFFTFrecDiv"));
    rate->SetIndexSelectData(28); // 100 kHz
    Open(name);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    // Both the knob and the page take the file's rate, not the 100 kHz the knob was turned to.
    EXPECT_EQ(rate->CurValueReal(), 20000.0);
    EXPECT_EQ(page().FFTSampleRate(), 20000.0);
    Chart& chart = *page().PageChart();
    chart.repaint();
    QApplication::processEvents();
    EXPECT_EQ(chart.BottomAxis().Maximum(), 10.0);
    // Marker frequencies are held in the axis's unit; multiplying by GetFFTFreqUnit gives Hz.
    EXPECT_NEAR(page().MarkerFrequencies()[0] * page().GetFFTFreqUnit(), 2000.0, 1e-9);
    EXPECT_NEAR(page().MarkerFrequencies()[1] * page().GetFFTFreqUnit(), 7000.0, 1e-9);
    // The marker line label sits one pixel left of the marker's pixel on the bottom axis.
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("imFFTMarkerLine_1"))->x(),
              chart.BottomAxis().PixelOf(page().MarkerFrequencies()[0]) - 1);

    // Saved again: the same rate and markers.
    const auto again =
        std::get<FFTDataRecord>(*ParseDataFile(DataFileBytes(page().DataFile()->Gather())).record);
    EXPECT_EQ(again.FFTSampleRate, 20000.0);
    ASSERT_TRUE(again.markers.has_value());
    EXPECT_NEAR((*again.markers)[0], 2000.0, 1e-9);
    EXPECT_NEAR((*again.markers)[1], 7000.0, 1e-9);
}
