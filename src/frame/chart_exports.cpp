#include "frame/chart_exports.h"
#include "frame/dialog_filters.h"
#include "frame/file_dialogs.h"

#include "frame/TfmMain.h"
#include "frame/default_extension.h"
#include "frame/session.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/chart/emf_paint_device.h"
#include "platform/dialogs/dialogs.h"
#include "platform/wait_cursor.h"
#include "platform/whole_file.h"
#include "ui_TfmMain.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QSvgGenerator>

#include <optional>

namespace quarvel {

namespace {

using M = MessageTextId;

// The file a save command writes: the dialog's choice with its extension, after the question before
// replacing a file. The dialog's folder follows the choice. Nothing when cancelled or not to be replaced.
std::optional<QString> AskSaveFile(DialogFolders& folders, const QString& dialog, const QString& extension,
                                   const QString& title) {
    dialogs::FileRequest request = FileDialogRequest(folders, dialog, title);
    request.defaultExtension = extension;
    const std::optional<QString> chosen = dialogs::SaveFile(request);
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    const QString file = WithDefaultExtension(*chosen, extension);
    if (QFileInfo::exists(file) &&
        dialogs::ShowMessage(FormatText(M::strReplaceFile, {file}), QString(), dialogs::Icon::Question,
                             dialogs::Yes | dialogs::No) != dialogs::Answer::Yes)
        return std::nullopt;
    folders.setFolder(dialog, QFileInfo(file).absolutePath() + QLatin1Char('/'));
    return file;
}

// Writes the bytes; a failure is shown with the file's name and the reason, the old file stays.
bool WriteExport(const QString& file, const QByteArray& bytes) {
    const QString error = WriteFileReplacing(file, bytes);
    if (error.isEmpty()) return true;
    dialogs::ShowMessage(FormatText(M::strErrDataToSave, {file, error}), QString(), dialogs::Icon::Error);
    return false;
}

void ReportCut(bool cut, int rows) {
    if (cut) dialogs::ShowMessage(FormatText(M::strTableCut, {rows}), QString(), dialogs::Icon::Warning);
}

void ReportNothingToWrite() {
    dialogs::ShowMessage(Text(M::strNoDataToSave), QString(), dialogs::Icon::Error);
}

// "A, V" for a series of channel A (its name ends in Ch1), "B, V" for channel B; the spectrum's channels
// in the unit its page shows them in ("A, dBu", or "A, dB" relative to the spectrum's maximum). Empty for
// any other series.
QString AnalogColumnTitle(const Chart& chart, const ChartSeries& series, const ModePage* fft) {
    const QString& name = series.Name();
    int channel = 0;
    if (name.endsWith(QLatin1String("_Ch1")))
        channel = 1;
    else if (name.endsWith(QLatin1String("_Ch2")))
        channel = 2;
    if (channel == 0) return QString();
    const M unit = fft && fft->PageChart() == &chart ? fft->ChannelUnit(channel) : M::strDim_V;
    return QString(channel == 1 ? QStringLiteral("A,") : QStringLiteral("B,")) + Text(unit);
}

void DrawChart(Chart& chart, QPaintDevice& device) {
    QPainter painter(&device);
    chart.DrawWithOverlays(painter, chart.rect());
}

} // namespace

QByteArray ChartToEmf(Chart& chart) {
    EmfPaintDevice device(chart.size(), chart.logicalDpiX());
    device.SetBackdrop(chart.BackColor());
    DrawChart(chart, device);
    return device.Bytes();
}

QByteArray ChartToSvg(Chart& chart) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(chart.size());
    svg.setViewBox(chart.rect());
    svg.setResolution(chart.logicalDpiX());
    DrawChart(chart, svg);
    return buffer.data();
}

QByteArray ChartToBmp(Chart& chart) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    chart.ToImage().convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP");
    return buffer.data();
}

void CopyChartAsVector(Chart& chart) {
    const QByteArray emf = ChartToEmf(chart);
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/emf"), emf);
    data->setData(QStringLiteral("image/x-emf"), emf);
    data->setData(QStringLiteral("image/svg+xml"), ChartToSvg(chart));
    QGuiApplication::clipboard()->setMimeData(data);
}

void CopyChartAsBitmap(Chart& chart) {
    QGuiApplication::clipboard()->setImage(chart.ToImage());
}

bool PrintChart(Chart& chart, QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRect page = painter.viewport();
    QSize size = chart.size();
    if (size.isEmpty()) size = QSize(4, 3);
    size.scale(page.size(), Qt::KeepAspectRatio);
    const QRect target(page.left() + (page.width() - size.width()) / 2, page.top(), size.width(),
                       size.height());
    chart.DrawWithOverlays(painter, target);
    const bool ended = painter.end();
    return ended && printer.printerState() != QPrinter::Error;
}

