/*
 * Checks a recorded data set: a fixed-layout record next to a chunked sample store. Appending a
 * sample adds it to the store and raises the record's point count, and a refused append changes
 * neither. The text setters write into fixed character fields of the record, which the getters
 * read back.
 */
#include "model/DataSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace grendalux {
namespace {

TSample At(std::uint32_t t) {
  TSample s{};
  s.Volts = static_cast<float>(t);
  s.Time = t;
  return s;
}

TEST(DataSet, NewDataSetIsAllZero) {
  TDataSet ds;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&ds.Rec);
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof ds.Rec, [](unsigned char b) { return b == 0; }));
  EXPECT_FALSE(ds.Modified);
  EXPECT_TRUE(ds.Samples.empty());
}

TEST(DataSet, NameAndDescriptionFillTheirFieldsWithoutTerminator) {
  TDataSet ds;
  ds.SetName(QString(256, QLatin1Char('n')));
  EXPECT_EQ(ds.Rec.Name[255], 'n');
  EXPECT_EQ(ds.Rec.Description[0], 0);
  EXPECT_EQ(ds.Name().size(), 256);
  ds.SetDescription(QString(1025, QLatin1Char('d')));
  EXPECT_EQ(ds.Rec.Reserved, 0);  // the field does not overflow into the next one
  EXPECT_EQ(ds.Description().size(), 1025);
  ds.SetName(QStringLiteral("run"));
  // The shorter name must also clear what the 256 n's left behind, or the field would read back as
  // run followed by old characters.
  EXPECT_EQ(QByteArray(ds.Rec.Name, 5), QByteArray("run\0\0", 5));
  ds.SetDescription(QStringLiteral("line 1\r\nline 2 \u00b0C"));
  EXPECT_EQ(ds.Description(), QStringLiteral("line 1\r\nline 2 \u00b0C"));
}

TEST(DataSet, StoredSamplesNeverMoveAcrossChunks) {
  TDataSet ds;
  // With a base of 4096 this is 12305 samples: 4096 + 8192 fill two chunks and the last 17 open a
  // third, hence three runs below.
  const std::size_t n =
      TSampleStore::kBaseSize * 3 + 17;  // chunks of 4096, 8192, then 16384 samples
  ASSERT_TRUE(ds.AppendSample(At(0)));
  const TSample* first = &ds.Samples[0];
  for (std::uint32_t i = 1; i < n; ++i) ASSERT_TRUE(ds.AppendSample(At(i)));
  EXPECT_EQ(first, &ds.Samples[0]);
  EXPECT_EQ(ds.Rec.PointCount, static_cast<int>(n));
  EXPECT_EQ(ds.Samples.back().Time, n - 1);
  std::uint32_t expect = 0;
  std::size_t runs = 0;
  ds.Samples.ForEachRun([&](std::span<const TSample> run) {
    ++runs;
    // A failed ASSERT leaves just this lambda, not the test; the total checked after the walk also
    // catches samples that were skipped.
    for (const TSample& s : run) ASSERT_EQ(s.Time, expect++);
  });
  EXPECT_EQ(runs, 3u);
  EXPECT_EQ(expect, n);
  ds.FreeSamples();
  EXPECT_TRUE(ds.Samples.empty());
}

TEST(DataSet, OutOfMemoryStoresNothingAndKeepsTheCount) {
  TDataSet ds;
  ds.Samples.SetLimitForTesting(3);
  for (std::uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(ds.AppendSample(At(i)));
  EXPECT_FALSE(ds.AppendSample(At(3)));
  EXPECT_EQ(ds.Rec.PointCount, 3);
  EXPECT_EQ(ds.Samples.size(), 3u);
}

TEST(DataSet, CreationTimeAsSystemTime) {
  const QDateTime t(QDate(2005, 3, 7), QTime(14, 5, 9, 120));
  const TSystemTime st = ToSystemTime(t);
  EXPECT_EQ(st.wYear, 2005);
  EXPECT_EQ(st.wMonth, 3);
  // Days of the week count from Sunday as 0.
  EXPECT_EQ(st.wDayOfWeek, 1);  // a Monday
  EXPECT_EQ(st.wDay, 7);
  EXPECT_EQ(st.wMilliseconds, 120);
  EXPECT_EQ(FromSystemTime(st), t);
  // An all-zero structure has month 0 and day 0, which is no date.
  EXPECT_FALSE(FromSystemTime(TSystemTime{}).isValid());
}

}  // namespace
}  // namespace grendalux
