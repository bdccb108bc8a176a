/*
 * Builds the logic-analyser page from its generated form and wires it to the base page. The
 * constructor creates the 32 logic series on the page's chart and stacks them on a hidden level
 * axis. It also forwards the Run button's clicks to the base page's cyclic-run signal. Ctrl+A and
 * Ctrl+D first end any edit in the generator grid, and Ctrl+A then selects the whole step range.
 * Caption and info labels are found at run time by composed object names.
 */
#include "frame/LANPage.h"

#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "ui_LANPage.h"

#include <QKeyEvent>
#include <QLabel>

namespace quarvel {

int LANSeriesBaseLevel(int series) {
    // Series 0 sits at 15 and series 15 at 0; series 17 gets 15 - 17 % 16 = 14, the same level as
    // series 1.
    return 15 - series % 16;
}

LANPage::LANPage(QWidget* parent) : ModePage(parent), ui_(std::make_unique<Ui::LANPage>()) {
    ui_->setupUi(this);
    // Runs after setupUi, because the presets are looked up by the object names the form gives the
    // knobs.
    ApplyKnobPresets(*this);
    Chart& chart = *ui_->chLAN;
    for (int i = 0; i < kLANSeriesCount; ++i) {
        const QString name =
            QStringLiteral("srLAN_Ch%1%2").arg(i < 16 ? "" : "Add").arg(i % 16, 2, 10, QChar('0'));
        srLAN[i] = chart.AddSeries(SeriesKind::Logic, name);
        if (i >= 16) srLAN[i]->SetStyle(Qt::DotLine);
    }
    // The lines are stacked on a hidden level axis; only the time axis is shown.
    chart.LeftAxis().SetMinMax(0, 16);
    chart.LeftAxis().SetVisible(false);
    chart.RightAxis().SetVisible(false);

    ui_->strgridLANGenerator->horizontalHeader()->hide();
    ui_->strgridLANGenerator->verticalHeader()->hide();
    connect(ui_->sbLANRun, &QAbstractButton::clicked, this, [this] { ClickCyclicRun(ui_->sbLANRun); });
}

LANPage::~LANPage() = default;

Chart* LANPage::PageChart() const {
    return ui_->chLAN;
}

QAbstractButton* LANPage::CyclicRunButton() const {
    return ui_->sbLANRun;
}

bool LANPage::RunButtonDown() const {
    return ui_->sbLANRun->isChecked();
}

void LANPage::PageKeyDown(QKeyEvent* event) {
    // Only Control on its own counts, so Ctrl+Shift+A or Ctrl+Alt+D does nothing here.
    if (event->modifiers() != Qt::ControlModifier) return;
    if (event->key() == Qt::Key_A) {
        EndGeneratorEdit();
        SelectAllGeneratorSteps();
    } else if (event->key() == Qt::Key_D) {
        EndGeneratorEdit();
    }
}

void LANPage::ShowGeneratorInfo(int channel, const std::optional<QString>& text) {
    // A channel with no label of this name is ignored.
    auto* label = findChild<QLabel*>(QStringLiteral("lbPCAInfoCh%1").arg(channel));
    if (!label) return;
    if (text) {
        label->setText(*text);
        label->setToolTip(*text); // the label's room may be narrower than the text
    }
    // With no text the label is hidden but keeps its last text and tooltip.
    label->setVisible(text.has_value());
}

namespace {
QLabel* CaptionLabel(const QWidget& page, int line) {
    if (line < 0 || line > 15) return nullptr;
    return page.findChild<QLabel*>(
        QStringLiteral("lbLANCh%1%2Caption").arg(QChar(line < 8 ? u'A' : u'B')).arg(line % 8));
}
} // namespace

QString LANPage::LineCaption(int line) const {
    const QLabel* label = CaptionLabel(*this, line);
    return label ? label->text() : QString();
}

QColor LANPage::LineCaptionColour(int line) const {
    const QLabel* label = CaptionLabel(*this, line);
    // Black when the line is out of range or has no caption label.
    return label ? label->palette().color(label->foregroundRole()) : QColor(Qt::black);
}

void LANPage::EndGeneratorEdit() {
    // click() releases the button and runs its click handler, as a user's click does.
    if (ui_->spbtLANGeneratorSelectEdit->isChecked()) ui_->spbtLANGeneratorSelectEdit->click();
}

void LANPage::SelectAllGeneratorSteps() {
    QTableWidget& grid = *ui_->strgridLANGenerator;
    grid.clearSelection();
    // Selects rows 1 through kGeneratorSteps in columns 1 and 2; row 0 and column 0 stay
    // unselected.
    grid.setRangeSelected(QTableWidgetSelectionRange(1, 1, kGeneratorSteps, 2), true);
    // The selection read-out shows the same range, from step 1 to kGeneratorSteps.
    ui_->lbLANGeneratorSelectCell->setText(FormatText(MessageTextId::strSelectBy, {1, kGeneratorSteps}));
}

} // namespace quarvel
