#pragma once
// The layout check every window passes: at the window's minimum size and at 1600x1000, with the program's
// font and with one 25 % larger, every shown caption fits its widget, no two shown sibling controls
// overlap, and every control meant to be shown is visible inside its window. Windows with tabs or stacked
// pages are checked on each page.
//
// A new window joins by being in ProgramWindows() (tests/app/layout_test.cpp walks that list); a window
// built outside it calls ExpectLayoutFits(window) in its own test.
//
// Widgets that are placed over others on purpose (chart overlays, drag handles) carry the dynamic property
// "layoutOverlay" = true, or are children of a widget that carries it; they are left out of the overlap
// test but their captions are still checked.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace layout_check {

inline QString Describe(const QWidget* w) {
    QString path;
    for (const QWidget* p = w; p != nullptr && !p->isWindow(); p = p->parentWidget())
        path.prepend(QLatin1Char('/') + (p->objectName().isEmpty()
                                             ? QString::fromLatin1(p->metaObject()->className())
                                             : p->objectName()));
    return path.isEmpty() ? w->objectName() : path;
}

inline bool IsOverlay(const QWidget* w) {
    for (const QWidget* p = w; p != nullptr && !p->isWindow(); p = p->parentWidget())
        if (p->property("layoutOverlay").toBool()) return true;
    return false;
}

// The widest line of a caption as drawn (mnemonic ampersands are not drawn).
inline int CaptionWidth(const QFontMetrics& fm, QString text) {
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

inline int CaptionLines(const QString& text) {
    return static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
}

// Room a button's style leaves for its caption.
inline QRect ButtonCaptionRect(const QAbstractButton* b) {
    QRect r = b->contentsRect();
    if (qobject_cast<const QToolButton*>(b) != nullptr) {
        const int m = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) / 2;
        return r.adjusted(m, 0, -m, 0);
    }
    if (qobject_cast<const QCheckBox*>(b) != nullptr || qobject_cast<const QRadioButton*>(b) != nullptr) {
        const int indicator = b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                              b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
        return r.adjusted(indicator, 0, 0, 0);
    }
    const int m = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) / 2;
    return r.adjusted(m, 0, -m, 0);
}

inline void CheckCaption(const QWidget* w, QStringList& problems) {
    const QFontMetrics fm = w->fontMetrics();
    QString text;
    QRect room;
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->wordWrap() || !l->pixmap().isNull() || l->text().isEmpty()) return;
        text = l->text();
        if (Qt::mightBeRichText(text)) {
            QTextDocument doc;
            doc.setHtml(text);
            text = doc.toPlainText();
        }
        room = l->contentsRect().adjusted(l->margin() + l->indent() * 0, l->margin(), -l->margin(),
                                          -l->margin());
    } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (b->text().isEmpty()) return;
        if (const auto* t = qobject_cast<const QToolButton*>(b);
            t && t->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        text = b->text();
        room = ButtonCaptionRect(b);
        if (!b->icon().isNull()) room.setLeft(room.left() + b->iconSize().width());
    } else if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        if (g->title().isEmpty()) return;
        text = g->title();
        room = g->rect().adjusted(4, 0, -4, 0);
    } else {
        return;
    }
    const int width = CaptionWidth(fm, text);
    const int height = fm.height() * CaptionLines(text);
    if (width > room.width() || height > room.height() + 1)
        problems << QStringLiteral("%1: caption \"%2\" needs %3x%4, has %5x%6")
                        .arg(Describe(w), text)
                        .arg(width)
                        .arg(height)
                        .arg(room.width())
                        .arg(room.height());
}

inline bool Shown(const QWidget* w) {
    return w->isVisible() && w->width() > 0 && w->height() > 0;
}

