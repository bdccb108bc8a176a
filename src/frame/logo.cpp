/*
 * Builds and runs the start-up splash window. ShowSplash creates it into the global fmLogo and
 * pumps events until it is exposed; setProgress repaints at once while start-up blocks the event
 * loop; FreeSplash deletes it immediately. DrawSplashPicture paints the picture in code, sized to
 * match the window's fixed 480 x 208.
 */
#include "frame/logo.h"

#include "ui_logo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <numbers>

namespace quarvel {

TfmLogo* fmLogo = nullptr;

// Centred on the primary screen's available area; without a primary screen it keeps its default
// position.
TfmLogo::TfmLogo(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TfmLogo>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(480, 208);
    ui->imLogo->setPixmap(DrawSplashPicture());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfmLogo::~TfmLogo() {
    // Clears the global only when it still points here, so a later splash stored in fmLogo is not
    // cleared by mistake.
    if (fmLogo == this) fmLogo = nullptr;
}

void TfmLogo::setProgress(int percent, const QString& caption) {
    ui->tntProgress->setValue(percent);
    ui->tntLabel->setText(caption);
    if (isVisible()) repaint();
}

int TfmLogo::progress() const {
    return ui->tntProgress->value();
}
QString TfmLogo::caption() const {
    return ui->tntLabel->text();
}

TfmLogo* ShowSplash() {
    fmLogo = new TfmLogo();
    fmLogo->show();
    // The start-up steps that follow keep the event loop from running: let the window system map the
    // splash and deliver its first paint now, or it stays black until the start-up ends.
    QDeadlineTimer deadline(1000);
    // Waits at most 1000 ms, in 10 ms slices, and leaves user input unprocessed so no clicks are
    // handled mid start-up.
    while (!(fmLogo->windowHandle() && fmLogo->windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    fmLogo->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return fmLogo;
}

void FreeSplash() {
    if (!fmLogo) return;
    TfmLogo* logo = fmLogo;
    // The global is cleared before the delete, so nothing can reach the window while it is
    // destroyed.
    fmLogo = nullptr;
    logo->hide();
    // Freed at once: called from another window's handler, and a deferred delete posted before the event
    // loop starts would wait for a loop level that never comes.
    delete logo;
}

QPixmap DrawSplashPicture() {
    const int w = 480, h = 208;
    QPixmap picture(w, h);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient background(0, 0, 0, h);
    background.setColorAt(0.0, QColor(18, 32, 58));
    background.setColorAt(0.8, QColor(8, 14, 28));
    background.setColorAt(1.0, QColor(4, 8, 16));
    p.fillRect(0, 0, w, h, background);

    // A screen graticule behind the traces, above the text and progress band.
    const QRect screen(240, 18, 220, 140);
    p.setPen(QPen(QColor(60, 90, 120), 1, Qt::DotLine));
    // Ten columns and eight rows: only the inner lines are drawn here, every 22 px across and 17
    // px down (140 / 8, rounded down), and drawRect adds the border.
    for (int i = 1; i < 10; ++i)
        p.drawLine(screen.left() + i * screen.width() / 10, screen.top(),
                   screen.left() + i * screen.width() / 10, screen.bottom());
    for (int i = 1; i < 8; ++i)
        p.drawLine(screen.left(), screen.top() + i * screen.height() / 8, screen.right(),
                   screen.top() + i * screen.height() / 8);
    p.setPen(QPen(QColor(90, 130, 170), 1));
    p.drawRect(screen);

    // Channel A: a sine, channel B: a damped sine, then two logic lines.
    QPainterPath sine, damped;
    for (int x = 0; x <= screen.width(); ++x) {
        const double t = x / double(screen.width());
        // Across the 220 px the sine makes two full periods and the damped one 5.5, shrinking to
        // exp(-2.5), about 0.08, of its amplitude at the right edge.
        const double a = std::sin(t * 4 * std::numbers::pi);
        const double b = std::exp(-2.5 * t) * std::sin(t * 11 * std::numbers::pi);
        const QPointF pa(screen.left() + x, screen.top() + 38 - 26 * a);
        const QPointF pb(screen.left() + x, screen.top() + 82 - 22 * b);
        if (x == 0) {
            sine.moveTo(pa);
            damped.moveTo(pb);
        } else {
            sine.lineTo(pa);
            damped.lineTo(pb);
        }
    }
    p.setPen(QPen(QColor(235, 70, 60), 2));
    p.drawPath(sine);
    p.setPen(QPen(QColor(80, 150, 255), 2));
    p.drawPath(damped);
    // Antialiasing is off so the 1 px logic steps stay sharp; it is turned back on for the text.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(90, 220, 120), 1));
    for (int line = 0; line < 2; ++line) {
        const int base = screen.top() + 122 + line * 12;
        const int period = line == 0 ? 22 : 44;
        QPolygon stairs;
        // Square waves with half-periods of 11 and 22 px. Each point pair draws a vertical edge,
        // from the previous level to the new one. Odd half-periods are high (base - 7): at x = 11
        // on the first line, 11 / 11 = 1 is odd, so high.
        for (int x = 0; x <= screen.width(); x += period / 2) {
            const int level = ((x / (period / 2)) % 2) ? base - 7 : base;
            stairs << QPoint(screen.left() + x, stairs.isEmpty() ? level : stairs.last().y())
                   << QPoint(screen.left() + x, level);
        }
        stairs << QPoint(screen.right(), stairs.last().y());
        p.drawPolyline(stairs);
    }
    p.setRenderHint(QPainter::Antialiasing);

    // The name.
    QFont title(QStringLiteral("Verdana"));
    title.setPixelSize(38);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(235, 240, 250));
    p.drawText(QRect(24, 40, 210, 48), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quarvel"));
    QFont subtitle(QStringLiteral("Verdana"));
    subtitle.setPixelSize(18);
    p.setFont(subtitle);
    p.setPen(QColor(150, 190, 230));
    p.drawText(QRect(26, 88, 210, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("basic 3.82"));
    QFont small(QStringLiteral("Verdana"));
    small.setPixelSize(10);
    p.setFont(small);
    p.setPen(QColor(120, 140, 165));
    p.drawText(QRect(26, 118, 210, 40), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Oscilloscope, spectrum analyzer,\nrecorder and logic analyzer"));
    return picture;
}

} // namespace quarvel
