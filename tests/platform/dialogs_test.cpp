#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/qt_dialogs.h"
#include "support/fake_dialogs.h"

#include <gtest/gtest.h>

using namespace quarvel::dialogs;

namespace {

TEST(Dialogs, QtDialogsServeWhenNothingIsInstalled) {
    EXPECT_NE(dynamic_cast<QtDialogs*>(&Dialogs()), nullptr);
}

TEST(Dialogs, FakeRecordsRequestsAndAnswersFromItsScript) {
    FakeDialogs fake;
    fake.answers = {Answer::No};
    fake.saveFiles = {QString("/tmp/a.dat")};

    EXPECT_EQ(ShowMessage("Replace?", "Quarvel", Icon::Question, Yes | No), Answer::No);
    EXPECT_EQ(ShowMessage("Done", "Quarvel"), Answer::None); // script ran dry
    EXPECT_EQ(SaveFile({"Save", "Data files (*.dat)|*.DAT", "/tmp", "", "dat"}), QString("/tmp/a.dat"));
    EXPECT_EQ(OpenFile({"Open", "", "", "", ""}), std::nullopt); // no script: cancelled

    ASSERT_EQ(fake.messages.size(), 2u);
    EXPECT_EQ(fake.messages[0].text, "Replace?");
    EXPECT_EQ(fake.messages[0].icon, Icon::Question);
    EXPECT_EQ(fake.messages[0].buttons, Buttons(Yes | No));
    ASSERT_EQ(fake.saveRequests.size(), 1u);
    EXPECT_EQ(fake.saveRequests[0].defaultExtension, "dat");
    EXPECT_EQ(fake.openRequests.size(), 1u);
}

TEST(Dialogs, InputBoxGivesItsDefaultOnCancelAndColourDialogNothing) {
    FakeDialogs fake;
    fake.inputs = {QString("typed"), std::nullopt};
    fake.colors = {QColor(1, 2, 3)};

    EXPECT_EQ(InputBox("Caption", "Prompt:", "old"), "typed");
    EXPECT_EQ(InputBox("Caption", "Prompt:", "old"), "old"); // cancelled
    EXPECT_EQ(ChooseColor(QColor(255, 128, 0)), QColor(1, 2, 3));
    EXPECT_EQ(ChooseColor(QColor(0, 0, 0)), std::nullopt); // script ran dry: cancelled

    ASSERT_EQ(fake.inputRequests.size(), 2u);
    EXPECT_EQ(fake.inputRequests[0].prompt, "Prompt:");
    EXPECT_EQ(fake.inputRequests[1].defaultText, "old");
    ASSERT_EQ(fake.colorRequests.size(), 2u);
    EXPECT_EQ(fake.colorRequests[0], QColor(255, 128, 0));
}

TEST(Dialogs, FakesNestAndRestoreThePreviousProvider) {
    FakeDialogs outer;
    {
        FakeDialogs inner;
        ShowMessage("inner", "");
        EXPECT_EQ(inner.messages.size(), 1u);
    }
    ShowMessage("outer", "");
    EXPECT_EQ(outer.messages.size(), 1u);
}

TEST(Dialogs, FiltersTakeQtForm) {
    const std::pair<QString, QString> cases[] = {
        // The description's own brackets take the other cases: one pair, not two.
        {"Text files (*.txt)|*.TXT|All files (*.*)|*.*", "Text files (*.txt *.TXT);;All files (*.*)"},
        {"Settings files (*.ini)|*.INI|All files (*.*)|*.*", "Settings files (*.ini *.INI);;All files (*.*)"},
        {"Data (*.dat;*.bin)|*.dat;*.BIN", "Data (*.dat *.bin *.BIN)"},
        {"Pictures (*.png)|*.bmp", "Pictures (*.png) (*.bmp)"},
        {"Text files (*.txt)|*.txt", "Text files (*.txt)"},
        {"Vector graphic files(*.emf)|*.emf", "Vector graphic files(*.emf)"},
        {"Data (*.dat;*.bin)|*.dat;*.bin", "Data (*.dat;*.bin)"},
        {"", ""},
        {"Missing patterns", ""},
    };
    for (const auto& [vcl, qt] : cases)
        EXPECT_EQ(ToQtFilter(vcl), qt) << vcl.toStdString();
}

} // namespace
