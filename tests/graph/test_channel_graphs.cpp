// The eight channel graphs: rebuild, capacity, filling and the widening of the scales.

#include "graph/ChannelGraphSet.h"
#include "graph/QtTestApp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace grendalux {
namespace {

class ChannelGraphs : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int g = 0; g < kChannelGraphCount; ++g) {
      owned.push_back(std::make_unique<PESGraph>());
      set.Graphs[static_cast<std::size_t>(g)] = owned.back().get();
    }
    set.InitGraph(1, 5, 60, false);
  }

  // A data set of n samples 229 ms apart with every channel = base + k.
  std::unique_ptr<TDataSet> MakeDataSet(int n, float base, const char* name) {
    auto ds = std::make_unique<TDataSet>();
    ds->SetName(QString::fromLatin1(name));
    ds->Rec.LineColors[0] = 0x808000;
    for (int k = 0; k < n; ++k) {
      TSample s{};
      s.Volts = s.Amps = s.Watts = s.AmpHours = s.WattHours = base + k;
      s.RPM = s.Temp1 = s.Thrust = base + k;
      s.Temp2 = base + k + 0.5f;
      s.Time = static_cast<std::uint32_t>(k * 229);
      EXPECT_TRUE(ds->AppendSample(s));
    }
    return ds;
  }

  std::vector<std::unique_ptr<PESGraph>> owned;
  TChannelGraphSet set;
};

TEST_F(ChannelGraphs, StartUpShowsZeroToSixtySecondsAndTheDefaultMaxima) {
  for (int g = 0; g < kChannelGraphCount; ++g) {
    const PESGraph* pe = set.Graphs[static_cast<std::size_t>(g)];
    EXPECT_EQ(pe->Points(), 5);
    EXPECT_EQ(pe->Subsets(), g == kTempGraph ? 2 : 1);
    EXPECT_DOUBLE_EQ(pe->ManualMinX(), 0);
    EXPECT_DOUBLE_EQ(pe->ManualMaxX(), 60);
    EXPECT_DOUBLE_EQ(pe->ManualMinY(), 0);
    EXPECT_DOUBLE_EQ(pe->ManualMaxY(), DefaultGraphMaxY[static_cast<std::size_t>(g)]);
    EXPECT_EQ(pe->XAxisLabel(), QStringLiteral("Seconds"));
  }
  EXPECT_EQ(set.Graphs[6]->MainTitle(), QStringLiteral("Temperature"));
  EXPECT_EQ(set.Graphs[6]->YAxisLabel(), QStringLiteral("Degrees Centigrade"));
  EXPECT_DOUBLE_EQ(DefaultGraphMaxY[5], 10000);
}

TEST_F(ChannelGraphs, KeepScaleKeepsRangesMethodAndAnnotationVisibility) {
  PESGraph* v = set.Graphs[0];
  v->SetManualMaxX(73.75);
  v->SetManualMinY(-2);
  v->SetManualMaxY(12.5);
  v->SetPlottingMethod(sgPointsPlusLine);
  v->SetShowAnnotations(false);
  set.AnnotationCount[0] = 4;
  set.InitGraph(2, 10, 1, true);
  EXPECT_EQ(v->Points(), 10);
  EXPECT_EQ(v->Subsets(), 2);
  EXPECT_DOUBLE_EQ(v->ManualMaxX(), 73.75);
  EXPECT_DOUBLE_EQ(v->ManualMinY(), -2);
  EXPECT_DOUBLE_EQ(v->ManualMaxY(), 12.5);
  EXPECT_EQ(v->PlottingMethod(), sgPointsPlusLine);
  EXPECT_FALSE(v->ShowAnnotations());
  EXPECT_EQ(set.AnnotationCount[0], 0);
  set.InitGraph(2, 10, 1, false);
  EXPECT_DOUBLE_EQ(v->ManualMaxX(), 1);
  EXPECT_DOUBLE_EQ(v->ManualMaxY(), 5);
  EXPECT_EQ(v->PlottingMethod(), sgLine);
}

