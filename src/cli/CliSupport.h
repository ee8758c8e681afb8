#pragma once
// Shared pieces of the command-line tool.

#include "platform/MessageSeam.h"
#include "platform/ProgressSeam.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace grendalux {
class TDataSet;
}

namespace grendalux::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Prints every message as "Caption: Text" on standard error and answers the default.
class TStderrMessages : public IMessageService {
 public:
  TMsgResult Show(const TMessage& message) override;
};

// Prints every message as "COMMAND: FILE: Caption: Text", for commands that read files.
class TFileMessages : public TStderrMessages {
 public:
  TFileMessages(const char* command, const QString& file) : FCommand(command), FFile(file) {}
  TMsgResult Show(const TMessage& message) override;

 private:
  const char* FCommand;
  QString FFile;
};

// A JSON string literal.
std::string JsonString(const QString& text);
// The shortest text that reads back as the same double; null when not finite.
std::string JsonNumber(double value);
// A float so that reading it back as a 32-bit float gives the same value; null when not finite.
std::string JsonFloat(float value);

// A progress line on standard error while long work runs ("export: writing 42%"),
// rewritten in place and erased when the work is over; only when standard error is a
// terminal, nothing at all otherwise. A message printed meanwhile (Err, TStderrMessages)
// first erases the line.
class TTerminalProgress {
 public:
  explicit TTerminalProgress(const char* command);
  ~TTerminalProgress();
  TTerminalProgress(const TTerminalProgress&) = delete;
  TTerminalProgress& operator=(const TTerminalProgress&) = delete;
  // The hook for one step of the work ("reading", "writing"); never cancels.
  TProgress Step(const char* what);

 private:
  std::string FCommand;
  bool FTerminal = false;
};

// Data sets read together get the colours the window shows them in when it opens them one
// after another: each its own, unless one before it has that colour.
void ColorAsOpened(const std::vector<TDataSet*>& dataSets);

// Text for a terminal: every control character (C0, DEL, C1) as \xHH, so that a name from a
// file cannot drive the terminal. With `joinLines`, line breaks become one space instead.
[[nodiscard]] QString TerminalText(const QString& text, bool joinLines = false);

// A line on standard error, flushed.
void Err(const QString& text);

// Writes bytes to standard output; false when that failed.
bool PrintOut(const std::string& text);

}  // namespace grendalux::cli
