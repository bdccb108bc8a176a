/*
 * Manages the caption label of each logic-analyser channel. A label's text is the channel's name,
 * and its palette's WindowText is the channel's colour. Each label carries its channel index in
 * the "Tag" property, and an event filter turns a left click into lbLANChA0CaptionClick, which
 * runs a TfmLANSetup dialog. Every change goes through one path: CurrentSetup reads all the
 * labels, one entry is altered, and ApplySetup writes the labels, the series colours and the
 * page's names back, then calls Refresh. The Open and Save buttons read and write the same
 * LanChannelSetup through a file. LANLayoutCaptions runs again on every chart resize so that each
 * caption stays level with its line.
 */
#include "logic/LANChannelCaptions.h"
#include "frame/dialog_filters.h"

#include "frame/TfmMain.h"
#include "frame/file_dialogs.h"
#include "frame/file_refusal_dialog.h"
#include "language/message_texts.h"
#include "logic/LANInstrumentPage.h"
#include "logic/TfmLANSetup.h"
#include "platform/chart/chart.h"
#include "platform/dialogs/dialogs.h"
#include "ui_LANInstrumentPage.h"
#include "ui_TfmLANSetup.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>

namespace quarvel {

namespace {

using M = MessageTextId;
// These names are the keys that remember each dialog's last folder, and they are also passed to
// FileDialogRequest.
constexpr const char* kCaptionsOpenDialog = "odOpenLANSetup";
constexpr const char* kCaptionsSaveDialog = "sdSaveLANSetup";
// The caption column's width in the page's layout: room for the default names.
constexpr int kCaptionColumnLeast = 70;

void SetTextColour(QWidget* w, const QColor& c) {
    // The label palette is the only place a channel's colour is stored, and Colour() reads it back
    // from WindowText.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

} // namespace

LanChannelCaptions::LanChannelCaptions(LANInstrumentPage& page) : QObject(&page), page_(page) {
    // By default the dialog runs modally and counts only Accepted as a yes. Callers may replace
    // this function.
    runDialog = [](TfmLANSetup& dialog) { return dialog.exec() == QDialog::Accepted; };
    for (int i = 0; i < kLANChannels; ++i) {
        QLabel* label = page_.CaptionLabels()[static_cast<size_t>(i)];
        // eventFilter uses Tag to tell caption labels from other widgets, and
        // lbLANChA0CaptionClick uses it as the channel index.
        label->setProperty("Tag", i);
        label->setCursor(Qt::PointingHandCursor);
        label->setToolTip(tr("Click to name the line and choose its colour"));
        label->installEventFilter(this);
        LANCaptionLabels[static_cast<size_t>(i)] = label;
        // SetColour also colours series i and i + 16, so page_.Series() must already hold both by
        // the time the constructor runs.
        SetColour(i, LANDefaultChannelColour(i)); // the design colours, until the settings say otherwise
    }
    // The setup file's buttons sit in the column beside the chart, under the search.
    const Ui::LANInstrumentPage& u = page_.ui();
    u.grboxLANSetupFile->setTitle(tr("Line names"));
    open_ = u.sbOpenLANSetup;
    open_->setText(tr("Open"));
    open_->setToolTip(tr("Load the lines' names and colours from a file"));
    save_ = u.sbSaveLANSetup;
    save_->setText(tr("Save"));
    save_->setToolTip(tr("Save the lines' names and colours to a file"));
    connect(open_, &QAbstractButton::clicked, this, [this] { sbOpenLANSetupClick(); });
    connect(save_, &QAbstractButton::clicked, this, [this] { sbSaveLANSetupClick(); });
    // The captions' margins follow the chart's plot area, so they are laid out again after every
    // chart resize.
    connect(page_.ui().chLAN, &Chart::Resized, this, [this] { LANLayoutCaptions(); });
}

QColor LanChannelCaptions::Colour(int channel) const {
    const QLabel* l = LANCaptionLabels[static_cast<size_t>(channel)];
    return l->palette().color(QPalette::WindowText);
}

void LanChannelCaptions::SetColour(int channel, const QColor& colour) {
    SetTextColour(LANCaptionLabels[static_cast<size_t>(channel)], colour);
    // Each channel colours two series: for example, channel 3 colours series 3 and series 19.
    page_.Series()[static_cast<size_t>(channel)]->SetColor(colour);
    page_.Series()[static_cast<size_t>(channel + 16)]->SetColor(colour);
}

void LanChannelCaptions::Refresh() {
    // The frequency generator's labels beside B.0-B.4 wear those lines' colours.
    const Ui::LANInstrumentPage& u = page_.ui();
    QLabel* PCAInfoLabels[5] = {u.lbPCAInfoCh0, u.lbPCAInfoCh1, u.lbPCAInfoCh2, u.lbPCAInfoCh3,
                                u.lbPCAInfoCh4};
    for (int i = 0; i < 5; ++i)
        SetTextColour(PCAInfoLabels[i], Colour(8 + i));
    LANLayoutCaptions();
    page_.LANRefreshChannelCombos();
    page_.ui().chLAN->update();
}

// The label texts were already filled in from the settings. Re-setting each label's own colour
// pushes that colour on to its two series.
void LanChannelCaptions::LANApplyChannelCaptions() {
    // The settings file's section ch was read into the captions: the names follow them.
    for (int i = 0; i < kLANChannels; ++i) {
        page_.SetChannelName(i, LANCaptionLabels[static_cast<size_t>(i)]->text());
        SetColour(i, Colour(i));
    }
    Refresh();
}

LanChannelSetup LanChannelCaptions::CurrentSetup() const {
    LanChannelSetup s;
    for (int i = 0; i < kLANChannels; ++i) {
        s.names[static_cast<size_t>(i)] = LANCaptionLabels[static_cast<size_t>(i)]->text();
        s.colours[static_cast<size_t>(i)] = Colour(i);
    }
    return s;
}

// Each channel's label, series colours and page name are written before Refresh, so the combos
// that Refresh rebuilds show the new names.
void LanChannelCaptions::ApplySetup(const LanChannelSetup& setup) {
    for (int i = 0; i < kLANChannels; ++i) {
        const auto k = static_cast<size_t>(i);
        LANCaptionLabels[k]->setText(setup.names[k]);
        SetColour(i, setup.colours[k]);
        page_.SetChannelName(i, setup.names[k]);
    }
    Refresh();
}

bool LanChannelCaptions::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        // Only a left-button press on a label that has a Tag is consumed; returning true keeps the
        // label from handling the press as well. Every other event is passed on.
        auto* label = qobject_cast<QLabel*>(watched);
        if (label != nullptr && label->property("Tag").isValid() &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            lbLANChA0CaptionClick(label);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void LanChannelCaptions::SetSetupDialog(TfmLANSetup* dialog) {
    setupDialog_ = dialog;
}

void LanChannelCaptions::lbLANChA0CaptionClick(QLabel* caption) {
    const int c = caption->property("Tag").toInt();
    // If a Tag is outside 0..kLANChannels-1, the click is ignored.
    if (c < 0 || c >= kLANChannels) return;
    // setupDialog_ is a QPointer, so it turns null if the program's dialog is destroyed. In that
    // case one dialog of this object's own, parented to the page, is created on first use and then
    // reused.
    TfmLANSetup* dialog = setupDialog_.data();
    if (dialog == nullptr) {
        if (ownDialog_ == nullptr) ownDialog_ = new TfmLANSetup(&page_);
        dialog = ownDialog_;
    }
    dialog->SetChannel(caption->text(), Colour(c));
    // Cancelling the dialog leaves the names and colours unchanged.
    if (!runDialog(*dialog)) return;
    // A single channel's edit goes through the full CurrentSetup/ApplySetup path, so its name and
    // colours are written in the same way as a file load.
    LanChannelSetup setup = CurrentSetup();
    setup.names[static_cast<size_t>(c)] = dialog->Name();
    setup.colours[static_cast<size_t>(c)] = dialog->Colour();
    ApplySetup(setup);
}

void LanChannelCaptions::sbSaveLANSetupClick() {
    dialogs::FileRequest request =
        FileDialogRequest(page_.Folders(), QLatin1String(kCaptionsSaveDialog), CommandTitle(save_));
    request.defaultExtension = QStringLiteral("txt");
    const std::optional<QString> chosen = dialogs::SaveFile(request);
    if (!chosen) return;
    QString path = *chosen;
    // The test looks for ".TXT" anywhere in the path, ignoring case. So "lines" becomes
    // "lines.txt", while "a.txt.old" is left as it is.
    if (!path.toUpper().contains(QLatin1String(".TXT"))) path += QLatin1String(".txt");
    if (QFileInfo::exists(path) &&
        dialogs::ShowMessage(FormatText(M::strReplaceFile, {path}), QString(), dialogs::Icon::Question,
                             dialogs::Yes | dialogs::No) != dialogs::Answer::Yes)
        return;
    // The folder is remembered before writing, so it is kept even if the write then fails.
    page_.Folders().rememberFileFolder(QLatin1String(kCaptionsSaveDialog), path);
    const LanSetupFileResult r = LANWriteChannelSetup(path, CurrentSetup());
    if (!r.ok)
        dialogs::ShowMessage(FormatText(M::strErrDataToSave, {path, r.error}), QString(),
                             dialogs::Icon::Error);
    if (page_.isVisible()) page_.setFocus();
}

void LanChannelCaptions::sbOpenLANSetupClick() {
    const dialogs::FileRequest request =
        FileDialogRequest(page_.Folders(), QLatin1String(kCaptionsOpenDialog), CommandTitle(open_));
    const std::optional<QString> chosen = dialogs::OpenFile(request);
    if (!chosen) return;
    page_.Folders().rememberFileFolder(QLatin1String(kCaptionsOpenDialog), *chosen);
    // LANReadChannelSetup fills a copy of the current setup. That copy is applied only when the
    // read succeeds.
    LanChannelSetup setup = CurrentSetup();
    // A file that cannot be read leaves the names and colours as they are.
    if (const LanSetupFileResult r = LANReadChannelSetup(*chosen, setup); !r.ok) {
        ShowFileRefusal(*chosen, r.error);
        return;
    }
    ApplySetup(setup);
    if (page_.isVisible()) page_.setFocus();
}

void LanChannelCaptions::LANLayoutCaptions() {
    // Each caption's row spans one line's level beside the chart's plot: margins above and below the plot,
    // sixteen equal rows between.
    QWidget* column =
        LANCaptionLabels[0]->parentWidget() ? LANCaptionLabels[0]->parentWidget()->parentWidget() : nullptr;
    auto* layout = column ? qobject_cast<QBoxLayout*>(column->layout()) : nullptr;
    Chart* chart = page_.ui().chLAN;
    if (layout == nullptr || chart == nullptr) return;
    const QRect plot = chart->PlotRect();
    // An empty plot area has no rows to match, so the layout is left alone.
    if (plot.height() <= 0) return;
    // The chart is never so low that a line's level is lower than its caption.
    int caption = 0;
    for (const QLabel* label : LANCaptionLabels)
        caption = std::max(caption, label->minimumSizeHint().height());
    // The chart's minimum height is one caption height per channel plus the chart's height outside
    // the plot. For example, with 16 captions 17 px high and 40 px outside the plot, the minimum
    // is 16 × 17 + 40 = 312.
    const int least = kLANChannels * caption + (chart->height() - plot.height());
    if (chart->minimumHeight() != least) chart->setMinimumHeight(least);
    // top is the distance from the column's top down to the plot's top, and bottom is the distance
    // from the plot's bottom to the column's bottom. Both are measured in the coordinates of the
    // column's parent.
    const int top = chart->mapTo(column->parentWidget(), plot.topLeft()).y() - column->y();
    const int bottom =
        column->height() - (chart->mapTo(column->parentWidget(), plot.bottomLeft()).y() - column->y());
    const QMargins m = layout->contentsMargins();
    // The margins are only set when both are non-negative and at least one has changed, so an
    // unchanged layout is not set again.
    if (top >= 0 && bottom >= 0 && (m.top() != top || m.bottom() != bottom))
        layout->setContentsMargins(m.left(), top, m.right(), bottom);
    // The column is as wide as its widest caption needs, never narrower than it was laid out.
    int widest = 0;
    for (int i = 0; i < layout->count(); ++i)
        if (const QWidget* row = layout->itemAt(i)->widget())
            widest = std::max(widest, row->sizeHint().width());
    // For example, a widest row of 50 px with 4 px margins on each side gives max(70, 58) = 70.
    const int width = std::max(kCaptionColumnLeast, widest + m.left() + m.right());
    if (column->minimumWidth() != width || column->maximumWidth() != width) column->setFixedWidth(width);
    // Zero spacing and an equal stretch for every row divide the height between the margins into
    // equal rows, one for each line.
    layout->setSpacing(0);
    for (int i = 0; i < layout->count(); ++i)
        layout->setStretch(i, 1);
}

} // namespace quarvel