TEST_F(ChannelGraphs, ProChannelsOfLoadedDataOnlyForTheProMeter) {
  auto a = MakeDataSet(8, 1, "first");
  auto b = MakeDataSet(4, 10, "second");
  std::vector<TDataSet*> list{a.get(), b.get()};
  for (TConnectionKind kind : {ckComPort, ckUsbCable, ckProMeter}) {
    SCOPED_TRACE(kind);
    set.InitGraph(2, 8, 1, true);
    set.ReloadGraphData(list, kind);
    const bool pro = kind == ckProMeter;
    EXPECT_EQ(set.Graphs[0]->YData(1, 3), 13.0f);
    EXPECT_FLOAT_EQ(set.Graphs[0]->XData(1, 3), 0.687f);
    EXPECT_EQ(set.Graphs[5]->YData(1, 3), pro ? 13.0f : 0.0f);
    EXPECT_EQ(set.Graphs[6]->YData(2, 3), pro ? 13.0f : 0.0f);  // Temp1 of data set 1
    EXPECT_EQ(set.Graphs[6]->YData(3, 3), pro ? 13.5f : 0.0f);  // Temp2 of data set 1
    EXPECT_EQ(set.Graphs[7]->YData(0, 7), pro ? 8.0f : 0.0f);
    EXPECT_EQ(set.Graphs[5]->SubsetData(1)->Used(), pro ? 4 : 0);
  }
  // Live samples go onto every graph whatever the meter.
  set.InitGraph(2, 8, 1, true);
  set.ReloadGraphData(list, ckUsbCable);
  TSample live{};
  live.RPM = 4321;
  live.Temp1 = 31;
  live.Temp2 = 32;
  live.Thrust = 250;
  live.Time = 0;
  set.AddPointsToGraph(live, 1, 4);
  EXPECT_EQ(set.Graphs[5]->YData(1, 4), 4321.0f);
  EXPECT_EQ(set.Graphs[6]->YData(2, 4), 31.0f);
  EXPECT_EQ(set.Graphs[6]->YData(3, 4), 32.0f);
  EXPECT_EQ(set.Graphs[7]->YData(1, 4), 250.0f);
  EXPECT_EQ(set.Graphs[7]->XData(1, 4), 0.0f);
}

