/*
 * Builds, fills and rescales the eight channel graphs as one set. InitGraph comes first: it sizes
 * the curves and creates one shared time column per data set, and ReloadGraphData or
 * AddPointsToGraph then write the samples. A curve's number on graph g is GraphCurves(g) times the
 * data set's index plus the curve's place within the data set, and the code relies on this
 * throughout. Times go through WriteTime once per sample, while each channel's value goes to its
 * own curve.
 */
#include "graph/ChannelGraphSet.h"

#include "core/ChannelTable.h"

#include "platform/Win1252.h"
#include "plot/GraphState.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace grendalux {

namespace {

// Annotated graphs: one group of slots per page 0 to 5.
constexpr int kAnnotatedGraphs = kAnnotationGroups;
// Colour given to annotations when they are loaded from a data set.
constexpr std::uint32_t kBlack = 0x000000;

// The user's look of a graph (colours, fonts, grid, legend, decimals, annotation size): what
// a rebuild keeps beside the scales. Texts, ranges and curves follow the rebuild.
std::optional<TGraphState> LookOf(const PESGraph& pe) {
  // An undecodable state comes back empty, and InitGraph then keeps its own defaults.
  std::optional<TGraphState> s = DecodeGraphState(pe.StorePartial());
  if (!s) return s;
  // The fields emptied from here on are set by InitGraph or ReloadGraphData, or put back under
  // keepScale. Left in, the old values would override the rebuilt ones when the look is loaded.
  s->MinX.reset();
  s->MaxX.reset();
  s->YRanges.reset();
  s->PlottingMethod.reset();
  s->ShowAnnotations.reset();
  s->MainTitle.reset();
  s->SubTitle.reset();
  s->XAxisLabel.reset();
  s->YAxisLabel.reset();
  s->SubsetColors.reset();
  s->SubsetLineTypes.reset();
  return s;
}

}  // namespace

// On the temperature graph even subsets are T1 and odd ones T2: subset 3 of a data set named "Run"
// becomes "Run (T2)". An empty name stays empty rather than becoming a bare suffix.
QString CurveLabel(int graph, int subset, const QString& name) {
  if (graph != kTempGraph || name.isEmpty()) return name;
  return name + (subset % 2 == 0 ? QStringLiteral(" (T1)") : QStringLiteral(" (T2)"));
}

// A minimum and maximum that are both zero count as no readings. Subset 5, for example, is checked
// against the Temp2 statistics because it is odd.
QString LegendLabel(int graph, int subset, const QString& name, const TDataSetRecord& rec,
                    TConnectionKind kind) {
  if (graph == kTempGraph && kind != ckProMeter) {
    const TChannelStats& st = rec.Stats[subset % 2 == 0 ? chTemp1 : chTemp2];
    if (st.Min == 0 && st.Max == 0) return {};
  }
  return CurveLabel(graph, subset, name);
}

// Looks only at the record's statistics, not at the samples, so these must be up to date before
// the call.
bool HasProChannels(const TDataSetRecord& rec) {
  for (int ch : {chRPM, chTemp1, chTemp2, chThrust}) {
    const TChannelStats& st = rec.Stats[ch];
    if (st.Min != 0 || st.Max != 0) return true;
  }
  return false;
}

