/*
 * Shows edge counts, shortest, longest and average high and low times, and the rate of the sixteen
 * logic lines, eight on bus A and eight on bus B. The constructor gathers each row's ten labels
 * into lines_, where indices 0–7 are bus A and 8–15 are bus B. SetPage connects to the page's
 * store and signals, and store changes are merged by QueueRefresh into one queued RefreshStats
 * while the window is visible. Measure caches each bus's figures, keyed on what they were computed
 * from, and computations_ counts the actual computations. Showing the window runs FormShow before
 * the base class shows it.
 */
#include "logic/TfmLANStat.h"

#include "device/usb_params.h"
#include "frame/TfmMain.h"
#include "language/message_texts.h"
#include "logic/LANChannelCaptions.h"
#include "logic/LANInstrumentPage.h"
#include "logic/lan_channels.h"
#include "logic/lan_protocol_pictures.h"
#include "ui_TfmLANStat.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace quarvel {

using M = MessageTextId;

// Each row of the table must list its labels in the order the loop below assigns them: caption,
// then l[1]..l[9] as tiMin through ef.
TfmLANStat::TfmLANStat(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TfmLANStat>()) {
    ui_->setupUi(this);
    const Ui::TfmLANStat& u = *ui_;
    // Per line: its caption; the shortest and longest high and low times; the average ones; the rate; the
    // rising and falling edges.
    const std::array<std::array<QLabel*, 10>, 16> labels = {{
        {u.lbLANChA0Caption, u.lbTiChA0min, u.lbTpChA0min, u.lbTiChA0max, u.lbTpChA0max, u.lbTiChA0,
         u.lbTpChA0, u.lbFsChA0, u.lbERChA0, u.lbEFChA0},
        {u.lbLANChA1Caption, u.lbTiChA1min, u.lbTpChA1min, u.lbTiChA1max, u.lbTpChA1max, u.lbTiChA1,
         u.lbTpChA1, u.lbFsChA1, u.lbERChA1, u.lbEFChA1},
        {u.lbLANChA2Caption, u.lbTiChA2min, u.lbTpChA2min, u.lbTiChA2max, u.lbTpChA2max, u.lbTiChA2,
         u.lbTpChA2, u.lbFsChA2, u.lbERChA2, u.lbEFChA2},
        {u.lbLANChA3Caption, u.lbTiChA3min, u.lbTpChA3min, u.lbTiChA3max, u.lbTpChA3max, u.lbTiChA3,
         u.lbTpChA3, u.lbFsChA3, u.lbERChA3, u.lbEFChA3},
        {u.lbLANChA4Caption, u.lbTiChA4min, u.lbTpChA4min, u.lbTiChA4max, u.lbTpChA4max, u.lbTiChA4,
         u.lbTpChA4, u.lbFsChA4, u.lbERChA4, u.lbEFChA4},
        {u.lbLANChA5Caption, u.lbTiChA5min, u.lbTpChA5min, u.lbTiChA5max, u.lbTpChA5max, u.lbTiChA5,
         u.lbTpChA5, u.lbFsChA5, u.lbERChA5, u.lbEFChA5},
        {u.lbLANChA6Caption, u.lbTiChA6min, u.lbTpChA6min, u.lbTiChA6max, u.lbTpChA6max, u.lbTiChA6,
         u.lbTpChA6, u.lbFsChA6, u.lbERChA6, u.lbEFChA6},
        {u.lbLANChA7Caption, u.lbTiChA7min, u.lbTpChA7min, u.lbTiChA7max, u.lbTpChA7max, u.lbTiChA7,
         u.lbTpChA7, u.lbFsChA7, u.lbERChA7, u.lbEFChA7},
        {u.lbLANChB0Caption, u.lbTiChB0min, u.lbTpChB0min, u.lbTiChB0max, u.lbTpChB0max, u.lbTiChB0,
         u.lbTpChB0, u.lbFsChB0, u.lbERChB0, u.lbEFChB0},
        {u.lbLANChB1Caption, u.lbTiChB1min, u.lbTpChB1min, u.lbTiChB1max, u.lbTpChB1max, u.lbTiChB1,
         u.lbTpChB1, u.lbFsChB1, u.lbERChB1, u.lbEFChB1},
        {u.lbLANChB2Caption, u.lbTiChB2min, u.lbTpChB2min, u.lbTiChB2max, u.lbTpChB2max, u.lbTiChB2,
         u.lbTpChB2, u.lbFsChB2, u.lbERChB2, u.lbEFChB2},
        {u.lbLANChB3Caption, u.lbTiChB3min, u.lbTpChB3min, u.lbTiChB3max, u.lbTpChB3max, u.lbTiChB3,
         u.lbTpChB3, u.lbFsChB3, u.lbERChB3, u.lbEFChB3},
        {u.lbLANChB4Caption, u.lbTiChB4min, u.lbTpChB4min, u.lbTiChB4max, u.lbTpChB4max, u.lbTiChB4,
         u.lbTpChB4, u.lbFsChB4, u.lbERChB4, u.lbEFChB4},
        {u.lbLANChB5Caption, u.lbTiChB5min, u.lbTpChB5min, u.lbTiChB5max, u.lbTpChB5max, u.lbTiChB5,
         u.lbTpChB5, u.lbFsChB5, u.lbERChB5, u.lbEFChB5},
        {u.lbLANChB6Caption, u.lbTiChB6min, u.lbTpChB6min, u.lbTiChB6max, u.lbTpChB6max, u.lbTiChB6,
         u.lbTpChB6, u.lbFsChB6, u.lbERChB6, u.lbEFChB6},
        {u.lbLANChB7Caption, u.lbTiChB7min, u.lbTpChB7min, u.lbTiChB7max, u.lbTpChB7max, u.lbTiChB7,
         u.lbTpChB7, u.lbFsChB7, u.lbERChB7, u.lbEFChB7},
    }};
    for (int i = 0; i < 16; ++i) {
        const std::array<QLabel*, 10>& l = labels[static_cast<size_t>(i)];
        LineLabels& line = lines_[static_cast<size_t>(i)];
        line.caption = l[0];
        // Default names stand until a page's captions are copied in LANStatCopyCaptions.
        line.caption->setText(LANDefaultChannelName(i));
        line.tiMin = l[1];
        line.tpMin = l[2];
        line.tiMax = l[3];
        line.tpMax = l[4];
        line.ti = l[5];
        line.tp = l[6];
        line.fs = l[7];
        line.er = l[8];
        line.ef = l[9];
    }
    using H = LanStatHeading;
    // Both buses use the same eight headings, so each picture is built once per label from the
    // heading and the dialog's font.
    const std::pair<QLabel*, H> pictures[] = {
        {u.imStatTiMinA, H::TiMin}, {u.imStatTpMinA, H::TpMin}, {u.imStatTiMaxA, H::TiMax},
        {u.imStatTpMaxA, H::TpMax}, {u.imStatTiAvgA, H::TiAvg}, {u.imStatTpAvgA, H::TpAvg},
        {u.imStatRiseA, H::Rise},   {u.imStatFallA, H::Fall},   {u.imStatTiMinB, H::TiMin},
        {u.imStatTpMinB, H::TpMin}, {u.imStatTiMaxB, H::TiMax}, {u.imStatTpMaxB, H::TpMax},
        {u.imStatTiAvgB, H::TiAvg}, {u.imStatTpAvgB, H::TpAvg}, {u.imStatRiseB, H::Rise},
        {u.imStatFallB, H::Fall},
    };
    for (const auto& [picture, heading] : pictures)
        picture->setPixmap(LanStatPicture(heading, font()));
    // Fills every figure label with the text for default statistics and sets the column widths
    // before any page is attached.
    ShowStats(u'A', {});
    ShowStats(u'B', {});
}