QString LANLineName(int line) {
    return QStringLiteral("%1.%2").arg(QChar(line < 8 ? u'A' : u'B')).arg(line % 8);
}

namespace {

// A logic line's samples as evenly spaced points.
class LogicLineSeriesSource final : public SeriesSource {
public:
    explicit LogicLineSeriesSource(const LogicLineSource& line) : line_(line) {}
    std::int64_t Count() const override { return line_.Count(); }
    double X0() const override { return line_.FirstX(); }
    double Step() const override { return line_.StepX(); }
    double Y(std::int64_t i) const override { return line_.Sample(i) ? line_.HighY() : line_.LowY(); }
    void MinMax(std::int64_t first, std::int64_t last, double& minimum, double& maximum) const override {
        minimum = maximum = Y(first);
        for (std::int64_t i = first + 1; i < last; ++i) {
            const double y = Y(i);
            minimum = std::min(minimum, y);
            maximum = std::max(maximum, y);
        }
    }

private:
    const LogicLineSource& line_;
};

// The X cells tell one sample from the next whatever the unit shown: a capture in seconds at a wide zoom, a
// recording faster than a millisecond on its time-of-day axis (in days, written to the second).
void ResolveSampleStep(ChartTable& table) {
    double step = 0.0;
    for (const ChartSeries* s : table.series) {
        double x = s->LogicSource()  ? s->LogicSource()->StepX()
                   : s->Count() >= 2 ? s->XValue(1) - s->XValue(0)
                                     : 0.0;
        if (s->XValues().DateTime()) x *= 86400.0;
        if (x > 0.0 && (step == 0.0 || x < step)) step = x;
    }
    // A device period a little short of its nominal one (1 ms as 0.9984 ms) keeps the nominal's decimals.
    if (step > 0.0 && step < 1.0)
        table.request.xDecimals =
            std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 0.005)), 3, kMaxTableDecimals);
}

} // namespace

ChartTable TableOfChart(Chart& chart, const ModePage* fft, ModePage* lan) {
    ChartTable table;
    table.request.xTitle = chart.BottomAxis().Title();
    table.request.dateTimeFormat = chart.BottomAxis().DateTimeFormat();
    std::optional<SeriesArray> exclude;
    if (lan && lan->PageChart() == &chart) exclude = lan->LogicTableExclusions();
    if (!exclude) {
        // The analog channels are headed by their letter and unit, not by their series' names.
        for (int i = 0; i < chart.SeriesCount(); ++i) {
            ChartSeries* s = chart.Series(i);
            const QString title = AnalogColumnTitle(chart, *s, fft);
            if (!title.isEmpty()) s->SetTitle(title);
        }
        table.series = CollectActiveSeries(chart);
        ResolveSampleStep(table);
        return table;
    }
    table.series = CollectActiveSeries(chart, *exclude);
    ResolveSampleStep(table);
    // Lines drawn from the capture store hold no points: the table reads every sample of them at its own
    // time, so the lines of one capture share their rows as the points of a buffered capture do.
    for (const ChartSeries*& s : table.series) {
        if (!s->LogicSource()) continue;
        auto source = std::make_unique<LogicLineSeriesSource>(*s->LogicSource());
        auto samples = std::make_unique<ChartSeries>(SeriesKind::Stair, s->Name(), nullptr);
        samples->SetSource(source.get());
        samples->SetTitle(s->Title());
        samples->SetTag(s->Tag());
        s = samples.get();
        table.sources.push_back(std::move(source));
        table.owned.push_back(std::move(samples));
    }
    return table;
}

