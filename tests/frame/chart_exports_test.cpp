/*
 * Tests the chart export commands of the main window: PCM and text files, text, bitmap and vector
 * copies, printing and preview. Each test drives the real menu handlers of a TfmMain, while
 * FakeDialogs hands out queued file names, answers and printer settings and records every message
 * and request. ChartExportsTest fills the oscilloscope, spectrum and logic-analyser charts
 * directly, with logic lines coming from VectorLine samples. RecorderExportsTest records on
 * WorkerTest's simulated device or opens a reference file. Both fixtures pin the default locale to
 * US English for the test and restore it afterwards, so that number text is predictable.
 */
#include "frame/chart_exports.h"

#include "analog/RecInstrumentPage.h"
#include "app/program_windows.h"
#include "frame/OscKnob.h"
#include "frame/session.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/text/ansi_codec.h"
#include "support/data_file_damage.h"
#include "support/emf_records.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/main_window_startup.h"
#include "support/menu_items.h"
#include "support/temp_home.h"
#include "support/worker_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace quarvel;
using quarvel::dialogs::Answer;

namespace {

// A line held as one bool per sample; blocks answer their level from the samples themselves.
class VectorLine : public LogicLineSource {
public:
    // Takes the samples by value and moves them in. X of sample k is firstX + k * stepX, so a
    // negative firstX puts the first samples before zero.
    VectorLine(std::vector<bool> samples, double firstX, double stepX, double lowY)
        : samples_(std::move(samples)), firstX_(firstX), stepX_(stepX), lowY_(lowY) {}
    std::int64_t Count() const override { return static_cast<std::int64_t>(samples_.size()); }
    double FirstX() const override { return firstX_; }
    double StepX() const override { return stepX_; }
    double LowY() const override { return lowY_; }
    // The high level sits a fixed 0.7 above the line's low level, so the 32 lines can be stacked
    // by their low levels alone.
    double HighY() const override { return lowY_ + 0.7; }
    bool Sample(std::int64_t i) const override { return samples_[static_cast<size_t>(i)]; }
    // For each range, compares every sample from first to last (both inclusive) with the range's
    // first sample. The result is High or Low when all of them match, and Changing as soon as one
    // differs. For example, samples 1,1,0 over 0..2 give Changing, and 1,1 over 0..1 give High.
    // Ranges must lie inside 0..Count()-1 because Sample indexes the vector unchecked. out must
    // have room for one level per range.
    void Levels(std::span<const SampleRange> ranges, std::span<LineLevel> out) const override {
        for (size_t r = 0; r < ranges.size(); ++r) {
            const bool first = Sample(ranges[r].first);
            out[r] = first ? LineLevel::High : LineLevel::Low;
            for (std::int64_t i = ranges[r].first; i <= ranges[r].last; ++i)
                if (Sample(i) != first) out[r] = LineLevel::Changing;
        }
    }

private:
    // One bool per sample, indexed by the sample number passed to Sample.
    std::vector<bool> samples_;
    double firstX_, stepX_, lowY_;
};

// Builds a shown main window on the oscilloscope page for each test, with dialog folders under a
// temporary home and dialogs answered by FakeDialogs.
class ChartExportsTest : public ::testing::Test {
protected:
    // ResetSession comes before setDefaults so that the reset does not undo the temporary-home
    // folders. The window is created only after both, so it starts with those folders.
    void SetUp() override {
        previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ResetSession();
        Session().frame.dialogFolders.setDefaults(home.path());
        window = std::make_unique<TfmMain>(CreateModePage);
        window->resize(1100, 750);
        window->show();
        FinishMainWindowStartup();
        ShowPage(kPageOsc);
        // Start-up's own messages (no device here) are not the exports' business.
        dialogs.messages.clear();
    }
    // The window is destroyed before the session is reset and the locale is restored, so nothing
    // it owns runs against the restored state.
    void TearDown() override {
        window.reset();
        ResetSession();
        QLocale::setDefault(previousLocale);
    }

    // processEvents lets the page switch and its layout take effect before a command reads the
    // current page's chart.
    void ShowPage(int page) {
        window->pgcntrMain()->setCurrentIndex(page);
        QApplication::processEvents();
    }
    Chart* PageChart(int page) const { return window->Page(page)->PageChart(); }
    ChartSeries* Find(int page, const char* name) const { return PageChart(page)->FindSeries(name); }
    // Channel A and B of the oscilloscope: n points each, B half a sample after A.
    void FillOsc(int na, int nb) {
        // A holds 5*sin(0.1*i) at x = 0.01*i, and B holds a constant -3 at x = 0.01*(i + 0.5).
        // With na = nb = 1000, A spans 0..9.99, which stays inside the fixed bottom range 0..10,
        // so every point is visible.
        ChartSeries* a = Find(kPageOsc, "srOsc_Ch1");
        ChartSeries* b = Find(kPageOsc, "srOsc_Ch2");
        a->Clear();
        b->Clear();
        for (int i = 0; i < na; ++i)
            a->AddXY(i * 0.01, 5.0 * std::sin(i * 0.1));
        for (int i = 0; i < nb; ++i)
            b->AddXY((i + 0.5) * 0.01, -3.0);
        PageChart(kPageOsc)->BottomAxis().SetMinMax(0.0, 10.0);
        PageChart(kPageOsc)->LeftAxis().SetMinMax(-10.0, 10.0);
        PageChart(kPageOsc)->RightAxis().SetMinMax(-10.0, 10.0);
        QApplication::processEvents();
    }
    QString Path(const QString& name) const { return QDir(home.path()).filePath(name); }

