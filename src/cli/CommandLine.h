#pragma once
// The one option parser of grendalux-cli: every command is described by a TCommand (its
// synopsis, its options, its operands) and reads what it was given through TArgs, so every
// command takes -h/--help, "--" before operands that start with a dash, "--opt=value",
// values that start with a dash (a negative number), and numbers written the same way in
// every locale.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace grendalux::cli {

class TArgs;

// One option of a command, named without its dashes.
struct TOption {
  const char* Name = nullptr;
  const char* ValueName = nullptr;  // null: a flag
};

struct TCommand {
  const char* Name = nullptr;
  // The synopsis after "grendalux-cli "; a second form goes on its own line, indented and
  // starting with "grendalux-cli" again. --help prints it, and the manual page and the bash
  // completion must name every option in it (a test checks).
  const char* Usage = nullptr;
  std::vector<TOption> Options;
  int MinOperands = 0;
  int MaxOperands = 0;               // -1: any number
  const char* MissingOperands = "";  // the message when too few are given
  int (*Run)(const TArgs& args) = nullptr;
  bool Widgets = false;  // draws: needs the widget toolkit's application object
};

// Thrown by argument checks; main prints the message and the command's usage on standard
// error and exits with kExitUsage.
struct TUsageError {
  std::string what;
};

// What a command was given, checked against its TCommand.
class TArgs {
 public:
  // Parses without throwing: an unknown option, a missing value or a wrong number of
  // operands is kept for Check(), so HelpAsked() can be answered first.
  TArgs(const TCommand& command, const QStringList& arguments);

  [[nodiscard]] bool HelpAsked() const { return FHelp; }
  // Throws (TUsageError) what parsing found wrong; nothing when help was asked or all was
  // well.
  void Check() const;

  [[nodiscard]] bool Has(const char* option) const;
  [[nodiscard]] QString Text(const char* option) const;
  [[nodiscard]] const QStringList& Operands() const { return FOperands; }

  // A whole number from min to max, as written in the C locale ("-2", "250"); empty when
  // the option is not given.
  [[nodiscard]] std::optional<int> Whole(const char* option, int min, int max) const;
  // A number from min to max, "." as the decimal point whatever the locale.
  [[nodiscard]] std::optional<double> Number(const char* option, double min, double max) const;

  // A time in seconds ("-2", "3.5"); a usage error naming what was given when it is not one.
  [[nodiscard]] std::optional<double> Seconds(const char* option) const;

  // A usage error of this command: "COMMAND: what".
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  const TCommand& FCommand;
  QCommandLineParser FParser;
  QStringList FOperands;
  bool FHelp = false;
  std::string FError;  // what parsing found wrong
};

// The --from and --to of a command, in seconds: unbounded where not given; a usage error
// when from is after to.
struct TTimeRange {
  double From = -std::numeric_limits<double>::infinity();
  double To = std::numeric_limits<double>::infinity();
  bool Given = false;  // either was given
};
TTimeRange ReadTimeRange(const TArgs& args);

// Parses a number the same way in every locale; false when text is not one.
bool ParseWhole(const QString& text, int& value);
bool ParseNumber(const QString& text, double& value);

// The tool's commands, in the order --help lists them.
std::span<const TCommand> Commands();

}  // namespace grendalux::cli
