/*
 * Formats and writes what the commands put out: results go to standard output, messages and
 * progress to standard error. The progress line and the messages share the terminal through one
 * flag, progressShown. The hook made by Step sets it; EraseProgressLine wipes the line and clears
 * it before Err and TStderrMessages::Show write their own line, and when the TTerminalProgress
 * ends. The flag has no lock, so progress and messages belong on one thread. Text bound for a
 * terminal goes through TerminalText, text bound for JSON through JsonString.
 */
#include "cli/CliSupport.h"

#include "model/DataSet.h"
#include "record/RecordingModel.h"

#include <QRegularExpression>

#include <unistd.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace grendalux::cli {
namespace {

// A progress line is on the terminal now.
bool progressShown = false;

// Erases the progress line, if one is shown, so that what follows starts a clean line.
void EraseProgressLine() {
  // Only a hook made for a terminal sets the flag, so redirected output gets no escape codes from
  // here.
  if (!progressShown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progressShown = false;
}

}  // namespace

TTerminalProgress::TTerminalProgress(const char* command)
    : FCommand(command), FTerminal(::isatty(STDERR_FILENO) == 1) {}

TTerminalProgress::~TTerminalProgress() { EraseProgressLine(); }

// The hook keeps this and the pointer what, so neither may go away before it. Each hook has its
// own last percentage, starting at -1 so that 0% is drawn too. Without a terminal the result is an
// empty TProgress.
TProgress TTerminalProgress::Step(const char* what) {
  if (!FTerminal) return {};
  // The line is written again only when the percentage changes.
  return [this, what, shown = -1](std::int64_t done, std::int64_t total) mutable {
    // Without a known total there is no percentage, and dividing by 0 must be avoided; the work
    // just goes on.
    if (total <= 0) return true;
    // Rounded down and capped: 1 of 3 gives 33, and a count beyond the total stays at 100.
    const int percent = static_cast<int>(std::min<std::int64_t>(100, done * 100 / total));
    if (percent != shown) {
      shown = percent;
      // The final code clears the rest of the line. Otherwise "writing 0%" drawn over "reading
      // 100%" would leave two old characters behind.
      std::fprintf(stderr, "\r%s: %s %d%%\033[K", FCommand.c_str(), what, percent);
      std::fflush(stderr);
      progressShown = true;
    }
    return true;
  };
}

TMsgResult TStderrMessages::Show(const TMessage& message) {
  EraseProgressLine();
  // The window's texts break lines with CR ("Unable to save:\rPATH"), which on a terminal
  // would overwrite what came before it.
  const QByteArray line =
      TerminalText(message.Caption + QStringLiteral(": ") + message.Text, true).toLocal8Bit();
  std::fprintf(stderr, "%s\n", line.constData());
  // Nobody can answer, so wherever there is a choice the reply is the one that declines: Cancel if
  // offered, else No.
  switch (message.Buttons) {
    case TMsgButtons::Ok:
      return TMsgResult::Ok;
    case TMsgButtons::OkCancel:
      return TMsgResult::Cancel;
    case TMsgButtons::YesNo:
    case TMsgButtons::YesNoDiscard:  // nobody to ask: keep what there is
      return TMsgResult::No;
    case TMsgButtons::YesNoCancel:
      return TMsgResult::Cancel;
  }
  return TMsgResult::Ok;
}

TMsgResult TFileMessages::Show(const TMessage& message) {
  std::fprintf(stderr, "%s: %s: ", FCommand, TerminalText(FFile).toLocal8Bit().constData());
  return TStderrMessages::Show(message);
}

// The order of the list matters: each set's first line colour is chosen against those already
// given to the sets before it.
void ColorAsOpened(const std::vector<TDataSet*>& dataSets) {
  std::vector<std::uint32_t> listed;
  for (TDataSet* ds : dataSets) {
    ds->Rec.LineColors[0] = ShownColor(ds->Rec.LineColors[0], listed);
    listed.push_back(ds->Rec.LineColors[0]);
  }
}

QString TerminalText(const QString& text, bool joinLines) {
  QString in = text;
  if (joinLines) {
    // CR LF stands first in the pattern so that the pair becomes one space, not two. This must
    // also precede the escaping below, which would turn the breaks into \x0D and \x0A.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\r|\\n"));
    in.replace(breaks, QStringLiteral(" "));
  }
  QString out;
  out.reserve(in.size());
  for (const QChar c : in) {
    const char16_t u = c.unicode();
    // Padded to two digits: a bell (7) becomes \x07 and an escape (27) \x1B.
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
      out += QStringLiteral("\\x") +
             QString::number(static_cast<unsigned>(u), 16).rightJustified(2, u'0').toUpper();
    else
      out += c;
  }
  return out;
}

std::string JsonString(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  std::string out;
  out.reserve(static_cast<std::size_t>(utf8.size()) + 2);
  out += '"';
  for (const char ch : utf8) {
    // Bytes of multi-byte UTF-8 characters are 0x80 and up. Where char is signed they would be
    // negative, pass the test for below 0x20 and be escaped as control characters.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char buf[32];
  // to_chars ignores the locale and gives the shortest exact form, at most 24 characters for a
  // double, so the buffer always suffices.
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string JsonFloat(float value) {
  if (!std::isfinite(value)) return "null";
  char buf[32];
  // The float overload matters: 0.1f gives 0.1, but widened to double it would give
  // 0.10000000149011612.
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

// True means that stdio took all the bytes, not that they have arrived; a caller that must know
// flushes too, as RunBattery does.
bool PrintOut(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

void Err(const QString& text) {
  EraseProgressLine();
  // Lines stay lines; any other control character (from a name or a path) is shown escaped.
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) line = TerminalText(line);
  std::fprintf(stderr, "%s\n", lines.join(QLatin1Char('\n')).toLocal8Bit().constData());
  std::fflush(stderr);
}

}  // namespace grendalux::cli