    // The temporary folder that every Path() points into.
    TempHome home;
    // Queues of file names, answers and print settings consumed by the commands, plus the messages
    // and requests they produced.
    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> window;
    QLocale previousLocale;
};

// Each listed export command must exist as a menu item, must no longer be marked pending, and must
// be enabled.
TEST_F(ChartExportsTest, CommandsLeftThePendingList) {
    for (const char* name :
         {"miFileSavePCM", "miFileSaveTxt", "miEditCopyTxt", "miFileSaveEMF", "miFileSaveBMP",
          "miEditCopyEMF", "miEditCopyBMP", "miFilePreView", "miFilePrint"}) {
        QAction* item = MenuItemNamed(*window, name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_FALSE(window->CommandPending(item)) << name;
        EXPECT_TRUE(item->isEnabled()) << name;
    }
}

TEST_F(ChartExportsTest, PcmStereoMonoAndNothing) {
    // With 100 points on A and 98 on B, the stereo file holds 98 frames of two 16-bit samples
    // each: 98 * 4 = 392 bytes. A name without an extension gets ".pcm" added.
    FillOsc(100, 98);
    dialogs.saveFiles.push_back(Path("stereo"));
    window->miFileSavePCMClick();
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    EXPECT_EQ(dialogs.saveRequests[0].filter, "PCM files (*.pcm)|*.pcm");
    EXPECT_EQ(dialogs.saveRequests[0].initialFolder, QDir(home.path()).filePath("pcm") + QDir::separator());
    const QByteArray stereo = ReadFileBytes(Path("stereo.pcm"));
    EXPECT_EQ(stereo.size(), 98 * 4);
    // The dialog's folder follows the file.
    EXPECT_EQ(Session().frame.dialogFolders.folder("sdSaveFilePCM"), home.path() + "/");

    // With only channel B filled, the file is mono: 30 samples of 2 bytes each give 60 bytes.
    FillOsc(0, 30);
    dialogs.saveFiles.push_back(Path("mono.pcm"));
    window->miFileSavePCMClick();
    const QByteArray mono = ReadFileBytes(Path("mono.pcm"));
    ASSERT_EQ(mono.size(), 60);
    EXPECT_EQ(mono.left(2), QByteArray("\xCD\xEC", 2)); // -3 V: -4915

    // An existing file is replaced only after a Yes.
    dialogs.saveFiles.push_back(Path("mono.pcm"));
    // The data is changed after the No is queued, so an unchanged file shows that the No kept the
    // old bytes.
    dialogs.answers.push_back(Answer::No);
    FillOsc(10, 0);
    window->miFileSavePCMClick();
    EXPECT_EQ(ReadFileBytes(Path("mono.pcm")), mono);
    EXPECT_EQ(dialogs.messages.back().text, FormatText(MessageTextId::strReplaceFile, {Path("mono.pcm")}));

    // The spectrum page writes nothing and asks nothing.
    ShowPage(kPageFFT);
    // Counting requests before the command shows that the spectrum page does not even open a save
    // dialog.
    const size_t asked = dialogs.saveRequests.size();
    window->miFileSavePCMClick();
    EXPECT_EQ(dialogs.saveRequests.size(), asked);
}

// With no points at all, the command reports strNoDataToSave before asking for a file.
TEST_F(ChartExportsTest, PcmWithoutPointsSaysSo) {
    FillOsc(0, 0);
    window->miFileSavePCMClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text(MessageTextId::strNoDataToSave));
    EXPECT_TRUE(dialogs.saveRequests.empty());
}

TEST_F(ChartExportsTest, TextExportsWithNothingToWriteSaySo) {
    FillOsc(0, 0);
    dialogs.saveFiles.push_back(Path("empty.txt"));
    // Both the file save and the clipboard copy must report strNoDataToSave, which gives exactly
    // two messages.
    window->miFileSaveTxtClick();
    EXPECT_FALSE(QFile::exists(Path("empty.txt")));
    EXPECT_TRUE(dialogs.saveRequests.empty()); // nothing to ask a file for
    window->miEditCopyTxtClick();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    for (const auto& message : dialogs.messages)
        EXPECT_EQ(message.text, Text(MessageTextId::strNoDataToSave));
}

// Only the last part of the chosen name decides whether an extension is added. "trace.emf.old" and
// "table.TXT" are written as chosen. A ".bmp" inside a folder name does not count, and a name with
// no extension gets the command's own.
TEST_F(ChartExportsTest, ExtensionIsJudgedOnTheNameAlone) {
    FillOsc(50, 50);
    ASSERT_TRUE(QDir(home.path()).mkdir("x.bmp.d"));
    struct Case {
        const char* chosen;
        const char* written;
        // Pointer to the TfmMain handler the case runs, called below through ->*.
        void (TfmMain::*command)();
    };
    const Case cases[] = {
        {"trace.emf.old", "trace.emf.old", &TfmMain::miFileSaveEMFClick},
        {"trace", "trace.emf", &TfmMain::miFileSaveEMFClick},
        {"x.bmp.d/trace", "x.bmp.d/trace.bmp", &TfmMain::miFileSaveBMPClick},
        {"table.TXT", "table.TXT", &TfmMain::miFileSaveTxtClick},
    };
    for (const Case& c : cases) {
        dialogs.saveFiles.push_back(Path(c.chosen));
        (window.get()->*c.command)();
        EXPECT_TRUE(QFileInfo(Path(c.written)).isFile()) << c.written;
    }
    // None of the cases may raise a message: no error and no replace question, because every
    // target is new.
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ChartExportsTest, TextTableOfTheOscilloscope) {
    // Splitting on '\n' gives 1000 data rows, the header, and the empty piece after the last
    // line's "\r\n", for 1002 in all.
    FillOsc(1000, 1000);
    dialogs.saveFiles.push_back(Path("osc"));
    window->miFileSaveTxtClick();
    const QByteArray bytes = ReadFileBytes(Path("osc.txt"));
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 1002);
    EXPECT_TRUE(lines[0].startsWith(PadRight(PageChart(kPageOsc)->BottomAxis().Title(), 24).toLatin1()));
    // Three columns, X, A and B, each 24 characters plus a separator space: 3 * 25 = 75, and the
    // CR is left over from the split.
    EXPECT_EQ(lines[1].size(), 76); // 75 and the CR
    EXPECT_TRUE(lines[1000].endsWith('\r'));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ChartExportsTest, TextTableBytesCarryPlainNumbersAndChannelHeaders) {
    // Numbers without group separators (other programs read them), the decimal point of the locale, and
    // columns headed by the axis title and by channel and unit, never by series names.
    ChartSeries* a = Find(kPageOsc, "srOsc_Ch1");
    ChartSeries* b = Find(kPageOsc, "srOsc_Ch2");
    a->Clear();
    b->Clear();
    a->AddXY(1000.0, 1234.5);
    a->AddXY(5620.0, -0.25);
    b->AddXY(1000.5, 2.0);
    PageChart(kPageOsc)->BottomAxis().SetTitle("Time, ms");
    dialogs.saveFiles.push_back(Path("small"));
    window->miFileSaveTxtClick();
    const QByteArray volts = text::ToAnsi(Text(MessageTextId::strDim_V));
    // Pads a text to the 24-character column and adds the separating space, so each cell is 25
    // bytes. A text longer than 24 would make the count negative.
    const auto cell = [](const QByteArray& t) { return t + QByteArray(24 - t.size(), ' ') + ' '; };
    // The second row has no B point, so its B cell is 25 spaces. The column still ends with the
    // row's line break.
    const QByteArray expected = cell("Time, ms") + cell("A," + volts) + cell("B," + volts) + "\r\n" +
                                cell("1000") + cell("1234.5") + cell("2") + "\r\n" + cell("5620") +
                                cell("-0.25") + QByteArray(25, ' ') + "\r\n";
    EXPECT_EQ(ReadFileBytes(Path("small.txt")), expected);

    // The clipboard takes the same cells, with the locale's decimal separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Widening the span to 0..10000 keeps both points inside the visible span that the copy takes,
    // giving a header and two rows.
    PageChart(kPageOsc)->BottomAxis().SetMinMax(0.0, 10000.0);
    window->miEditCopyTxtClick();
    const QStringList lines = QGuiApplication::clipboard()->text().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].left(50), QString::fromLatin1(cell("1000") + cell("1234,5")));
}