TEST_F(ChannelGraphs, LoadedCurvesHoldExactlyTheSamplesWrittenOneByOne) {
  // The one-pass fill of a loaded data set against the live path, sample by sample, on
  // every curve; data sets of different lengths, the longer one past a pyramid block.
  auto a = MakeDataSet(1000, 1, "first");
  auto b = MakeDataSet(37, 10, "second");
  std::vector<TDataSet*> list{a.get(), b.get()};
  set.InitGraph(2, 1000, 1, true);
  set.ReloadGraphData(list, ckProMeter);

  std::vector<std::unique_ptr<PESGraph>> refOwned;
  TChannelGraphSet ref;
  for (int g = 0; g < kChannelGraphCount; ++g) {
    refOwned.push_back(std::make_unique<PESGraph>());
    ref.Graphs[static_cast<std::size_t>(g)] = refOwned.back().get();
  }
  ref.InitGraph(2, 1000, 1, true);
  for (int i = 0; i < 2; ++i) {
    for (std::size_t k = 0; k < list[static_cast<std::size_t>(i)]->Samples.size(); ++k) {
      ref.AddPointsToGraph(list[static_cast<std::size_t>(i)]->Samples[k], i, static_cast<int>(k));
    }
  }
  for (int g = 0; g < kChannelGraphCount; ++g) {
    const PESGraph* got = set.Graphs[static_cast<std::size_t>(g)];
    const PESGraph* want = ref.Graphs[static_cast<std::size_t>(g)];
    ASSERT_EQ(got->Subsets(), want->Subsets());
    for (int s = 0; s < got->Subsets(); ++s) {
      SCOPED_TRACE(::testing::Message() << "graph " << g << " subset " << s);
      const TCurveData* d = got->SubsetData(s);
      const TCurveData* e = want->SubsetData(s);
      ASSERT_EQ(d->Used(), e->Used());
      EXPECT_EQ(0, std::memcmp(d->XData(), e->XData(), sizeof(float) * d->Used()));
      EXPECT_EQ(0, std::memcmp(d->YData(), e->YData(), sizeof(float) * d->Used()));
      float mn1 = 0, mx1 = 0, mn2 = 0, mx2 = 0;
      ASSERT_EQ(d->RangeMinMax(0, d->Used(), mn1, mx1), e->RangeMinMax(0, e->Used(), mn2, mx2));
      EXPECT_EQ(mn1, mn2);
      EXPECT_EQ(mx1, mx2);
    }
  }
  EXPECT_EQ(set.Graphs[6]->SubsetData(1)->Y(999), 1000.5f);  // Temp2 of the first data set

  // Only the graphs asked for get points; the others keep their labels but no curve.
  set.FilledGraphs = 1u << kTempGraph;
  set.InitGraph(2, 1000, 1, true);
  set.ReloadGraphData(list, ckProMeter);
  for (int g = 0; g < kChannelGraphCount; ++g) {
    const PESGraph* pe = set.Graphs[static_cast<std::size_t>(g)];
    EXPECT_EQ(pe->SubsetData(0)->Used(), g == kTempGraph ? 1000 : 0) << "graph " << g;
    // On the temperature graph the label also says which temperature the curve is.
    EXPECT_EQ(pe->SubsetLabel(0),
              g == kTempGraph ? QStringLiteral("first (T1)") : QStringLiteral("first"));
  }
}

TEST_F(ChannelGraphs, LabelsColoursAndStylesFollowTheDataSets) {
  auto a = MakeDataSet(3, 1, "first");
  auto b = MakeDataSet(3, 1, "second");
  b->Rec.LineColors[0] = 0x0000FF;
  b->Rec.LineStyles[0] = kLineSelected;
  std::vector<TDataSet*> list{a.get(), b.get()};
  set.InitGraph(2, 5, 1, true);
  set.ReloadGraphData(list, ckProMeter);
  EXPECT_EQ(set.Graphs[2]->SubsetLabel(1), QStringLiteral("second"));
  EXPECT_EQ(set.Graphs[2]->SubsetColor(1), 0x0000FFu);
  EXPECT_EQ(set.Graphs[2]->SubsetLineType(1), kLineSelected);
  // The temperature graph: data set 1 owns subsets 2 and 3, data set 0 keeps 0 and 1.
  EXPECT_EQ(set.Graphs[6]->SubsetColor(2), 0x0000FFu);
  EXPECT_EQ(set.Graphs[6]->SubsetColor(3), 0x0000FFu);
  EXPECT_EQ(set.Graphs[6]->SubsetLineType(3), kLineSelected);
  EXPECT_EQ(set.Graphs[6]->SubsetLineType(1), kLineNormal);
  EXPECT_EQ(set.Graphs[6]->SubsetColor(1), 0x808000u);
}

TEST_F(ChannelGraphs, StoredAnnotationsArePlacedInOrder) {
  auto a = MakeDataSet(3, 1, "first");
  TAnnotationSlot& slot = a->Rec.Annotations[1][2];
  slot.Used = 1;
  slot.X = 1.5f;
  slot.Y = 2.5f;
  slot.Mark = kAnnotationMarkCross;
  std::strcpy(slot.Text, "climb");
  std::vector<TDataSet*> list{a.get()};
  PESGraph custom;
  set.InitGraph(1, 5, 1, true);
  set.ReloadGraphData(list, ckComPort, 0, &custom);
  EXPECT_EQ(set.AnnotationCount[1], 1);
  EXPECT_EQ(set.Graphs[1]->GraphAnnotationText(0), QStringLiteral("climb"));
  EXPECT_DOUBLE_EQ(set.Graphs[1]->GraphAnnotationX(0), 1.5);
  EXPECT_EQ(set.Graphs[1]->GraphAnnotationType(0), kAnnotationMarkCross);
  EXPECT_EQ(custom.GraphAnnotationText(0), QStringLiteral("climb"));
}

