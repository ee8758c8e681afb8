#pragma once
// Readings as lines of text for the tools people feed them to: JSON lines, CSV with a header,
// or InfluxDB line protocol. Numbers are written the same in every locale.

#include "core/Channels.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace grendalux::publish {

enum class TStreamFormat { Jsonl, Csv, Influx };

// "jsonl", "csv" or "influx"; empty for anything else.
[[nodiscard]] std::optional<TStreamFormat> StreamFormatNamed(const QString& name);

// What names the meter in every line: its kind ("serial", "pro", "cable") and its device
// (the adapter's serial number or the serial device's path). Pro meters add rpm, temp1,
// temp2 and thrust to the channels.
struct TStreamSource {
  std::string Meter;
  std::string Device;
  bool Pro = false;
};

class TReadingLines {
 public:
  TReadingLines(TStreamFormat format, TStreamSource source);

  // The line before the first reading (CSV's header); empty for the other formats.
  [[nodiscard]] std::string Header() const;
  // One reading with its time since the start in milliseconds and the wall clock it was
  // taken at (milliseconds since 1970, UTC), ending in a line feed; empty when there is
  // nothing to write (an influx point whose every channel is not a number).
  [[nodiscard]] std::string Line(const TSample& sample, std::int64_t utcMs) const;

 private:
  void AppendJson(std::string& out, const TSample& s, std::int64_t utcMs) const;
  void AppendCsv(std::string& out, const TSample& s, std::int64_t utcMs) const;
  void AppendInflux(std::string& out, const TSample& s, std::int64_t utcMs) const;

  TStreamFormat FFormat;
  TStreamSource FSource;
  std::string FInfluxPrefix;  // measurement and tags, escaped once
};

// "2026-12-16T18:40:01.123Z".
[[nodiscard]] std::string IsoUtc(std::int64_t utcMs);

// A tag value or key of the line protocol with its commas, equals signs, spaces and
// backslashes escaped; a control character, which the protocol cannot carry, as the text \xHH.
[[nodiscard]] std::string InfluxTagEscaped(const std::string& text);

// Writes a whole line to a file descriptor, waiting out partial writes and interruptions.
// False when the reader has gone (EPIPE) or the write failed otherwise.
bool WriteLine(int fd, const std::string& line);

}  // namespace grendalux::publish
