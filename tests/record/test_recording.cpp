/*
 * Tests the recording model without a link: samples are built by hand and passed straight to it.
 * Start gives the caller a data set to own while the model keeps a plain pointer to it; Record
 * then stamps each sample, stores it and updates the totals, until Stop or a full sample store
 * ends the recording. The free functions that choose a unique name and an unused colour are
 * checked with tables. Each test makes its own model, so the count of recordings, and with it the
 * colour, starts afresh.
 */
#include "record/RecordingModel.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <vector>

namespace grendalux {
namespace {

// The temperatures stay 0 from the value initialisation, and the minimum of Temp1 in the
// statistics test depends on that.
TSample Reading(float volts, float amps, float watts) {
  TSample s{};
  s.Volts = volts;
  s.Amps = amps;
  s.Watts = watts;
  s.AmpHours = 0.5f;
  s.WattHours = 6.0f;
  s.Time = 12345;  // whatever a link left there is replaced
  return s;
}

TEST(Recording, StartMakesANamedColouredDataSet) {
  TRecordingModel model;
  const QDateTime now(QDate(2026, 12, 15), QTime(11, 42, 18, 250));
  auto ds = model.Start(ckComPort, now);
  ASSERT_TRUE(ds);
  EXPECT_TRUE(model.Recording());
  // The model points at the caller's object and does not own it, so the data set must live as long
  // as the recording runs.
  EXPECT_EQ(model.RecordingSet(), ds.get());
  // Dated: recordings of different runs and days are told apart.
  EXPECT_EQ(ds->Name(), QStringLiteral("New Graph 2026-12-15 11:42:18"));
  EXPECT_EQ(ds->Description(), QString());
  EXPECT_EQ(ds->Rec.PointCount, 0);
  EXPECT_EQ(ds->Rec.LastTime, 0);
  EXPECT_EQ(ds->Rec.Created.wYear, 2026);
  EXPECT_EQ(ds->Rec.Created.wHour, 11);
  // The milliseconds survive in the creation time although the name shows whole seconds only.
  EXPECT_EQ(ds->Rec.Created.wMilliseconds, 250);
  EXPECT_EQ(ds->Rec.LineColors[0], 0xFF0000u);  // the first recording is blue
  EXPECT_EQ(ds->Rec.LineStyles[0], 5);
  EXPECT_TRUE(ds->Modified);
}

TEST(Recording, NamesCarryTheStartAndColoursCycleThroughSix) {
  TRecordingModel model;
  const std::uint32_t expected[] = {0xFF0000, 0x808000, 0x800000, 0x0000FF,
                                    0x008080, 0x00FF00, 0xFF0000};
  const QDateTime first(QDate(2026, 12, 15), QTime(9, 5, 0));
  // n is both the recording's number and its second, so every name differs; seven turns are one
  // more than the six colours, and the last must be blue again.
  for (int n = 1; n <= 7; ++n) {
    auto ds = model.Start(ckUsbCable, first.addSecs(n));
    model.Stop();
    EXPECT_EQ(ds->Name(), QStringLiteral("New Graph 2026-12-15 09:05:0%1").arg(n));
    EXPECT_EQ(ds->Rec.LineColors[0], expected[n - 1]) << "recording " << n;
  }
  // Stop does not reset the count; it grows with each Start.
  EXPECT_EQ(model.NewGraphCount(), 7);
}

TEST(Recording, UniqueNamesAmongTheListed) {
  const QString name = QStringLiteral("New Graph 2026-12-15 09:05:01");
  // The suffix starts at 2 and takes the first free number: with " [2]" listed ahead of the plain
  // name the result is still " [3]".
  struct TCase {
    QStringList Listed;
    QString Expected;
  } const cases[] = {
      {{}, name},
      {{QStringLiteral("other")}, name},
      {{name}, name + QStringLiteral(" [2]")},
      {{name + QStringLiteral(" [2]"), name}, name + QStringLiteral(" [3]")},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(UniqueDataSetName(name, c.Listed), c.Expected) << c.Listed.join('|').toStdString();
  }
}

TEST(Recording, TheFirstColourNoListedDataSetUses) {
  struct TCase {
    std::vector<std::uint32_t> Used;
    // Matters only once all six colours are in use: it then picks by position, 7 giving (7 - 1) %
    // 6 = 0, blue, and 8 giving 1, teal.
    int Count;
    std::uint32_t Expected;
  } const cases[] = {
      {{}, 1, 0xFF0000},                              // blue first
      {{}, 5, 0xFF0000},                              // whatever the count
      {{0xFF0000}, 1, 0x808000},                      // then teal
      {{0xFF0000, 0x808000, 0x0000FF}, 1, 0x800000},  // a gap is filled
      {{0x123456}, 2, 0xFF0000},                      // other colours do not count
      {{0xFF0000, 0x808000, 0x800000, 0x0000FF, 0x008080}, 1, 0x00FF00},
      {{0xFF0000, 0x808000, 0x800000, 0x0000FF, 0x008080, 0x00FF00}, 7, 0xFF0000},
      {{0xFF0000, 0x808000, 0x800000, 0x0000FF, 0x008080, 0x00FF00}, 8, 0x808000},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FreeRecordingColor(c.Used, c.Count), c.Expected) << c.Used.size() << " " << c.Count;
  }
}

struct TIntervalCase {
  TConnectionKind Kind;
  // Milliseconds between two samples.
  std::uint32_t Step;
  const char* Text;  // after 10 samples
  const char* Hint;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of the type; without
// it a failure would print the raw bytes of the struct.
void PrintTo(const TIntervalCase& c, std::ostream* os) { *os << "kind " << c.Kind; }

class RecordingTimes : public ::testing::TestWithParam<TIntervalCase> {};

TEST_P(RecordingTimes, StampsZeroThenTheIntervalOfTheConnection) {
  const TIntervalCase& c = GetParam();
  TRecordingModel model;
  auto ds = model.Start(c.Kind);
  for (int i = 0; i < 10; ++i) {
    TSample s = Reading(12.0f, 1.0f, 12.0f);
    ASSERT_TRUE(model.Record(s));
    // Record writes the time into the caller's sample too, replacing the 12345 left by Reading.
    EXPECT_EQ(s.Time, c.Step * static_cast<std::uint32_t>(i));
    EXPECT_EQ(ds->Samples[static_cast<std::size_t>(i)].Time, s.Time);
  }
  EXPECT_EQ(ds->Rec.PointCount, 10);
  // Ten samples span nine intervals: 9 * 320 = 2880 ms for the COM port, 9 * 229 = 2061 ms for the
  // others.
  EXPECT_EQ(ds->Rec.LastTime, static_cast<std::int32_t>(9 * c.Step));
  EXPECT_EQ(model.StatusText(), QString::fromLatin1(c.Text));
  EXPECT_EQ(model.StatusHint(), QString::fromLatin1(c.Hint));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RecordingTimes,
    ::testing::Values(TIntervalCase{ckComPort, 320, "Recording Data...  2.880 Seconds",
                                    "Recording Time: 2.880         Points Stored: 10"},
                      TIntervalCase{ckUsbCable, 229, "Recording Data...  2.061 Seconds",
                                    "Recording Time: 2.061         Points Stored: 10"},
                      TIntervalCase{ckProMeter, 229, "Recording Data...  2.061 Seconds",
                                    "Recording Time: 2.061         Points Stored: 10"}),
    [](const ::testing::TestParamInfo<TIntervalCase>& p) {
      return std::string(p.param.Kind == ckComPort    ? "ComPort"
                         : p.param.Kind == ckUsbCable ? "UsbCable"
                                                      : "ProMeter");
    });

TEST(Recording, MinimaStartAtTheFirstSampleAndMaximaAtZero) {
  TRecordingModel model;
  auto ds = model.Start(ckComPort);
  TSample a = Reading(12.5f, -3.0f, -37.5f);
  TSample b = Reading(12.0f, -2.0f, -24.0f);
  b.Temp1 = 21.5f;
  ASSERT_TRUE(model.Record(a));
  ASSERT_TRUE(model.Record(b));
  const TChannelStats* st = ds->Rec.Stats;
  // The first sample sets the minimum to 12.5 and the second lowers it to 12.0; a minimum that
  // began at 0 like the maximum would never leave it.
  EXPECT_FLOAT_EQ(st[chVoltage].Min, 12.0f);
  EXPECT_FLOAT_EQ(st[chVoltage].Max, 12.5f);
  EXPECT_FLOAT_EQ(st[chCurrent].Min, -3.0f);
  EXPECT_FLOAT_EQ(st[chCurrent].Max, 0.0f);  // always negative: the maximum stays 0
  EXPECT_FLOAT_EQ(st[chWatts].Min, -37.5f);
  EXPECT_FLOAT_EQ(st[chWatts].Max, 0.0f);
  EXPECT_FLOAT_EQ(st[chAmpHours].Min, 0.5f);
  EXPECT_FLOAT_EQ(st[chWattHours].Max, 6.0f);
  EXPECT_FLOAT_EQ(st[chTemp1].Min, 0.0f);
  EXPECT_FLOAT_EQ(st[chTemp1].Max, 21.5f);
}

TEST(Recording, OutOfMemoryDropsTheSampleAndStops) {
  TRecordingModel model;
  auto ds = model.Start(ckComPort);
  ds->Samples.SetLimitForTesting(3);
  for (int i = 0; i < 3; ++i) {
    TSample s = Reading(10.0f + static_cast<float>(i), 1.0f, 10.0f);
    ASSERT_TRUE(model.Record(s));
  }
  TSample big = Reading(99.0f, 1.0f, 99.0f);
  EXPECT_FALSE(model.Record(big));
  EXPECT_FALSE(model.Recording());
  // The model lets go of the data set when it stops, while the caller's ds and its three samples
  // remain.
  EXPECT_EQ(model.RecordingSet(), nullptr);
  EXPECT_EQ(ds->Rec.PointCount, 3);
  // The time of the third sample, 2 * 320; the refused fourth would have been 960.
  EXPECT_EQ(ds->Rec.LastTime, 640);
  EXPECT_EQ(ds->Samples.size(), 3u);
  EXPECT_FLOAT_EQ(ds->Rec.Stats[chVoltage].Max, 12.0f);  // the dropped sample left no trace
  EXPECT_EQ(model.StatusHint(), QStringLiteral("Recording Time: 0.640         Points Stored: 3"));
  TSample late = Reading(1.0f, 1.0f, 1.0f);
  EXPECT_FALSE(model.Record(late));  // nothing is stored once stopped
  EXPECT_EQ(ds->Rec.PointCount, 3);
}

}  // namespace
}  // namespace grendalux
