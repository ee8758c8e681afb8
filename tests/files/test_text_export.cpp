#include "files/DataFile.h"
#include "files/ExportFixture.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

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
    EXPECT_EQ(messages.Shown[0].Text, QStringLiteral("File Error"));
    EXPECT_EQ(messages.Shown[0].Icon, TMsgIcon::Error);
    messages.Shown.clear();
  }
}

}  // namespace
}  // namespace grendalux
