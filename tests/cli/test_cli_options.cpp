// The option parser every command of the tool shares, and the command table it reads.

#include "cli/CommandLine.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <QRegularExpression>

#include <clocale>
#include <set>
#include <string>

namespace grendalux::cli {
namespace {

// Checks how TArgs splits an argument list into options and operands, and which message a bad list
// gets. Most tests parse for kStats, a command made up here, and use only its description, so its
// Run does nothing. The order is that of a command: build TArgs, call Check, then read values with
// Number and Whole, which take the allowed range. The last test leaves kStats and goes through the
// program's real command table.
int RunNothing(const TArgs&) { return 0; }

// An option with a second field takes a value and one without, like "all", is a flag. Equal
// minimum and maximum mean exactly one operand.
const TCommand kStats{.Name = "stats",
                      .Usage = "stats [--from S] [--to S] [--count N] [--all] FILE",
                      .Options = {{"from", "S"}, {"to", "S"}, {"count", "N"}, {"all"}},
                      .MinOperands = 1,
                      .MaxOperands = 1,
                      .MissingOperands = "FILE is missing",
                      .Run = RunNothing};

// What parsing said: the usage error, or empty when the arguments were good.
std::string Refusal(const QStringList& arguments) {
  try {
    const TArgs args(kStats, arguments);
    // The reads after Check matter though their results are dropped: the ranges are passed there,
    // so a value such as --count 0 is refused only when it is read.
    args.Check();
    (void)args.Number("from", -1e9, 1e9);
    (void)args.Number("to", -1e9, 1e9);
    (void)args.Whole("count", 1, 100);
    return {};
  } catch (const TUsageError& e) {
    return e.what;
  }
}

TEST(CliOptions, ValuesMayStartWithADashAndOperandsAfterDoubleDash) {
  // Covers a value as the next argument, a value after "=", and an option that follows the
  // operand.
  const TArgs a(kStats, {"--from", "-2", "--to=-0.5", "run.qmd", "--all"});
  a.Check();
  EXPECT_EQ(a.Number("from", -10, 10), -2.0);
  EXPECT_EQ(a.Number("to", -10, 10), -0.5);
  EXPECT_TRUE(a.Has("all"));
  EXPECT_EQ(a.Operands(), QStringList{"run.qmd"});
  EXPECT_FALSE(a.Whole("count", 1, 100).has_value());

  const TArgs dashed(kStats, {"--count", "3", "--", "-run.qmd"});
  dashed.Check();
  EXPECT_EQ(dashed.Operands(), QStringList{"-run.qmd"});
  EXPECT_EQ(dashed.Whole("count", 1, 100), 3);
}

TEST(CliOptions, RefusalsNameWhatWasWrong) {
  // An empty refusal means that the arguments must pass. The limits in the messages are those that
  // Refusal hands to Number and Whole.
  const struct {
    QStringList args;
    const char* refusal{};
  } cases[] = {
      {{"--bogus", "f"}, "stats: unexpected argument --bogus"},
      {{"-all", "f"}, "stats: unexpected argument -all"},
      {{"f", "g"}, "stats: unexpected argument g"},
      {{"--all"}, "stats: FILE is missing"},
      {{"f", "--from"}, "stats: Missing value after '--from'."},
      {{"--count", "0", "f"}, "stats: --count needs a whole number from 1 to 100"},
      {{"--count", "2.5", "f"}, "stats: --count needs a whole number from 1 to 100"},
      {{"--count", "", "f"}, "stats: --count needs a whole number from 1 to 100"},
      {{"--from", "1,5", "f"}, "stats: --from needs a number from -1000000000 to 1000000000"},
      {{"--from", "nan", "f"}, "stats: --from needs a number from -1000000000 to 1000000000"},
      {{"--from", "-1e10", "f"}, "stats: --from needs a number from -1000000000 to 1000000000"},
      {{"--all=yes", "f"}, "stats: Unexpected value after '--all'."},
      {{"--count", "3", "f", "--count=4"}, "stats: option --count given twice"},
      {{"--from", "1", "--from", "1", "f"}, "stats: option --from given twice"},
      {{"--all", "--all", "f"}, ""},  // a flag twice says the same thing
      {{"--from", "-2", "f"}, ""},
      {{"--from", "1e3", "--count", " 7 ", "f"}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Refusal(c.args), c.refusal) << c.args.join(' ').toStdString();
}

TEST(CliOptions, HelpWinsOverEverythingElse) {
  // Each list but the first also holds something Check would refuse, such as an unknown option or
  // a second operand.
  for (const QStringList& args : {QStringList{"-h"}, QStringList{"--bogus", "--help"},
                                  QStringList{"--from", "x", "a", "b", "-h"}}) {
    const TArgs a(kStats, args);
    EXPECT_TRUE(a.HelpAsked()) << args.join(' ').toStdString();
    EXPECT_NO_THROW(a.Check());
  }
  // After "--" it is a file name.
  EXPECT_FALSE(TArgs(kStats, {"--", "--help"}).HelpAsked());
}

TEST(CliOptions, NumbersReadTheSameInEveryLocale) {
  const QLocale before;
  // Copied into a string, because later setlocale calls may overwrite the buffer behind the
  // returned pointer.
  const std::string cBefore = std::setlocale(LC_ALL, nullptr);
  for (const char* name : {"de_DE", "fr_FR", "C"}) {
    // Both Qt's default locale and the C library's are switched, as number parsing can depend on
    // either. In German the comma is the decimal sign and the dot groups thousands, so a parser
    // that followed the locale would take "-1,25", and read "1.000" as 1000.
    QLocale::setDefault(QLocale(QLatin1String(name)));
    std::setlocale(LC_ALL, (std::string(name) + ".UTF-8").c_str());  // where installed
    double v = 0;
    EXPECT_TRUE(ParseNumber(QStringLiteral("-1.25"), v)) << name;
    EXPECT_EQ(v, -1.25) << name;
    EXPECT_FALSE(ParseNumber(QStringLiteral("-1,25"), v)) << name;
    int w = 0;
    EXPECT_FALSE(ParseWhole(QStringLiteral("1.000"), w)) << name;
    EXPECT_TRUE(ParseWhole(QStringLiteral("-1000"), w)) << name;
    EXPECT_EQ(w, -1000) << name;
  }
  // Both settings hold for the whole process, so later tests would inherit them.
  QLocale::setDefault(before);
  std::setlocale(LC_ALL, cBefore.c_str());
}

// The synopsis --help prints names exactly the options the parser accepts.
TEST(CliOptions, EveryCommandsSynopsisNamesItsOptions) {
  std::set<std::string> names;
  for (const TCommand& c : Commands()) {
    // The second member is false when the name was already in the set, which catches two commands
    // of one name.
    EXPECT_TRUE(names.insert(c.Name).second) << c.Name;
    EXPECT_NE(c.Run, nullptr) << c.Name;
    EXPECT_TRUE(QString::fromLatin1(c.Usage).startsWith(QLatin1String(c.Name) + u' ')) << c.Name;
    // Equal sets work both ways: an option missing from the synopsis fails, and so does one the
    // parser does not know.
    std::set<QString> declared, written;
    for (const TOption& o : c.Options)
      declared.insert(QStringLiteral("--") + QLatin1String(o.Name));
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    for (const auto& m : option.globalMatch(QLatin1String(c.Usage))) written.insert(m.captured());
    EXPECT_EQ(declared, written) << c.Name;
  }
}

}  // namespace
}  // namespace grendalux::cli
