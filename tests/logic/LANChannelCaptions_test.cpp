/*
 * Tests the channel caption column of the LAN instrument page through the LanChannelCaptions
 * object the page owns. Each test shows a page with an empty acquisition and drives the captions
 * through their click handlers. The TfmLANSetup dialog is replaced by a runDialog lambda, and file
 * dialogs are answered from FakeDialogs queues. The tests then check names and colours in
 * captions, channel combo lists, chart series and the messages shown. Setups move between file and
 * page as LanChannelSetup values, holding one name and one colour per channel, via CurrentSetup
 * and ApplySetup.
 */
#include "language/message_texts.h"
#include "logic/LANChannelCaptions.h"

#include "frame/lan_channel_settings.h"
#include "logic/LANInstrumentPage.h"
#include "logic/TfmLANSetup.h"
#include "platform/chart/chart.h"
#include "support/damaged_text_files.h"
#include "support/fake_dialogs.h"
#include "support/temp_home.h"
#include "ui_LANInstrumentPage.h"
#include "ui_TfmLANSetup.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

class CaptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The page is sized, shown and given an event pass, so that the geometry tests see a real
        // layout.
        page.SetAcquisition({});
        page.resize(1300, 800);
        page.show();
        QApplication::processEvents();
    }
    LanChannelCaptions& caps() { return page.Captions(); }

    // The file dialogs start in working folders, made in the program folder as they are asked for.
    TempHome home;
    // home and dialogs are declared before page, so they are built before it and destroyed after
    // it.
    FakeDialogs dialogs;
    LANInstrumentPage page;
};

TEST_F(CaptionsTest, RenamingThroughTheDialogReachesEveryList) {
    Ui::LANInstrumentPage& pc = page.ui();
    pc.cbLANPassImpulsCh->setCurrentIndex(2);
    QComboBox busB;
    page.LANFillChannelCombo(&busB, true, false);
    busB.setCurrentIndex(4);
    int renamed = 0;
    // Each rename signal refills the bus B list, so the test can check that a refill keeps both
    // its B names and its selection.
    QObject::connect(&page, &LANInstrumentPage::ChannelNamesChanged, [&] {
        ++renamed;
        page.LANFillChannelCombo(&busB, true, false);
    });
    // runDialog stands in for the modal dialog. Its return value decides whether the edited name
    // and colour are taken.
    caps().runDialog = [](TfmLANSetup& d) {
        EXPECT_EQ(d.Name(), "A.0");
        d.ui().edName->setText("CLK");
        d.SetColour(QColor(0, 128, 0));
        return true;
    };
    caps().lbLANChA0CaptionClick(caps().Caption(0));
    EXPECT_EQ(caps().Caption(0)->text(), "CLK");
    EXPECT_EQ(page.ChannelNames()[0], "CLK");
    EXPECT_EQ(pc.cbLANPassImpulsCh->itemText(0), "CLK");
    // The rename rewrites item texts without moving the chosen index.
    EXPECT_EQ(pc.cbLANPassImpulsCh->currentIndex(), 2);
    EXPECT_EQ(pc.cbLANTriggerEdgeCh->itemText(0), "CLK");
    EXPECT_EQ(renamed, 1);
    EXPECT_EQ(busB.itemText(0), "B.0"); // a bus-B list stays B
    EXPECT_EQ(busB.currentIndex(), 4);
    EXPECT_EQ(page.Series()[0]->Color(), QColor(0, 128, 0));
    // Channel 0's colour reaches series 0 and series 16, so each channel drives two series, 16
    // apart.
    EXPECT_EQ(page.Series()[16]->Color(), QColor(0, 128, 0));
    // Cancel changes nothing.
    caps().runDialog = [](TfmLANSetup& d) {
        d.ui().edName->setText("XXX");
        return false;
    };
    caps().lbLANChA0CaptionClick(caps().Caption(0));
    EXPECT_EQ(page.ChannelNames()[0], "CLK");
}

