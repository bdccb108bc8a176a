// Every test starts from the program-wide objects as main makes them, whatever ran before it in the same
// process (a test program runs as one process in shuffled order). The two runs of the case below each find
// them fresh and then leave every one changed, so whichever runs second fails when anything carries over.
#include "device/usb.h"
#include "device/usb_params.h"
#include "device/usb_workers.h"
#include "frame/ModePage.h"
#include "frame/dialog_filters.h"
#include "frame/frame_state.h"
#include "frame/language_select.h"
#include "frame/main_window_session.h"
#include "frame/program_end.h"
#include "frame/remarks.h"
#include "frame/skins.h"
#include "language/message_texts.h"
#include "platform/text/ansi_codec.h"
#include "platform/text/format.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>
#include <QStyle>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

using M = MessageTextId;

class ProgramWideState : public ::testing::TestWithParam<int> {};

// The application's look as the first of the two runs found it: the second must find the same.
struct Look {
    QPalette palette;
    QString style;
};
const Look& FirstLook() {
    static const Look look{QApplication::palette(), QApplication::style()->name()};
    return look;
}

TEST_P(ProgramWideState, EachTestFindsThemAsMainMakesThemAndLeavesNothingBehind) {
    // The session and the frame's other state.
    EXPECT_EQ(Session().settings, nullptr);
    EXPECT_EQ(Session().window, nullptr);
    EXPECT_TRUE(Session().recentFiles.entries().isEmpty());
    EXPECT_EQ(Session().frame.CurrentSkinName, FrameSettings().CurrentSkinName);
    for (int page : {kPageOsc, kPageFFT, kPageRec, kPageLAN})
        EXPECT_TRUE(PageRemark(page).isEmpty()) << page;
    EXPECT_TRUE(WiredFrameWindows().all.empty());
    EXPECT_FALSE(WiredFrameWindows().calibrationDeviceType);
    EXPECT_FALSE(LogicWindows().initTerminalGrids);
    EXPECT_FALSE(MainWindowDeviceStepsPending());
    EXPECT_FALSE(ProgramEndRequested());
    // The message texts at their compiled-in defaults (the chart language code "RU" among them).
    EXPECT_EQ(Text(M::strLangPreView), MessageTexts::defaultText(M::strLangPreView));
    // The text conventions and the device link.
    EXPECT_EQ(text::AnsiCodePage(), text::CodePage::Windows1251);
    EXPECT_EQ(text::DecimalSeparatorChar(), QLocale::system().decimalPoint().at(0));
    EXPECT_EQ(DeviceLink().AnalogRequestIndex, std::nullopt);
    EXPECT_FALSE(OscWorkerRunning());
    // Every file dialog offers the layout's filter until a language gives its own.
    for (const DialogFilterRow& row : DialogFilterTable())
        EXPECT_EQ(DialogFilter(QString::fromUtf8(row.dialog)), QString::fromUtf8(row.filter)) << row.dialog;
    // No skin yet: the knobs take the application's button face, and the application looks as it did.
    EXPECT_TRUE(AppliedSkinName().isEmpty());
    EXPECT_FALSE(InstalledFrameState().skin.buttonFace.has_value());
    EXPECT_EQ(ActiveSkinButtonFace(), QApplication::palette().color(QPalette::Active, QPalette::Button));
    EXPECT_TRUE(QApplication::palette() == FirstLook().palette);
    EXPECT_EQ(QApplication::style()->name(), FirstLook().style);
    // No translation of Qt's own dialogs.
    EXPECT_EQ(InstalledFrameState().chartTranslator, nullptr);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");

    Session().recentFiles.AddRecentFile(QStringLiteral("left behind.osc"));
    Session().frame.CurrentSkinName = QStringLiteral("QuarvelSkin03");
    SetPageRemark(kPageRec, QStringLiteral("left behind"));
    FrameWindows windows;
    windows.calibrationDeviceType = [] { return QStringLiteral("left behind"); };
    SetFrameWindows(std::move(windows));
    LogicWindowCalls calls;
    calls.initTerminalGrids = [] {};
    SetLogicWindowCalls(std::move(calls));
    RequestProgramEnd();
    EXPECT_TRUE(Messages().set(M::strLangPreView, QStringLiteral("EN")));
    text::SetAnsiCodePage(text::CodePage::Windows1252);
    text::SetDecimalSeparatorChar(QLocale::system().decimalPoint().at(0) == u',' ? u'.' : u',');
    AnalogRequestRecord(ParamRequest{RequestSetAnalogParams, std::nullopt, 7});
    const DialogFilterRow& dialog = DialogFilterTable().front();
    SetDialogFilter(QString::fromUtf8(dialog.dialog), QStringLiteral("left behind|*.left"));
    // A skin whose palette differs from the application's own in its button face.
    ASSERT_TRUE(ApplySkin(QStringLiteral("QuarvelSkin03"), nullptr));
    ASSERT_NE(QApplication::palette().color(QPalette::Active, QPalette::Button),
              FirstLook().palette.color(QPalette::Active, QPalette::Button));
    // Qt's German translation where it is installed; else a translator that knows no text.
    if (InstallChartTranslation(QStringLiteral("GE"), QtTranslationsFolder()).isEmpty()) {
        InstalledFrameState().chartTranslator = std::make_unique<QTranslator>();
        QCoreApplication::installTranslator(InstalledFrameState().chartTranslator.get());
    }
}

INSTANTIATE_TEST_SUITE_P(TwoRuns, ProgramWideState, ::testing::Values(1, 2));

} // namespace
