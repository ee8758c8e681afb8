/*
 * Turns samples into lines of text in one of three formats and writes finished lines to a
 * descriptor. A TReadingLines is bound to one format and source when constructed; Line then picks
 * the matching Append method, which fills a local string, so later calls change no shared state.
 * One walk over the channel table sets the field order for the CSV header and the readings alike.
 * Header has to be written before the first Line for the CSV columns to have names.
 */
#include "publish/ReadingStream.h"

#include "core/ChannelTable.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include <unistd.h>

namespace grendalux::publish {
namespace {

// The shortest text that reads back as the same float; `empty` when it is not finite.
void AppendFloat(std::string& out, float value, const char* empty) {
  if (!std::isfinite(value)) {
    out += empty;
    return;
  }
  // 32 bytes hold the shortest form of any float or double, so the result's error code needs no
  // check.
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

// Milliseconds as seconds without padding: 1500 gives 1.5 and 2000 gives 2.
void AppendSeconds(std::string& out, std::uint32_t ms) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(ms) / 1000.0);
  out.append(buf, res.ptr);
}

// The channels in channel order, the Pro meter's four (last in the table) only with `pro`.
template <typename F>
void ForEachField(bool pro, F&& f) {
  for (const TChannelInfo& channel : kChannelTable)
    if (pro || !channel.ProOnly) f(channel);
}

}  // namespace

// The match is exact and case-sensitive: "CSV" gives nullopt.
std::optional<TStreamFormat> StreamFormatNamed(const QString& name) {
  if (name == QLatin1String("jsonl")) return TStreamFormat::Jsonl;
  if (name == QLatin1String("csv")) return TStreamFormat::Csv;
  if (name == QLatin1String("influx")) return TStreamFormat::Influx;
  return std::nullopt;
}

std::string IsoUtc(std::int64_t utcMs) {
  // Rounds down, not towards zero, so that the milliseconds stay within 0 to 999 before 1970 too:
  // -1 gives second -1 and 999 ms, that is 23:59:59.999.
  const std::int64_t seconds = utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000;
  const int ms = static_cast<int>(utcMs - seconds * 1000);
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[40];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out(buf, n);
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%03dZ", ms);
  return out + frac;
}

std::string InfluxTagEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // The protocol has no escape for a line break or another control character (a line
    // break would end the line): it is written as the text \xHH, its backslash escaped.
    if (u < 0x20 || u == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
      continue;
    }
    if (c == ',' || c == '=' || c == ' ' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

TReadingLines::TReadingLines(TStreamFormat format, TStreamSource source)
    : FFormat(format), FSource(std::move(source)) {
  // Reads FSource because source has been moved from. A tag value may not be empty in the line
  // protocol, so a missing device becomes "-".
  FInfluxPrefix =
      "grendalux,device=" + InfluxTagEscaped(FSource.Device.empty() ? "-" : FSource.Device) +
      ",meter=" + InfluxTagEscaped(FSource.Meter) + ' ';
}

std::string TReadingLines::Header() const {
  if (FFormat != TStreamFormat::Csv) return {};
  std::string out = "time,utc";
  ForEachField(FSource.Pro, [&](const TChannelInfo& f) {
    out += ',';
    out += f.Key;
  });
  return out + '\n';
}

std::string TReadingLines::Line(const TSample& sample, std::int64_t utcMs) const {
  std::string out;
  out.reserve(256);
  switch (FFormat) {
    case TStreamFormat::Jsonl:
      AppendJson(out, sample, utcMs);
      break;
    case TStreamFormat::Csv:
      AppendCsv(out, sample, utcMs);
      break;
    case TStreamFormat::Influx:
      AppendInflux(out, sample, utcMs);
      // Returned without the line feed, so an empty string tells the caller there is no line.
      if (out.empty()) return out;
      break;
  }
  out += '\n';
  return out;
}

void TReadingLines::AppendJson(std::string& out, const TSample& s, std::int64_t utcMs) const {
  out += "{\"time\":";
  AppendSeconds(out, s.Time);
  out += ",\"utc\":\"";
  out += IsoUtc(utcMs);
  out += '"';
  ForEachField(FSource.Pro, [&](const TChannelInfo& f) {
    out += ",\"";
    out += f.Key;
    out += "\":";
    // JSON has no NaN or infinity, so such a value becomes null and its key stays.
    AppendFloat(out, s.*f.Member, "null");
  });
  out += '}';
}

void TReadingLines::AppendCsv(std::string& out, const TSample& s, std::int64_t utcMs) const {
  AppendSeconds(out, s.Time);
  out += ',';
  out += IsoUtc(utcMs);
  ForEachField(FSource.Pro, [&](const TChannelInfo& f) {
    out += ',';
    // A value that is not finite leaves its cell empty but keeps the comma, so later cells stay
    // under their header names.
    AppendFloat(out, s.*f.Member, "");
  });
}

void TReadingLines::AppendInflux(std::string& out, const TSample& s, std::int64_t utcMs) const {
  out += FInfluxPrefix;
  bool first = true;
  ForEachField(FSource.Pro, [&](const TChannelInfo& f) {
    const float v = s.*f.Member;
    if (!std::isfinite(v)) return;  // the protocol has no null: the field is left out
    if (!first) out += ',';
    first = false;
    out += f.Key;
    out += '=';
    AppendFloat(out, v, "");
  });
  if (first) {
    out.clear();  // a point needs a field: nothing to send
    return;
  }
  out += ' ';
  // Line protocol timestamps are in nanoseconds by default: 1 ms becomes 1000000.
  out += std::to_string(utcMs * 1000000);
}

// EPIPE is returned only where SIGPIPE is ignored or blocked; by default the signal ends the
// process. After false, part of the line may already be written.
bool WriteLine(int fd, const std::string& line) {
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace grendalux::publish
