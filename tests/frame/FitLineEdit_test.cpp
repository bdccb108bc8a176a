#include "frame/FitLineEdit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// Room an edit leaves for its text: its width less the frame and margins, taken from a plain line edit's
// size hint (17 "x" wide).
int TextRoom(const QLineEdit& edit, const QLineEdit& plain) {
    const int around =
        plain.sizeHint().width() - plain.fontMetrics().horizontalAdvance(QLatin1Char('x')) * 17;
    return edit.width() - around;
}

// At the window's smallest size, in the program's font and one 25 % larger, the edit still shows its
// widest text whole; a plain line edit is squeezed below a five-digit number there.
TEST(FitLineEdit, ShowsItsWidestTextAtTheSmallestSizeInAnyFont) {
    const QFont original = QApplication::font();
    for (double scale : {1.0, 1.25}) {
        QFont f = original;
        f.setPointSizeF(original.pointSizeF() * scale);
        QApplication::setFont(f);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(new QLabel("Uconst >"));
        auto* fit = new FitLineEdit();
        fit->setProperty("fitText", "00000");
        layout->addWidget(fit);
        auto* plain = new QLineEdit();
        layout->addWidget(plain);
        window.show();
        QApplication::processEvents();
        window.resize(window.minimumSizeHint());
        QApplication::processEvents();
        const int needed = fit->fontMetrics().horizontalAdvance(QStringLiteral("00000"));
        EXPECT_GE(TextRoom(*fit, *plain), needed) << scale;
        EXPECT_LT(TextRoom(*plain, *plain), needed) << scale;
        EXPECT_EQ(fit->sizeHint().width(), fit->minimumSizeHint().width()) << scale;
    }
    QApplication::setFont(original);
}

TEST(FitLineEdit, WithoutFitTextIsAPlainLineEdit) {
    FitLineEdit fit;
    QLineEdit plain;
    EXPECT_EQ(fit.sizeHint(), plain.sizeHint());
    EXPECT_EQ(fit.minimumSizeHint(), plain.minimumSizeHint());
}

} // namespace
