// grendalux-cli: the program's data files and meters from the command line.

#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using grendalux::cli::Commands;
using grendalux::cli::TCommand;

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "usage:\n");
  for (const TCommand& c : Commands()) std::fprintf(to, "  grendalux-cli %s\n", c.Usage);
}

void PrintCommandUsage(std::FILE* to, const TCommand& c) {
  std::fprintf(to, "usage: grendalux-cli %s\n", c.Usage);
}

void PrintHelp() {
  std::printf("grendalux-cli: Grendalux data files and meters without a window.\n\n");
  PrintUsage(stdout);
  std::printf(
      "  grendalux-cli COMMAND --help\n"
      "  grendalux-cli --help | --version\n\n"
      "Options take their value as the next argument or after \"=\"; \"--\" ends the options.\n"
      "Exit status: 0 done, 1 failed (the failure is on standard error), 2 usage error.\n"
      "See grendalux-cli(1) for every command and option.\n");
}

const TCommand* FindCommand(const char* name) {
  for (const TCommand& c : Commands())
    if (std::strcmp(name, c.Name) == 0) return &c;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  namespace cli = grendalux::cli;
  const TCommand* command = argc > 1 ? FindCommand(argv[1]) : nullptr;
  // Only drawing needs the widget toolkit; the other commands run without any display.
  std::unique_ptr<QCoreApplication> app(command && command->Widgets
                                            ? cli::CreatePlotApplication(argc, argv)
                                            : new QCoreApplication(argc, argv));
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  if (args.isEmpty()) {
    PrintUsage(stderr);
    return cli::kExitUsage;
  }
  const QString first = args.takeFirst();
  if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
    PrintHelp();
    return cli::kExitOk;
  }
  if (first == QLatin1String("--version")) {
    std::printf("grendalux-cli %s\n", GRENDALUX_VERSION);
    return cli::kExitOk;
  }
  if (!command) {
    std::fprintf(stderr, "unknown command: %s\n", first.toLocal8Bit().constData());
    PrintUsage(stderr);
    return cli::kExitUsage;
  }
  try {
    const cli::TArgs parsed(*command, args);
    // A command's help wins over its other arguments, even ones that would be refused.
    if (parsed.HelpAsked()) {
      PrintCommandUsage(stdout, *command);
      return cli::kExitOk;
    }
    parsed.Check();
    return command->Run(parsed);
  } catch (const cli::TUsageError& e) {
    std::fprintf(stderr, "%s\n", e.what.c_str());
    PrintCommandUsage(stderr, *command);
    return cli::kExitUsage;
  }
}
