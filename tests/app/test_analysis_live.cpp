// The statistics panel while the window records from a meter on a pseudo-terminal: the
// recording's row follows each new reading.

#include "AppTestSupport.h"
#include "core/NumberFormat.h"
#include "link/MeterFrames.h"
#include "link/PtyPair.h"
#include "link/SerialMeterLink.h"
#include "model/DataSet.h"

#include <QAction>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace grendalux::test {
namespace {

// Drives a real window from bytes written to a pseudo-terminal: connect, record, then compare one
// table row with the stored samples after each frame. Each step reads a counter, writes a frame
// and waits for the counter to grow, so the checks run only after the reading has arrived. The
// port has to be chosen before connecting, and the link has to be receiving before recording
// starts.
TEST(AnalysisLive, TheRecordingsRowFollowsEachReading) {
  grendalux::testing::TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  TTestHome home;
  home.Serial.Ports = {{pty.Path(), TPortProbe::ppAvailable}};
  auto w = home.Window();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  const auto& link = *Child<TQM_RS232>(*w, "QMLink");
  const auto burst = [&](std::uint16_t volts) {
    const int before = link.BurstsEvaluated();
    ASSERT_TRUE(pty.Write(grendalux::testing::Frame('A', volts, 500)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.BurstsEvaluated() > before; }, 5000));
  };
  for (QAction* a : PortItems(*w))
    if (TfrmMain::Tag(a) == 1) a->trigger();
  Child<QAction>(*w, "btnConnect")->trigger();
  // Sent before recording starts: 1200 exceeds the later 1100 to 1150, so if stored it would hold
  // the maximum.
  for (int i = 0; i < 3; ++i) burst(1200);
  ASSERT_EQ(link.State(), lsReceiving);

  Child<QAction>(*w, "btnStatistics")->trigger();
  Child<QAction>(*w, "btnStartRecord")->trigger();
  const TDataSet* set = DataSets(*w)->DataSet(DataSets(*w)->count() - 1);
  ASSERT_NE(set, nullptr);
  auto* table = Child<QTableWidget>(*w, "tblStatistics");
  // The recording is the last data set, and rows follow the list's order.
  const int row = DataSets(*w)->count() - 1;
  // Raw readings rising by 10: the maximum is always the newest reading.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Taken before the write, so the new sample cannot be missed.
    const std::size_t before = set->Samples.size();
    ASSERT_TRUE(
        pty.Write(grendalux::testing::Frame('A', static_cast<std::uint16_t>(1100 + 10 * i), 500)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return set->Samples.size() > before; }, 5000));
    ASSERT_EQ(table->rowCount(), DataSets(*w)->count());
    const TSample& last = set->Samples[set->Samples.size() - 1];
    EXPECT_EQ(table->item(row, 4)->text(), QString::number(set->Samples.size()));  // samples
    EXPECT_EQ(table->item(row, 7)->text(), FormatFixed(last.Volts, 3));            // V max
    // Time is in milliseconds: 1500 shows as 1.500.
    EXPECT_EQ(table->item(row, 2)->text(), FormatFixed(last.Time / 1000.0, 3));    // To
  }
  // A range set while recording: the row answers for the range from then on.
  const double to = set->Samples[1].Time / 1000.0;
  Child<QLineEdit>(*w, "edtRangeFrom")->setText(QStringLiteral("0"));
  Child<QLineEdit>(*w, "edtRangeTo")->setText(FormatFixed(to, 3));
  // setText does not emit editingFinished, so the signal is sent by hand.
  emit Child<QLineEdit>(*w, "edtRangeTo")->editingFinished();
  const std::size_t before = set->Samples.size();
  ASSERT_TRUE(pty.Write(grendalux::testing::Frame('A', 1300, 500)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return set->Samples.size() > before; }, 5000));
  // Samples 0 and 1 lie within the range, its end included; the new one is later, so the count
  // stays 2.
  EXPECT_EQ(table->item(row, 4)->text(), QStringLiteral("2"));
  Child<QAction>(*w, "btnStopRecord")->trigger();
  for (int i = 0; i < DataSets(*w)->count(); ++i) DataSets(*w)->DataSet(i)->Modified = false;
}

}  // namespace
}  // namespace grendalux::test
