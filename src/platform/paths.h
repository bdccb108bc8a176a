#pragma once

#include <QString>

namespace quarvel {

// The program folder: where Quarvel.ini and the working folders (data, pcm, emf, ...) live: the folder the
// environment variable QUARVEL_HOME names, else the executable's folder when the user may write there, else
// the user's data folder. Created when missing.
QString ProgramFolder();

// An XDG base folder: the variable's value when it is an absolute path, else $HOME/<belowHome>; empty
// without either.
QString XdgBaseFolder(const char* variable, const char* belowHome);

// $XDG_DATA_HOME/Quarvel, or ~/.local/share/Quarvel without XDG_DATA_HOME.
QString UserDataFolder();

// The executable's own folder, whatever QUARVEL_HOME says: where files that come with the program lie.
QString ExecutableFolder();
// Names another folder as the executable's (tests); empty: the executable's own again.
void SetExecutableFolder(const QString& folder);

// A working folder below the program folder ("data", "pcm", ...), created when missing.
QString WorkingFolder(const QString& name);

// The names of the working folders that the program keeps beside its executable.
const QStringList& WorkingFolderNames();

} // namespace quarvel
