// grendalux-cli export --format xlsx, read back by Python's openpyxl: every sample in the
// data sets' sheets, the statistics and steps as `stats --json` and `steps --json` give them.

#include "../analysis/SimulatedRun.h"
#include "files/DataFile.h"
#include "support/CliRunner.h"
#include "support/Fakes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace grendalux {
namespace {

using testing::RunCli;

// The workbook's sheets by name, in order, as openpyxl reads them.
QJsonArray ReadWorkbook(const QString& path) {
  QProcess python;
  // Both macros must be string literals: the script's path is joined to the source directory by
  // literal concatenation.
  python.start(QStringLiteral(GRENDALUX_PYTHON),
               {QStringLiteral(GRENDALUX_SOURCE_DIR "/tests/cli/read_workbook.py"), path});
  // A function that returns a value cannot use ASSERT, so a failure here is recorded and the run
  // goes on. Output that is not JSON gives an empty array, and the callers then stop at their own
  // checks of the sheets.
  EXPECT_TRUE(python.waitForFinished(30000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
  return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Gives each test a temporary directory of its own and a way to put data sets there as files for
// the CLI to read.
class CliWorkbook : public ::testing::Test {
 protected:
  // Takes the record's count and last time from the samples, so it has to run after the last
  // change to them. The samples must not be empty, because back() is read. The caller's data set
  // is updated too, not just the file.
  QString Write(const char* file, TDataSet& ds) {
    ds.Rec.PointCount = static_cast<std::int32_t>(ds.Samples.size());
    ds.Rec.LastTime = static_cast<std::int32_t>(ds.Samples.back().Time);
    QString path = FDir.filePath(QLatin1String(file));
    testing::TRecordingMessages messages;
    TFileRoutines files(messages);
    EXPECT_EQ(files.WriteDataFile(ds, path), frDone);
    return path;
  }
  // Removed with the files in it when the fixture is destroyed, after each test.
  QTemporaryDir FDir;
};

// The cells of a data set's sheet against its samples.
void ExpectSampleSheet(const QJsonObject& sheet, const TDataSet& ds, bool pro) {
  SCOPED_TRACE(sheet[u"name"].toString().toStdString());
  const QJsonArray rows = sheet[u"rows"].toArray();
  // Five rows come before the samples: name, creation time and description in rows 0 to 2 and the
  // column titles in row 4, so sample i is in row 5 + i. A failed ASSERT leaves this function but
  // not the test that called it.
  ASSERT_EQ(rows.size(), static_cast<qsizetype>(5 + ds.Samples.size()));
  EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("Name"));
  EXPECT_EQ(rows[0].toArray()[1].toString(), ds.Name());
  // Milliseconds are compared as well; the data sets below are created at .589 and .005 of a
  // second for that.
  EXPECT_EQ(rows[1].toArray()[1].toString(),
            FromSystemTime(ds.Rec.Created).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")));
  EXPECT_EQ(rows[2].toArray()[1].toString(), ds.Description());
  QStringList header;
  for (const auto& v : rows[4].toArray())
    if (!v.isNull()) header << v.toString();
  QStringList expected{"Time (s)",  "Voltage (V)", "Current (A)",
                       "Power (W)", "Charge (Ah)", "Energy (Wh)"};
  // Ten columns with these four, six without.
  if (pro) expected += {"RPM", "Temp1 (\u00b0C)", "Temp2 (\u00b0C)", "Thrust (g)"};
  EXPECT_EQ(header, expected);
  for (std::size_t i = 0; i < ds.Samples.size(); ++i) {
    const TSample& s = ds.Samples[i];
    const QJsonArray r = rows[5 + static_cast<qsizetype>(i)].toArray();
    ASSERT_EQ(r.size(), expected.size());
    // Samples keep milliseconds and the sheet seconds: 1500 becomes 1.5.
    EXPECT_DOUBLE_EQ(r[0].toDouble(), s.Time / 1000.0);
    // Numeric cells that read back as the very floats the file keeps.
    const float values[] = {s.Volts, s.Amps,  s.Watts, s.AmpHours, s.WattHours,
                            s.RPM,   s.Temp1, s.Temp2, s.Thrust};
    // Column 0 is the time, so column c belongs to values[c - 1]. The size check above keeps c
    // below 10 and the index within the nine values; in a sheet of six columns the loop ends with
    // WattHours.
    for (qsizetype c = 1; c < r.size(); ++c) {
      ASSERT_TRUE(r[c].isDouble()) << "row " << i << " column " << c;
      EXPECT_EQ(static_cast<float>(r[c].toDouble()), values[c - 1]) << "row " << i;
    }
  }
}

// Exports one wide data set, one narrow one and the first again, then compares each sheet with the
// data in memory and the two summary sheets with the CLI's own JSON for the same list of files.
TEST_F(CliWorkbook, EveryDataSetItsStatisticsAndStepsReadBackFromTheWorkbook) {
  TDataSet sweep;
  // Colon and both brackets are not allowed in a sheet name; each is expected to become an
  // underscore, while the Name cell keeps the text as it is.
  sweep.SetName(QStringLiteral("Sweep: bench [1]"));
  // The line break has to survive inside a single cell.
  sweep.SetDescription(QStringLiteral("Prop 10x4.5\nsecond line"));
  sweep.Rec.Created = ToSystemTime(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 589)));
  test::RecordSimulatedRun(sweep, sim::TSimProfile::Sweep, 400);
  TDataSet pack;
  // Longer than 31 characters, so the sheet name is expected to end at "cut-of".
  pack.SetName(QStringLiteral("A pack discharged to its cut-off at 10 A, cells 3"));
  pack.Rec.Created = ToSystemTime(QDateTime(QDate(2026, 3, 15), QTime(17, 0, 1, 5)));
  test::RecordSimulatedRun(pack, sim::TSimProfile::Discharge, 200);
  for (std::size_t i = 0; i < pack.Samples.size(); ++i) {
    // Has to happen before Write, so that the file and the later comparison see the same zeros.
    TSample& s = const_cast<TSample&>(pack.Samples[i]);
    s.RPM = s.Temp1 = s.Temp2 = s.Thrust = 0;  // the cable meter's channels only
  }
  const QString sweepFile = Write("sweep.qmd", sweep);
  const QString packFile = Write("pack.qmd", pack);
  const QString out = FDir.filePath(QStringLiteral("out.xlsx"));
  // The same file twice: two data sets of one name.
  const auto run = RunCli({"export", "--format", "xlsx", sweepFile, packFile, sweepFile, out});
  ASSERT_EQ(run.exitCode, 0) << run.err.constData();

  const QJsonArray sheets = ReadWorkbook(out);
  // Kept for later: the rows of Statistics and Steps begin with these sheet names, not with the
  // data sets' own names.
  QStringList names;
  for (const auto& s : sheets) names << s.toObject()[u"name"].toString();
  // Valid, unique sheet names: no []:*?/\, at most 31 characters.
  ASSERT_EQ(names, (QStringList{"Sweep_ bench _1_", "A pack discharged to its cut-of",
                                "Sweep_ bench _1_ (2)", "Statistics", "Steps"}));
  ExpectSampleSheet(sheets[0].toObject(), sweep, true);
  ExpectSampleSheet(sheets[1].toObject(), pack, false);
  ExpectSampleSheet(sheets[2].toObject(), sweep, true);

  // The statistics: a row per data set under the table's header, as `stats --json` gives
  // them.
  const auto stats = RunCli({"stats", "--json", sweepFile, packFile, sweepFile});
  // The files were passed in the order of the export, repeat included, so entry i here belongs to
  // sheet i.
  const QJsonArray expected = QJsonDocument::fromJson(stats.out).array();
  const QJsonArray statRows = sheets[3].toObject()[u"rows"].toArray();
  // The header and three data sets.
  ASSERT_EQ(statRows.size(), 4);
  const QJsonArray header = statRows[0].toArray();
  // Columns are looked up by title, so their order in the sheet does not matter here.
  std::map<QString, qsizetype> column;
  for (qsizetype c = 0; c < header.size(); ++c) column[header[c].toString()] = c;
  // Pairs a column title with its place in the JSON. A second key leads into a nested object: "V
  // mean" is volts.mean, while nullptr means the first key holds the figure itself, as with
  // "Samples".
  const std::pair<const char*, std::pair<const char*, const char*>> figures[] = {
      {"From s", {"from", nullptr}},        {"To s", {"to", nullptr}},
      {"Samples", {"samples", nullptr}},    {"V mean", {"volts", "mean"}},
      {"V min", {"volts", "min"}},          {"A max", {"amps", "max"}},
      {"W mean", {"watts", "mean"}},        {"Charge Ah", {"chargeAh", nullptr}},
      {"Energy Wh", {"energyWh", nullptr}}, {"Meter Ah", {"meterAh", nullptr}},
      {"RPM mean", {"rpm", "mean"}},        {"g/W", {"gramsPerWatt", nullptr}}};
  for (qsizetype i = 0; i < 3; ++i) {
    const QJsonArray row = statRows[i + 1].toArray();
    const QJsonObject want = expected[i].toObject();
    EXPECT_EQ(row[0].toString(), names[i]);
    for (const auto& [title, key] : figures) {
      SCOPED_TRACE(title);
      ASSERT_TRUE(column.count(title));
      const QJsonValue v = key.second ? want[key.first].toObject()[key.second] : want[key.first];
      const QJsonValue cell = row[column[title]];
      // A key absent from the JSON reads as undefined, an explicit null as null; both mean there
      // is no figure.
      if (v.isUndefined() || v.isNull()) {
        EXPECT_TRUE(cell.isNull()) << "data set " << i;  // no figure: an empty cell
      } else {
        // The tolerance is relative above 1 and absolute below: 5000 may differ by 5e-6, 0.2 by
        // 1e-9.
        EXPECT_NEAR(cell.toDouble(), v.toDouble(), 1e-9 * std::max(1.0, std::abs(v.toDouble())))
            << "data set " << i;
      }
    }
  }

  // The steps each data set holds, under its sheet's name, as `steps --json` finds them.
  const auto steps = RunCli({"steps", "--json", sweepFile, packFile, sweepFile});
  const QJsonArray found = QJsonDocument::fromJson(steps.out).array();
  ASSERT_EQ(found.size(), 3);
  // Without steps in the sweep the loop below would have little or nothing to compare.
  ASSERT_GE(found[0][u"steps"].toArray().size(), 3);
  const QJsonArray stepRows = sheets[4].toObject()[u"rows"].toArray();
  // Runs on through all the data sets, since their steps follow one another in a single table; row
  // 0 is the header.
  qsizetype at = 1;
  for (qsizetype i = 0; i < 3; ++i) {
    const QJsonArray want = found[i][u"steps"].toArray();
    for (qsizetype k = 0; k < want.size(); ++k, ++at) {
      ASSERT_LT(at, stepRows.size());
      const QJsonArray row = stepRows[at].toArray();
      const QJsonObject step = want[k].toObject();
      EXPECT_EQ(row[0].toString(), names[i]);
      // Numbering starts again at 1 for each data set.
      EXPECT_EQ(row[1].toInt(), k + 1);
      EXPECT_DOUBLE_EQ(row[2].toDouble(), step[u"start"].toDouble());
      EXPECT_DOUBLE_EQ(row[3].toDouble(), step[u"end"].toDouble());
      EXPECT_DOUBLE_EQ(row[4].toDouble(), step[u"volts"].toDouble());
      EXPECT_DOUBLE_EQ(row[7].toDouble(), step[u"rpm"].toDouble());
      EXPECT_DOUBLE_EQ(row[9].toDouble(), step[u"gramsPerWatt"].toDouble());
    }
  }
  // No rows may be left over after the last expected step.
  EXPECT_EQ(at, stepRows.size());
}

TEST_F(CliWorkbook, TextThatLooksLikeAnEscapedCharacterReadsBackAsWritten) {
  // Spreadsheets read "_xHHHH_" in a cell as the character HHHH.
  const QString name = QStringLiteral("Run _x0041_ and _x005F_");
  // Near misses beside real sequences: one with an extra underscore in front, one with two digits,
  // one with letters that are not hexadecimal, one in lower case and one on a second line. If
  // _x0041_ were written unescaped, it could come back as "A".
  const QString description = QStringLiteral("__x0042__ _x41_ _xZZZZ_ _x00e9_\nline _x000A_");
  TDataSet ds;
  ds.SetName(name);
  ds.SetDescription(description);
  test::RecordSimulatedRun(ds, sim::TSimProfile::Steady, 20);
  const QString file = Write("escaped.qmd", ds);
  const QString out = FDir.filePath(QStringLiteral("escaped.xlsx"));
  const auto run = RunCli({"export", "--format", "xlsx", file, out});
  ASSERT_EQ(run.exitCode, 0) << run.err.constData();
  const QJsonArray sheets = ReadWorkbook(out);
  // The data set's sheet and the statistics, both indexed below.
  ASSERT_GE(sheets.size(), 2);
  const QJsonArray rows = sheets[0].toObject()[u"rows"].toArray();
  EXPECT_EQ(rows[0].toArray()[1].toString(), name);
  EXPECT_EQ(rows[2].toArray()[1].toString(), description);
  // The statistics name the data set by its sheet.
  const QString sheet = sheets[0].toObject()[u"name"].toString();
  // Row 0 is the header, so row 1 is the single data set.
  EXPECT_EQ(sheets[1].toObject()[u"rows"].toArray()[1].toArray()[0].toString(), sheet);
}

// Expects exit code 2 for a format that is not offered, a delimiter given for a workbook, and two
// input files without the workbook format. The test creates none of the files named.
TEST_F(CliWorkbook, ArgumentsAreChecked) {
  for (const QStringList& args :
       {QStringList{"export", "--format", "ods", "a.qmd", "out.ods"},
        QStringList{"export", "--format", "xlsx", "--delimiter", "comma", "a.qmd", "out.xlsx"},
        QStringList{"export", "a.qmd", "b.qmd", "out.txt"}}) {
    EXPECT_EQ(RunCli(args).exitCode, 2) << args.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace grendalux