// Numbers run on per graph across the data sets; the custom graph takes the selected data
// set's texts of every graph at those numbers, so a later graph's text wins a shared number,
// and numbers a reload does not reach keep what they showed.
TEST_F(ChannelGraphs, ReloadNumbersTextsPerGraphAndTheCustomGraphSharesTheNumbers) {
  auto put = [](TDataSet& d, int group, int slot, const char* text, bool used = true) {
    TAnnotationSlot& s = d.Rec.Annotations[group][slot];
    std::strcpy(s.Text, text);
    s.Used = used ? 1 : 0;
    s.X = static_cast<float>(10 * group + slot);
    s.Y = 1.5f;
    s.Mark = slot % 2 == 0 ? kAnnotationMarkCross : 0;
  };
  auto a = MakeDataSet(3, 1, "a");
  auto b = MakeDataSet(3, 2, "b");
  put(*a, 0, 5, "a-volts");
  put(*b, 0, 0, "b-volts-0");
  put(*b, 0, 1, "freed", false);
  put(*b, 0, 3, "b-volts-1");
  put(*b, 1, 2, "b-amps-0");
  put(*b, 5, 19, "b-rpm");
  std::vector<TDataSet*> list{a.get(), b.get()};
  PESGraph custom;
  custom.SetGraphAnnotationText(4, QStringLiteral("earlier"));

  set.InitGraph(2, 5, 1, true);
  set.ReloadGraphData(list, ckComPort, 1, &custom);

  const std::vector<std::vector<const char*>> expected = {
      {"a-volts", "b-volts-0", "b-volts-1"}, {"b-amps-0"}, {}, {}, {}, {"b-rpm"}};
  for (std::size_t g = 0; g < expected.size(); ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(set.AnnotationCount[g], static_cast<int>(expected[g].size()));
    for (std::size_t n = 0; n < expected[g].size(); ++n) {
      EXPECT_EQ(set.Graphs[g]->GraphAnnotationText(static_cast<int>(n)),
                QLatin1String(expected[g][n]));
      EXPECT_EQ(set.Graphs[g]->GraphAnnotationColor(static_cast<int>(n)), 0x000000u);
    }
  }
  EXPECT_DOUBLE_EQ(set.Graphs[0]->GraphAnnotationX(2), 3);
  EXPECT_EQ(set.Graphs[0]->GraphAnnotationType(1), kAnnotationMarkCross);
  EXPECT_EQ(set.Graphs[0]->GraphAnnotationType(2), 0);
  // Custom: b's volts at 0 and 1, then amps and RPM over number 0; nothing of data set a.
  EXPECT_EQ(custom.GraphAnnotationText(0), QStringLiteral("b-rpm"));
  EXPECT_DOUBLE_EQ(custom.GraphAnnotationX(0), 69);
  EXPECT_EQ(custom.GraphAnnotationText(1), QStringLiteral("b-volts-0"));
  EXPECT_EQ(custom.GraphAnnotationText(2), QStringLiteral("b-volts-1"));
  EXPECT_EQ(custom.GraphAnnotationText(4), QStringLiteral("earlier"));

  // b's RPM text gone: the next reload leaves its number to the amps text, and number 2,
  // no longer reached, keeps the text it had.
  b->Rec.Annotations[5][19].Used = 0;
  b->Rec.Annotations[0][3].Used = 0;
  set.InitGraph(2, 5, 1, true);
  set.ReloadGraphData(list, ckComPort, 1, &custom);
  EXPECT_EQ(set.AnnotationCount[0], 2);
  EXPECT_EQ(set.Graphs[0]->GraphAnnotationText(2), QString());
  EXPECT_EQ(custom.GraphAnnotationText(0), QStringLiteral("b-amps-0"));
  EXPECT_EQ(custom.GraphAnnotationText(2), QStringLiteral("b-volts-1"));
}

