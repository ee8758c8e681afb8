// grendalux-cli record --stream: each recorded sample as a line on standard output while it
// records, read back in each format and compared with the data file written beside it; a
// reader that goes away ends the recording cleanly.

#include "support/ChildProcess.h"
#include "support/CliSimulator.h"
#include "support/ScopedEnv.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace grendalux {
namespace {

using testing::Samples;
using testing::TChildProcess;
using testing::TScopedEnv;
using testing::TSimulator;

const QString kCli = QStringLiteral(GRENDALUX_CLI);

// One streamed line read back: its time in seconds, its wall clock in milliseconds since
// 1970 and its channels by key.
struct TStreamed {
  // Stays at -1 for a format that carries no separate time, which the comparison with the file
  // then skips.
  double Time = -1;
  qint64 UtcMs = 0;
  std::map<QString, double> Channels;
  // Filled from Influx lines only.
  std::map<QString, QString> Tags;
};

// The pattern is checked apart from the parsing, because Qt's ISO parser also accepts looser
// forms, for example without milliseconds.
qint64 IsoMs(const QString& text) {
  // Milliseconds and the zone are part of the form.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                  .match(text)
                  .hasMatch())
      << text.toStdString();
  return QDateTime::fromString(text, Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// Each line has to be a complete JSON document of its own. Any key other than the two times is
// taken for a channel, so an unexpected one shows up later in the channel count.
std::vector<TStreamed> ParseJsonl(const QList<QByteArray>& lines) {
  std::vector<TStreamed> out;
  for (const QByteArray& line : lines) {
    QJsonParseError error{};
    const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.constData();
    TStreamed s;
    for (auto it = o.begin(); it != o.end(); ++it) {
      if (it.key() == u"time") {
        s.Time = it.value().toDouble();
      } else if (it.key() == u"utc") {
        s.UtcMs = IsoMs(it.value().toString());
      } else {
        s.Channels[it.key()] = it.value().toDouble();
      }
    }
    out.push_back(s);
  }
  return out;
}

std::vector<TStreamed> ParseCsv(const QList<QByteArray>& lines) {
  std::vector<TStreamed> out;
  // Without this the header access below would index an empty list.
  if (lines.isEmpty()) return out;
  const QList<QByteArray> header = lines[0].split(',');
  EXPECT_EQ(header.mid(0, 2), (QList<QByteArray>{"time", "utc"})) << lines[0].constData();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> cells = lines[i].split(',');
    // Also catches decimal commas: 12,5 would split into two cells and make the row longer than
    // the header.
    EXPECT_EQ(cells.size(), header.size()) << lines[i].constData();
    TStreamed s;
    // The smaller of the two sizes keeps the loop within both lists when the check above has
    // failed.
    for (qsizetype c = 0; c < std::min(cells.size(), header.size()); ++c) {
      bool ok = false;
      // The wall clock is text, so it is handled before the conversion to a number.
      if (c == 1) {
        s.UtcMs = IsoMs(QString::fromLatin1(cells[c]));
        continue;
      }
      const double v = cells[c].toDouble(&ok);
      EXPECT_TRUE(ok) << lines[i].constData();
      if (c == 0) {
        s.Time = v;
      } else {
        s.Channels[QString::fromLatin1(header[c])] = v;
      }
    }
    out.push_back(s);
  }
  return out;
}

// measurement,tag=value,... field=value,... timestamp (tag values here need no escapes).
std::vector<TStreamed> ParseInflux(const QList<QByteArray>& lines) {
  std::vector<TStreamed> out;
  for (const QByteArray& line : lines) {
    const QList<QByteArray> parts = line.split(' ');
    EXPECT_EQ(parts.size(), 3) << line.constData();
    // A malformed line is left out, so the parts below exist, and the number of samples then fails
    // in the test as well.
    if (parts.size() != 3) continue;
    TStreamed s;
    const QList<QByteArray> series = parts[0].split(',');
    EXPECT_EQ(series[0], "grendalux");
    // Starts at 1 because the first item is the measurement's name. value(1) gives an empty array
    // if the equals sign is missing.
    for (qsizetype i = 1; i < series.size(); ++i) {
      const QList<QByteArray> kv = series[i].split('=');
      s.Tags[QString::fromLatin1(kv[0])] = QString::fromLatin1(kv.value(1));
    }
    for (const QByteArray& field : parts[1].split(',')) {
      const QList<QByteArray> kv = field.split('=');
      bool ok = false;
      // Fields must be plain floats. Influx's integer form, such as 5i, would fail the conversion.
      s.Channels[QString::fromLatin1(kv[0])] = kv.value(1).toDouble(&ok);
      EXPECT_TRUE(ok) << line.constData();
    }
    bool ok = false;
    const qint64 ns = parts[2].toLongLong(&ok);
    // Timestamps are in nanoseconds but only milliseconds are expected, so the last six digits
    // must be zero: 1700000000123000000 becomes 1700000000123.
    EXPECT_TRUE(ok && ns % 1000000 == 0) << line.constData();
    s.UtcMs = ns / 1000000;
    out.push_back(s);
  }
  return out;
}

const QStringList kCommonKeys = {"volts", "amps", "watts", "ampHours", "wattHours"};
const QStringList kProKeys = {"rpm", "temp1", "temp2", "thrust"};

TEST(CliStream, EachFormatCarriesEveryRecordedSampleAsItArrives) {
  // Each row pairs a format with a different meter, so three runs cover the three parsers and the
  // three ways of recording. The parser also tells the test whether tags are to be checked.
  struct TCase {
    const char* Format;
    const char* Simulated;
    const char* Meter;
    const char* Serial;  // null: the serial meter, found by its terminal's path
    bool Pro;
    std::vector<TStreamed> (*Parse)(const QList<QByteArray>&);
  } cases[] = {
      {"jsonl", "pro", "pro", "QPRO0001", true, ParseJsonl},
      {"csv", "serial-b", "serial", nullptr, false, ParseCsv},
      {"influx", "cable", "cable", "QCBL0001", false, ParseInflux},
  };
  constexpr int kSamples = 6;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Format);
    QTemporaryDir dir;
    TSimulator meter(c.Simulated, c.Serial);
    ASSERT_TRUE(meter.Path().startsWith(QLatin1String("/dev/")));
    // A terminal's path is known only once the simulator runs, so it can't be in the table.
    const QString device = c.Serial ? QString::fromLatin1(c.Serial) : meter.Path();
    const QString out = dir.filePath(QStringLiteral("run.qmd"));
    // German number formats in the environment change nothing.
    TScopedEnv locale("LC_ALL", "de_DE.UTF-8");
    // Taken before the start and again after the end of the process. The two times enclose every
    // timestamp it may have written.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    TChildProcess rec(kCli, {"record", "--meter", c.Meter, "--device", device, "--samples",
                             QString::number(kSamples), "--stream", c.Format, out});
    ASSERT_TRUE(rec.WaitForFinished(30000));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_EQ(rec.ExitCode(), 0) << rec.Err().constData();
    // Nothing but the lines on standard output; each ends in a line feed.
    ASSERT_TRUE(rec.Out().endsWith('\n'));
    // The final line feed is cut off first, or the split would add an empty line that no parser
    // accepts.
    const QList<QByteArray> lines = rec.Out().chopped(1).split('\n');
    const std::vector<TStreamed> streamed = c.Parse(lines);
    const QJsonArray samples = Samples(out);
    ASSERT_EQ(samples.size(), kSamples);
    ASSERT_EQ(streamed.size(), static_cast<std::size_t>(kSamples)) << rec.Out().constData();
    const QStringList keys = c.Pro ? kCommonKeys + kProKeys : kCommonKeys;
    qint64 lastUtc = before;
    for (int i = 0; i < kSamples; ++i) {
      const TStreamed& s = streamed[static_cast<std::size_t>(i)];
      const QJsonObject f = samples[i].toObject();
      if (s.Time >= 0) {
        // The file's time is in milliseconds, the stream's in seconds.
        EXPECT_DOUBLE_EQ(s.Time, f[u"time"].toDouble() / 1000);
      }
      // With the size equal and each expected key found below, no other channel can be present.
      EXPECT_EQ(s.Channels.size(), static_cast<std::size_t>(keys.size()));
      for (const QString& key : keys) {
        ASSERT_TRUE(s.Channels.count(key)) << key.toStdString();
        // The same float as the file keeps.
        EXPECT_EQ(static_cast<float>(s.Channels.at(key)), static_cast<float>(f[key].toDouble()))
            << key.toStdString() << " of sample " << i;
      }
      // Wall clock times, in order, within the run.
      EXPECT_GE(s.UtcMs, lastUtc);
      EXPECT_LE(s.UtcMs, after);
      lastUtc = s.UtcMs;
      if (c.Parse == ParseInflux) {
        // The extra parentheses keep the macro from splitting the initializer at its commas.
        EXPECT_EQ(s.Tags, (std::map<QString, QString>{{"meter", c.Meter}, {"device", device}}));
      }
    }
  }
}

