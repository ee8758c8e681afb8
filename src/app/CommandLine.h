#pragma once
// The window program's own command-line options. Qt's options (-platform, -style, ...) are
// taken out by QApplication before these are read.

#include <QString>
#include <QStringList>

namespace grendalux {

struct TAppCommandLine {
  bool Help = false;     // --help, -h
  bool Version = false;  // --version
  bool Demo = false;     // --demo or --demo=PROFILE
  QString DemoProfile;   // what the demo Pro meter plays (--demo=sweep); empty: steady
  QStringList Files;     // everything else, in order; all of it after "--"
  QString Error;         // the first unknown option, as a message; empty when none
};

// Reads the arguments after the program name. It never stops early, so --help is seen even
// after an option it does not know.
[[nodiscard]] TAppCommandLine ParseAppCommandLine(const QStringList& arguments);

// The text of --help and of --version.
[[nodiscard]] QString AppUsage();
[[nodiscard]] QString AppVersion();

}  // namespace grendalux
