/*
 * Holds the file dialogs' filters in two places: a fixed table of each dialog's English filter,
 * and a map of language-given filters kept in the installed frame state. DialogFilter looks in the
 * map first and falls back to the table. SetDialogFilter fills the map as a language loads, and
 * ResetDialogFilters empties it so that later lookups give the English filters again. The map is
 * reached through InstalledFrameState() on every call.
 */
#include "frame/dialog_filters.h"

#include "frame/frame_state.h"

#include <QHash>

namespace quarvel {

const std::vector<DialogFilterRow>& DialogFilterTable() {
    // A function-local static, so C++ builds it exactly once on the first call, and callers may
    // keep the reference. Each filter is "description|patterns" pairs joined by '|'; the first row
    // offers four choices.
    static const std::vector<DialogFilterRow> rows = {
        {"fmMain", "odOpenFileData",
         "Binary data files (*.dat)|*.dat|CSV tables (*.csv)|*.csv|Logic captures "
         "(*.sr;*.vcd)|*.sr;*.vcd|All files "
         "(*.*)|*.*"},
        {"fmMain", "sdSaveFileData", "Binary data files (*.dat)|*.dat"},
        {"fmMain", "sdSaveFilePCM", "PCM files (*.pcm)|*.pcm"},
        {"fmMain", "sdSaveFileTxt", "Text files (*.txt)|*.txt"},
        {"fmMain", "sdSaveFileEMF", "Vector graphic files(*.emf)|*.emf"},
        {"fmMain", "sdSaveFileBMP", "Bitmaps (*.bmp)|*.bmp"},
        {"fmMain", "sdExportCSV", "CSV tables (*.csv)|*.csv"},
        {"fmMain", "sdExportWAV", "WAV sound files (*.wav)|*.wav"},
        {"fmMain", "sdExportVCD", "Value change dumps (*.vcd)|*.vcd"},
        {"fmMain", "sdExportSR", "sigrok sessions (*.sr)|*.sr"},
        {"fmMain", "odOpenLANSetup", "Text files (*.txt)|*.TXT|All files (*.*)|*.*"},
        {"fmMain", "sdSaveLANSetup", "Text files (*.txt)|*.TXT|All files (*.*)|*.*"},
        {"fmMain", "odOpenSetup", "Settings files (*.ini)|*.INI|All files (*.*)|*.*"},
        {"fmMain", "sdSaveSetup", "Settings files (*.ini)|*.INI|All files (*.*)|*.*"},
        {"fmMain", "odOpenGeneratorData", "Binary data files (*.dat)|*.dat|All files (*.*)|*.*"},
        {"fmMain", "sdSaveGeneratorData", "Binary data files (*.dat)|*.dat|All files (*.*)|*.*"},
        {"fmFiltr", "odOpenFlt", "Text files (*.txt)|*.TXT|All files (*.*)|*.*"},
        {"fmFiltr", "sdSaveFlt", "Text files (*.txt)|*.TXT|All files (*.*)|*.*"},
        {"fmOSC_Buzzer", "odOpenSound", "Audio files (*.wav)|*.wav"},
        {"fmRemark", "odOpenRem", "Text files (*.txt)|*.TXT|All files (*.*)|*.*"},
        {"fmRemark", "sdSaveRem", "Text files (*.txt)|*.TXT|All files (*.*)|*.*"},
        {"fmTerminal", "odOpenTerminalData", "All files (*.*)|*.*"},
        {"fmTerminal", "sdSaveTerminalData", "All files (*.*)|*.*"},
        {"fmClbr", "odOpenClbr", "Text files (*.txt)|*.TXT|All files (*.*)|*.*"},
        {"fmClbr", "sdSaveClbr", "Text files (*.txt)|*.TXT|All files (*.*)|*.*"},
    };
    return rows;
}

namespace {

// The filters a language gave, by dialog; main thread only, like the windows.
QHash<QString, QString>& Translated() {
    // Returned by reference, so insert and clear act on the frame state's own map.
    return InstalledFrameState().dialogFilters;
}

} // namespace

QString DialogFilter(QStringView dialog) {
    // Only the key's presence is tested, so a language entry wins even when its text is empty.
    const auto it = Translated().constFind(dialog.toString());
    if (it != Translated().constEnd()) return *it;
    // A linear search where the first row with the same dialog name gives the English filter;
    // "sdExportWAV" gives "WAV sound files (*.wav)|*.wav".
    for (const DialogFilterRow& row : DialogFilterTable())
        if (dialog == QLatin1String(row.dialog)) return QString::fromLatin1(row.filter);
    // Neither the language nor the table knows the dialog.
    return {};
}

void SetDialogFilter(QStringView dialog, const QString& filter) {
    // insert overwrites an earlier filter for the same dialog, so the last language applied wins.
    Translated().insert(dialog.toString(), filter);
}

void ResetDialogFilters() {
    Translated().clear();
}

} // namespace quarvel