TEST(CliStream, AReaderThatGoesAwayEndsTheRecordingWithOutWritten) {
  QTemporaryDir dir;
  TSimulator meter("pro", "QPRO0001");
  ASSERT_TRUE(meter.Path().startsWith(QLatin1String("/dev/")));
  const QString out = dir.filePath(QStringLiteral("pro.qmd"));
  const QString status = dir.filePath(QStringLiteral("status"));
  // As a user types it: no count, the recorder runs until `head` has its five lines.
  const char* const script =
      "(\"$0\" record --meter pro --device QPRO0001 --stream jsonl \"$1\"; "
      "echo $? > \"$2\") | head -n 5";
  // The arguments after the script become $0, $1 and $2, so the paths need no quoting inside it.
  TChildProcess shell(QStringLiteral("/bin/sh"), {"-c", script, kCli, out, status});
  ASSERT_TRUE(shell.WaitForFinished(30000));
  EXPECT_EQ(shell.ExitCode(), 0);
  const QList<QByteArray> lines = shell.Out().chopped(1).split('\n');
  ASSERT_EQ(lines.size(), 5) << shell.Out().constData();
  QFile code(status);
  ASSERT_TRUE(code.open(QIODevice::ReadOnly));
  // A pipeline returns the status of head, so the recorder's own is passed through a file. It must
  // be 0: a process killed by SIGPIPE would leave 141 there.
  EXPECT_EQ(code.readAll().trimmed(), "0") << shell.Err().constData();
  EXPECT_TRUE(shell.Err().contains("record: the stream's reader has gone; recording stopped"))
      << shell.Err().constData();
  // Every line read is a sample of the file, which holds at least those.
  const QJsonArray samples = Samples(out);
  // The recorder notices the closed pipe only when it writes again, so the file may hold more
  // samples than were read.
  ASSERT_GE(samples.size(), 5);
  const std::vector<TStreamed> streamed = ParseJsonl(lines);
  for (int i = 0; i < 5; ++i) {
    // Both sides are compared from index 0, so the stream must begin with the file's first sample.
    EXPECT_DOUBLE_EQ(streamed[static_cast<std::size_t>(i)].Time,
                     samples[i].toObject()[u"time"].toDouble() / 1000);
    EXPECT_EQ(static_cast<float>(streamed[static_cast<std::size_t>(i)].Channels.at("thrust")),
              static_cast<float>(samples[i].toObject()[u"thrust"].toDouble()));
  }
}

TEST(CliStream, ArgumentsAreChecked) {
  // The first names an unknown format, the second has neither --stream nor an output file. No
  // simulator is started here, so the refusal has to come from the arguments.
  for (const QStringList& args :
       {QStringList{"record", "--meter", "pro", "--device", "QPRO0001", "--stream", "xml"},
        QStringList{"record", "--meter", "pro", "--device", "QPRO0001", "--samples", "2"}}) {
    TChildProcess rec(kCli, args);
    ASSERT_TRUE(rec.WaitForFinished(10000));
    EXPECT_EQ(rec.ExitCode(), 2) << args.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace grendalux