// The spectrum's columns name the unit the page shows: volts, dBu, or dB relative to the spectrum's maximum,
// so a file tells the two decibel references apart.
TEST_F(ChartExportsTest, SpectrumTableHeadsEachChannelWithTheUnitItShows) {
    // Per channel, the dB button alone gives dBu, the dB button together with the 0 dB button
    // gives dB, and neither gives volts. The file's header must show the unit of each channel's
    // own buttons.
    ShowPage(kPageFFT);
    ChartSeries* a = Find(kPageFFT, "srFFT_Ch1");
    ChartSeries* b = Find(kPageFFT, "srFFT_Ch2");
    a->Clear();
    b->Clear();
    a->AddXY(0.0, -40.0);
    b->AddXY(0.0, -50.0);
    // B is made active so that it takes a column in the table.
    b->SetActive(true);
    PageChart(kPageFFT)->BottomAxis().SetTitle("Frequency, Hz");
    auto* dbA = window->findChild<QAbstractButton*>("spbtFFTCh1dB");
    auto* umaxA = window->findChild<QAbstractButton*>("spbtFFTCh10dB");
    auto* dbB = window->findChild<QAbstractButton*>("spbtFFTCh2dB");
    auto* umaxB = window->findChild<QAbstractButton*>("spbtFFTCh20dB");
    ASSERT_TRUE(dbA && umaxA && dbB && umaxB);
    using M = MessageTextId;
    struct Case {
        bool dbA, umaxA, dbB, umaxB;
        M unitA, unitB;
    };
    const Case cases[] = {
        {false, false, false, false, M::strDim_V, M::strDim_V},
        {true, false, true, false, M::strDim_dBu, M::strDim_dBu},
        {true, true, true, false, M::strDim_dB, M::strDim_dBu},
        {true, false, true, true, M::strDim_dBu, M::strDim_dB},
    };
    const auto cell = [](const QByteArray& t) { return t + QByteArray(24 - t.size(), ' ') + ' '; };
    // A new file name per case keeps one case's file from being checked against the next case's
    // settings.
    int n = 0;
    for (const Case& c : cases) {
        // Set without the handlers: no spectrum is computed again from these few points.
        dbA->setChecked(c.dbA);
        umaxA->setChecked(c.umaxA);
        dbB->setChecked(c.dbB);
        umaxB->setChecked(c.umaxB);
        const QString name = QStringLiteral("spectrum%1").arg(n++);
        dialogs.saveFiles.push_back(Path(name));
        window->miFileSaveTxtClick();
        const QByteArray expected = cell("Frequency, Hz") + cell("A," + text::ToAnsi(Text(c.unitA))) +
                                    cell("B," + text::ToAnsi(Text(c.unitB))) + "\r\n";
        EXPECT_TRUE(ReadFileBytes(Path(name + ".txt")).startsWith(expected)) << name.toStdString();
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ChartExportsTest, CopyTakesTheVisibleSpan) {
    // B starts half a sample before A: index 99 of B is at 0.995, and index 100 of A is at 1.0.
    // Rows pair the points in order, so row 1 holds B's x and A's value at index 100.
    FillOsc(1000, 1000);
    PageChart(kPageOsc)->BottomAxis().SetMinMax(1.0, 2.0);
    window->miEditCopyTxtClick();
    const QStringList lines = QGuiApplication::clipboard()->text().split("\r\n", Qt::SkipEmptyParts);
    // Each series from its value at or before 1 to its value at or before 2: B (0.995 .. 1.995) leads the
    // rows, A (1 .. 2) joins them. 101 rows and the header.
    ASSERT_EQ(lines.size(), 102);
    EXPECT_EQ(lines[1].left(24).trimmed(), "0.995");
    EXPECT_EQ(lines[1].mid(25, 24).trimmed(), NumberCellText(5.0 * std::sin(100 * 0.1), ',', '.'));
    EXPECT_EQ(lines[101].left(24).trimmed(), "1.995");
    EXPECT_EQ(lines[101].mid(25, 24).trimmed(), NumberCellText(5.0 * std::sin(200 * 0.1), ',', '.'));

    // Active series outside the span: empty text.
    PageChart(kPageOsc)->BottomAxis().SetMinMax(100.0, 200.0);
    window->miEditCopyTxtClick();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

    // No active series: no file and the clipboard untouched.
    QGuiApplication::clipboard()->setText("kept");
    for (int i = 0; i < PageChart(kPageOsc)->SeriesCount(); ++i)
        PageChart(kPageOsc)->Series(i)->SetActive(false);
    window->miEditCopyTxtClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    dialogs.saveFiles.push_back(Path("none.txt"));
    window->miFileSaveTxtClick();
    EXPECT_FALSE(QFile::exists(Path("none.txt")));
}

TEST_F(ChartExportsTest, TableAboveTheLimitIsCutWithAMessage) {
    // Half a million points per channel are written straight into the value arrays, which is
    // faster than AddXY. Changed() then tells each series that its data was replaced.
    const int n = 500000;
    ChartSeries* a = Find(kPageOsc, "srOsc_Ch1");
    ChartSeries* b = Find(kPageOsc, "srOsc_Ch2");
    double* ax = a->XValues().MutableData(n);
    double* ay = a->YValues().MutableData(n);
    double* bx = b->XValues().MutableData(n);
    double* by = b->YValues().MutableData(n);
    for (int i = 0; i < n; ++i) {
        ax[i] = i;
        bx[i] = i + 0.5;
        ay[i] = by[i] = 1.25;
    }
    a->Changed();
    b->Changed();
    // The span covers all n points, so only the table limit can shorten the copy.
    PageChart(kPageOsc)->BottomAxis().SetMinMax(0, n);
    window->miEditCopyTxtClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // Each line, header included, is three 25-character cells plus "\r\n", which is 77 characters.
    // The rows that fit are whatever remains after the header divided by 77, rounded down. A limit
    // of 1000, for example, would give (1000 - 77) / 77 = 11 rows and 12 * 77 = 924 characters.
    const int rows = static_cast<int>((kTableLimit - 77) / 77);
    EXPECT_EQ(dialogs.messages[0].text, FormatText(MessageTextId::strTableCut, {rows}));
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), static_cast<qsizetype>(rows + 1) * 77);
}

