// What `grendalux-cli --help` names, the manual page and the bash completion name too, and
// every command answers -h.

#include "support/CliRunner.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <set>

namespace grendalux {
namespace {

using testing::RunCli;

// Holds two hand-kept texts, the roff source of the manual page and the bash completion script,
// against what the built program says about itself. HelpedCommands is the reference: it runs the
// program and returns a map from each command to its options, so a command added to the program is
// demanded of both texts at once. Options picks the option names out of help output and manual
// text by the same rule, which makes the sets comparable. The last test stands apart and runs one
// command on a file name that starts with a dash.
const QString kManPage = QStringLiteral(GRENDALUX_SOURCE_DIR "/data/man/grendalux-cli.1");
const QString kCompletion = QStringLiteral(GRENDALUX_SOURCE_DIR "/data/completion/grendalux-cli");
const QString kBashCompletion = QStringLiteral("/usr/share/bash-completion/bash_completion");

// The lookbehind refuses a dash that follows a word character or another dash. So "amp-hours" and
// "grendalux-cli" give nothing, and "--help" is found once and whole, not a second time as
// "-help".
std::set<QString> Options(const QString& text) {
  static const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
  std::set<QString> found;
  for (const auto& m : option.globalMatch(text)) found.insert(m.captured());
  return found;
}

// The commands and their options, as --help and each COMMAND --help show them.
std::map<QString, std::set<QString>> HelpedCommands() {
  const testing::TCliRun help = RunCli({QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0);
  std::map<QString, std::set<QString>> commands;
  static const QRegularExpression line(QStringLiteral("^  grendalux-cli ([a-z]+)\\b"),
                                       QRegularExpression::MultilineOption);
  // The pattern wants exactly two spaces before the program's name, and MultilineOption lets ^
  // match at the start of each line. Each match costs one more run of the program.
  for (const auto& m : line.globalMatch(QString::fromUtf8(help.out))) {
    const QString name = m.captured(1);
    const testing::TCliRun usage = RunCli({name, QStringLiteral("-h")});
    EXPECT_EQ(usage.exitCode, 0) << name.toStdString();
    // The space after the name requires the usage line to go on past the command.
    EXPECT_TRUE(usage.out.startsWith("usage: grendalux-cli " + name.toUtf8() + ' '))
        << usage.out.constData();
    commands[name] = Options(QString::fromUtf8(usage.out));
  }
  return commands;
}

QString ReadText(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return QString::fromUtf8(f.readAll());
}

// The manual page's entry of each command under COMMANDS (a .TP at the outer level whose
// tag starts with the command), with roff's dashes and font changes read as plain text.
std::map<QString, QString> ManEntries(const QString& page) {
  std::map<QString, QString> entries;
  QString section, current;
  // Counts open .RS blocks. A .TP inside one describes a detail of the current command and must
  // not start a new entry.
  int depth = 0;
  bool tagNext = false;
  for (QString line : page.split(u'\n')) {
    line.replace(QLatin1String("\\-"), QLatin1String("-"));
    line.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    if (line.startsWith(QLatin1String(".SH "))) {
      section = line.mid(4).trimmed();
      // Without this the text of a later section would be added to the last command's entry.
      current.clear();
      continue;
    }
    if (section != QLatin1String("COMMANDS")) continue;
    if (line.startsWith(QLatin1String(".RS"))) ++depth;
    if (line.startsWith(QLatin1String(".RE"))) --depth;
    // The line after an outer .TP is its tag. The .TP line itself is skipped, but the tag line
    // falls through to the append below, so options written in the tag count as named.
    if (depth == 0 && line == QLatin1String(".TP")) {
      tagNext = true;
      continue;
    }
    if (tagNext) {
      tagNext = false;
      // Matches ".B info" as well as ".BR info ...", and captures "info" from either.
      static const QRegularExpression tag(QStringLiteral("^\\.BR? ([a-z]+)"));
      const QRegularExpressionMatch m = tag.match(line);
      if (m.hasMatch()) current = m.captured(1);
    }
    if (!current.isEmpty()) entries[current] += line + u'\n';
  }
  return entries;
}

TEST(CliHelp, ManualPageNamesEveryCommandAndOption) {
  const auto commands = HelpedCommands();
  // With an empty map the loop below would check nothing and the test would pass.
  ASSERT_GE(commands.size(), 8u);
  const QString page = ReadText(kManPage);
  const auto entries = ManEntries(page);
  for (const auto& [command, options] : commands) {
    ASSERT_TRUE(entries.count(command)) << "no entry for " << command.toStdString();
    const std::set<QString> named = Options(entries.at(command));
    for (const QString& option : options)
      EXPECT_TRUE(named.count(option)) << command.toStdString() << " " << option.toStdString();
  }
  // The global options belong to no command's entry, so they are looked for in the whole page.
  QString plain = page;
  plain.replace(QLatin1String("\\-"), QLatin1String("-"));
  for (const char* global : {"-h", "--help", "--version"})
    EXPECT_TRUE(Options(plain).count(QLatin1String(global))) << global;
}

// Runs the completion as bash runs it for the words typed so far; the last is being typed.
QStringList Complete(const QStringList& words) {
  QProcess bash;
  // After -c and the script, "bash" becomes $0 and the two paths $1 and $2; shift 2 leaves just
  // the words in $@, which spares any quoting. For the words "grendalux-cli" and "" COMP_CWORD is
  // 1, COMP_LINE is the name with a space after it, and COMP_POINT is 14.
  QStringList args{QStringLiteral("-c"),
                   QStringLiteral("source \"$1\"; source \"$2\"; shift 2; "
                                  "COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                                  "COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}; "
                                  "_grendalux_cli; printf '%s\\n' \"${COMPREPLY[@]}\""),
                   QStringLiteral("bash"), kBashCompletion, kCompletion};
  bash.start(QStringLiteral("bash"), args + words);
  EXPECT_TRUE(bash.waitForFinished(20000));
  // With an empty COMPREPLY printf still prints one newline; skipping empty parts turns that into
  // an empty list.
  return QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

TEST(CliHelp, CompletionOffersEveryCommandAndOption) {
  ASSERT_TRUE(QFile::exists(kBashCompletion))
      << "bash-completion is missing (scripts/test installs it)";
  const auto commands = HelpedCommands();
  ASSERT_GE(commands.size(), 8u);
  // An empty last word stands for the cursor after a space, with nothing typed yet.
  const QStringList first = Complete({QStringLiteral("grendalux-cli"), QString()});
  for (const auto& [command, options] : commands) {
    EXPECT_TRUE(first.contains(command)) << command.toStdString();
    const QStringList offered =
        Complete({QStringLiteral("grendalux-cli"), command, QStringLiteral("-")});
    for (const QString& option : options) {
      if (option == QLatin1String("-h")) continue;  // offered as --help
      EXPECT_TRUE(offered.contains(option)) << command.toStdString() << " " << option.toStdString();
    }
    EXPECT_TRUE(offered.contains(QStringLiteral("--help"))) << command.toStdString();
  }
  for (const char* global : {"--help", "--version"})
    EXPECT_TRUE(first.contains(QLatin1String(global))) << global;
  // The whole list is compared, so an extra value or another order fails too.
  EXPECT_EQ(Complete({QStringLiteral("grendalux-cli"), QStringLiteral("record"),
                      QStringLiteral("--meter"), QString()}),
            (QStringList{"serial", "pro", "cable"}));
}

// "--" ends the options: a file whose name starts with a dash is still a file.
TEST(CliHelp, DoubleDashEndsTheOptions) {
  // The new directory is empty, so the named file cannot exist there.
  QTemporaryDir dir;
  QProcess p;
  p.setWorkingDirectory(dir.path());
  p.start(QStringLiteral(GRENDALUX_CLI),
          {QStringLiteral("info"), QStringLiteral("--"), QStringLiteral("-missing.qmd")});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 1);  // read, and not found: not a usage error
  EXPECT_EQ(p.readAllStandardError(), QByteArray("File Error: File Not Found\n"));
}

}  // namespace
}  // namespace grendalux
