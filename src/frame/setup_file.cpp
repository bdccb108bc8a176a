#include "frame/setup_file.h"
#include "frame/dialog_filters.h"

#include "frame/TfmMain.h"
#include "frame/TfmOptions.h"
#include "frame/file_dialogs.h"
#include "frame/file_refusal_dialog.h"
#include "frame/frame_windows.h"
#include "frame/lan_channel_settings.h"
#include "frame/logic_window_calls.h"
#include "frame/session.h"
#include "frame/startup_window_steps.h"
#include "frame/window_settings.h"
#include "language/message_texts.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/text_file.h"
#include "ui_TfmMain.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QTabWidget>

namespace quarvel {

namespace {

constexpr char kGeneratorKey[] = "GeneratorData";
// The sections of a setup file; a file with none of them is no setup file.
constexpr const char16_t* kSetupSections[] = {u"menu", u"ch", u"opt", u"main", u"misc", u"color"};

// Keys of the setup sections that stay in the settings file: they belong to the machine or the session.
bool SettingsFileOnly(const QString& section, const QString& key) {
    static const QStringList mainKeys = {"chOscBottomAxisMinimum",
                                         "chOscBottomAxisMaximum",
                                         "sbOscModeCh1",
                                         "sbOscModeCh2",
                                         "sbFFTModeCh1",
                                         "sbFFTModeCh2",
                                         "sbRecModeCh1",
                                         "sbRecModeCh2",
                                         "sbYToT",
                                         "sbAToB",
                                         "sbBToA"};
    static const QStringList colorKeys = {"udWidthAB", "cbColorAB"};
    if (section.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0)
        return mainKeys.contains(key, Qt::CaseInsensitive);
    if (section.compare(QLatin1String("color"), Qt::CaseInsensitive) == 0)
        return colorKeys.contains(key, Qt::CaseInsensitive);
    return false;
}

bool IsGeneratorRow(const SettingsRow& row) {
    return row.section == QLatin1String("misc") && row.key == QLatin1String(kGeneratorKey);
}

// The generator's pattern file as the page knows it (empty without one).
QString GeneratorFileName(TfmMain& window) {
    LogicPageCalls* lan = LogicPageOf(&window);
    return lan ? lan->GeneratorFileName() : QString();
}

// A setup file is outside input: where the settings file clamps a value into its range, a setup file's
// value outside it leaves the current one; a page the window does not show is not shown.
SettingsRow AsOutsideInput(SettingsRow row, TfmMain& window) {
    if (row.type == SettingsType::Integer && row.limits) {
        row.valid = row.limits;
        row.limits.reset();
    }
    if (row.section == QLatin1String("misc") && row.key == QLatin1String("ActivePageIndex")) {
        QTabWidget* pages = window.pgcntrMain();
        row.set = [pages, set = row.set](const SettingsValue& v) {
            const int index = std::get<int>(v);
            if (index < 0 || index >= pages->count() || !pages->isTabVisible(index)) return;
            set(v);
        };
    }
    return row;
}

} // namespace

bool SetupFileKeepsRow(const SettingsRow& row) {
    static const QStringList sections = {"menu", "ch", "opt", "main", "color"};
    if (row.section.compare(QLatin1String("misc"), Qt::CaseInsensitive) == 0)
        return row.key.compare(QLatin1String("ActivePageIndex"), Qt::CaseInsensitive) == 0;
    return sections.contains(row.section, Qt::CaseInsensitive) && !SettingsFileOnly(row.section, row.key);
}

std::vector<SettingsRow> SetupFileRows(TfmMain& window) {
    std::vector<SettingsRow> table = SettingsTable(window.session().frame, &window);
    InsertSettingsRowsByStep(table, WindowSettingsRows());
    InsertSettingsRowsByStep(table, LanChannelSettingsRows(&window));
    // The settings file's write order, with the keys of the settings file alone left out.
    SettingsIni all;
    all.setTable(std::move(table));
    std::vector<SettingsRow> rows;
    for (const SettingsRow* row : all.writeOrder()) {
        if (!SetupFileKeepsRow(*row)) continue;
        rows.push_back(AsOutsideInput(*row, window));
        if (rows.back().key == QLatin1String("ActivePageIndex"))
            rows.push_back(StringKey(
                SettingsStep::MiscPage, "misc", kGeneratorKey,
                [&window] { return GeneratorFileName(window); }, [](const QString&) {}));
    }
    return rows;
}

QString SetupFileName(const QString& chosen) {
    if (chosen.toUpper().contains(QLatin1String(".INI"))) return chosen;
    return chosen + QStringLiteral(".ini");
}

std::optional<QString> WriteSetupFile(const QString& path, const std::vector<SettingsRow>& rows) {
    // A fresh file that holds exactly the setup; it replaces an existing one only when written whole.
    IniFile ini;
    ini.open(path, IniFile::OpenMode::Replace);
    ini.beginBatch();
    for (const SettingsRow& row : rows)
        WriteSettingsRow(ini, row);
    if (!ini.endBatch()) return ini.lastError();
    return std::nullopt;
}

const std::vector<StartupStepId>& SetupLoadSteps() {
    using S = StartupStepId;
    static const std::vector<StartupStepId> steps = {
        S::SectionMenu,     S::SectionCh,        S::ChannelCaptions, S::SectionOpt,      S::OptionsReload,
        S::MainFirst,       S::FftDbRelease,     S::FftDbHandlers,   S::OscOnCh1,        S::OscOnCh2,
        S::FftOnCh1,        S::FftOnCh2,         S::RecOnCh1,        S::RecOnCh2,        S::LanModeBusG,
        S::MainSecond,      S::OscTimeDiv,       S::FftRateKnob,     S::RecTimeDiv,      S::LanRateKnob,
        S::GeneratorMarker, S::NewGeneratorData, S::ShownPage,       S::SectionTerminal, S::SectionColor,
    };
    return steps;
}

std::vector<StartupSequence::Trace> LoadSetupFile(TfmMain& window, IniFile& ini,
                                                  const std::function<void(StartupSequence&)>& extra,
                                                  QStringList* refused) {
    using S = StartupStepId;
    const auto rows = std::make_shared<std::vector<SettingsRow>>(SetupFileRows(window));
    StartupSequence sequence;
    const auto read = [&sequence, &ini, rows, refused](S id, SettingsStep step) {
        sequence.add(id, [&ini, rows, step, refused] {
            for (const SettingsRow& row : *rows) {
                if (row.step != step || IsGeneratorRow(row)) continue;
                if (!ReadSettingsRow(ini, row, refused)) return;
            }
        });
    };
    read(S::SectionMenu, SettingsStep::Menu);
    read(S::SectionCh, SettingsStep::Ch);
    read(S::SectionOpt, SettingsStep::Opt);
    read(S::MainFirst, SettingsStep::MainFirst);
    read(S::MainSecond, SettingsStep::MainSecond);
    read(S::ShownPage, SettingsStep::MiscPage);
    read(S::SectionColor, SettingsStep::Color);
    // The logic-analyser page shows the channel names and colours just read.
    sequence.add(S::ChannelCaptions, [&window] {
        if (LogicPageCalls* lan = LogicPageOf(&window)) lan->LANRefreshChannelCombos();
    });
    // The options window shows the option values just read.
    sequence.add(S::OptionsReload, [] {
        if (TfmOptions* options = WiredFrameWindows().fmOptions) options->spCancelClick();
    });
    // The step of code 0x22 (the terminal's at start-up) reads the generator's pattern file here.
    sequence.add(S::SectionTerminal, [&window, &ini] {
        const QString file = ini.readString(u"misc", u"GeneratorData", QString());
        if (file.isEmpty() || !QFileInfo(file).isFile()) return;
        if (LogicPageCalls* lan = LogicPageOf(&window)) lan->LoadGeneratorData(file);
    });
    if (extra) extra(sequence);
    AddWindowSteps(sequence, window);
    const std::vector<StartupStepId>& steps = SetupLoadSteps();
    return sequence.run([&steps](S id) { return std::find(steps.begin(), steps.end(), id) != steps.end(); });
}

// --- The main window's handlers ---

void TfmMain::miServiceSaveSeupClick() {
    DialogFolders& folders = session().frame.dialogFolders;
    const dialogs::FileRequest request =
        FileDialogRequest(folders, QStringLiteral("sdSaveSetup"), CommandTitle(ui_->miServiceSaveSeup));
    const std::optional<QString> chosen = dialogs::SaveFile(request);
    if (!chosen) return;
    const QString path = SetupFileName(*chosen);
    if (QFileInfo::exists(path) &&
        dialogs::ShowMessage(FormatText(MessageTextId::strReplaceFile, {path}),
                             QString::fromLatin1(kProgramTitle), dialogs::Icon::Question,
                             dialogs::Yes | dialogs::No) != dialogs::Answer::Yes)
        return;
    folders.setFolder(QStringLiteral("sdSaveSetup"), QFileInfo(path).absolutePath());
    if (const std::optional<QString> failure = WriteSetupFile(path, SetupFileRows(*this)))
        dialogs::ShowMessage(*failure, QString::fromLatin1(kProgramTitle), dialogs::Icon::Error);
}

void TfmMain::miServiceOpenSeupClick() {
    DialogFolders& folders = session().frame.dialogFolders;
    const dialogs::FileRequest request =
        FileDialogRequest(folders, QStringLiteral("odOpenSetup"), CommandTitle(ui_->miServiceOpenSeup));
    const std::optional<QString> chosen = dialogs::OpenFile(request);
    if (!chosen) return;
    folders.setFolder(QStringLiteral("odOpenSetup"), QFileInfo(*chosen).absolutePath());
    // A file that is no setup file is refused before any step runs: the steps would re-run every page's
    // handlers and, in generator mode, clear the generator table.
    const text::FileBytes read = text::ReadTextFile(*chosen, kSetupFileLimit);
    if (read.fault != text::FileFault::None) {
        ShowFileRefusal(*chosen, FileFaultText(read, kSetupFileLimit));
        return;
    }
    if (const QString refused = IniTextRefusal(read.bytes, false, true); !refused.isEmpty()) {
        ShowFileRefusal(*chosen, refused);
        return;
    }
    IniFile ini;
    ini.loadFromBytes(read.bytes);
    QStringList sections;
    bool any = false;
    for (const char16_t* section : kSetupSections) {
        sections << QStringLiteral("[%1]").arg(QString::fromUtf16(section));
        any = any || ini.sectionExists(QStringView(section));
    }
    if (!any) {
        ShowFileRefusal(*chosen, FormatText(MessageTextId::strFileNoSections, {sections.join(u", ")}));
        return;
    }
    QStringList refused;
    LoadSetupFile(*this, ini, {}, &refused);
    ShowRefusedFigures(*chosen, refused);
}

} // namespace quarvel
