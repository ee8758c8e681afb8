#pragma once
// Where the program keeps its files on Linux.

#include <QString>

namespace grendalux {

// $XDG_CONFIG_HOME/Quillonbergwerk/Grendalux.conf (default ~/.config/...).
QString ConfigFilePath();

// $XDG_DATA_HOME/Quillonbergwerk/Grendalux/ (default ~/.local/share/...), with a trailing
// slash. The folder the program keeps its own data files in.
QString DataFolderPath();

}  // namespace grendalux
