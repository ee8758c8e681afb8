/*
 * Turns a command's arguments into checked values. The TArgs constructor builds the parser from
 * the command's option table, parses, and keeps a fault in FError; Check throws it later, so it
 * has to run before the command relies on its arguments. Whole, Number and Seconds convert an
 * option's text only when asked, so a bad value is reported at that point, through Fail. TArgs
 * holds a reference to its TCommand, which must therefore outlive it.
 */
#include "cli/CommandLine.h"

#include <cmath>

namespace grendalux::cli {

TArgs::TArgs(const TCommand& command, const QStringList& arguments) : FCommand(command) {
  FParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  FParser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
  for (const TOption& o : command.Options) {
    QCommandLineOption option(QLatin1String(o.Name));
    // The value name is what makes the parser expect a value; an option without one is a flag.
    if (o.ValueName) option.setValueName(QLatin1String(o.ValueName));
    FParser.addOption(option);
  }
  // The parser reads the first item as the program's name.
  const bool parsed = FParser.parse(QStringList{QString()} + arguments);
  // Read before any fault is dealt with, so that -h next to an unknown option still gets the help.
  FHelp = FParser.isSet(QStringLiteral("help"));
  const std::string name = command.Name;
  if (!parsed) {
    const QStringList unknown = FParser.unknownOptionNames();
    if (!unknown.isEmpty()) {
      // A letter the parser could not place is named with the word it came in.
      const QString& first = unknown.first();
      // The parser names unknown options without dashes, so they are put back: one letter gets one
      // dash, a longer name two. For a letter q that came in as -vq the loop below reports -vq; it
      // stops at "--", after which there are only operands.
      QString given = (first.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + first;
      for (const QString& a : arguments) {
        if (a == QLatin1String("--")) break;
        if (first.size() == 1 && a.startsWith(u'-') && !a.startsWith(QLatin1String("--")) &&
            a.contains(first)) {
          given = a;
          break;
        }
      }
      FError = name + ": unexpected argument " + given.toStdString();
    } else {
      FError = name + ": " + FParser.errorText().toStdString();
    }
    return;
  }
  // A value given twice is a mistake in the command, not a choice of the last one.
  for (const TOption& o : command.Options) {
    // Flags may be repeated: only options that take a value are counted.
    if (o.ValueName && FParser.values(QLatin1String(o.Name)).size() > 1) {
      FError = name + ": option --" + o.Name + " given twice";
      return;
    }
  }
  FOperands = FParser.positionalArguments();
  const int n = static_cast<int>(FOperands.size());
  // A negative maximum means no limit. With a maximum of 1 and two operands, at(1) is the second
  // one, the first that is too many.
  if (command.MaxOperands >= 0 && n > command.MaxOperands)
    FError = name + ": unexpected argument " + FOperands.at(command.MaxOperands).toStdString();
  else if (n < command.MinOperands)
    FError = name + ": " + command.MissingOperands;
}

void TArgs::Check() const {
  // A request for help wins over any fault, so "--help" without the required operands is no error.
  if (!FHelp && !FError.empty()) throw TUsageError{FError};
}

bool TArgs::Has(const char* option) const { return FParser.isSet(QLatin1String(option)); }

QString TArgs::Text(const char* option) const {
  // The last one given counts, as usual.
  const QStringList values = FParser.values(QLatin1String(option));
  return values.isEmpty() ? QString() : values.last();
}

std::optional<int> TArgs::Whole(const char* option, int min, int max) const {
  // An option not given is no fault and skips the range check; the caller supplies the default.
  if (!Has(option)) return std::nullopt;
  int v = 0;
  // The conversion must come first, as v is meaningful only if it succeeded. Fail throws, so a
  // returned value is within both bounds.
  if (!ParseWhole(Text(option), v) || v < min || v > max) {
    Fail(std::string("--") + option + " needs a whole number from " + std::to_string(min) + " to " +
         std::to_string(max));
  }
  return v;
}

std::optional<double> TArgs::Number(const char* option, double min, double max) const {
  if (!Has(option)) return std::nullopt;
  double v = 0;
  if (!ParseNumber(Text(option), v) || !(v >= min && v <= max)) {
    // Twelve digits keep a limit such as 1000000 readable; the default six would print it as
    // 1e+06.
    Fail(std::string("--") + option + " needs a number from " +
         QString::number(min, 'g', 12).toStdString() + " to " +
         QString::number(max, 'g', 12).toStdString());
  }
  return v;
}

// Any finite number will do, also a negative one; no range is checked here.
std::optional<double> TArgs::Seconds(const char* option) const {
  if (!Has(option)) return std::nullopt;
  double v = 0;
  if (!ParseNumber(Text(option), v))
    Fail(std::string("--") + option + " needs a time in seconds, not \"" +
         Text(option).toStdString() + '"');
  return v;
}

TTimeRange ReadTimeRange(const TArgs& args) {
  TTimeRange range;
  if (const auto from = args.Seconds("from")) range.From = *from;
  if (const auto to = args.Seconds("to")) range.To = *to;
  range.Given = args.Has("from") || args.Has("to");
  // A side not given stays infinite, so this can hold only when both are given. 5 to 2 is refused,
  // while 5 to 5 passes.
  if (range.From > range.To)
    args.Fail("--from " + QString::number(range.From).toStdString() + " is after --to " +
              QString::number(range.To).toStdString());
  return range;
}

void TArgs::Fail(const std::string& what) const {
  throw TUsageError{std::string(FCommand.Name) + ": " + what};
}

// QString's conversions use the C locale whatever the user's is: "-2.5", never "-2,5".
bool ParseWhole(const QString& text, int& value) {
  bool ok = false;
  // Base 10 is fixed, so "010" is 10 and "0x10" is refused, as is a number too large for an int.
  // Blanks around the number are ignored.
  value = text.trimmed().toInt(&ok, 10);
  return ok;
}

bool ParseNumber(const QString& text, double& value) {
  bool ok = false;
  value = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(value);
}

}  // namespace grendalux::cli