// Works on each graph in a fixed order: save the old settings, reset, set options and sizes, load
// the kept look, then restore the ranges if asked. The settings have to be read before Reset
// discards them. Afterwards the curves are empty and have no names until ReloadGraphData runs.
void TChannelGraphSet::InitGraph(int dataSets, int points, float maxTime, bool keepScale) {
  for (int g = 0; g < kChannelGraphCount; ++g) {
    PESGraph* pe = Graphs[static_cast<std::size_t>(g)];
    const bool showAnnotations = pe->ShowAnnotations();
    const double maxX = pe->ManualMaxX(), maxY = pe->ManualMaxY();
    const double minX = pe->ManualMinX(), minY = pe->ManualMinY();
    const TPlottingMethod method = pe->PlottingMethod();
    const std::optional<TGraphState> look = LookOf(*pe);

    // The rebuilt graph holds no annotations, so the numbering starts again at 0.
    AnnotationCount[static_cast<std::size_t>(g)] = 0;
    pe->Reset();

    pe->SetAllowZooming(sgHorzPlusVertZooming);
    TGraphOptions& o = pe->Options();
    o.AllowCustomization = false;
    o.AllowJpegOutput = true;
    o.AllowPage1 = o.AllowSubsetsPage = o.AllowStylePage = o.AllowFontPage = false;
    o.AllowPopup = true;
    o.NoHelp = true;
    pe->SetShowAnnotations(true);
    pe->SetAnnotationsInFront(true);
    o.ShowGraphAnnotations = false;
    o.ScrollingHorzZoom = o.ScrollingVertZoom = true;
    pe->SetManualScaleControlY(sgManualMinAndMax);
    pe->SetManualScaleControlX(sgManualMinAndMax);
    pe->SetManualMinX(0);
    pe->SetManualMinY(0);
    pe->SetManualMaxX(maxTime);
    pe->SetManualMaxY(DefaultGraphMaxY[static_cast<std::size_t>(g)]);
    o.PrepareImages = true;
    pe->SetAllowDataHotSpots(true);
    pe->SetHotSpotSize(sgLargeHotSpots);
    o.CursorPromptStyle = sgNoPrompt;
    for (int p = 0; p < 4; ++p) {  // no subset exists yet after the reset: kept for order
      pe->SetXData(0, p, 0);
      pe->SetYData(0, p, 0);
    }
    o.NoRandomPointsToExport = true;
    o.FocalRect = false;
    o.AllowBar = false;

    // The temperature graph has two curves per data set, so three data sets give it six subsets,
    // and the odd ones are dashed below.
    const int subsets = GraphCurves(g) * dataSets;
    pe->SetSubsets(subsets);
    pe->SetPoints(points);
    for (int i = 0; i < subsets; ++i) pe->SetSubsetLineType(i, kLineNormal);
    // Temp2 of each data set dashed, in Temp1's colour.
    if (g == kTempGraph) {
      for (int i = 1; i < subsets; i += 2) pe->SetSubsetDashed(i, true);
    }

    pe->SetYAxisLabel(QString::fromLatin1(GraphAxisLabels[static_cast<std::size_t>(g)]));
    pe->SetMainTitle(QString::fromLatin1(GraphTitles[static_cast<std::size_t>(g)]));
    pe->SetXAxisLabel(QStringLiteral("Seconds"));
    pe->SetMainTitleFont(QStringLiteral("Arial"));
    pe->SetMainTitleBold(true);
    pe->SetSubTitle(QString());
    // A customized look is not undone by a new recording or file.
    if (look) (void)pe->LoadPartial(EncodeGraphState(*look));
    pe->Reinitialize();
    if (pe->isVisible()) pe->ResetImage();

    // Comes after the defaults and the look, so that the saved ranges have the last word.
    if (keepScale) {
      pe->SetShowAnnotations(showAnnotations);
      pe->SetManualMaxX(maxX);
      pe->SetManualMaxY(maxY);
      pe->SetManualMinX(minX);
      pe->SetManualMinY(minY);
      pe->SetPlottingMethod(method);
    }
  }
  // Waits until the looks are loaded, because the foreground colour may come from one.
  for (PESGraph* pe : Graphs) pe->SetAllGraphAnnotationColors(pe->GraphForeColor());

  // Each data set's curves, on every graph, read their X from its one time column.
  FTimes.clear();
  // New time columns replace those of the previous build, and their number is what WriteTime
  // checks a data set's index against.
  for (int i = 0; i < dataSets; ++i) {
    auto times = std::make_shared<TCurveKeys>();
    times->BreakAtGaps();
    for (int g = 0; g < kChannelGraphCount; ++g) {
      PESGraph* pe = Graphs[static_cast<std::size_t>(g)];
      const int curves = GraphCurves(g);
      // On the temperature graph data set 1 gets subsets 2 and 3, both reading the same column.
      for (int k = 0; k < curves; ++k) pe->ShareSubsetKeys(curves * i + k, times);
    }
    FTimes.push_back(std::move(times));
  }
}