TEST_F(CaptionsTest, EmptyNameDisablesOk) {
    TfmLANSetup d;
    d.SetChannel("B.3", Qt::blue);
    EXPECT_TRUE(d.ui().btOK->isEnabled());
    d.ui().edName->clear();
    // setText does not emit textEdited, so the test emits it by hand to run the dialog's check on
    // OK.
    emit d.ui().edName->textEdited(QString());
    EXPECT_FALSE(d.ui().btOK->isEnabled());
    d.ui().edName->setText("d");
    emit d.ui().edName->textEdited("d");
    EXPECT_TRUE(d.ui().btOK->isEnabled());
}

TEST_F(CaptionsTest, ANameKeepsWhatTheUserTyped) {
    TfmLANSetup d;
    d.SetChannel("B.3", Qt::blue);
    d.ui().edName->setText("MiSo 1");
    // Case and inner spaces are kept as typed, and lbName mirrors the edit.
    emit d.ui().edName->textEdited("MiSo 1");
    EXPECT_EQ(d.Name(), "MiSo 1");
    EXPECT_EQ(d.ui().lbName->text(), "MiSo 1");
}

TEST_F(CaptionsTest, SetupFileRoundTripAndGeneratorLabels) {
    QTemporaryDir dir;
    LanChannelSetup s = caps().CurrentSetup();
    s.names[9] = "SDA";
    s.colours[9] = QColor(10, 20, 30);
    caps().ApplySetup(s);
    // Channel 9's colour reaches the lbPCAInfoCh1 label as its text colour.
    EXPECT_EQ(page.ui().lbPCAInfoCh1->palette().color(QPalette::WindowText), QColor(10, 20, 30));
    dialogs.saveFiles.push_back(dir.filePath("lines"));
    // The dialog answers "lines" without an extension, and the file is written as lines.txt.
    caps().sbSaveLANSetupClick();
    ASSERT_TRUE(QFile::exists(dir.filePath("lines.txt")));
    // All names and colours are reset to the defaults, so that opening the file has to restore
    // channel 9.
    caps().ApplySetup([] {
        LanChannelSetup d;
        for (int i = 0; i < kLANChannels; ++i) {
            d.names[static_cast<size_t>(i)] = LANDefaultChannelName(i);
            d.colours[static_cast<size_t>(i)] = LANDefaultChannelColour(i);
        }
        return d;
    }());
    dialogs.openFiles.push_back(dir.filePath("lines.txt"));
    caps().sbOpenLANSetupClick();
    EXPECT_EQ(caps().Caption(9)->text(), "SDA");
    EXPECT_EQ(caps().Colour(9), QColor(10, 20, 30));
    // Series 25 is channel 9 plus 16, the second series of that channel.
    EXPECT_EQ(page.Series()[25]->Color(), QColor(10, 20, 30));
    EXPECT_EQ(page.ChannelNames()[9], "SDA");
    // A file that cannot be written is named, in the program's language.
    const QString nowhere = dir.filePath("missing/folder/lines.txt");
    dialogs.saveFiles.push_back(nowhere);
    caps().sbSaveLANSetupClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const QString saveText = Text(MessageTextId::strErrDataToSave);
    // Only the part of strErrDataToSave before its %s is compared, since the path fills the rest.
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(saveText.left(saveText.indexOf("%s"))));
    EXPECT_TRUE(dialogs.messages[0].text.contains(nowhere));
}

