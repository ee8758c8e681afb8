#pragma once
// Where the program keeps its files on Linux.

#include <QString>

namespace grendalux {

// $XDG_CONFIG_HOME/Quillonbergwerk/Grendalux.conf (default ~/.config/...).
QString ConfigFilePath();

// $XDG_DATA_HOME/Quillonbergwerk/Grendalux/ (default ~/.local/share/...), with a trailing
// slash. The folder the program keeps its own data files in.
QString DataFolderPath();

// $XDG_STATE_HOME/Quillonbergwerk/Grendalux/ (default ~/.local/state/...), with a trailing
// slash. State that outlives a run but is no document: the journals of recordings.
QString StateFolderPath();

}  // namespace grendalux