// Expects graphs already sized by InitGraph for at least this many data sets. For each one it sets
// labels and styles, then annotations, then the points.
void TChannelGraphSet::ReloadGraphData(std::span<TDataSet* const> dataSets, TConnectionKind kind,
                                       int selectedIndex, PESGraph* customGraph) {
  for (std::size_t di = 0; di < dataSets.size(); ++di) {
    if (!dataSets[di]) continue;  // an entry without a data set keeps its curves empty
    const TDataSet& ds = *dataSets[di];
    // A recording of the Pro meter shows its channels whatever meter is chosen now.
    const bool withPro = kind == ckProMeter || HasProChannels(ds.Rec);
    const int i = static_cast<int>(di);
    const QString name = ds.Name();
    // On the temperature graph the data set owns subsets 2i and 2i + 1, and only those.
    for (int g = 0; g < kChannelGraphCount; ++g) {
      PESGraph* pe = Graphs[static_cast<std::size_t>(g)];
      const int first = GraphCurves(g) * i;
      const int last = first + GraphCurves(g) - 1;
      for (int s = first; s <= last; ++s) {
        pe->SetSubsetLabel(s, LegendLabel(g, s, name, ds.Rec, kind));
        pe->SetSubsetColor(s, ds.Rec.LineColors[0]);
        pe->SetSubsetLineType(s, ds.Rec.LineStyles[0]);
      }
    }

    if (ApplyTimeMarkers) ApplyTimeMarkers();

    for (int j = 0; j < kAnnotatedGraphs; ++j) {
      PESGraph* pe = Graphs[static_cast<std::size_t>(j)];
      for (int k = 0; k < kAnnotationsPerGroup; ++k) {
        const TAnnotationSlot& slot = ds.Rec.Annotations[j][k];
        if (!slot.Used) continue;
        const QString text = FromAnsi(slot.Text, kAnnotationTextSize);
        // The counter runs on across data sets: if the first placed two annotations on this page,
        // the second one's first gets number 2. Unused slots take no number.
        int& number = AnnotationCount[static_cast<std::size_t>(j)];
        // The default selectedIndex of -1 matches no data set, so the second target is then null
        // and skipped.
        for (PESGraph* target : {pe, i == selectedIndex ? customGraph : nullptr}) {
          if (!target) continue;
          target->SetGraphAnnotationX(number, slot.X);
          target->SetGraphAnnotationY(number, slot.Y);
          target->SetGraphAnnotationType(number, slot.Mark);
          target->SetGraphAnnotationColor(number, kBlack);
          target->SetGraphAnnotationText(number, text);
        }
        ++number;
      }
    }

    FillCurves(ds, i, withPro);
  }
}

// First collects the curves to fill, then walks the samples once and writes each sample to all of
// them. `subset` is the data set's index, not a curve number.
void TChannelGraphSet::FillCurves(const TDataSet& ds, int subset, bool withPro) {
  // The curves this data set fills, each sized once for all its samples.
  struct TTarget {
    PESGraph* Graph;
    int Subset;
    float TSample::*Field;
  };
  std::vector<TTarget> targets;
  for (int c = 0; c < kChannelCount; ++c) {
    const TChannelInfo& channel = ChannelInfo(c);
    const int g = channel.GraphPage;
    if (channel.ProOnly && !withPro) continue;
    // Graph 2, for example, is filled only when the bit of value 4 is set.
    if (!(FilledGraphs & (1u << g))) continue;
    targets.push_back({Graphs[static_cast<std::size_t>(g)],
                       GraphCurves(g) * subset + GraphCurveOf(c), channel.Member});
  }
  // With nothing to fill, the times are not written either.
  if (targets.empty()) return;
  // Point indexes are int, so the count to reserve is capped before the conversion.
  const int count = static_cast<int>(std::min<std::size_t>(ds.Samples.size(), INT_MAX));
  for (const TTarget& t : targets) t.Graph->ReserveSubset(t.Subset, count);
  int k = 0;
  ds.Samples.ForEachRun([&](std::span<const TSample> run) {
    for (const TSample& s : run) {
      // One write serves every curve of the data set, as they share the column.
      WriteTime(subset, k, s.Time == 0 ? 0.0f : TimeSeconds(s.Time));
      for (const TTarget& t : targets) t.Graph->SetYData(t.Subset, k, s.*t.Field);
      ++k;
    }
  });
}