TEST_F(ChannelGraphs, DataWidensTheValueAxesWithinTwoPercentOfTheTop) {
  TDataSetRecord rec{};
  rec.Stats[chVoltage].Max = 10;
  PESGraph* v = set.Graphs[0];
  v->SetManualMaxY(10.1);  // 10 + 0.2 > 10.1: room of 25 %
  EXPECT_TRUE(set.ScaleGraphToFitData(rec, 0.02, 0.25));
  EXPECT_DOUBLE_EQ(v->ManualMaxY(), 12.5);
  v->SetManualMaxY(10.3);  // 10.2 is below: nothing changes
  set.Graphs[1]->SetManualMaxY(5);
  EXPECT_FALSE(set.ScaleGraphToFitData(rec, 0.02, 0.25));
  EXPECT_DOUBLE_EQ(v->ManualMaxY(), 10.3);
  EXPECT_DOUBLE_EQ(v->ManualMinY(), 0);  // the minimum is never touched

  // The temperature graph takes the threshold value itself, of the hotter sensor.
  rec.Stats[chTemp1].Max = 50;
  rec.Stats[chTemp2].Max = 59;
  EXPECT_TRUE(set.ScaleGraphToFitData(rec, 0.02, 0.25));
  EXPECT_DOUBLE_EQ(set.Graphs[kTempGraph]->ManualMaxY(), 59 + 59 * 0.02);
  rec.Stats[chThrust].Max = 1000;
  EXPECT_TRUE(set.ScaleGraphToFitData(rec, 0.02, 0.25));
  EXPECT_DOUBLE_EQ(set.Graphs[7]->ManualMaxY(), 1250);
}

TEST_F(ChannelGraphs, TimeWidensTheTimeAxesOfAllEightGraphs) {
  EXPECT_FALSE(set.ScaleGraphToFitTime(50, 0.02, 0.25));
  EXPECT_DOUBLE_EQ(set.Graphs[3]->ManualMaxX(), 60);
  EXPECT_TRUE(set.ScaleGraphToFitTime(59, 0.02, 0.25));  // 59 + 1.18 > 60
  for (const PESGraph* pe : set.Graphs) {
    EXPECT_DOUBLE_EQ(pe->ManualMaxX(), 73.75);
    EXPECT_DOUBLE_EQ(pe->ManualMinX(), 0);
  }
}

TEST_F(ChannelGraphs, SavedScaleSetsTheBasicGraphsAndEveryTimeAxis) {
  TDataSetRecord rec{};
  const float saved[kSavedScaleCount] = {20, 1, 10, 2, 100, 3, 1.5f, 0, 9, 0, 0, 123.5f};
  std::copy(std::begin(saved), std::end(saved), rec.SavedScale);
  set.ApplySavedScale(rec);
  EXPECT_DOUBLE_EQ(set.Graphs[0]->ManualMaxY(), 20);
  EXPECT_DOUBLE_EQ(set.Graphs[2]->ManualMinY(), 3);
  EXPECT_DOUBLE_EQ(set.Graphs[3]->ManualMaxY(), 1.5);
  EXPECT_DOUBLE_EQ(set.Graphs[5]->ManualMaxY(), 10000);  // RPM keeps its Y range
  EXPECT_DOUBLE_EQ(set.Graphs[7]->ManualMaxX(), 123.5);
}

}  // namespace
}  // namespace grendalux
