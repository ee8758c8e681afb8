/*
 * Sorts the program's arguments into flags, file names and one error message, and supplies the
 * help and version texts. Parsing only records what it finds; printing, exiting and opening files
 * are left to the caller.
 */
#include "app/CommandLine.h"

namespace grendalux {

TAppCommandLine ParseAppCommandLine(const QStringList& arguments) {
  TAppCommandLine c;
  bool optionsEnded = false;
  for (const QString& a : arguments) {
    // An empty argument also counts as a file name, and after "--" even "--help" does.
    if (optionsEnded || a.size() < 2 || !a.startsWith(QLatin1Char('-'))) {
      c.Files << a;  // "-" alone is a name too
    } else if (a == QLatin1String("--")) {
      optionsEnded = true;
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      c.Help = true;
    } else if (a == QLatin1String("--version")) {
      c.Version = true;
    } else if (a == QLatin1String("--demo")) {
      c.Demo = true;
    } else if (a.startsWith(QLatin1String("--demo="))) {
      c.Demo = true;
      // "--demo=" is 7 characters, so "--demo=sweep" gives "sweep". The name is not checked here,
      // and a later plain "--demo" leaves it as it is.
      c.DemoProfile = a.mid(7);
    } else if (c.Error.isEmpty()) {
      c.Error = QStringLiteral("unknown option: %1").arg(a);
    }
  }
  return c;
}

// Written by hand, so a change to the parser's options needs one here too.
QString AppUsage() {
  return QStringLiteral(
      "usage: grendalux [--demo[=PROFILE]] [FILE.qmd...]\n"
      "       grendalux --help | --version\n"
      "\n"
      "Live readings, recordings and graphs from Tolvandrimeter DC power meters.\n"
      "\n"
      "  FILE.qmd...  data files to open; the first brings the graph scale stored in it\n"
      "  --demo       offer simulated meters in the Port menu (serial, Pro, cable)\n"
      "  --demo=PROFILE  the same, the Pro meter playing steady, sweep or discharge\n"
      "  -h, --help   show this help and exit\n"
      "  --version    show the version and exit\n"
      "\n"
      "Qt's own options, such as -platform and -style, are accepted too.\n"
      "The command-line tool for data files and meters is grendalux-cli; see grendalux(1).\n");
}

// The macro must expand to a string literal, since it is joined to its neighbours at compile time.
QString AppVersion() { return QStringLiteral("grendalux " GRENDALUX_VERSION "\n"); }

}  // namespace grendalux