void TfmMain::ConnectExportCommands() {
    const std::pair<QAction*, void (TfmMain::*)()> commands[] = {
        {ui_->miFileSavePCM, &TfmMain::miFileSavePCMClick},
        {ui_->miFileSaveTxt, &TfmMain::miFileSaveTxtClick},
        {ui_->miEditCopyTxt, &TfmMain::miEditCopyTxtClick},
        {ui_->miFileSaveEMF, &TfmMain::miFileSaveEMFClick},
        {ui_->miFileSaveBMP, &TfmMain::miFileSaveBMPClick},
        {ui_->miEditCopyEMF, &TfmMain::miEditCopyEMFClick},
        {ui_->miEditCopyBMP, &TfmMain::miEditCopyBMPClick},
        {ui_->miFilePreView, &TfmMain::miFilePreViewClick},
        {ui_->miFilePrint, &TfmMain::miFilePrintClick},
    };
    for (const auto& [item, handler] : commands)
        connect(item, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
    // File > Export: the formats whose writers are in the program.
    const std::vector<std::pair<formats::FormatKind, void (TfmMain::*)()>> exports = {
        {formats::FormatKind::Csv, &TfmMain::miFileExportCSVClick},
        {formats::FormatKind::Wav, &TfmMain::miFileExportWAVClick},
        {formats::FormatKind::Vcd, &TfmMain::miFileExportVCDClick},
        {formats::FormatKind::SigrokSession, &TfmMain::miFileExportSRClick},
    };
    for (const auto& [kind, handler] : exports) {
        QAction* item = ExportItem(kind);
        connect(item, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
        exportCommands_.insert(item);
    }
}

void TfmMain::miFileSavePCMClick() {
    Chart* chart = ActiveChart;
    ModePage* page = nullptr;
    for (ModePage* p : {tsOsc(), tsRec()})
        if (chart && chart == p->PageChart()) page = p;
    if (!page) return;
    const ChartSeries* a = page->ChannelSeries(1);
    const ChartSeries* b = page->ChannelSeries(2);
    const bool hasA = a && a->Count() > 0;
    const bool hasB = b && b->Count() > 0;
    // The samples are the channels' points; points of other series alone would give an empty file.
    if (!hasA && !hasB) {
        ReportNothingToWrite();
        return;
    }
    const std::optional<QString> file =
        AskSaveFile(session().frame.dialogFolders, QStringLiteral("sdSaveFilePCM"), QStringLiteral("pcm"),
                    CommandTitle(ui_->miFileSavePCM));
    if (!file) return;
    WaitCursor wait;
    WriteExport(*file, hasA && hasB ? WritePcmStereo(*a, *b) : WritePcmMono(hasA ? *a : *b));
}

void TfmMain::miFileSaveTxtClick() {
    Chart* chart = ActiveChart;
    if (!chart) return;
    ChartTable table = TableOfChart(*chart, tsFFT(), tsLAN());
    table.request.xMin = -kWholeRange;
    table.request.xMax = kWholeRange;
    // A table without rows is no file.
    if (TableSeries(table.series, table.request).empty()) {
        ReportNothingToWrite();
        return;
    }
    const std::optional<QString> file =
        AskSaveFile(session().frame.dialogFolders, QStringLiteral("sdSaveFileTxt"), QStringLiteral("txt"),
                    CommandTitle(ui_->miFileSaveTxt));
    if (!file) return;
    QString error;
    const std::optional<SeriesAnsiTable> saved =
        SaveSeriesTextTable(*file, table.series, table.request, error);
    if (!saved) return;
    if (!error.isEmpty()) {
        dialogs::ShowMessage(FormatText(M::strErrDataToSave, {*file, error}), QString(),
                             dialogs::Icon::Error);
        return;
    }
    ReportCut(saved->cut, saved->rows);
}

void TfmMain::miEditCopyTxtClick() {
    Chart* chart = ActiveChart;
    if (!chart) return;
    ChartTable table = TableOfChart(*chart, tsFFT(), tsLAN());
    table.request.xMin = chart->BottomAxis().Minimum();
    table.request.xMax = chart->BottomAxis().Maximum();
    if (TableSeries(table.series, table.request).empty()) ReportNothingToWrite();
    if (const std::optional<SeriesTextTable> copied = CopySeriesTextTable(table.series, table.request))
        ReportCut(copied->cut, copied->rows);
}

void TfmMain::miFileSaveEMFClick() {
    if (!ActiveChart) return;
    const std::optional<QString> file =
        AskSaveFile(session().frame.dialogFolders, QStringLiteral("sdSaveFileEMF"), QStringLiteral("emf"),
                    CommandTitle(ui_->miFileSaveEMF));
    if (file) WriteExport(*file, ChartToEmf(*ActiveChart));
}

void TfmMain::miFileSaveBMPClick() {
    if (!ActiveChart) return;
    const std::optional<QString> file =
        AskSaveFile(session().frame.dialogFolders, QStringLiteral("sdSaveFileBMP"), QStringLiteral("bmp"),
                    CommandTitle(ui_->miFileSaveBMP));
    if (file) WriteExport(*file, ChartToBmp(*ActiveChart));
}

void TfmMain::miEditCopyEMFClick() {
    if (ActiveChart) CopyChartAsVector(*ActiveChart);
}

void TfmMain::miEditCopyBMPClick() {
    if (ActiveChart) CopyChartAsBitmap(*ActiveChart);
}

// The printer works at the screen's resolution: the chart is drawn as shown (its fonts and overlays are
// made for the screen) and scaled to the page, still as vectors.
void TfmMain::miFilePreViewClick() {
    Chart* chart = ActiveChart;
    if (!chart) return;
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    dialogs::PrintPreview(printer, [chart](QPrinter* p) { PrintChart(*chart, *p); });
    chart->update();
}

void TfmMain::miFilePrintClick() {
    Chart* chart = ActiveChart;
    if (!chart) return;
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!dialogs::Print(printer)) return;
    if (!PrintChart(*chart, printer)) {
        const QString target =
            printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        dialogs::ShowMessage(FormatText(M::strPrintError, {target}), QString(), dialogs::Icon::Error);
    }
}

} // namespace quarvel
