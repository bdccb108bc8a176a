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
#include <QToolButton>

#include <algorithm>

namespace quarvel {

using M = MessageTextId;

TfmLANStat::TfmLANStat(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TfmLANStat>()) {
    ui_->setupUi(this);
    for (int i = 0; i < 16; ++i) {
        const QString bus = i < 8 ? QStringLiteral("A") : QStringLiteral("B");
        const QString n = QString::number(i % 8);
        auto label = [&](const QString& name) {
            auto* l = findChild<QLabel*>(name);
            Q_ASSERT(l != nullptr);
            return l;
        };
        LineLabels& line = lines_[static_cast<size_t>(i)];
        line.caption = label(QStringLiteral("lbLANCh%1%2Caption").arg(bus, n));
        line.caption->setText(LANChannelNames.value(i, LANDefaultChannelName(i)));
        line.tiMin = label(QStringLiteral("lbTiCh%1%2min").arg(bus, n));
        line.tpMin = label(QStringLiteral("lbTpCh%1%2min").arg(bus, n));
        line.tiMax = label(QStringLiteral("lbTiCh%1%2max").arg(bus, n));
        line.tpMax = label(QStringLiteral("lbTpCh%1%2max").arg(bus, n));
        line.ti = label(QStringLiteral("lbTiCh%1%2").arg(bus, n));
        line.tp = label(QStringLiteral("lbTpCh%1%2").arg(bus, n));
        line.fs = label(QStringLiteral("lbFsCh%1%2").arg(bus, n));
        line.er = label(QStringLiteral("lbERCh%1%2").arg(bus, n));
        line.ef = label(QStringLiteral("lbEFCh%1%2").arg(bus, n));
    }
    using H = LanStatHeading;
    const std::pair<const char*, H> pictures[] = {
        {"TiMin", H::TiMin}, {"TpMin", H::TpMin}, {"TiMax", H::TiMax}, {"TpMax", H::TpMax},
        {"TiAvg", H::TiAvg}, {"TpAvg", H::TpAvg}, {"Rise", H::Rise},   {"Fall", H::Fall}};
    for (const QChar bus : {u'A', u'B'})
        for (const auto& [name, heading] : pictures)
            if (auto* l = findChild<QLabel*>(QStringLiteral("imStat%1%2").arg(QLatin1String(name), bus)))
                l->setPixmap(LanStatPicture(heading, font()));
    ShowStats(u'A', {});
    ShowStats(u'B', {});
}

TfmLANStat::~TfmLANStat() = default;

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
    connect(page_, &QObject::destroyed, this, [this] { page_ = nullptr; });
    // Captures, the rate, the merge and the generator's steps all reach the page's store.
    connect(&page_->Store(), &LanCaptureStore::Changed, this, [this] { QueueRefresh(); });
    connect(page_, &LANInstrumentPage::ChannelNamesChanged, this, [this] {
        if (isVisible()) LANStatCopyCaptions();
    });
    for (QToolButton* mode : {page_->ui().sbLANModeBusG, page_->ui().sbLANModeBusA})
        if (mode != nullptr)
            connect(mode, &QToolButton::toggled, this, [this] {
                if (!isVisible()) return;
                ShowBusB();
                QueueRefresh();
            });
}

void TfmLANStat::QueueRefresh() {
    // One data change reaches the store in several steps; the figures are measured once after them.
    if (!isVisible() || refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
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
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

void TfmLANStat::setVisible(bool visible) {
    if (visible && !isVisible()) FormShow();
    QDialog::setVisible(visible);
}

void TfmLANStat::ShowBusB() {
    const LANInstrumentPage* page = Page();
    const bool busB =
        page != nullptr && ((page->ui().sbLANModeBusG && page->ui().sbLANModeBusG->isChecked()) ||
                            (page->ui().sbLANModeBusA && page->ui().sbLANModeBusA->isChecked()));
    ui_->grboxStatBusB->setVisible(busB);
}

void TfmLANStat::LANStatCopyCaptions() {
    const LANInstrumentPage* page = Page();
    if (page == nullptr) return;
    for (int i = 0; i < 16; ++i) {
        const QLabel* from = page->Captions().Caption(i);
        QLabel* to = lines_[static_cast<size_t>(i)].caption;
        if (from == nullptr) continue;
        to->setText(from->text());
        QPalette palette = to->palette();
        palette.setColor(QPalette::WindowText, from->palette().color(QPalette::WindowText));
        to->setPalette(palette);
        to->setAlignment(from->alignment());
    }
}

const LANLineStats& TfmLANStat::Measure(Measured& m, LanSource source) {
    const LanCaptureStore& store = page_->Store();
    const std::span<const std::uint8_t> samples =
        store.Placed(source) ? store.Summary(source).Samples() : std::span<const std::uint8_t>();
    if (m.valid && m.stamp == store.SamplesStamp(source) && m.data == samples.data() &&
        m.size == samples.size() && m.period == LANSamplePeriod)
        return m.stats;
    m.stats = LANStatCompute(samples, static_cast<std::int64_t>(samples.size()), LANSamplePeriod);
    ++computations_;
    m.valid = true;
    m.stamp = store.SamplesStamp(source);
    m.data = samples.data();
    m.size = samples.size();
    m.period = LANSamplePeriod;
    return m.stats;
}

void TfmLANStat::RefreshStats() {
    if (Page() == nullptr) return;
    ShowStats(u'A', Measure(busA_, LanSource::BusA));
    if (ui_->grboxStatBusB->isHidden()) return;
    if (GeneratorMode()) {
        // The generator's steps, without the padding after the last of them.
        ShowStats(u'B', LANStatCompute(GeneratorTable, GeneratorTableSize, LANStepPeriod));
        ++computations_;
    } else {
        ShowStats(u'B', Measure(busB_, LanSource::BusB));
    }
}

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
