/*
 * Closes the main window's session. First, each Run button that is down is released and its stop
 * handler runs. Then, when a settings file is open, every settings row is written in write order
 * inside one batch; rows flagged last wait until the recorder markers are deleted and the channel
 * names freed. The recent-file list is then cleared and the settings object dropped. Empty hooks
 * are skipped, and the first failing write's error is kept while later writes still run.
 */
#include "frame/shutdown.h"

#include "frame/session.h"

#include <QAbstractButton>
#include <QSignalBlocker>

namespace quarvel {

namespace {

// Null buttons (pages never created) and buttons already up are passed over; buttons are handled
// in the order of the hooks.
void StopRunningModes(const std::vector<RunButtonHook>& buttons) {
    for (const RunButtonHook& hook : buttons) {
        QAbstractButton* button = hook.button;
        if (!button || !button->isChecked()) continue;
        {
            // Released quietly: the handler below is the one stop request.
            const QSignalBlocker quiet(button);
            button->setChecked(false);
        }
        if (hook.click)
            hook.click();
        else
            emit button->clicked(false);
    }
}

// Matches the generator's all-channels-off key by section and key, letter case ignored on both, so
// its hook fires right after that row is written.
bool IsGeneratorOffAllKey(const SettingsRow& row) {
    return row.section.compare(QLatin1String("PCA"), Qt::CaseInsensitive) == 0 &&
           row.key.compare(QLatin1String("cbOffAllCh"), Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<QString> RunShutdown(SessionState& session, const ShutdownHooks& hooks) {
    StopRunningModes(hooks.runButtons);

    std::optional<QString> failure;
    SettingsIni* settings = session.settings.get();
    // Without a settings file (start-up ended before it opened) there is nothing to write to.
    if (settings) {
        if (hooks.gatherSettings) hooks.gatherSettings();
        IniFile& file = settings->file();
        // The writes collect in memory and reach the disk once, whole or not at all.
        file.beginBatch();
        // Rows flagged last are held here and written only after the marker and channel-name hooks
        // have run.
        std::vector<const SettingsRow*> last;
        for (const SettingsRow* row : settings->writeOrder()) {
            if (row->last) {
                last.push_back(row);
                continue;
            }
            // Only the first failure's text is kept; the remaining rows are still written.
            if (!WriteSettingsRow(file, *row) && !failure) failure = file.lastError();
            if (IsGeneratorOffAllKey(*row) && hooks.applyGeneratorOffAll) hooks.applyGeneratorOffAll();
        }
        if (hooks.deleteRecorderMarkers) hooks.deleteRecorderMarkers();
        if (hooks.freeChannelNames) hooks.freeChannelNames();
        for (const SettingsRow* row : last)
            if (!WriteSettingsRow(file, *row) && !failure) failure = file.lastError();
        // endBatch is what puts the collected writes on disk, so its failure is reported too when
        // no write failed before.
        if (!file.endBatch() && !failure) failure = file.lastError();
    } else {
        if (hooks.deleteRecorderMarkers) hooks.deleteRecorderMarkers();
        if (hooks.freeChannelNames) hooks.freeChannelNames();
    }
    // Cleared whether or not a settings file was open.
    session.recentFiles.clear();
    session.settings.reset();
    // A failure whose text came back empty becomes a message naming the default settings path.
    if (failure && failure->isEmpty())
        failure = QStringLiteral("Unable to write to %1").arg(SettingsIni::DefaultPath());
    return failure;
}

} // namespace quarvel