TfmLANStat::~TfmLANStat() = default;

// Removes every connection from the old page to this dialog, lambdas included, and clears both
// caches, since their data pointers and stamps refer to the old page's store.
void TfmLANStat::SetPage(LANInstrumentPage* page) {
    if (page_ != nullptr) disconnect(page_, nullptr, this, nullptr);
    page_ = page;
    busA_ = {};
    busB_ = {};
    ConnectPage();
}

LANInstrumentPage* TfmLANStat::Page() const {
    return page_;
}

void TfmLANStat::ConnectPage() {
    if (page_ == nullptr) return;
    // page_ is a plain pointer, so it is cleared here when the page is destroyed, and every user
    // checks it for null.
    connect(page_, &QObject::destroyed, this, [this] { page_ = nullptr; });
    // Captures, the rate, the merge and the generator's steps all reach the page's store.
    connect(&page_->Store(), &LanCaptureStore::Changed, this, [this] { QueueRefresh(); });
    connect(page_, &LANInstrumentPage::ChannelNamesChanged, this, [this] {
        // Hidden windows skip the copy, because FormShow copies the captions when the window is
        // next shown.
        if (isVisible()) LANStatCopyCaptions();
    });
    connect(page_, &LANInstrumentPage::BusBModeChanged, this, [this] {
        if (!isVisible()) return;
        ShowBusB();
        QueueRefresh();
    });
}

// For example, three Changed signals emitted during one pass of the event loop queue a single
// call, and RefreshStats runs once after all of them.
void TfmLANStat::QueueRefresh() {
    // One data change reaches the store in several steps; the figures are measured once after them.
    if (!isVisible() || refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before the visibility check, so a window hidden in between can
            // still queue a refresh later.
            refreshQueued_ = false;
            if (isVisible()) RefreshStats();
        },
        Qt::QueuedConnection);
}

bool TfmLANStat::GeneratorMode() const {
    const LANInstrumentPage* page = Page();
    return page != nullptr && page->BusBIsGenerator();
}

bool TfmLANStat::OnTop() const {
    return onTopItem_ != nullptr && onTopItem_->isChecked();
}