// A channel file the captions cannot use is refused with its reason, once, and changes no name or colour; a
// name of a megabyte reaches the captions cut.
TEST_F(CaptionsTest, DamagedChannelFilesAreRefused) {
    QTemporaryDir dir;
    const LanChannelSetup before = caps().CurrentSetup();
    // The shared damaged-file cases are built against the size limit of a channel file, and a file
    // lacking [main] is added with its own reason.
    std::vector<DamagedTextFile> cases = DamagedTextFiles(kLANSetupFileLimit, "[main]\r\nname3=DATA\r\n");
    cases.push_back({"no section main", "[other]\r\nname3=DATA\r\n",
                     FormatText(MessageTextId::strFileNoSections, {QStringLiteral("[main]")})});
    for (const DamagedTextFile& c : cases) {
        const QString path = dir.filePath("lines.txt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        dialogs.messages.clear();
        dialogs.openFiles.push_back(path);
        caps().sbOpenLANSetupClick();
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        // Each case must give exactly one message, worded by FileRefusalMessage from the path and
        // the case's reason.
        EXPECT_EQ(dialogs.messages[0].text, FileRefusalMessage(path, c.why)) << c.what;
        const LanChannelSetup after = caps().CurrentSetup();
        EXPECT_EQ(after.names, before.names) << c.what;
        EXPECT_EQ(after.colours, before.colours) << c.what;
    }
    const QString path = dir.filePath("long.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A megabyte-long name is not refused: it is cut to kLANNameLongest characters, and no message
    // is shown.
    f.write("[main]\r\nname2=" + QByteArray(1000000, 'N') + "\r\n");
    f.close();
    dialogs.messages.clear();
    dialogs.openFiles.push_back(path);
    caps().sbOpenLANSetupClick();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(caps().Caption(2)->text(), QString(kLANNameLongest, QLatin1Char('N')));
    EXPECT_EQ(page.ChannelNames()[2], caps().Caption(2)->text());
}

// The caption column widens to the longest name the dialog takes, so that no caption is cut; the default
// names keep the column as laid out.
TEST_F(CaptionsTest, TheColumnFitsTheWidestCaption) {
    // The width of the caption's grandparent widget is taken as the column width laid out with the
    // default names.
    const int laidOut = caps().Caption(0)->parentWidget()->parentWidget()->width();
    const QString names[] = {"MMMMMMMMMMMM", QString::fromUtf8("Ström-Takt"), "WWWWWWWWWWWW"};
    for (const QString& name : names) {
        LanChannelSetup setup = caps().CurrentSetup();
        setup.names[9] = name;
        caps().ApplySetup(setup);
        QApplication::processEvents();
        QLabel* l = caps().Caption(9);
        // Both the label and its contents rect must hold the whole advance of the name in the
        // label's font.
        EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(name)) << name.toStdString();
        EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(name)) << name.toStdString();
    }
    LanChannelSetup setup = caps().CurrentSetup();
    setup.names[9] = "B.1";
    caps().ApplySetup(setup);
    QApplication::processEvents();
    // After a short name again, the column returns to its laid-out width.
    EXPECT_EQ(caps().Caption(0)->parentWidget()->parentWidget()->width(), laidOut);
}

TEST_F(CaptionsTest, CaptionsSitBesideTheirLines) {
    caps().LANLayoutCaptions();
    QApplication::processEvents();
    Chart& chart = *page.ui().chLAN;
    for (int i : {0, 7, 8, 15}) {
        QLabel* l = caps().Caption(i);
        const int centre = l->mapTo(&page, l->rect().center()).y();
        // Channel i is drawn in row 15 - i, so channel 0 is at the top. Level + 0.5 is the middle
        // of its row: channel 15 lies at 0.5.
        const int level = 15 - i;
        const int line = chart.mapTo(&page, QPoint(0, chart.LeftAxis().PixelOf(level + 0.5))).y();
        // One row is a sixteenth of the pixels spanning levels 0 to 16, and a caption may sit half
        // a row plus 2 pixels off its line.
        const int rowHeight = (chart.LeftAxis().PixelOf(0) - chart.LeftAxis().PixelOf(16)) / 16;
        EXPECT_NEAR(centre, line, rowHeight / 2 + 2) << i;
    }
}

} // namespace