// Points() is 0 while graph 0 is not set, so every write is then dropped. A point equal to the
// capacity is already out of range.
void TChannelGraphSet::WriteTime(int dataSet, int point, float seconds) {
  // Within the graphs' capacity, as the curves' own writes are.
  if (dataSet < 0 || dataSet >= static_cast<int>(FTimes.size()) || point < 0 || point >= Points())
    return;
  FTimes[static_cast<std::size_t>(dataSet)]->Set(point, seconds);
}

// Unlike FillCurves this does not look at FilledGraphs: a sample goes to every graph that has a
// channel for it.
void TChannelGraphSet::WriteChannels(const TSample& s, int subset, int point, bool withPro) {
  WriteTime(subset, point, s.Time == 0 ? 0.0f : TimeSeconds(s.Time));
  for (int c = 0; c < kChannelCount; ++c) {
    const TChannelInfo& channel = ChannelInfo(c);
    if (channel.ProOnly && !withPro) continue;
    const int g = channel.GraphPage;
    Graphs[static_cast<std::size_t>(g)]->SetYData(GraphCurves(g) * subset + GraphCurveOf(c), point,
                                                  s.*channel.Member);
  }
}

// Never shrinks a graph, and passes over entries that are not set.
void TChannelGraphSet::GrowCapacity(int points) {
  for (PESGraph* pe : Graphs) {
    if (pe && pe->Points() < points) pe->SetPoints(points);
  }
}

// Pro channels are written whatever meter is in use, so callers need not tell which one it is.
void TChannelGraphSet::AddPointsToGraph(const TSample& sample, int subset, int point) {
  WriteChannels(sample, subset, point, true);
}

// Only the upper end of Y can move. The result tells the caller whether at least one graph
// changed.
bool TChannelGraphSet::ScaleGraphToFitData(const TDataSetRecord& rec, double a, double b) {
  bool changed = false;
  for (int g = 0; g < kChannelGraphCount; ++g) {
    PESGraph* pe = Graphs[static_cast<std::size_t>(g)];
    const double current = pe->ManualMaxY();
    const double fitted = FittedMaxY(g, rec.Stats, current, a, b);
    if (fitted != current) {
      pe->SetManualMaxY(fitted);
      changed = true;
    }
  }
  return changed;
}

// Each graph is fitted from its own current maximum, so graphs with different X ranges are handled
// separately.
bool TChannelGraphSet::ScaleGraphToFitTime(double s, double a, double b) {
  bool changed = false;
  for (PESGraph* pe : Graphs) {
    const double current = pe->ManualMaxX();
    const double fitted = FittedMaxX(s, current, a, b);
    if (fitted != current) {
      pe->SetManualMaxX(fitted);
      changed = true;
    }
  }
  return changed;
}

// Y is stored as maximum then minimum for each graph: graph 3 reads entries 6 and 7. The X minimum
// and maximum follow the five pairs, at 10 and 11.
void TChannelGraphSet::ApplySavedScale(const TDataSetRecord& rec) {
  for (int g = 0; g < kBasicGraphCount; ++g) {
    Graphs[static_cast<std::size_t>(g)]->SetManualMaxY(
        rec.SavedScale[2 * static_cast<std::size_t>(g)]);
    Graphs[static_cast<std::size_t>(g)]->SetManualMinY(
        rec.SavedScale[2 * static_cast<std::size_t>(g) + 1]);
  }
  for (PESGraph* pe : Graphs) {
    pe->SetManualMinX(rec.SavedScale[10]);
    pe->SetManualMaxX(rec.SavedScale[11]);
  }
}

// Y is read from each graph, but X from graph 0 alone, on behalf of all. Every graph pointer must
// be set.
TGraphScale TChannelGraphSet::Scale() const {
  TGraphScale scale;
  for (std::size_t g = 0; g < Graphs.size(); ++g) {
    scale.MinY[g] = Graphs[g]->ManualMinY();
    scale.MaxY[g] = Graphs[g]->ManualMaxY();
  }
  scale.MinX = Graphs[0]->ManualMinX();
  scale.MaxX = Graphs[0]->ManualMaxX();
  return scale;
}

}  // namespace grendalux
