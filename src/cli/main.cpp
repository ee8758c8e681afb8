// grendalux-cli: the program's data files and meters from the command line.

#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

using grendalux::cli::TCommand;

// Serves both dispatch and help: main finds a command by its first field and runs the last. The
// usage text is printed after "grendalux-cli ", so a second form, as in record, brings its own
// line break, indent and program name.
const TCommand kCommands[] = {
    {"info", "info [--samples] FILE", grendalux::cli::RunInfo},
    {"export", "export [--delimiter tab|comma|space|CHAR] [--from S] [--to S] FILE OUT",
     grendalux::cli::RunExport},
    {"convert", "convert IN OUT", grendalux::cli::RunConvert},
    {"stats", "stats [--from S] [--to S] [--json] FILE...", grendalux::cli::RunStats},
    {"recover", "recover [JOURNAL] OUT", grendalux::cli::RunRecover},
    {"plot",
     "plot FILE... --graph voltage|current|power|amp-hours|watt-hours|rpm|temp|thrust "
     "[--with-scale] [--no-annotations] [--width W] [--height H] OUT.png|OUT.pdf|OUT.svg",
     grendalux::cli::RunPlot},
    {"devices", "devices [--filter TEXT] [--demo]", grendalux::cli::RunDevices},
    {"simulate", "simulate serial-a|serial-b|pro|cable [--period MS]", grendalux::cli::RunSimulate},
    {"record",
     "record --meter serial --device PATH (--samples N | --seconds S) [--name NAME] OUT\n"
     "  grendalux-cli record --meter pro|cable --device SERIAL [--demo] (--samples N | "
     "--seconds S) [--name NAME] [--tare] [--blades N] OUT",
     grendalux::cli::RunRecord},
};

// The caller picks the stream: standard output when help was asked for, standard error after a
// mistake.
void PrintUsage(std::FILE* to) {
  std::fprintf(to, "usage:\n");
  for (const TCommand& c : kCommands) std::fprintf(to, "  grendalux-cli %s\n", c.Usage);
}

void PrintHelp() {
  std::printf("grendalux-cli: Grendalux data files and meters without a window.\n\n");
  PrintUsage(stdout);
  std::printf(
      "  grendalux-cli COMMAND --help\n"
      "  grendalux-cli --help | --version\n\n"
      "Exit status: 0 done, 1 failed (the failure is on standard error), 2 usage error.\n"
      "See grendalux-cli(1) for every command and option.\n");
}

bool IsHelp(const QString& a) { return a == QLatin1String("--help") || a == QLatin1String("-h"); }

}  // namespace

int main(int argc, char** argv) {
  // Only drawing needs the widget toolkit; the other commands run without any display.
  const bool drawing = argc > 1 && std::strcmp(argv[1], "plot") == 0;
  // Must exist before arguments() is called and lives until main returns, so commands can run
  // event loops. Its kind depends on argv[1], because the list without the program's name is made
  // only afterwards.
  std::unique_ptr<QCoreApplication> app(drawing ? grendalux::cli::CreatePlotApplication(argc, argv)
                                                : new QCoreApplication(argc, argv));
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  // A bare call is a usage error with status 2, unlike --help, which prints to standard output and
  // returns 0.
  if (args.isEmpty()) {
    PrintUsage(stderr);
    return grendalux::cli::kExitUsage;
  }
  if (IsHelp(args.first())) {
    PrintHelp();
    return grendalux::cli::kExitOk;
  }
  if (args.first() == QLatin1String("--version")) {
    std::printf("grendalux-cli %s\n", GRENDALUX_VERSION);
    return grendalux::cli::kExitOk;
  }
  const QString name = args.takeFirst();
  for (const TCommand& c : kCommands) {
    if (name != QLatin1String(c.Name)) continue;
    // Help is looked for in every position before the command runs, so "convert a b --help" prints
    // one usage text and converts nothing.
    if (std::any_of(args.begin(), args.end(), IsHelp)) {
      std::printf("usage: grendalux-cli %s\n", c.Usage);
      return grendalux::cli::kExitOk;
    }
    try {
      // The command's return value is the exit status. A TUsageError it throws becomes its
      // message, the full usage list and status 2.
      return c.Run(args);
    } catch (const grendalux::cli::TUsageError& e) {
      std::fprintf(stderr, "%s\n", e.what.c_str());
      PrintUsage(stderr);
      return grendalux::cli::kExitUsage;
    }
  }
  // Reached only when no name matched, as each path through a matching row returns.
  std::fprintf(stderr, "unknown command: %s\n", name.toLocal8Bit().constData());
  PrintUsage(stderr);
  return grendalux::cli::kExitUsage;
}
