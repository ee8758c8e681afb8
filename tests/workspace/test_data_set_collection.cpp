// The listed data sets: order, texts and signals as entries come and go, and each data set's
// range index kept with it, brought up to date and freed with it.

#include "model/DataSet.h"
#include "workspace/DataSetCollection.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace grendalux {
namespace {

std::unique_ptr<TDataSet> Recorded(int samples, float amps) {
  auto ds = std::make_unique<TDataSet>();
  for (int i = 0; i < samples; ++i) {
    TSample s{};
    s.Time = static_cast<std::uint32_t>(i * 100);
    s.Volts = 12;
    s.Amps = amps;
    s.Watts = 12 * amps;
    EXPECT_TRUE(ds->AppendSample(s));
  }
  return ds;
}

TEST(DataSetCollection, EntriesKeepTheirOrderTextsAndSignals) {
  TDataSetCollection sets;
  QSignalSpy added(&sets, &TDataSetCollection::Added);
  QSignalSpy removed(&sets, &TDataSetCollection::Removed);
  QSignalSpy renamed(&sets, &TDataSetCollection::TextChanged);
  auto a = Recorded(3, 1);
  auto b = Recorded(3, 2);
  const TDataSet* pa = a.get();
  const TDataSet* pb = b.get();
  EXPECT_EQ(sets.Add(QStringLiteral("a"), std::move(a)), 0);
  EXPECT_EQ(sets.Add(QStringLiteral("none"), nullptr), 1);
  EXPECT_EQ(sets.Add(QStringLiteral("b"), std::move(b)), 2);
  ASSERT_EQ(added.count(), 3);
  EXPECT_EQ(added.at(2).at(0).toInt(), 2);
  EXPECT_EQ(sets.Count(), 3);
  EXPECT_EQ(sets.At(0), pa);
  EXPECT_EQ(sets.At(1), nullptr);
  EXPECT_EQ(sets.IndexOf(pb), 2);
  EXPECT_EQ(sets.IndexOf(nullptr), -1);

  sets.SetText(2, QStringLiteral("b renamed"));
  ASSERT_EQ(renamed.count(), 1);
  EXPECT_EQ(sets.Text(2), QStringLiteral("b renamed"));

  // Out of range: nothing happens and nothing is announced.
  for (const int outside : {-1, 3, 100}) {
    EXPECT_EQ(sets.At(outside), nullptr);
    EXPECT_TRUE(sets.Text(outside).isEmpty());
    sets.Remove(outside);
    sets.SetText(outside, QStringLiteral("x"));
  }
  EXPECT_EQ(removed.count(), 0);
  EXPECT_EQ(renamed.count(), 1);

  sets.Remove(0);
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed.at(0).at(0).toInt(), 0);
  EXPECT_EQ(sets.Count(), 2);
  EXPECT_EQ(sets.IndexOf(pb), 1);
  EXPECT_EQ(sets.Text(0), QStringLiteral("none"));
}

// The current entry stays on its data set as entries before it go, and is none once it goes.
TEST(DataSetCollection, TheCurrentEntryFollowsItsDataSet) {
  struct TCase {
    int Current;
    int Removed;
    int After;     // the current entry then
    bool Changed;  // and whether that was announced
  };
  for (const TCase c : {TCase{1, 0, 0, true}, TCase{1, 1, -1, true}, TCase{1, 2, 1, false},
                        TCase{-1, 0, -1, false}}) {
    SCOPED_TRACE(testing::Message() << "current " << c.Current << ", removed " << c.Removed);
    TDataSetCollection sets;
    for (int i = 0; i < 3; ++i) sets.Add(QString::number(i), Recorded(2, 1));
    sets.SetCurrent(c.Current);
    const TDataSet* was = sets.CurrentDataSet();
    QSignalSpy moved(&sets, &TDataSetCollection::CurrentChanged);
    // A view told of the removal already finds the current entry where it now is.
    int seenOnRemoval = -2;
    QObject::connect(&sets, &TDataSetCollection::Removed, &sets,
                     [&] { seenOnRemoval = sets.Current(); });
    sets.Remove(c.Removed);
    EXPECT_EQ(sets.Current(), c.After);
    EXPECT_EQ(seenOnRemoval, c.After);
    if (c.After >= 0) {
      EXPECT_EQ(sets.CurrentDataSet(), was);
    }
    ASSERT_EQ(moved.count(), c.Changed ? 1 : 0);
    if (c.Changed) {
      EXPECT_EQ(moved.at(0).at(0).toInt(), c.After);
    }
  }

  TDataSetCollection sets;
  sets.Add(QStringLiteral("a"), Recorded(2, 1));
  QSignalSpy moved(&sets, &TDataSetCollection::CurrentChanged);
  sets.SetCurrent(0);
  sets.SetCurrent(0);  // no move, no announcement
  sets.SetCurrent(5);  // outside: none
  EXPECT_EQ(sets.Current(), -1);
  EXPECT_EQ(sets.CurrentDataSet(), nullptr);
  EXPECT_EQ(moved.count(), 2);
}

TEST(DataSetCollection, ModifiedIsMarkedOnTheDataSetAndAnnounced) {
  TDataSetCollection sets;
  sets.Add(QStringLiteral("a"), Recorded(2, 1));
  sets.Add(QStringLiteral("b"), Recorded(2, 1));
  QSignalSpy changed(&sets, &TDataSetCollection::ModifiedChanged);
  sets.SetModified(sets.At(1));
  sets.SetModified(sets.At(1));  // already so: not announced again
  EXPECT_FALSE(sets.Modified(0));
  EXPECT_TRUE(sets.Modified(1));
  EXPECT_TRUE(sets.At(1)->Modified);
  sets.SetModified(sets.At(1), false);
  EXPECT_FALSE(sets.Modified(1));
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
  // A data set not listed (a recording being saved before it is listed) is marked quietly.
  TDataSet loose;
  sets.SetModified(&loose);
  EXPECT_TRUE(loose.Modified);
  EXPECT_EQ(changed.count(), 2);
  sets.SetModified(nullptr);
  EXPECT_FALSE(sets.Modified(7));
}

// The index is built once, takes in samples added since, and goes with its data set: a data
// set listed later (perhaps at the same address) gets an index of its own.
TEST(DataSetCollection, RangeIndexesFollowTheirDataSets) {
  TDataSetCollection sets;
  auto owned = Recorded(11, 2);
  TDataSet* live = owned.get();
  sets.Add(QStringLiteral("live"), std::move(owned));
  TRangeIndex& index = sets.RangeIndexOf(*live);
  EXPECT_NEAR(index.Stats().ChargeAh, 2.0 * 1.0 / 3600, 1e-12);
  TSample s = live->Samples.back();
  s.Time += 100;
  ASSERT_TRUE(live->AppendSample(s));
  TRangeIndex& again = sets.RangeIndexOf(*live);
  EXPECT_EQ(&again, &index);
  EXPECT_EQ(again.size(), 12u);
  EXPECT_NEAR(again.Stats().ChargeAh, 2.0 * 1.1 / 3600, 1e-12);

  sets.Remove(0);
  sets.Add(QStringLiteral("next"), Recorded(6, 5));
  EXPECT_NEAR(sets.RangeIndexOf(*sets.At(0)).Stats().ChargeAh, 5.0 * 0.5 / 3600, 1e-12);
}

}  // namespace
}  // namespace grendalux
