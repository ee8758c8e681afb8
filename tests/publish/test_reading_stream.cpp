// The stream's lines: escapes, times and numbers that no reader could misread.

#include "publish/ReadingStream.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

namespace grendalux::publish {
namespace {

TEST(ReadingStream, TagValuesAreEscapedForTheLineProtocol) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"QPRO0001", "QPRO0001"},
      {"/dev/pts/7", "/dev/pts/7"},
      {"bench 2,left=A", "bench\\ 2\\,left\\=A"},
      {"a\\b", "a\\\\b"},
      // Control characters have no escape in the protocol: written as text, never raw.
      {"two\nlines", "two\\\\x0alines"},
      {"/dev/pts/7\r\n", "/dev/pts/7\\\\x0d\\\\x0a"},
      {"tab\there", "tab\\\\x09here"},
      {"del\x7f", "del\\\\x7f"},
      {"\n ,", "\\\\x0a\\ \\,"},
  };
  for (const auto& c : cases) EXPECT_EQ(InfluxTagEscaped(c.In), c.Out) << c.In;
}

TEST(ReadingStream, UtcHasMillisecondsAndAZone) {
  EXPECT_EQ(IsoUtc(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(IsoUtc(1797446401123), "2026-12-16T18:40:01.123Z");
  EXPECT_EQ(IsoUtc(-1), "1969-12-31T23:59:59.999Z");
}

TEST(ReadingStream, EachFormatWritesTheSameSampleWithPointsWhateverTheLocale) {
  // A comma locale in the C library, where it is installed, changes nothing.
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  TSample s{};
  s.Volts = 11.34f;
  s.Amps = 6.8f;
  s.Watts = 77;
  s.AmpHours = 0.001f;
  s.WattHours = 0;
  s.RPM = 5391;
  s.Temp1 = 25.1f;
  s.Temp2 = std::numeric_limits<float>::quiet_NaN();
  s.Thrust = -3.5f;
  s.Time = 1145;
  const std::int64_t utc = 1797446401123;
  const TStreamSource pro{"pro", "QPRO 1", true};
  EXPECT_EQ(TReadingLines(TStreamFormat::Jsonl, pro).Line(s, utc),
            "{\"time\":1.145,\"utc\":\"2026-12-16T18:40:01.123Z\",\"volts\":11.34,\"amps\":6.8,"
            "\"watts\":77,\"ampHours\":0.001,\"wattHours\":0,\"rpm\":5391,\"temp1\":25.1,"
            "\"temp2\":null,\"thrust\":-3.5}\n");
  const TReadingLines csv(TStreamFormat::Csv, pro);
  EXPECT_EQ(csv.Header(), "time,utc,volts,amps,watts,ampHours,wattHours,rpm,temp1,temp2,thrust\n");
  EXPECT_EQ(csv.Line(s, utc),
            "1.145,2026-12-16T18:40:01.123Z,11.34,6.8,77,0.001,0,5391,25.1,,-3.5\n");
  // The line protocol has no null: a channel that is not a number is left out.
  EXPECT_EQ(TReadingLines(TStreamFormat::Influx, pro).Line(s, utc),
            "grendalux,device=QPRO\\ 1,meter=pro volts=11.34,amps=6.8,watts=77,ampHours=0.001,"
            "wattHours=0,rpm=5391,temp1=25.1,thrust=-3.5 1797446401123000000\n");
  // Without the Pro meter: the common channels only.
  EXPECT_EQ(TReadingLines(TStreamFormat::Influx, {"serial", "/dev/ttyUSB0", false}).Line(s, utc),
            "grendalux,device=/dev/ttyUSB0,meter=serial volts=11.34,amps=6.8,watts=77,"
            "ampHours=0.001,wattHours=0 1797446401123000000\n");
  EXPECT_EQ(TReadingLines(TStreamFormat::Jsonl, pro).Header(), "");
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace grendalux::publish
