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
    return o;
}

} // namespace quarvel::cli
