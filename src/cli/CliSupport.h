#pragma once
// Shared pieces of the command-line tool.

#include "platform/MessageSeam.h"

#include <QString>
#include <QStringList>

#include <string>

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

// A line on standard error, flushed.
void Err(const QString& text);

// Writes bytes to standard output; false when that failed.
bool PrintOut(const std::string& text);

}  // namespace grendalux::cli
