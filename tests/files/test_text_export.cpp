#include "files/DataFile.h"
#include "files/ExportFixture.h"
#include "platform/PosixFile.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

namespace grendalux {
namespace {

using testing::TRecordingMessages;

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray Title(char d, const QByteArray& name, const QByteArray& description) {
  QByteArray header = "Time";
  for (const char* col :
       {"Voltage", "Current", "Power", "Ah", "Wh", "RPM", "Temp1", "Temp2", "Thrust"})
    header += d + QByteArray(col);
  return "Quillonbergwerk Tolvandrimeter PLUS Data\r\n\r\n\r\nData Title:  " + name +
         "\r\nDescription:\r\n" + description + "\r\n\r\n\r\n" + header + "\r\n\r\n";
}

TEST(TextExport, LayoutWithEachDelimiter) {
  QTemporaryDir dir;
  TRecordingMessages messages;
  TFileRoutines files(messages);
  TDataSet ds;
  testing::FillExportDataSet(ds);
  for (const char d : {'\t', ',', ' ', ';'}) {
    SCOPED_TRACE(d);
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    ASSERT_TRUE(files.WriteTextFile(ds, path, d));
    QByteArray expected = Title(d, "Run \xe9 1", "Motor: X\r\nProp: 10x5");
    QByteArray line1 = "0.229,12.345,1.500,18.518,0.001,0.004,0.000,0.000,0.000,0.000,\r\n";
    // Time in single precision; past 7 significant digits numbers read 0; beyond 7 integer
    // digits exponent notation.
    QByteArray line2 =
        "12345.680,-0.500,123456.700,9.876543E7,0.000,0.000,9000.000,23.450,-4.000,812.500,\r\n";
    line1.replace(',', d);
    line2.replace(',', d);
    EXPECT_EQ(ReadAll(path), expected + line1 + line2);
  }
  EXPECT_TRUE(messages.Shown.empty());
  EXPECT_FALSE(ds.Modified);
}

TEST(TextExport, EmptyDataSetIsTheTitleBlockAndHeader) {
  QTemporaryDir dir;
  TRecordingMessages messages;
  TFileRoutines files(messages);
  TDataSet ds;
  const QString path = dir.filePath(QStringLiteral("empty.csv"));
  ASSERT_TRUE(files.WriteTextFile(ds, path, ','));
  EXPECT_EQ(ReadAll(path), Title(',', "", ""));
}

TEST(TextExport, UnwritableFileShowsTheFileError) {
  QTemporaryDir dir;
  TRecordingMessages messages;
  TFileRoutines files(messages);
  TDataSet ds;
  for (const QString& path : {dir.filePath(QStringLiteral("no/such/x.txt")), QString()}) {
    EXPECT_FALSE(files.WriteTextFile(ds, path, '\t'));
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Caption, QStringLiteral("Unable to save:\r") + path);
    EXPECT_EQ(messages.Shown[0].Text, QStringLiteral("File Error: ") + SystemErrorText(ENOENT));
    EXPECT_EQ(messages.Shown[0].Icon, TMsgIcon::Error);
    messages.Shown.clear();
  }
}

// A data set long enough for several progress reports.
void FillLong(TDataSet& ds, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    TSample s{};
    s.Time = i * 320;
    s.Volts = 12.5f;
    ASSERT_TRUE(ds.AppendSample(s));
  }
}

// The text export and the data file writer, as one: true when the file was written.
struct TWriter {
  const char* Name;
  std::function<bool(TFileRoutines&, const TDataSet&, const QString&, const TProgress&)> Write;
};
const TWriter kWriters[] = {
    {"text", [](TFileRoutines& f, const TDataSet& ds, const QString& path,
                const TProgress& p) { return f.WriteTextFile(ds, path, '\t', p); }},
    {"data file", [](TFileRoutines& f, const TDataSet& ds, const QString& path,
                     const TProgress& p) { return f.WriteDataFile(ds, path, p) == frDone; }},
};

TEST(FileProgress, ReportsFromNothingToTheWholeInOrder) {
  QTemporaryDir dir;
  TRecordingMessages messages;
  TFileRoutines files(messages);
  TDataSet ds;
  FillLong(ds, 150000);
  for (const TWriter& w : kWriters) {
    SCOPED_TRACE(w.Name);
    std::vector<std::int64_t> seen;
    const QString path = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(w.Write(files, ds, path, [&](std::int64_t done, std::int64_t total) {
      EXPECT_EQ(total, 150000);
      seen.push_back(done);
      return true;
    }));
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 150000);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  }
  // Reading back the data file written last reports the same way.
  std::vector<std::int64_t> seen;
  TDataSet back;
  ASSERT_EQ(files.ReadDataFile(dir.filePath(QStringLiteral("out")), back, nullptr,
                               [&](std::int64_t done, std::int64_t) {
                                 seen.push_back(done);
                                 return true;
                               }),
            frDone);
  EXPECT_EQ(back.Samples.size(), 150000u);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.back(), 150000);
  EXPECT_TRUE(messages.Shown.empty());
}

TEST(FileProgress, CancelledWriteLeavesNoFileAndTheOldOneAsItWas) {
  TRecordingMessages messages;
  TFileRoutines files(messages);
  TDataSet ds;
  FillLong(ds, 150000);
  // Stopped at the first report, midway, and after the last byte was written.
  for (const std::int64_t stopAt : {std::int64_t{0}, std::int64_t{60000}, std::int64_t{150000}}) {
    for (const TWriter& w : kWriters) {
      for (const bool oldFile : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << w.Name << " stopped at " << stopAt << (oldFile ? " over an old file" : ""));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.out"));
        if (oldFile) {
          QFile f(path);
          ASSERT_TRUE(f.open(QIODevice::WriteOnly));
          f.write("the old file");
        }
        EXPECT_FALSE(w.Write(files, ds, path,
                             [&](std::int64_t done, std::int64_t) { return done < stopAt; }));
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, oldFile ? QStringList{QStringLiteral("run.out")} : QStringList{});
        if (oldFile) {
          EXPECT_EQ(ReadAll(path), QByteArray("the old file"));
        }
      }
    }
  }
  EXPECT_TRUE(messages.Shown.empty());  // a cancel is no failure to report

  // A read stopped midway says so, without a message.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("run.qmd"));
  ASSERT_EQ(files.WriteDataFile(ds, path), frDone);
  TDataSet back;
  EXPECT_EQ(files.ReadDataFile(path, back, nullptr,
                               [](std::int64_t done, std::int64_t) { return done < 60000; }),
            frCancelled);
  EXPECT_TRUE(messages.Shown.empty());
}

}  // namespace
}  // namespace grendalux
