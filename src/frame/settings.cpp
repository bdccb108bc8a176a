/*
 * Reads and writes the settings file through a table of rows. Each row binds a section and key to
 * a getter and setter, and may add a read gate, a valid range, clamping limits, a fixed default
 * and write conditions. SettingsTable builds the frame's rows and pulls the pages' rows in at
 * fixed places. SettingsIni holds the table, reads it one step at a time during start-up, and
 * writes it all at once in an order grouped by section. A row's setter runs as soon as that row is
 * read, so setters that combine several keys (window placement, axis limits) depend on the order
 * of rows within a step.
 */
#include "frame/settings.h"

#include "device/usb.h"
#include "device/usb_decode.h"
#include "device/usb_params.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/TfmRemark.h"
#include "frame/data_file.h"
#include "frame/frame_windows.h"
#include "frame/page_settings.h"
#include "frame/window_placement.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>

namespace quarvel {
namespace {

int KeepLowBits(int value, int bits) {
    // Keeps the value's low `bits` bits as unsigned. For example, bits 4 turns 0x35 into 5 and -1
    // into 15. With 32 or more bits the value is kept whole.
    if (bits >= 32) return value;
    return static_cast<int>(static_cast<unsigned>(value) & ((1u << bits) - 1u));
}

SettingsRow MakeRow(SettingsStep step, const QString& section, const QString& key, SettingsType type) {
    SettingsRow row;
    row.step = step;
    row.section = section;
    row.key = key;
    row.type = type;
    return row;
}

template <typename T, typename Set>
SettingsRow BoundRow(SettingsStep step, const QString& section, const QString& key, SettingsType type,
                     std::function<T()> get, Set set) {
    SettingsRow row = MakeRow(step, section, key, type);
    // The variant built here and the std::get<T> in set both use the row's own type.
    // ReadSettingsRow chooses the alternative from row.type, so each row must be made with the
    // matching type.
    row.get = [get = std::move(get)] { return SettingsValue(std::in_place_type<T>, get()); };
    row.set = [set = std::move(set)](const SettingsValue& v) { set(std::get<T>(v)); };
    return row;
}

// Centres a window on the primary screen, fitted to it.
void CentreWindow(QWidget& w) {
    ApplyWindowPlacement(w, {INT_MIN, INT_MIN, w.width(), w.height()});
}

} // namespace

bool ReadSettingsRow(IniFile& ini, const SettingsRow& row, QStringList* refused) {
    // A row whose readIf refuses is skipped, and the step goes on with the next row.
    if (row.readIf && !row.readIf()) return true;
    if (row.type == SettingsType::Custom) {
        row.customRead(ini);
        return true;
    }
    // A fixed default replaces an absent or refused key with that constant. Otherwise the bound
    // variable's current value is the default, so an absent key leaves it as it is.
    const SettingsValue def = row.fixedDefault ? *row.fixedDefault : row.get();
    switch (row.type) {
    case SettingsType::Integer: {
        int v = ini.readInteger(row.section, row.key, std::get<int>(def));
        // A gated row that reads its default still runs its setter, then returns false. readStep
        // then stops, and the step's later rows are not read.
        if (row.gate && v == std::get<int>(def)) {
            row.set(v);
            return false;
        }
        // A negative value is sent to the default before masking, so masking cannot turn -1 into a
        // large figure that passes a non-negative range.
        if (row.valid && v < 0 && row.valid->first >= 0) v = std::get<int>(def);
        v = KeepLowBits(v, row.bits);
        // Out of the valid range means the default is used; limits then clamp. For example, a
        // timeout of 0 against 1..60000 gives the built-in value, and ActivePageIndex 7 against a
        // range of 0..3 gives 3.
        if (row.valid && (v < row.valid->first || v > row.valid->second)) v = std::get<int>(def);
        if (row.limits) v = std::clamp(v, row.limits->first, row.limits->second);
        row.set(v);
        break;
    }
    case SettingsType::Boolean:
        row.set(ini.readBool(row.section, row.key, std::get<bool>(def)));
        break;
    case SettingsType::Real: {
        double v = ini.readReal(row.section, row.key, std::get<double>(def));
        // A NaN fails both comparisons and so gets the default.
        if (row.validReal && !(v >= row.validReal->first && v <= row.validReal->second))
            v = std::get<double>(def);
        // A figure that a data file could not hold is named in `refused` when a list is given, and
        // the default replaces it either way.
        if (row.largest && !datafile::FigureWithin(v, *row.largest)) {
            if (refused) refused->append(datafile::NamedFigure(row.key, v));
            v = std::get<double>(def);
        }
        row.set(v);
        break;
    }
    case SettingsType::String:
        row.set(ini.readString(row.section, row.key, std::get<QString>(def)));
        break;
    case SettingsType::Custom:
        break;
    }
    return true;
}

QString RefusedFiguresText(const QString& fileName, const QStringList& refused) {
    return FormatText(MessageTextId::strSettingsValueRefused,
                      {QDir::toNativeSeparators(fileName), refused.join(QLatin1Char('\n'))});
}

void ShowRefusedFigures(const QString& fileName, const QStringList& refused) {
    if (refused.isEmpty()) return;
    dialogs::ShowMessage(RefusedFiguresText(fileName, refused), QString(), dialogs::Icon::Warning);
}

bool WriteSettingsRow(IniFile& ini, const SettingsRow& row) {
    // Custom rows always write themselves, whatever readOnly or writeIf say, and their result is
    // returned as is.
    if (row.type == SettingsType::Custom) return row.customWrite(ini);
    // A read-only row, or a row whose condition refuses, leaves the file's key as it is, and the
    // write still counts as a success.
    if (row.readOnly || (row.writeIf && !row.writeIf())) return true;
    const SettingsValue v = row.get();
    switch (row.type) {
    case SettingsType::Integer:
        return ini.writeInteger(row.section, row.key, std::get<int>(v));
    case SettingsType::Boolean:
        return ini.writeBool(row.section, row.key, std::get<bool>(v));
    case SettingsType::Real:
        return ini.writeReal(row.section, row.key, std::get<double>(v));
    case SettingsType::String:
        return ini.writeString(row.section, row.key, std::get<QString>(v));
    case SettingsType::Custom:
        break;
    }
    return true;
}

SettingsRow IntegerKey(SettingsStep step, const QString& section, const QString& key,
                       std::function<int()> get, std::function<void(int)> set) {
    return BoundRow(step, section, key, SettingsType::Integer, std::move(get), std::move(set));
}

SettingsRow BooleanKey(SettingsStep step, const QString& section, const QString& key,
                       std::function<bool()> get, std::function<void(bool)> set) {
    return BoundRow(step, section, key, SettingsType::Boolean, std::move(get), std::move(set));
}

SettingsRow RealKey(SettingsStep step, const QString& section, const QString& key,
                    std::function<double()> get, std::function<void(double)> set) {
    return BoundRow(step, section, key, SettingsType::Real, std::move(get), std::move(set));
}

SettingsRow StringKey(SettingsStep step, const QString& section, const QString& key,
                      std::function<QString()> get, std::function<void(const QString&)> set) {
    return BoundRow(step, section, key, SettingsType::String, std::move(get), std::move(set));
}

SettingsRow CustomKeys(SettingsStep step, const QString& section, std::function<void(IniFile&)> read,
                       std::function<bool(IniFile&)> write) {
    SettingsRow row = MakeRow(step, section, QString(), SettingsType::Custom);
    row.customRead = std::move(read);
    row.customWrite = std::move(write);
    return row;
}

const std::vector<DialogFolders::Entry>& DialogFolders::Dialogs() {
    // Each dialog is paired with a folder name under the program folder that serves as its
    // starting folder. The table is built once and shared.
    static const std::vector<Entry> dialogs = {
        {"sdSaveFileData", "data"},
        {"odOpenFileData", "data"},
        {"sdSaveFilePCM", "pcm"},
        {"sdSaveFileEMF", "emf"},
        {"sdSaveFileBMP", "bmp"},
        {"sdSaveFileTxt", "txt"},
        {"odOpenLANSetup", "la"},
        {"sdSaveLANSetup", "la"},
        {"odOpenSetup", "ini"},
        {"sdSaveSetup", "ini"},
        {"odOpenGeneratorData", "gen"},
        {"sdSaveGeneratorData", "gen"},
        {"odOpenFlt", "flt"},
        {"sdSaveFlt", "flt"},
        {"odOpenSound", "wav"},
        {"opdlgOpenUpDateFile", "bin"},
        {"odOpenRem", "rem"},
        {"sdSaveRem", "rem"},
        {"odOpenClbr", "koef"},
        {"sdSaveClbr", "koef"},
        {"odOpenTerminalData", "Terminal"},
        {"sdSaveTerminalData", "Terminal"},
    };
    return dialogs;
}

void DialogFolders::rememberFileFolder(const QString& dialog, const QString& file) {
    // The folder is kept with a trailing "/" so that it matches how setDefaults ends its folders
    // with a separator.
    setFolder(dialog, QFileInfo(file).absolutePath() + QLatin1Char('/'));
}

void DialogFolders::setDefaults(const QString& programFolder) {
    const QDir base(programFolder);
    for (const Entry& e : Dialogs())
        folders_.insert(e.dialog, base.filePath(e.workingFolder) + QDir::separator());
}

namespace {

// A window's left and top edges and client size: written from the window, read into `p` and applied
// together once the last is read, through the rule that keeps a window on a screen.
void AddWindowPlacementKeys(std::vector<SettingsRow>& rows, const QString& name, WindowPlacement& p,
                            QWidget& w) {
    using S = SettingsStep;
    rows.push_back(IntegerKey(
        S::Pos, "pos", name + "Left", [&w] { return w.x(); }, [&p](int v) { p.left = v; }));
    rows.push_back(IntegerKey(
        S::Pos, "pos", name + "Top", [&w] { return w.y(); }, [&p](int v) { p.top = v; }));
    rows.push_back(IntegerKey(
        S::Pos, "pos", name + "Height", [&w] { return w.height(); }, [&p](int v) { p.height = v; }));
    rows.push_back(IntegerKey(
        S::Pos, "pos", name + "Width", [&w] { return w.width(); },
        [&p, &w](int v) {
            p.width = v;
            // The width row is added last, and its setter applies all four values. So Left, Top
            // and Height must be read before it, in this row order.
            ApplyWindowPlacement(w, {p.left, p.top, p.width, p.height});
        }));
}

// The remarks window is centred with the main window.
void CentreRemarks(TfmMain* window) {
    if (QWidget* remarks = window ? WiredFrameWindows().fmRemark.data() : nullptr) CentreWindow(*remarks);
}

// The pages' rows at one place of the table, page by page.
void AddPageRows(std::vector<SettingsRow>& rows, TfmMain* window, PageSettingsPlace place) {
    if (!window) return;
    // The pages are asked in page order, kPageOsc to kPageLAN, and each page's rows for this place
    // keep the order the page gave.
    for (int page = kPageOsc; page <= kPageLAN; ++page)
        for (SettingsRow& row : window->Page(page)->SettingsRows(place))
            rows.push_back(std::move(row));
}

} // namespace

std::vector<SettingsRow> SettingsTable(FrameSettings& f, TfmMain* window, TRCalibration* calibration) {
    // Without a given calibration, the window's calibration is used. With neither, the "old" row
    // is left out.
    if (!calibration && window) calibration = &window->calibration();
    using S = SettingsStep;
    // The skin name has a fixed default and is written after every section.
    std::vector<SettingsRow> rows = {
        StringKey(S::Skins, "Skins", "SkinName", f.CurrentSkinName)
            .fixed(QString("QuarvelSkin10"))
            .writtenLast(),
    };

    // Time-outs from the file: 0 would mean no limit to the USB kit, and the reset pause runs on the main
    // thread, so only plausible waits replace the built-in ones.
    rows.push_back(
        IntegerKey(S::System, "system", "usb_wr_timeout", DeviceLink().usb_wr_timeout).accept(1, 60000));
    rows.push_back(
        IntegerKey(S::System, "system", "usb_rd_timeout", DeviceLink().usb_rd_timeout).accept(1, 60000));
    rows.push_back(IntegerKey(S::System, "system", "usb_reset_timeout", DeviceLink().usb_reset_timeout)
                       .accept(0, 10000));
    AddPageRows(rows, window, PageSettingsPlace::System);
    // Pages' System rows sit between the USB timeouts and show_exchange_error, in table order.
    rows.push_back(BooleanKey(S::System, "system", "show_exchange_error", DeviceLink().show_exchange_error));
    // The kind of device is only ever set by hand in the file: an 8-bit converter, or an older device that
    // takes the x10 range codes the other way round.
    rows.push_back(BooleanKey(S::System, "system", "8bit", DeviceLink().Mode8Bit).neverWritten());
    // The "old" row is read into the calibration's range codes but never written. It counts as old
    // when channel 1's range code is 9.
    if (calibration)
        rows.push_back(BooleanKey(
                           S::System, "system", "old",
                           [calibration] { return calibration->CurrentRangeCodes.ch1 == 9; },
                           [calibration](bool old) { SetOldRangeCodes(*calibration, old); })
                           .fixed(false)
                           .neverWritten());

    // Section dir gets one key per dialog in the table, named after the dialog.
    for (const DialogFolders::Entry& d : DialogFolders::Dialogs()) {
        const QString name = d.dialog;
        rows.push_back(StringKey(
            S::Dir, "dir", name, [&f, name] { return f.dialogFolders.folder(name); },
            [&f, name](const QString& v) { f.dialogFolders.setFolder(name, v); }));
    }

    // Without a stored left edge of the main window the windows are centred and no other geometry is read.
    rows.push_back(IntegerKey(
                       S::Pos, "pos", "fmMainLeft",
                       [&f, window] { return window ? window->x() : f.fmMain.left; },
                       [&f, window](int v) {
                           // A value of kNoPlacement clears placementStored and centres the main
                           // and remarks windows; only another value becomes the main window's
                           // left edge.
                           f.placementStored = v != FrameSettings::kNoPlacement;
                           if (!f.placementStored) {
                               if (window) CentreWindow(*window);
                               CentreRemarks(window);
                               return;
                           }
                           f.fmMain.left = v;
                       })
                       .markerEndsStep(FrameSettings::kNoPlacement));
    // Rows bound straight to stored placement values. fmMain passes withLeft false because its
    // left edge has its own row above.
    const auto placement = [&rows](const QString& window, WindowPlacement& p, bool withLeft) {
        if (withLeft) rows.push_back(IntegerKey(S::Pos, "pos", window + "Left", p.left));
        rows.push_back(IntegerKey(S::Pos, "pos", window + "Top", p.top));
        rows.push_back(IntegerKey(S::Pos, "pos", window + "Height", p.height));
        rows.push_back(IntegerKey(S::Pos, "pos", window + "Width", p.width));
    };
    if (window) {
        // Left and top edges of the frame, client height and width.
        // The four values are applied together, once the last is read, through the rule that keeps a
        // window on a screen.
        rows.push_back(IntegerKey(
            S::Pos, "pos", "fmMainTop", [window] { return window->y(); }, [&f](int v) { f.fmMain.top = v; }));
        rows.push_back(IntegerKey(
            S::Pos, "pos", "fmMainHeight", [window] { return window->height(); },
            [&f](int v) { f.fmMain.height = v; }));
        rows.push_back(IntegerKey(
            S::Pos, "pos", "fmMainWidth", [window] { return window->width(); },
            [&f, window](int v) {
                f.fmMain.width = v;
                ApplyWindowPlacement(*window, {f.fmMain.left, f.fmMain.top, f.fmMain.width, f.fmMain.height});
            }));
    } else {
        placement("fmMain", f.fmMain, false);
    }
    // The filter and calibration windows get all four keys, bound only to the stored placements in
    // `f`.
    placement("fmFiltr", f.fmFiltr, true);
    placement("fmClbr", f.fmClbr, true);
    // The remarks window, when it exists, is placed by its keys (or centred with the main window).
    if (QWidget* remarks = window ? WiredFrameWindows().fmRemark.data() : nullptr)
        AddWindowPlacementKeys(rows, "fmRemark", f.fmRemark, *remarks);
    else
        placement("fmRemark", f.fmRemark, true);

    // Options from every page go into section opt, page by page and in each page's option order.
    if (window)
        for (int page = kPageOsc; page <= kPageLAN; ++page)
            for (const OptionRow& option : window->Page(page)->Options())
                rows.push_back(OptionKey(option));
    AddPageRows(rows, window, PageSettingsPlace::ChannelKnobs);
    AddPageRows(rows, window, PageSettingsPlace::Controls);

    if (window) {
        // The coupling buttons: the state only; the page handlers run later in the start-up.
        const char* const pages[] = {"Osc", "FFT", "Rec"};
        // The page index picks the name from `pages`, which gives keys of the form
        // sb<page>ModeCh<channel> for channels 1 and 2.
        for (int page = kPageOsc; page <= kPageRec; ++page) {
            for (int ch = 1; ch <= 2; ++ch) {
                QAbstractButton* button = window->Page(page)->CouplingButton(ch);
                rows.push_back(BooleanKey(
                    S::MainFirst, "main", QStringLiteral("sb%1ModeCh%2").arg(pages[page]).arg(ch),
                    [button] { return button->isChecked(); },
                    [button](bool down) { button->setChecked(down); }));
            }
        }
    }

    // These page places are added in this order, so their rows are read after the coupling buttons
    // within any step they share.
    AddPageRows(rows, window, PageSettingsPlace::DisplayModes);
    AddPageRows(rows, window, PageSettingsPlace::AfterModes);
    AddPageRows(rows, window, PageSettingsPlace::RateKnobs);

    // The chart language code is the message text itself: a language load sets it, the shutdown stores it.
    rows.push_back(StringKey(
        S::MiscLangPreView, "misc", "strLangPreView", [] { return Text(MessageTextId::strLangPreView); },
        [](const QString& code) { Messages().set(MessageTextId::strLangPreView, code); }));
    if (window) {
        // The range keeps a stored page index within 0..3 before the setter switches pages.
        rows.push_back(IntegerKey(
                           S::MiscPage, "misc", "ActivePageIndex",
                           [window] { return window->pgcntrMain()->currentIndex(); },
                           [window](int v) {
                               // The page switch runs the change handler; an unchanged page runs it too.
                               if (window->pgcntrMain()->currentIndex() == v)
                                   window->pgcntrMainChange();
                               else
                                   window->pgcntrMain()->setCurrentIndex(v);
                           })
                           .range(0, 3));
    } else {
        // Without a window, the page index is only stored in `f`, with the same 0..3 clamp.
        rows.push_back(IntegerKey(S::MiscPage, "misc", "ActivePageIndex", f.ActivePageIndex).range(0, 3));
    }
    // The language key is written only when a language past index 0 is chosen; otherwise the
    // file's key is left unchanged. When the key is absent it reads as "English".
    rows.push_back(
        StringKey(S::MiscLanguage, "misc", "lang", f.lang).fixed(QString("English")).writtenWhen([&f] {
            return f.LanguageIndex > 0;
        }));
    // lang_internal reads as true when the file has no such key.
    rows.push_back(BooleanKey(S::MiscLanguage, "misc", "lang_internal", f.lang_internal).fixed(true));
    return rows;
}

QString SettingsIni::DefaultPath() {
    return QDir(ProgramFolder()).filePath(QStringLiteral("Quarvel.ini"));
}

bool SettingsIni::open(const QString& path) {
    // A missing settings file is created rather than refused.
    return file_.open(path, IniFile::OpenMode::CreateIfMissing);
}

void SettingsIni::readStep(SettingsStep step) {
    for (const SettingsRow& row : table_) {
        if (row.step != step) continue;
        // A gated row ends this step early. Refused figures pile up in refused_ until they are
        // taken.
        if (!ReadSettingsRow(file_, row, &refused_)) return;
    }
}

void SettingsIni::readAll() {
    // Steps are read by enumerator value from Skins to UseFiles, which requires the steps in
    // between to be consecutive and in read order.
    for (int s = static_cast<int>(SettingsStep::Skins); s <= static_cast<int>(SettingsStep::UseFiles); ++s)
        readStep(static_cast<SettingsStep>(s));
}

bool SettingsIni::writeAll() {
    // If a row fails, the batch is still ended, and the rows after it are not written. The overall
    // result is then false, whatever endBatch reports.
    file_.beginBatch();
    for (const SettingsRow* row : writeOrder()) {
        if (!WriteSettingsRow(file_, *row)) {
            file_.endBatch();
            return false;
        }
    }
    // When every row succeeds, the result is the batch's own outcome.
    return file_.endBatch();
}

std::vector<const SettingsRow*> SettingsIni::writeOrder() const {
    // Sections are listed in the order they first appear and are compared case-folded, so "Main"
    // and "main" are one section.
    std::vector<QString> sections;
    for (const SettingsRow& row : table_) {
        const QString folded = row.section.toCaseFolded();
        if (!row.last && std::find(sections.begin(), sections.end(), folded) == sections.end())
            sections.push_back(folded);
    }
    std::vector<const SettingsRow*> order;
    for (const QString& section : sections) {
        std::vector<const SettingsRow*> rows;
        for (const SettingsRow& row : table_)
            if (!row.last && row.section.toCaseFolded() == section) rows.push_back(&row);
        for (const SettingsRow& row : table_) {
            // A row with `before` is moved to just ahead of the row whose key matches, ignoring
            // case. When no key matches, find_if gives the end, and the row goes last in its
            // section.
            if (row.last || row.before.isEmpty() || row.section.toCaseFolded() != section) continue;
            // The row is always in `rows`, because it belongs to this section and is not a last
            // row.
            rows.erase(std::find(rows.begin(), rows.end(), &row));
            const auto target = std::find_if(rows.begin(), rows.end(), [&row](const SettingsRow* r) {
                return r->key.compare(row.before, Qt::CaseInsensitive) == 0;
            });
            rows.insert(target, &row);
        }
        order.insert(order.end(), rows.begin(), rows.end());
    }
    for (const SettingsRow& row : table_)
        if (row.last) order.push_back(&row);
    return order;
}

} // namespace quarvel
