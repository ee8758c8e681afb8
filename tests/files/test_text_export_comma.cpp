// Runs with LC_ALL=de_DE.UTF-8: the user's decimal separator is a comma.

#include "core/NumberFormat.h"
#include "files/DataFile.h"
#include "files/ExportFixture.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace grendalux {
namespace {

TEST(TextExportCommaLocale, NumbersUseTheLocaleSeparatorEvenWithTheCommaDelimiter) {
  ASSERT_EQ(SystemDecimalSeparator(), QLatin1Char(','));
  QTemporaryDir dir;
  testing::TRecordingMessages messages;
  TFileRoutines files(messages);
  TDataSet ds;
  testing::FillExportDataSet(ds);
  const QString path = dir.filePath(QStringLiteral("out.csv"));
  ASSERT_TRUE(files.WriteTextFile(ds, path, ','));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  ASSERT_GE(lines.size(), 12);
  // The numbers themselves contain the delimiter; the program does not guard against it.
  EXPECT_EQ(lines[11],
            QByteArray("0,229,12,345,1,500,18,518,0,001,0,004,0,000,0,000,0,000,0,000,\r"));
  EXPECT_TRUE(lines[12].contains("9,876543E7,")) << lines[12].constData();
  EXPECT_EQ(FormatFixed(-1.5, 2), QStringLiteral("-1,50"));
}

}  // namespace
}  // namespace grendalux