TEST_F(ChartExportsTest, LogicAnalyserTableNamesItsLines) {
    ShowPage(kPageLAN);
    auto* lan = static_cast<LANInstrumentPage*>(window->tsLAN());
    // The lines as a capture leaves them: drawn from their samples, holding no points.
    std::vector<std::unique_ptr<VectorLine>> lines32;
    for (int i = 0; i < 32; ++i) {
        std::vector<bool> samples;
        for (int k = 0; k < 4; ++k)
            samples.push_back((k + i) % 2 != 0);
        lines32.push_back(std::make_unique<VectorLine>(samples, 0.0, 1.0, LANSeriesBaseLevel(i)));
        // Clearing the series leaves them with no points, so the table has to come from the logic
        // sources.
        lan->Series()[i]->Clear();
        lan->Series()[i]->SetLogicSource(lines32.back().get());
    }
    // The span 0..3 holds the four samples, which gives four rows and the header.
    PageChart(kPageLAN)->BottomAxis().SetMinMax(0, 3);
    auto* busA = lan->findChild<QAbstractButton*>("sbLANModeBusA");
    ASSERT_NE(busA, nullptr);
    // The button is made checkable here so that its checked state can be set directly without a
    // click.
    busA->setCheckable(true);
    busA->setChecked(false);
    window->miEditCopyTxtClick();
    QStringList lines = QGuiApplication::clipboard()->text().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    // X and the eight lines of bus A.
    EXPECT_EQ(lines[0].size(), 9 * 25);
    EXPECT_EQ(lines[0].mid(25, 24).trimmed(), "A.0");
    EXPECT_EQ(lines[1].mid(25, 24).trimmed(), "0");
    EXPECT_EQ(lines[1].mid(50, 24).trimmed(), "1");

    busA->setChecked(true);
    window->miEditCopyTxtClick();
    lines = QGuiApplication::clipboard()->text().split("\r\n", Qt::SkipEmptyParts);
    // With the button checked, the table grows to X plus sixteen lines, and its last column is
    // B.7.
    EXPECT_EQ(lines[0].size(), 17 * 25);
    EXPECT_EQ(lines[0].mid(16 * 25, 24).trimmed(), "B.7");
    // The VectorLines die with this test, so each series drops its pointer to them before that
    // happens.
    for (int i = 0; i < 32; ++i)
        lan->Series()[i]->SetLogicSource(nullptr);
}