inline void CheckWidgetTree(const QWidget* parent, QStringList& problems) {
    std::vector<const QWidget*> shown;
    for (const QObject* o : parent->children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        if (w == nullptr || w->isWindow() || !Shown(w)) continue;
        shown.push_back(w);
    }
    for (const QWidget* w : shown) {
        CheckCaption(w, problems);
        if (!IsOverlay(w) && !parent->rect().contains(w->geometry()))
            problems << QStringLiteral("%1: %2 lies outside its parent %3")
                            .arg(Describe(w))
                            .arg(QStringLiteral("(%1,%2 %3x%4)")
                                     .arg(w->x())
                                     .arg(w->y())
                                     .arg(w->width())
                                     .arg(w->height()))
                            .arg(QStringLiteral("%1x%2").arg(parent->width()).arg(parent->height()));
        CheckWidgetTree(w, problems);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        if (IsOverlay(shown[i])) continue;
        for (size_t j = i + 1; j < shown.size(); ++j) {
            if (IsOverlay(shown[j])) continue;
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                problems << QStringLiteral("%1 overlaps %2").arg(Describe(shown[i]), Describe(shown[j]));
        }
    }
}

// True when the widget lies on a page of a tab or stacked widget that is not the page shown now: it is
// checked when its own page is.
inline bool OnAnotherPage(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w; p != nullptr && p != window; p = p->parentWidget()) {
        const auto* stack = qobject_cast<const QStackedWidget*>(p->parentWidget());
        if (stack != nullptr && stack->currentWidget() != p) return true;
    }
    return false;
}

inline void CheckMeantToBeShown(const QWidget* window, const QStringList& names, QStringList& problems) {
    for (const QString& name : names) {
        const auto* w = window->findChild<const QWidget*>(name);
        if (w == nullptr) {
            problems << name + QStringLiteral(": missing");
            continue;
        }
        if (OnAnotherPage(w, window)) continue;
        if (!w->isVisible()) {
            problems << name + QStringLiteral(": not shown");
            continue;
        }
        // Inside each ancestor up to the window: nothing cuts it away.
        for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
            const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
            if (!p->rect().contains(r)) {
                problems << name + QStringLiteral(": cut off by ") + Describe(p);
                break;
            }
            if (p == window) break;
        }
    }
}

// Every page of every tab widget and stacked widget of the window in turn, then the check.
inline void ForEachPage(QWidget* window, const std::function<void()>& check) {
    const QList<QTabWidget*> tabs = window->findChildren<QTabWidget*>();
    if (tabs.isEmpty()) {
        check();
        return;
    }
    QTabWidget* top = tabs.front();
    const int was = top->currentIndex();
    for (int i = 0; i < top->count(); ++i) {
        if (!top->isTabEnabled(i) || !top->isTabVisible(i)) continue;
        top->setCurrentIndex(i);
        QApplication::processEvents();
        check();
    }
    top->setCurrentIndex(was);
}

// Which window sizes a check visits: the minimum and 1600x1000, or the minimum alone (the check of each
// language).
enum class Sizes { MinimumAndLarge, MinimumOnly };

// The full check of one shown window; returns what is wrong, one line per fault, with the size and font
// it was found at.
inline QStringList LayoutProblems(QWidget* window, const QStringList& meantToBeShown = {},
                                  Sizes sizes = Sizes::MinimumAndLarge) {
    QStringList all;
    const QFont original = QApplication::font();
    for (double scale : {1.0, 1.25}) {
        QFont f = original;
        if (f.pointSizeF() > 0)
            f.setPointSizeF(original.pointSizeF() * scale);
        else
            f.setPixelSize(static_cast<int>(original.pixelSize() * scale));
        QApplication::setFont(f);
        QApplication::processEvents();
        const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
        std::vector<QSize> visit{minimum};
        if (sizes == Sizes::MinimumAndLarge) visit.push_back(QSize(1600, 1000).expandedTo(minimum));
        for (QSize size : visit) {
            window->resize(size);
            QApplication::processEvents();
            ForEachPage(window, [&] {
                QStringList problems;
                CheckWidgetTree(window, problems);
                CheckMeantToBeShown(window, meantToBeShown, problems);
                for (const QString& p : problems)
                    all << QStringLiteral("%1 at %2x%3, font x%4: %5")
                               .arg(window->objectName())
                               .arg(window->width())
                               .arg(window->height())
                               .arg(scale)
                               .arg(p);
            });
        }
    }
    QApplication::setFont(original);
    QApplication::processEvents();
    all.removeDuplicates();
    return all;
}

inline void ExpectLayoutFits(QWidget* window, const QStringList& meantToBeShown = {},
                             Sizes sizes = Sizes::MinimumAndLarge) {
    const QStringList problems = LayoutProblems(window, meantToBeShown, sizes);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

} // namespace layout_check
