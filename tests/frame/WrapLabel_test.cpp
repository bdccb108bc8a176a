#include "frame/WrapLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

const char* const kLongText =
    "To work with the device the program needs access to it. To simplify it allow the Setup to "
    "install a device access rule, so that the device can be used without administrator "
    "rights. The system will ask for the administrator's password once.";

// A window holding a wrapped label above a check box, shrunk to its smallest size.
template <class Label> struct Shrunk {
    QWidget window;
    Label* label = new Label(QString::fromLatin1(kLongText));

    Shrunk() {
        label->setWordWrap(true);
        label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 40);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(label);
        layout->addWidget(new QCheckBox("Create the shortcut on the Desktop"));
        window.show();
        Resize();
    }
    void Resize() {
        QApplication::processEvents();
        window.resize(window.minimumSizeHint());
        QApplication::processEvents();
    }
    bool AllLinesShown() const { return label->height() >= label->heightForWidth(label->width()); }
};

// At the window's smallest size every line of the text is shown, also after a longer text (another
// language) and in a larger font; a plain QLabel gets one line there.
TEST(WrapLabel, ShowsEveryLineAtTheWindowsSmallestSize) {
    Shrunk<QLabel> plain;
    EXPECT_FALSE(plain.AllLinesShown());

    Shrunk<WrapLabel> wrap;
    EXPECT_TRUE(wrap.AllLinesShown());
    wrap.label->setText(wrap.label->text() + " " + wrap.label->text());
    wrap.Resize();
    EXPECT_TRUE(wrap.AllLinesShown());

    const QFont original = QApplication::font();
    QFont larger = original;
    larger.setPointSizeF(original.pointSizeF() * 1.25);
    QApplication::setFont(larger);
    wrap.Resize();
    EXPECT_TRUE(wrap.AllLinesShown());
    QApplication::setFont(original);
}

} // namespace
