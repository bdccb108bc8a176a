#include "frame/FitComboBox.h"

#include "support/layout_check.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// A list beside a button, as the alarm sounds window lays them out, at the window's smallest size.
struct Row {
    QWidget window;
    FitComboBox* box = new FitComboBox();
    QToolButton* button = new QToolButton();

    Row() {
        window.setObjectName("row");
        box->setObjectName("box");
        button->setObjectName("button");
        button->setText("Open...");
        box->addItems({"None", "1000 Hz, 2 beeps"});
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(button);
        window.show();
        Shrink();
    }
    void Shrink() {
        QApplication::processEvents();
        window.resize(window.minimumSizeHint());
        QApplication::processEvents();
    }
};

// After a larger font or longer item texts (another language) the list still gets the room of its longest
// item at the smallest size, and does not grow over the button beside it.
TEST(FitComboBox, KeepsRoomForItsLongestItemAfterFontAndTextChanges) {
    const QFont original = QApplication::font();
    {
        Row row;
        QFont larger = original;
        larger.setPointSizeF(original.pointSizeF() * 1.25);
        QApplication::setFont(larger);
        row.Shrink();
        EXPECT_GE(row.box->width(), row.box->sizeHint().width());
        EXPECT_FALSE(row.box->geometry().intersects(row.button->geometry()));
        QApplication::setFont(original);
    }
    {
        Row row;
        row.box->setItemText(1, "1000 Hz, 2 Pieptöne mit Pause");
        row.Shrink();
        const int needed = row.box->fontMetrics().horizontalAdvance(row.box->itemText(1));
        EXPECT_GE(row.box->width(), needed);
        EXPECT_TRUE(layout_check::LayoutProblems(&row.window).isEmpty())
            << layout_check::LayoutProblems(&row.window).join('\n').toStdString();
    }
}

} // namespace
