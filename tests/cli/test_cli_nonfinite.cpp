// Every command over data files whose samples hold values that are no readings (NaN, the
// infinities) beside extreme ones that are (zero of both signs, 1e38, denormals), in every
// channel: nothing crashes, no figure shows "nan" or "inf", and the summaries say how many
// samples were left out. The files are written by the program's own writer.

#include "files/DataFile.h"
#include "support/CliRunner.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace grendalux {
namespace {

using testing::RunCli;
using TRun = testing::TCliRun;

constexpr std::array<float, 7> kHostile = {std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity(),
                                           -0.0f,
                                           1e38f,
                                           std::numeric_limits<float>::denorm_min(),
                                           1e-40f};

void SetChannel(TSample& s, int field, float v) {
  float f[kChannelCount];
  std::memcpy(f, &s.Volts, sizeof f);
  f[field] = v;
  std::memcpy(&s.Volts, f, sizeof f);
}

bool Whole(const TSample& s) {
  float f[kChannelCount];
  std::memcpy(f, &s.Volts, sizeof f);
  for (const float v : f)
    if (!std::isfinite(v)) return false;
  return true;
}

// A throttle sweep (three plateaus) or a discharge, 229 ms apart; `spoil` then changes it.
void FillRun(TDataSet& ds, const char* name, bool pro,
             const std::function<void(std::size_t, TSample&)>& spoil) {
  ds.SetName(QString::fromLatin1(name));
  for (std::size_t i = 0; i < 400; ++i) {
    TSample s{};
    const std::size_t plateau = i / 100;
    s.Volts = 12.0f - 0.1f * static_cast<float>(plateau);
    s.Amps = 5.0f * static_cast<float>(plateau + 1);
    s.Watts = s.Volts * s.Amps;
    s.AmpHours = 0.001f * static_cast<float>(i);
    s.WattHours = 0.01f * static_cast<float>(i);
    if (pro) {
      s.RPM = 3000.0f + 1000.0f * static_cast<float>(plateau);
      s.Temp1 = 25.0f + 0.01f * static_cast<float>(i);
      s.Temp2 = 24.0f;
      s.Thrust = 200.0f * static_cast<float>(plateau + 1);
    }
    s.Time = static_cast<std::uint32_t>(i * 229);
    spoil(i, s);
    EXPECT_TRUE(ds.AppendSample(s));
  }
  ds.Rec.PointCount = static_cast<std::int32_t>(ds.Samples.size());
  ds.Rec.LastTime = static_cast<std::int32_t>(ds.Samples.back().Time);
}

struct TFile {
  QString Path;
  std::size_t Damaged = 0;  // samples with a NaN or an infinity
};

class CliNonFinite : public ::testing::Test {
 protected:
  TFile Save(const char* name, bool pro, const std::function<void(std::size_t, TSample&)>& spoil) {
    TDataSet ds;
    FillRun(ds, name, pro, spoil);
    TFile f{FDir.filePath(QLatin1String(name) + QStringLiteral(".qmd")), 0};
    for (std::size_t i = 0; i < ds.Samples.size(); ++i) f.Damaged += !Whole(ds.Samples[i]);
    testing::TRecordingMessages messages;
    EXPECT_EQ(TFileRoutines(messages).WriteDataFile(ds, f.Path), frDone);
    return f;
  }
  QString Out(const QString& name) const { return FDir.filePath(name); }
  QTemporaryDir FDir;
};

TEST_F(CliNonFinite, EveryCommandCopesWithValuesThatAreNoReadings) {
  const int channels = kChannelCount;
  const std::size_t kinds = kHostile.size();
  // Every fifth sample carries one of the values in one channel, each channel each value.
  const auto scattered = [&](std::size_t i, TSample& s) {
    if (i % 5 != 0) return;
    const std::size_t k = i / 5;
    SetChannel(s, static_cast<int>(k % channels), kHostile[(k / channels) % kinds]);
  };
  // Nothing but those values, in every channel.
  const auto only = [&](std::size_t i, TSample& s) {
    for (int c = 0; c < channels; ++c)
      SetChannel(s, c, kHostile[(i + static_cast<std::size_t>(c)) % kinds]);
  };
  // Whole channels without a reading: no figure at all for them.
  const auto deadChannels = [&](std::size_t i, TSample& s) {
    s.Amps = kHostile[i % 3];
    s.Thrust = std::numeric_limits<float>::quiet_NaN();
  };
  const TFile files[] = {
      Save("sweep", true, scattered),
      Save("discharge", false, scattered),
      Save("hostile", true, only),
      Save("dead", true, deadChannels),
  };
  for (const TFile& f : files) ASSERT_GT(f.Damaged, 0u) << f.Path.toStdString();

  enum class TCheck { Text, Json, Summary, Png, Pdf, Xlsx, File };
  struct TCase {
    QStringList Args;  // FILE and OUT stand for the data file and an output file
    TCheck Check;
  };
  const QStringList graphs = {"voltage",    "current", "power", "amp-hours",
                              "watt-hours", "rpm",     "temp",  "thrust"};
  std::vector<TCase> cases = {
      {{"info", "FILE"}, TCheck::Json},
      {{"info", "--samples", "FILE"}, TCheck::Json},
      {{"stats", "FILE"}, TCheck::Summary},
      {{"stats", "--from", "10", "--to", "60", "FILE"}, TCheck::Summary},
      {{"stats", "--json", "FILE"}, TCheck::Json},
      {{"battery", "FILE"}, TCheck::Summary},
      {{"battery", "--json", "FILE"}, TCheck::Json},
      {{"steps", "FILE"}, TCheck::Summary},
      {{"steps", "--json", "FILE"}, TCheck::Json},
      {{"steps", "--csv", "FILE"}, TCheck::Text},
      {{"export", "FILE", "OUT.txt"}, TCheck::File},
      {{"export", "--delimiter", "comma", "--from", "5", "--to", "50", "FILE", "OUT.csv"},
       TCheck::File},
      {{"export", "--format", "xlsx", "FILE", "OUT.xlsx"}, TCheck::Xlsx},
      {{"convert", "FILE", "OUT.qmd"}, TCheck::File},
      {{"plot", "--x", "amps", "--y", "thrust", "FILE", "OUT.png"}, TCheck::Png},
      {{"plot", "--x", "time", "--y", "gramsPerWatt", "--join", "FILE", "OUT.png"}, TCheck::Png},
      {{"plot", "--x", "volts", "--y", "wattHours", "FILE", "OUT.svg"}, TCheck::File},
      {{"report", "FILE", "OUT.pdf"}, TCheck::Pdf},
  };
  for (const QString& g : graphs) {
    cases.push_back({{"plot", "FILE", "--graph", g, "OUT.png"}, TCheck::Png});
    cases.push_back({{"plot", "FILE", "--graph", g, "--with-scale", "OUT.png"}, TCheck::Png});
  }

  for (const TFile& f : files) {
    for (const TCase& c : cases) {
      QStringList args = c.Args;
      QString out;
      for (QString& a : args) {
        if (a == QLatin1String("FILE")) a = f.Path;
        if (a.startsWith(QLatin1String("OUT."))) a = out = Out(a);
      }
      SCOPED_TRACE((f.Path + QLatin1Char(' ') + c.Args.join(QLatin1Char(' '))).toStdString());
      if (!out.isEmpty()) QFile::remove(out);
      const TRun r = RunCli(args);
      // Where a channel holds no reading at all, the XY view has no point to draw and says
      // so, as for a data set without that channel.
      const bool noPoint =
          f.Path.endsWith(QLatin1String("dead.qmd")) && args.contains(QLatin1String("--x")) &&
          (args.contains(QLatin1String("thrust")) || args.contains(QLatin1String("gramsPerWatt")));
      if (noPoint) {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("plot: no point of ")) << r.err.constData();
        continue;
      }
      ASSERT_EQ(r.exitCode, 0) << r.err.constData();
      // The file's own name cannot trip the checks below.
      const QByteArray text = QByteArray(r.out).replace(f.Path.toUtf8(), "FILE").toLower();
      switch (c.Check) {
        case TCheck::Summary:
          // "Left out: N samples ..." once the figures are printed.
          EXPECT_TRUE(
              r.out.contains(QStringLiteral("Left out: %1 sample").arg(f.Damaged).toUtf8()) ||
              args.contains(QStringLiteral("--from")))
              << r.out.constData();
          EXPECT_TRUE(r.out.contains("with values that are not numbers (NaN or infinite)"))
              << r.out.constData();
          [[fallthrough]];
        case TCheck::Text:
          // No figure made of a value that is no reading.
          for (const QByteArray& line : text.split('\n')) {
            if (line.contains("not numbers")) continue;
            EXPECT_FALSE(line.contains("nan") || line.contains("inf")) << line.constData();
          }
          break;
        case TCheck::Json: {
          QJsonParseError error{};
          const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
          EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.left(400).constData();
          if (args[0] != QLatin1String("info")) {
            ASSERT_TRUE(doc.isArray());
            EXPECT_EQ(doc.array()[0].toObject()[u"damagedSamples"].toInteger(-1),
                      static_cast<qint64>(f.Damaged));
          }
          break;
        }
        case TCheck::Png:
          EXPECT_FALSE(QImage(out).isNull());
          break;
        case TCheck::Pdf: {
          QFile pdf(out);
          ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
          EXPECT_TRUE(pdf.read(5) == "%PDF-");
          QProcess p;
          p.start(QStringLiteral("pdftotext"), {out, QStringLiteral("-")});
          ASSERT_TRUE(p.waitForFinished(30000));
          const QByteArray report = p.readAllStandardOutput();
          EXPECT_TRUE(
              report.contains(QStringLiteral("Left out: %1 sample").arg(f.Damaged).toUtf8()))
              << report.constData();
          for (const QByteArray& word : report.toLower().simplified().split(' '))
            EXPECT_FALSE(word == "nan" || word == "inf" || word == "-inf") << word.constData();
          break;
        }
        case TCheck::Xlsx: {
          // Every cell a number Excel can read: no "nan" or "inf" in the sheets' values.
          QProcess p;
          p.start(QStringLiteral("python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import re,sys,zipfile\n"
                                  "z=zipfile.ZipFile(sys.argv[1])\n"
                                  "bad=[n for n in z.namelist() if n.startswith('xl/worksheets/')"
                                  " and re.search(rb'<v>[^<]*(nan|inf)',z.read(n),re.I)]\n"
                                  "print(len(z.namelist()), bad)\n"
                                  "sys.exit(1 if bad else 0)\n"),
                   out});
          ASSERT_TRUE(p.waitForFinished(30000));
          EXPECT_EQ(p.exitCode(), 0)
              << p.readAllStandardOutput().constData() << p.readAllStandardError().constData();
          break;
        }
        case TCheck::File:
          EXPECT_GT(QFile(out).size(), 0);
          break;
      }
    }
  }
}

}  // namespace
}  // namespace grendalux