void TfmLANStat::FormShow() {
    ShowBusB();
    LANStatCopyCaptions();
    RefreshStats();
    const bool onTop = OnTop();
    // Changing window flags re-creates and hides the window, so the flag is changed only when it
    // differs, and before QDialog::setVisible shows it.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

void TfmLANStat::setVisible(bool visible) {
    // FormShow runs only on a hidden-to-visible change, so bus B, the captions, the figures and
    // the on-top state are all ready at first paint.
    if (visible && !isVisible()) FormShow();
    QDialog::setVisible(visible);
}

void TfmLANStat::ShowBusB() {
    const LANInstrumentPage* page = Page();
    ui_->grboxStatBusB->setVisible(page != nullptr && page->BusBCarriesData());
}

void TfmLANStat::LANStatCopyCaptions() {
    const LANInstrumentPage* page = Page();
    if (page == nullptr) return;
    for (int i = 0; i < 16; ++i) {
        const QLabel* from = page->Captions().Caption(i);
        QLabel* to = lines_[static_cast<size_t>(i)].caption;
        // A line whose page caption is null keeps its current text and colour.
        if (from == nullptr) continue;
        to->setText(from->text());
        QPalette palette = to->palette();
        palette.setColor(QPalette::WindowText, from->palette().color(QPalette::WindowText));
        to->setPalette(palette);
        to->setAlignment(from->alignment());
    }
}

// The caller must make sure page_ is not null. A bus that is not placed in the store is measured
// as an empty span. The figures are returned from the cache only while the stamp, data pointer,
// size and period all match; then computations_ stays unchanged.
const LANLineStats& TfmLANStat::Measure(Measured& m, LanSource source) {
    const LanCaptureStore& store = page_->Store();
    const std::span<const std::uint8_t> samples =
        store.Placed(source) ? store.Summary(source).Samples() : std::span<const std::uint8_t>();
    if (m.valid && m.stamp == store.SamplesStamp(source) && m.data == samples.data() &&
        m.size == samples.size() && m.period == store.LANSamplePeriod())
        return m.stats;
    m.stats = LANStatCompute(samples, static_cast<std::int64_t>(samples.size()), store.LANSamplePeriod());
    ++computations_;
    m.valid = true;
    m.stamp = store.SamplesStamp(source);
    m.data = samples.data();
    m.size = samples.size();
    m.period = store.LANSamplePeriod();
    return m.stats;
}

void TfmLANStat::RefreshStats() {
    // Nothing is measured without a page, so the labels keep their last figures.
    if (Page() == nullptr) return;
    ShowStats(u'A', Measure(busA_, LanSource::BusA));
    // While bus B's group is hidden, its figures are neither measured nor counted.
    if (ui_->grboxStatBusB->isHidden()) return;
    if (GeneratorMode()) {
        // The generator's steps, without the padding after the last of them.
        ShowStats(u'B', LANStatCompute(page_->GeneratorSteps(), GeneratorTableSize, page_->LANStepPeriod()));
        ++computations_;
    } else {
        ShowStats(u'B', Measure(busB_, LanSource::BusB));
    }
}

// Each column's minimum width is that of its widest possible text: for example, "00000.0" plus the
// widest of the four unit strings for time and rate cells, and "000000000" for the edge counts.
// This keeps the columns from shifting as the figures change. The eight entries from
// LANStatFormatBus map to the bus's eight lines through Line(bus, n).
void TfmLANStat::ShowStats(QChar bus, const LANLineStats& stats) {
    const LANStatUnits units{Text(M::strDim_us), Text(M::strDim_ms), Text(M::strDim_Hz), Text(M::strDim_KHz)};
    // Columns as wide as their widest figure, so that they keep their place as the figures change.
    const QFontMetrics fm(font());
    int unit = 0;
    for (const QString* u : {&units.us, &units.ms, &units.Hz, &units.kHz})
        unit = std::max(unit, fm.horizontalAdvance(*u));
    const int figure = fm.horizontalAdvance(QStringLiteral("00000.0")) + unit;
    const int count = fm.horizontalAdvance(QStringLiteral("000000000"));
    const std::array<LANStatTexts, 8> texts = LANStatFormatBus(stats, units);
    for (int n = 0; n < 8; ++n) {
        const LANStatTexts& t = texts[static_cast<size_t>(n)];
        LineLabels& l = Line(bus, n);
        const std::pair<QLabel*, const QString*> cells[] = {
            {l.er, &t.rising},     {l.ef, &t.falling},  {l.tiMin, &t.highMin},
            {l.tiMax, &t.highMax}, {l.ti, &t.highMean}, {l.tpMin, &t.lowMin},
            {l.tpMax, &t.lowMax},  {l.tp, &t.lowMean},  {l.fs, &t.frequency}};
        for (const auto& [label, text] : cells) {
            label->setText(*text);
            label->setMinimumWidth(label == l.er || label == l.ef ? count : figure);
        }
    }
}

} // namespace quarvel
