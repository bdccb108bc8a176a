/*
 * Edits the name and colour of one logic line, with a live preview of both. The colour box holds
 * named colours, each carrying its QColor as item data, and ends with a "Custom..." entry that has
 * none. SetChannel loads a name and colour; every later edit of either runs FormShow, which
 * recolours the caption label and asks the preview panel to repaint. The panel's paint events go
 * through the event filter to pnboxLinePaint. lastIndex_ keeps the last real colour entry, so a
 * cancelled custom pick can return to it.
 */
#include "logic/TfmLANSetup.h"

#include "platform/dialogs/dialogs.h"
#include "ui_TfmLANSetup.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QSignalBlocker>

namespace quarvel {

namespace {

// One colour-box entry: the untranslated name handed to tr() and the colour stored as the item's
// data.
struct NamedColour {
    const char* name;
    QColor colour;
};

// Standard and extended colours with their names; the last item asks for any other colour.
const std::vector<NamedColour>& Colours() {
    // Built once on the first call and shared by every dialog; it holds 21 named colours, and
    // "Custom..." is appended separately by the constructor.
    static const std::vector<NamedColour> colours = {
        {"Black", QColor(0, 0, 0)},
        {"Maroon", QColor(128, 0, 0)},
        {"Green", QColor(0, 128, 0)},
        {"Olive", QColor(128, 128, 0)},
        {"Navy", QColor(0, 0, 128)},
        {"Purple", QColor(128, 0, 128)},
        {"Teal", QColor(0, 128, 128)},
        {"Gray", QColor(128, 128, 128)},
        {"Silver", QColor(192, 192, 192)},
        {"Red", QColor(255, 0, 0)},
        {"Lime", QColor(0, 255, 0)},
        {"Yellow", QColor(255, 255, 0)},
        {"Blue", QColor(0, 0, 255)},
        {"Fuchsia", QColor(255, 0, 255)},
        {"Aqua", QColor(0, 255, 255)},
        {"White", QColor(255, 255, 255)},
        {"Money Green", QColor(192, 220, 192)},
        {"Sky Blue", QColor(166, 202, 240)},
        {"Cream", QColor(255, 251, 240)},
        {"Medium Gray", QColor(160, 160, 164)},
        {"Orange", QColor(255, 128, 0)},
    };
    return colours;
}

// A 16x12 icon with a one-pixel black frame; the rectangle ends at 15,11 so that the pen lands on
// the last pixel row and column.
QPixmap Swatch(const QColor& c) {
    QPixmap pm(16, 12);
    pm.fill(c);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 15, 11);
    return pm;
}

} // namespace

TfmLANSetup::TfmLANSetup(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TfmLANSetup>()) {
    ui_->setupUi(this);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    for (const NamedColour& c : Colours())
        ui_->clboxColor->addItem(QIcon(Swatch(c.colour)), tr(c.name), c.colour);
    // Added after all named colours, so "Custom..." is always at count() - 1, which SetColour and
    // ColourChosen both rely on.
    ui_->clboxColor->addItem(tr("Custom..."));
    // Without the filter the panel would paint itself and the wave preview would never appear.
    ui_->pnboxLine->installEventFilter(this);
    // The name stays as typed: "Clk" and "CLK" are the user's choice (lists look names up case-blind).
    connect(ui_->edName, &QLineEdit::textEdited, this, [this] {
        edNameKeyUp();
        FormShow();
    });
    // activated is emitted only for user picks, not for setCurrentIndex, so SetColour's own
    // selection does not reopen the picker.
    connect(ui_->clboxColor, &QComboBox::activated, this, [this](int index) { ColourChosen(index); });
    connect(ui_->btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfmLANSetup::~TfmLANSetup() = default;

void TfmLANSetup::SetChannel(const QString& name, const QColor& colour) {
    ui_->edName->setText(name);
    // The text is set first, because SetColour ends in FormShow, which reads the name for the
    // preview label.
    SetColour(colour);
    edNameKeyUp();
    FormShow();
}

QString TfmLANSetup::Name() const {
    return ui_->edName->text();
}

QColor TfmLANSetup::Colour() const {
    return ui_->clboxColor->currentData().value<QColor>();
}

// Looks for the colour among all items except "Custom..." by comparing rgb() values. For example,
// (255, 128, 0) selects Orange at index 20, while (1, 2, 3) is inserted just before "Custom..." as
// "#010203" and becomes the selection. The blocker silences the box's signals during the insertion
// and selection.
void TfmLANSetup::SetColour(const QColor& colour) {
    QComboBox& box = *ui_->clboxColor;
    QSignalBlocker block(&box);
    int found = -1;
    for (int i = 0; i < box.count() - 1 && found < 0; ++i)
        if (box.itemData(i).value<QColor>().rgb() == colour.rgb()) found = i;
    if (found < 0) {
        // A colour of no name joins the list before "Custom...".
        found = box.count() - 1;
        box.insertItem(found, QIcon(Swatch(colour)), colour.name().toUpper(), colour);
    }
    box.setCurrentIndex(found);
    lastIndex_ = found;
    FormShow();
}

// Choosing "Custom..." opens the picker, seeded with black because that entry carries no colour
// data. Cancelling restores lastIndex_, so the box never rests on "Custom...".
void TfmLANSetup::ColourChosen(int index) {
    QComboBox& box = *ui_->clboxColor;
    if (index == box.count() - 1) {
        const std::optional<QColor> chosen = dialogs::ChooseColor(Colour().isValid() ? Colour() : Qt::black);
        if (chosen)
            SetColour(*chosen);
        else
            box.setCurrentIndex(lastIndex_);
        return;
    }
    lastIndex_ = index;
    FormShow();
}

void TfmLANSetup::FormShow() {
    QPalette p = ui_->lbName->palette();
    p.setColor(QPalette::WindowText, Colour());
    ui_->lbName->setPalette(p);
    ui_->lbName->setText(Name());
    ui_->pnboxLine->update();
}

void TfmLANSetup::edNameKeyUp() {
    // Runs on every edit and in SetChannel, so a channel loaded with an empty name starts with OK
    // disabled.
    ui_->btOK->setEnabled(!ui_->edName->text().isEmpty());
}

void TfmLANSetup::pnboxLinePaint(QPainter& painter) {
    // Fixed panel coordinates: high at y = 2, low at y = 18, drawn once per paint in the chosen
    // colour.
    static const QPolygon wave({QPoint(5, 18), QPoint(10, 18), QPoint(10, 2), QPoint(20, 2), QPoint(20, 18),
                                QPoint(60, 18), QPoint(60, 2), QPoint(65, 2), QPoint(65, 18), QPoint(70, 18),
                                QPoint(70, 2), QPoint(80, 2), QPoint(80, 18), QPoint(100, 18), QPoint(100, 2),
                                QPoint(120, 2), QPoint(120, 18), QPoint(125, 18)});
    painter.setPen(QPen(Colour(), 1));
    painter.drawPolyline(wave);
}

bool TfmLANSetup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->pnboxLine && event->type() == QEvent::Paint) {
        QPainter painter(ui_->pnboxLine);
        pnboxLinePaint(painter);
        // Returning true stops the panel's own paint handling after the wave has been drawn.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace quarvel
