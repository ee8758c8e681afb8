#include "cli/CliSupport.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace grendalux::cli {

TMsgResult TStderrMessages::Show(const TMessage& message) {
  const QByteArray line = (message.Caption + QStringLiteral(": ") + message.Text).toLocal8Bit();
  std::fprintf(stderr, "%s\n", line.constData());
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
  std::fprintf(stderr, "%s: %s: ", FCommand, FFile.toLocal8Bit().constData());
  return TStderrMessages::Show(message);
}

std::string JsonString(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  std::string out;
  out.reserve(static_cast<std::size_t>(utf8.size()) + 2);
  out += '"';
  for (const char ch : utf8) {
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
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string JsonFloat(float value) {
  if (!std::isfinite(value)) return "null";
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

bool PrintOut(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

void Err(const QString& text) {
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
}

}  // namespace grendalux::cli
