/*
 * Reads the user's options from Quarvel.ini in the program folder. It starts from the UserOptions
 * defaults and overrides only the keys found in section "opt". A count outside the range its page
 * control offers keeps the default, and the file is only ever opened for reading.
 */
#include "cli/cli_settings.h"

#include "platform/ini/ini_file.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

namespace quarvel::cli {

UserOptions ReadUserOptions() {
    UserOptions o;
    const QString path = QDir(ProgramFolder()).filePath(QStringLiteral("Quarvel.ini"));
    // The window's file is the window's: the command line only reads it.
    if (!QFileInfo(path).isFile()) return o;
    IniFile ini;
    if (!ini.open(path, IniFile::OpenMode::MustExist)) return o;
    const QString opt = QStringLiteral("opt");
    o.lanBusAInverse = ini.readBool(opt, u"LanBusAInverse", o.lanBusAInverse);
    o.lanIndexBuf = ini.readInteger(opt, u"lan_index_buf", o.lanIndexBuf);
    o.oscDisableAverage = ini.readBool(opt, u"osc_disable_average", o.oscDisableAverage);
    // The page keeps its value where the file's lies outside what its control offers.
    const auto within = [&](const char16_t* key, int fallback, int least, int most) {
        const int v = ini.readInteger(opt, key, fallback);
        return v >= least && v <= most ? v : fallback;
    };
    o.oscIndexBuf = within(u"count_osc_index_buf", o.oscIndexBuf, 0, 39);
    o.oscSamplePipe = within(u"count_osc_sample_pipe", o.oscSamplePipe, 16, 262144);
    o.oscPassSampleBuf = within(u"count_osc_pass_sample_buf", o.oscPassSampleBuf, kOscPassSampleBufLeast,
                                kOscPassSampleBufMost);
    o.oscPassSamplePipe = within(u"count_osc_pass_sample_pipe", o.oscPassSamplePipe, kOscPassSamplePipeLeast,
                                 kOscPassSamplePipeMost);
    return o;
}

} // namespace quarvel::cli