// A streamed capture as its lines hold it: every line on the capture's grid, with its own edges, the first
// sample before the trigger. The saved table is the capture sample by sample, at the samples' times.
TEST_F(ChartExportsTest, StreamedCaptureIsSavedSampleBySample) {
    ShowPage(kPageLAN);
    auto* lan = static_cast<LANInstrumentPage*>(window->tsLAN());
    const int n = 300;
    // first + k * step gives the row times: k = 0 is -50, k = 5 is 0, and k = 299 is 2940.
    const double step = 10.0, first = -50.0; // us; five samples before the trigger
    auto level = [](int line, int k) {
        switch (line) {
        case 0:
            return k == 137; // one short pulse
        case 1:
            return (k / 5) % 2 == 0; // a clock of ten samples
        case 2:
            return k >= 3 && k < 250; // one long pulse
        default:
            return ((k * 7 + line) / 11) % 3 == 1;
        }
    };
    std::vector<std::unique_ptr<VectorLine>> lines;
    for (int i = 0; i < 32; ++i) {
        std::vector<bool> samples;
        for (int k = 0; k < n; ++k)
            samples.push_back(level(i, k));
        lines.push_back(std::make_unique<VectorLine>(samples, first, step, LANSeriesBaseLevel(i)));
        lan->Series()[i]->Clear();
        lan->Series()[i]->SetLogicSource(i < 8 ? lines.back().get() : nullptr);
    }
    dialogs.saveFiles.push_back(Path("stream.txt"));
    // No span is set, so the saved table must hold the whole capture, one row per sample.
    window->miFileSaveTxtClick();
    QFile file(Path("stream.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromLatin1(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), n + 1);
    for (int k = 0; k < n; ++k) {
        const QString& row = rows[k + 1];
        ASSERT_EQ(row.size(), 9 * 25) << k;
        ASSERT_EQ(row.left(24).trimmed().remove(u',').toDouble(), first + k * step) << k;
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(row.mid(25 * (i + 1), 24).trimmed(), level(i, k) ? "1" : "0") << k << " A." << i;
    }
    for (int i = 0; i < 32; ++i)
        lan->Series()[i]->SetLogicSource(nullptr);
}

// Shown in seconds (a wide zoom), the times still tell every sample from the next.
TEST_F(ChartExportsTest, StreamedCaptureInSecondsKeepsTheTimesOfItsSamples) {
    ShowPage(kPageLAN);
    auto* lan = static_cast<LANInstrumentPage*>(window->tsLAN());
    const int n = 400;
    // Neighbouring samples are 4e-6 s apart, so the time text must carry at least microsecond
    // digits for each row to stay within 1e-12 of its sample's time.
    const double step = 4e-6, first = -2e-5; // s: 250 kHz, five samples before the trigger
    std::vector<bool> samples;
    for (int k = 0; k < n; ++k)
        samples.push_back((k / 3) % 2 == 0);
    // A single line on series 0 gives a table of X and that line.
    const VectorLine line(samples, first, step, LANSeriesBaseLevel(0));
    for (int i = 0; i < 32; ++i)
        lan->Series()[i]->Clear();
    lan->Series()[0]->SetLogicSource(&line);
    dialogs.saveFiles.push_back(Path("seconds.txt"));
    window->miFileSaveTxtClick();
    // The source is detached right after the save, before any check can return early and leave the
    // series pointing at a dead local.
    lan->Series()[0]->SetLogicSource(nullptr);
    QFile file(Path("seconds.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromLatin1(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), n + 1);
    for (int k = 0; k < n; ++k)
        ASSERT_NEAR(rows[k + 1].left(24).trimmed().remove(u',').toDouble(), first + k * step, 1e-12) << k;
}

TEST_F(ChartExportsTest, FailedSaveShowsTheReasonAndKeepsTheTarget) {
    FillOsc(100, 100);
    const QString link = Path("full.pcm");
    // On Linux, /dev/full refuses every write for lack of space, so the save fails after the
    // target has been accepted.
    ASSERT_TRUE(QFile::link("/dev/full", link));
    dialogs.saveFiles.push_back(link);
    // The link already exists, so the first message is the replace question and the Yes lets the
    // write go ahead. The error is the second message.
    dialogs.answers.push_back(Answer::Yes);
    window->miFileSavePCMClick();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    // The expected text is formatted with an empty reason and its last character dropped, so only
    // the prefix before the reason is compared.
    EXPECT_TRUE(dialogs.messages[1].text.startsWith(
        FormatText(MessageTextId::strErrDataToSave, {link, QString()}).chopped(1)));
    EXPECT_EQ(dialogs.messages[1].icon, dialogs::Icon::Error);
    // Neither the link nor the device it points to was replaced by the failed save.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), "/dev/full");
    EXPECT_TRUE(QFileInfo("/dev/full").exists());
    EXPECT_FALSE(QFileInfo("/dev/full").isFile());

    // A target the new file cannot replace (a folder) stays as it was, and no temporary file is left.
    ASSERT_TRUE(QDir(home.path()).mkdir("d.bmp"));
    dialogs.saveFiles.push_back(Path("d.bmp"));
    dialogs.answers.push_back(Answer::Yes);
    window->miFileSaveBMPClick();
    EXPECT_EQ(dialogs.messages.back().icon, dialogs::Icon::Error);
    EXPECT_TRUE(QFileInfo(Path("d.bmp")).isDir());
    const QStringList hidden = QDir(home.path()).entryList({".*"}, QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(' ').toStdString();
}

// A BMP file starts with "BM" and needs more than 54 bytes, which is the 14-byte file header and
// the 40-byte info header. The 16-bit value at offset 28 is the bits per pixel, here 24.
TEST_F(ChartExportsTest, BitmapFileAndClipboard) {
    FillOsc(100, 100);
    dialogs.saveFiles.push_back(Path("chart"));
    window->miFileSaveBMPClick();
    const QByteArray bytes = ReadFileBytes(Path("chart.bmp"));
    ASSERT_GT(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), "BM");
    EXPECT_EQ(Le16(bytes, 28), 24u);
    const QImage image = QImage::fromData(bytes, "BMP");
    // The picture is exactly the size of the oscilloscope chart widget.
    EXPECT_EQ(image.size(), PageChart(kPageOsc)->size());

    // On the logic-analyser page the copy is chLAN's picture.
    ShowPage(kPageLAN);
    window->miEditCopyBMPClick();
    const QImage copied = QGuiApplication::clipboard()->image();
    const QImage lan = PageChart(kPageLAN)->ToImage();
    EXPECT_EQ(copied.size(), lan.size());
    // Checking that the size differs from the oscilloscope chart shows the copy did not take the
    // page hidden behind.
    EXPECT_NE(copied.size(), PageChart(kPageOsc)->size());
    // Both images are converted to RGB32 so that only the pixels are compared, not the stored
    // format.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), lan.convertToFormat(QImage::Format_RGB32));
}

TEST_F(ChartExportsTest, VectorCopyOffersEmfAndSvg) {
    FillOsc(100, 100);
    window->miEditCopyEMFClick();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The same EMF bytes are offered under both MIME names, and an SVG rendition is offered
    // alongside them.
    EXPECT_TRUE(ParseEmf(data->data("image/emf")).valid);
    EXPECT_EQ(data->data("image/x-emf"), data->data("image/emf"));
    EXPECT_TRUE(data->data("image/svg+xml").contains("<svg"));
}

namespace {

// Horizontal two-point lines of an EMF from the plot's left to its right edge, strictly inside the plot:
// the grid of the vertical axes.
std::vector<int> EmfHorizontalGridRows(const QByteArray& emf, const QRect& plot) {
    // Walks the parsed records and keeps two-point polylines whose y values match, whose y lies
    // strictly between the plot's top and bottom, and whose x values span exactly from left to
    // right, in either direction. The offsets follow the EMR_POLYLINE layout: the count at 24 and
    // the points from 28, as x,y pairs. Duplicates are kept so that the caller can find a line
    // drawn twice.
    std::vector<int> rows;
    for (const EmfRecord& r : ParseEmf(emf).records) {
        if (r.type != 4 || Le32(emf, r.offset + 24) != 2) continue; // EMR_POLYLINE of two points
        const auto at = [&](int i) { return static_cast<qint32>(Le32(emf, r.offset + 28 + 4 * i)); };
        if (at(1) != at(3) || at(1) <= plot.top() || at(1) >= plot.bottom()) continue;
        if (std::min(at(0), at(2)) == plot.left() && std::max(at(0), at(2)) == plot.right())
            rows.push_back(at(1));
    }
    return rows;
}

// Rows of the chart as the screen paints it where at least a quarter of the plot's width is grid colour.
std::vector<int> ScreenGridRows(Chart& chart, const QColor& grid) {
    // The chart alone, without the overlays (trigger lines cover grid rows).
    QImage image(chart.size(), QImage::Format_RGB32);
    // Only DrawWindowBackground is passed, without DrawChildren, so child overlay widgets are left
    // out of the image.
    chart.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QRect plot = chart.PlotRect();
    std::vector<int> rows;
    // Border rows and columns are skipped, as in the EMF scan, so the plot frame is not counted as
    // grid.
    for (int y = plot.top() + 1; y < plot.bottom(); ++y) {
        int dots = 0;
        for (int x = plot.left() + 1; x < plot.right(); ++x)
            if (image.pixelColor(x, y) == grid) ++dots;
        // A dotted grid line still counts. With a plot 800 pixels wide, for example, 200
        // grid-coloured pixels are enough.
        if (dots * 4 >= plot.width()) rows.push_back(y);
    }
    return rows;
}

} // namespace

TEST_F(ChartExportsTest, PicturesDrawEachGridLineOnceWhereTheScreenHasIt) {
    // Channel B's axis labels its own scale but draws no grid of its own: pictures and printouts show the
    // one grid the screen shows, with no line drawn twice, whatever the two channels' scales.
    struct Case {
        int page;
        double rightMin, rightMax;
    };
    // The right-axis ranges vary per case, including one whose ticks cannot fall on a simple
    // division of the range.
    const Case cases[] = {
        {kPageOsc, -20.0, 20.0}, {kPageOsc, -17.0, 17.0}, {kPageFFT, 0.0, 17.0}, {kPageRec, -3.0, 3.0}};
    for (const Case& c : cases) {
        ShowPage(c.page);
        Chart* chart = PageChart(c.page);
        chart->RightAxis().SetMinMax(c.rightMin, c.rightMax);
        // Events are processed so that the new scale reaches the layout before PlotRect and the
        // pictures are taken.
        QApplication::processEvents();
        const QRect plot = chart->PlotRect();
        std::vector<int> emf = EmfHorizontalGridRows(ChartToEmf(*chart), plot);
        std::sort(emf.begin(), emf.end());
        // After sorting, adjacent_find returns end only if no y value occurs twice.
        EXPECT_EQ(std::adjacent_find(emf.begin(), emf.end()), emf.end()) << c.page << " a line drawn twice";
        EXPECT_EQ(emf, ScreenGridRows(*chart, chart->LeftAxis().GridColor())) << c.page << " " << c.rightMax;
        EXPECT_FALSE(emf.empty());
    }
}

// The EMF of the oscilloscope as a common converter reads it.
TEST_F(ChartExportsTest, EmfConvertsToSvgWithTheTracesAndTitles) {
    const QString conv = QStandardPaths::findExecutable("emf2svg-conv");
    // The test is skipped, not failed, where the converter is not installed.
    if (conv.isEmpty()) GTEST_SKIP() << "emf2svg-conv is not installed";
    FillOsc(1000, 1000);
    Chart* chart = PageChart(kPageOsc);
    dialogs.saveFiles.push_back(Path("osc.emf"));
    window->miFileSaveEMFClick();
    const QByteArray emf = ReadFileBytes(Path("osc.emf"));
    const EmfFile parsed = ParseEmf(emf);
    ASSERT_TRUE(parsed.valid) << parsed.error.toStdString();
    // The header's byte and record counts must match the file's length and the parsed records.
    EXPECT_EQ(parsed.headerBytes, static_cast<quint32>(emf.size()));
    EXPECT_EQ(parsed.headerRecords, parsed.records.size());

    QProcess p;
    p.start(conv, {"-v", "-i", Path("osc.emf"), "-o", Path("osc.svg")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The verbose listing names every record once, and shows the header's record count.
    const QString listing = QString::fromLatin1(p.readAllStandardOutput() + p.readAllStandardError());
    // The converter's verbose output is counted to show it read as many records as the parser
    // found.
    EXPECT_EQ(static_cast<size_t>(listing.count(QRegularExpression("record:\\s*\\d+\\s+type:"))),
              parsed.records.size());
    const QRegularExpressionMatch count = QRegularExpression("nRecords:\\s*(\\d+)").match(listing);
    ASSERT_TRUE(count.hasMatch());
    EXPECT_EQ(count.captured(1).toULongLong(), parsed.records.size());

    const QString svg = QString::fromUtf8(ReadFileBytes(Path("osc.svg")));
    EXPECT_TRUE(svg.contains(chart->BottomAxis().Title().toHtmlEscaped()))
        << chart->BottomAxis().Title().toStdString();
    // Polylines in both channel colours, inside the plot.
    const QRect plot = chart->PlotRect();
    for (const char* name : {"srOsc_Ch1", "srOsc_Ch2"}) {
        const QColor color = chart->FindSeries(name)->Color();
        const QString stroke = QStringLiteral("stroke=\"%1\"").arg(color.name());
        bool found = false;
        // Splitting on '<' gives one piece per SVG element. A piece counts only if it strokes in
        // the channel's colour and has path data.
        for (const QString& element : svg.split('<')) {
            if (!element.contains(stroke, Qt::CaseInsensitive) || !element.contains(" d=\"")) continue;
            // Takes number pairs from the path data, with or without a comma between them. The
            // path's command letters are skipped.
            const QRegularExpression number("(-?\\d+(?:\\.\\d+)?)\\s*,?\\s*(-?\\d+(?:\\.\\d+)?)");
            const QString d = element.section(" d=\"", 1).section('"', 0, 0);
            int points = 0, inside = 0;
            for (auto it = number.globalMatch(d); it.hasNext();) {
                const auto m = it.next();
                const QPointF pt(m.captured(1).toDouble(), m.captured(2).toDouble());
                ++points;
                if (QRectF(plot).adjusted(-1, -1, 1, 1).contains(pt)) ++inside;
            }
            // A trace needs more than ten points, all within the plot grown by one pixel on each
            // side to allow for rounding.
            if (points > 10 && inside == points) found = true;
        }
        EXPECT_TRUE(found) << name << " " << stroke.toStdString();
    }
}

TEST_F(ChartExportsTest, PrintToPdfGivesOnePageWithTheAxisTitles) {
    FillOsc(200, 200);
    const QString pdf = Path("chart.pdf");
    // Each print goes to a PDF file instead of a real printer.
    dialogs.printSetup = [pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    // Cancelled: nothing printed.
    window->miFilePrintClick();
    EXPECT_EQ(dialogs.printRequests, 1);
    EXPECT_FALSE(QFile::exists(pdf));

    dialogs.printAnswers.push_back(true);
    window->miFilePrintClick();
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(dialogs.messages.empty());
    const QByteArray bytes = ReadFileBytes(pdf);
    // "/Type /Page" is followed by a line break or a space, which leaves out "/Type /Pages", so
    // exactly one page object must be present.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);

    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QProcess p;
    p.start(pdftotext, {pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    Chart* chart = PageChart(kPageOsc);
    // Whitespace is simplified on both sides because pdftotext may break a title's text
    // differently.
    for (const QString& title : {chart->BottomAxis().Title(), chart->LeftAxis().Title()})
        if (!title.isEmpty()) {
            EXPECT_TRUE(text.contains(title.simplified()))
                << title.toStdString() << " in " << text.toStdString();
        }
}

TEST_F(ChartExportsTest, PreviewPaintsThePageAndAPrinterErrorIsReported) {
    FillOsc(50, 50);
    const QString pdf = Path("preview.pdf");
    dialogs.printSetup = [pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    // The preview paints through the same print setup, so a non-empty PDF shows the page was
    // painted.
    window->miFilePreViewClick();
    EXPECT_EQ(dialogs.previewRequests, 1);
    EXPECT_GT(QFileInfo(pdf).size(), 0);

    // A printer that cannot start (a PDF file in a folder that does not exist).
    const QString bad = Path("no/such/folder/x.pdf");
    // A PDF in a missing folder cannot be opened, so printing must fail with strPrintError naming
    // that path.
    dialogs.printSetup = [bad](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(bad);
    };
    dialogs.printAnswers.push_back(true);
    window->miFilePrintClick();
    // A size of exactly one also shows that the preview before this produced no message.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, FormatText(MessageTextId::strPrintError, {bad}));
}

// The recorder's chart draws its channels from the recording's store: its exports on the simulated device.
class RecorderExportsTest : public WorkerTest {
protected:
    // Follows the same order as ChartExportsTest::SetUp, with folders under the simulated device's
    // home.
    void SetUp() override {
        WorkerTest::SetUp();
        previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ResetSession();
        Session().frame.dialogFolders.setDefaults(device.home.path());
        window = std::make_unique<TfmMain>(CreateModePage);
        window->resize(1100, 750);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
        dialogs.messages.clear();
    }
    void TearDown() override {
        // Any running recording is stopped, and the test waits until no mode runs, before the
        // window is destroyed.
        if (Run()->isChecked()) Run()->click();
        PumpUntil([this] { return window->NoModeRunning(); });
        window.reset();
        ResetSession();
        QLocale::setDefault(previousLocale);
        WorkerTest::TearDown();
    }

    RecInstrumentPage& Rec() { return *static_cast<RecInstrumentPage*>(window->tsRec()); }
    QAbstractButton* Run() { return Rec().frameControls().sbRecRun; }
    QString Path(const QString& name) const { return QDir(device.home.path()).filePath(name); }

    // A short recording of channel A's sine, every millisecond, stopped by the user.
    void RecordLive() {
        window->pgcntrMain()->setCurrentIndex(kPageRec);
        // The index values select the settings named in the trailing comments.
        Rec().frameControls().knRecCh1->SetIndexSelectData(9);      // 1 V
        Rec().frameControls().knRecTimeDiv->SetIndexSelectData(36); // 1 ms
        Run()->click();
        // The test waits for at least 50 published points before stopping, so every export has
        // data.
        ASSERT_TRUE(PumpUntil([this] { return Rec().Store().Published() >= 50; }));
        Run()->click();
        ASSERT_TRUE(PumpUntil([this] { return window->NoModeRunning(); }));
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    }
    // The reference recording file: A 1 V, 2 V at 0 s and 1 s; B -1 V, -2 V at 0.5 s and 1.5 s.
    void OpenReference() {
        // The reference file is written into the device home and then opened through the menu
        // command, which must switch to the recorder page.
        const QString name = Path("rec.dat");
        WriteFileBytes(name, ReferenceBytes(kRecReference));
        dialogs.openFiles.push_back(name);
        window->miFileOpenClick(MenuItemNamed(*window, QStringLiteral("miFileOpen")));
        ASSERT_EQ(window->pgcntrMain()->currentIndex(), kPageRec);
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    }
    // The data lines of a table (its header left out).
    static QStringList DataLines(const QString& text) {
        // Drops the header and the empty piece that a final "\r\n" would leave.
        QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        if (!lines.isEmpty()) lines.removeFirst();
        return lines;
    }
    // Cuts a line into 24-character cells on a 25-character stride. A trailing piece shorter than
    // 24 is ignored, so a 75-character line gives three cells.
    static QStringList Cells(const QString& line) {
        QStringList cells;
        for (qsizetype at = 0; at + 24 <= line.size(); at += 25)
            cells << line.mid(at, 24).trimmed();
        return cells;
    }

    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> window;
    QLocale previousLocale;
};

TEST_F(RecorderExportsTest, ReopenedRecordingGivesItsPointsToEveryExport) {
    OpenReference();
    dialogs.saveFiles.push_back(Path("rec.pcm"));
    window->miFileSavePCMClick();
    // Stereo frames: 1 V, -1 V, then 2 V, -2 V.
    EXPECT_EQ(ReadFileBytes(Path("rec.pcm")), QByteArray("\x66\x06\x9A\xF9\xCD\x0C\x33\xF3", 8));

    dialogs.saveFiles.push_back(Path("rec.txt"));
    window->miFileSaveTxtClick();
    const QStringList saved = DataLines(QString::fromLatin1(ReadFileBytes(Path("rec.txt"))));
    ASSERT_EQ(saved.size(), 2);
    // The recorder's X column is a time of day, not a number.
    EXPECT_EQ(Cells(saved[0]), (QStringList{"00:00:00:000", "1", "-1"}));
    EXPECT_EQ(Cells(saved[1]), (QStringList{"00:00:01:000", "2", "-2"}));

    Chart* chart = Rec().frameControls().chRec;
    // The bottom axis counts in days, so 2 / 86400 is two seconds. That span covers both reference
    // points, so the copy matches the saved rows.
    chart->BottomAxis().SetMinMax(0.0, 2.0 / 86400.0);
    window->miEditCopyTxtClick();
    EXPECT_EQ(DataLines(QGuiApplication::clipboard()->text()), saved);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
}

TEST_F(RecorderExportsTest, LiveRecordingGivesItsPointsToEveryExport) {
    RecordLive();
    const RecPointStore& store = Rec().Store();
    const int count = static_cast<int>(store.Published());
    QByteArray expected;
    // Only channel A was recorded, so the file is mono: each sample is PcmSample of channel 1's
    // value, written low byte first.
    for (int i = 0; i < count; ++i) {
        const auto sample = static_cast<quint16>(PcmSample(store.Channel(1).Value(i)));
        expected.append(static_cast<char>(sample & 0xFF)).append(static_cast<char>(sample >> 8));
    }
    dialogs.saveFiles.push_back(Path("live.pcm"));
    window->miFileSavePCMClick();
    EXPECT_EQ(ReadFileBytes(Path("live.pcm")), expected);

    dialogs.saveFiles.push_back(Path("live.txt"));
    window->miFileSaveTxtClick();
    const QStringList saved = DataLines(QString::fromLatin1(ReadFileBytes(Path("live.txt"))));
    ASSERT_EQ(saved.size(), count);
    const ChartAxis& bottom = Rec().frameControls().chRec->BottomAxis();
    // Only the first and last rows are compared in full: time text from the axis's own formatting,
    // and the value cell.
    for (int i : {0, count - 1}) {
        EXPECT_EQ(Cells(saved[i]), (QStringList{bottom.DateTimeText(store.TimeOf(1, i)),
                                                NumberCellText(store.Channel(1).Value(i), ',', '.')}))
            << i;
    }

    window->miEditCopyTxtClick();
    const QStringList copied = DataLines(QGuiApplication::clipboard()->text());
    EXPECT_FALSE(copied.isEmpty());
    // The copy takes the visible span, so it may hold fewer rows. Its first row must still be one
    // of the saved rows.
    EXPECT_TRUE(saved.contains(copied.value(0)));
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
}

// Every 10 us, the time column tells each sample from the next: the milliseconds take two decimals.
TEST_F(RecorderExportsTest, FastRecordingKeepsTheTimeOfEverySample) {
    window->pgcntrMain()->setCurrentIndex(kPageRec);
    Rec().frameControls().knRecTimeDiv->SetIndexSelectData(54); // 10 us
    Run()->click();
    // The test's small memory may end the recording by itself; what it holds is kept.
    ASSERT_TRUE(PumpUntil([this] { return Rec().Store().Published() >= 300 || window->NoModeRunning(); }));
    if (Run()->isChecked()) Run()->click();
    ASSERT_TRUE(PumpUntil([this] { return window->NoModeRunning(); }));
    const RecPointStore& store = Rec().Store();
    ASSERT_GE(store.Published(), 300);
    dialogs.saveFiles.push_back(Path("fast.txt"));
    window->miFileSaveTxtClick();
    const QStringList saved = DataLines(QString::fromLatin1(ReadFileBytes(Path("fast.txt"))));
    ASSERT_GE(saved.size(), 300);
    for (int i = 0; i < 300; ++i) {
        const QString time = Cells(saved[i]).value(0);
        // The 15 characters are three two-digit fields with their colons (9 characters) and then
        // milliseconds with two decimals. "00:00:01:234.56", for example, gives 1 * 1000 + 234.56
        // = 1234.56 ms.
        ASSERT_EQ(time.size(), 15) << time.toStdString();
        const double ms = time.mid(9).toDouble() + time.mid(6, 2).toDouble() * 1000.0;
        // TimeOf is in days, and 86400000 converts it to milliseconds. The 0.005 ms tolerance
        // holds only if the two decimals are right. Hours and minutes are not read.
        ASSERT_NEAR(ms, store.TimeOf(1, i) * 86400000.0, 0.005) << i;
    }
}

TEST_F(RecorderExportsTest, NothingRecordedNothingWritten) {
    // The recorder page is shown without recording anything, so its store is empty.
    window->pgcntrMain()->setCurrentIndex(kPageRec);
    QApplication::processEvents();
    const struct {
        const char* file;
        void (TfmMain::*command)();
    } cases[] = {{"none.pcm", &TfmMain::miFileSavePCMClick}, {"none.txt", &TfmMain::miFileSaveTxtClick}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs.messages.clear();
        dialogs.saveFiles.push_back(Path(c.file));
        (window.get()->*c.command)();
        EXPECT_FALSE(QFile::exists(Path(c.file)));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, Text(MessageTextId::strNoDataToSave));
        // No dialog consumed the queued name, so it is removed before the next case.
        dialogs.saveFiles.clear();
    }
}

} // namespace
