// plot: one channel graph of one or more data files as a picture, drawn as the window does,
// with the texts the files keep for that graph; or, with --x and --y, their XY view.

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "files/DataFile.h"
#include "graph/ChannelGraphSet.h"
#include "graph/GraphPictures.h"
#include "graph/XYGraph.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace grendalux::cli {
namespace {

constexpr const char* kGraphNames[kChannelGraphCount] = {
    "voltage", "current", "power", "amp-hours", "watt-hours", "rpm", "temp", "thrust"};

// Reads the data files named; false after the reader has said why.
bool ReadFiles(const QStringList& paths, std::vector<std::unique_ptr<TDataSet>>& out) {
  TStderrMessages messages;
  TFileRoutines files(messages);
  for (const QString& path : paths) {
    auto ds = std::make_unique<TDataSet>();
    if (files.ReadDataFile(path, *ds) != frDone) return false;
    out.push_back(std::move(ds));
  }
  // Curves in one colour (files recorded alike) are told apart as in the window.
  std::vector<TDataSet*> sets;
  sets.reserve(out.size());
  for (const auto& ds : out) sets.push_back(ds.get());
  ColorAsOpened(sets);
  return true;
}

TXYChannel ReadXYChannel(const TArgs& args, const char* option) {
  if (!args.Has(option)) args.Fail(std::string("--") + option + " is missing");
  const QString key = args.Text(option);
  const std::optional<TXYChannel> channel = XYChannelFromKey(key);
  if (!channel) {
    args.Fail("unknown channel " + key.toStdString() +
              " (volts, amps, watts, ampHours, wattHours, rpm, temp1, temp2, thrust, "
              "gramsPerWatt or time)");
  }
  return *channel;
}

// The XY view of the files over the range, fitted to their points.
bool DrawXY(const std::vector<std::unique_ptr<TDataSet>>& dataSets, const TXYChoice& choice,
            const TTimeRange& range, PESGraph& graph) {
  std::vector<std::unique_ptr<TRangeIndex>> indexes;
  std::vector<TXYSource> sources;
  for (const auto& ds : dataSets) {
    indexes.push_back(std::make_unique<TRangeIndex>(ds->Samples));
    sources.push_back({indexes.back().get(), ds->Name(), ds->Rec.LineColors[0]});
  }
  LoadXYGraph(graph, sources, choice, range.From, range.To);
  return FitXYGraph(graph);
}

}  // namespace

QCoreApplication* CreatePlotApplication(int& argc, char** argv) {
  // Pictures are drawn off screen unless the caller chose a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return new QApplication(argc, argv);
}

namespace {

// What both kinds of picture read alike: the size in pixels, the files and OUT.
struct TPicture {
  int Width = 1000;
  int Height = 600;
  QStringList Files;
  QString Out;
};

TPicture ReadPicture(const TArgs& args) {
  TPicture p;
  p.Width = args.Whole("width", 16, 20000).value_or(1000);
  p.Height = args.Whole("height", 16, 20000).value_or(600);
  p.Files = args.Operands();
  p.Out = p.Files.takeLast();
  if (!IsGraphPictureName(p.Out)) args.Fail("OUT must end in .png, .pdf or .svg");
  return p;
}

bool HaveWidgets() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
  std::fprintf(stderr, "plot: no widget application\n");
  return false;
}

bool Save(PESGraph& graph, const TPicture& picture) {
  QString error;
  if (SaveGraphPicture(graph, picture.Out, picture.Width, picture.Height, &error)) return true;
  std::fprintf(stderr, "plot: %s\n", error.toLocal8Bit().constData());
  return false;
}

// plot --x --y: the XY view.
int RunPlotXY(const TArgs& args) {
  if (args.Has("graph")) args.Fail("--graph and --x/--y exclude each other");
  TXYChoice choice;
  choice.X = ReadXYChannel(args, "x");
  choice.Y = ReadXYChannel(args, "y");
  choice.Joined = args.Has("join");
  const TTimeRange range = ReadTimeRange(args);
  const TPicture picture = ReadPicture(args);
  if (!HaveWidgets()) return kExitFailure;
  std::vector<std::unique_ptr<TDataSet>> owned;
  if (!ReadFiles(picture.Files, owned)) return kExitFailure;
  PESGraph view;
  if (!DrawXY(owned, choice, range, view)) {
    std::fprintf(stderr, "plot: no point of %s against %s in the files%s\n", XYChannelKey(choice.Y),
                 XYChannelKey(choice.X), range.Given ? " over the range" : "");
    return kExitFailure;
  }
  return Save(view, picture) ? kExitOk : kExitFailure;
}

}  // namespace

int RunPlot(const TArgs& args) {
  if (args.Has("x") || args.Has("y")) return RunPlotXY(args);
  if (args.Has("from") || args.Has("to")) args.Fail("--from and --to go with --x and --y");
  if (args.Has("join")) args.Fail("--join goes with --x and --y");
  int graph = -1;
  const QString graphName = args.Text("graph").toLower();
  for (int g = 0; g < kChannelGraphCount; ++g) {
    if (graphName == QLatin1String(kGraphNames[g])) graph = g;
  }
  if (!args.Has("graph")) args.Fail("--graph (or --x and --y) is missing");
  if (graph < 0) args.Fail("unknown graph " + graphName.toStdString());
  const bool withScale = args.Has("with-scale");
  const bool withAnnotations = !args.Has("no-annotations");
  const TPicture picture = ReadPicture(args);
  if (!HaveWidgets()) return kExitFailure;

  std::vector<std::unique_ptr<TDataSet>> owned;
  if (!ReadFiles(picture.Files, owned)) return kExitFailure;
  std::vector<TDataSet*> dataSets;
  dataSets.reserve(owned.size());
  for (const auto& ds : owned) dataSets.push_back(ds.get());

  // The window's road: start-up ranges, then the files added one after another.
  std::vector<std::unique_ptr<PESGraph>> graphs;
  TChannelGraphSet set;
  for (int g = 0; g < kChannelGraphCount; ++g) {
    graphs.push_back(std::make_unique<PESGraph>());
    set.Graphs[static_cast<std::size_t>(g)] = graphs.back().get();
  }
  set.InitGraph(1, 5, 60, false);
  int points = set.Points();
  for (const TDataSet* ds : dataSets) points = std::max(points, ds->Rec.PointCount);
  set.InitGraph(static_cast<int>(dataSets.size()), points, 1, true);
  // Every channel a file holds is drawn, whatever meter is attached to this machine; only
  // the graph in the picture needs its points.
  set.FilledGraphs = 1u << graph;
  set.ReloadGraphData(dataSets, ckProMeter);
  for (const TDataSet* ds : dataSets) {
    if (withScale) {
      set.ApplySavedScale(ds->Rec);
    } else {
      set.ScaleGraphToFitData(ds->Rec, kListedFitThreshold, kListedFitMargin);
      set.ScaleGraphToFitTime(ds->Rec.LastTime / 1000.0, kListedFitThreshold, kListedFitMargin);
    }
  }

  // The files' texts are on the graph from the reload, as in the window.
  PESGraph& shown = *set.Graphs[static_cast<std::size_t>(graph)];
  if (!withAnnotations) shown.SetShowAnnotations(false);
  return Save(shown, picture) ? kExitOk : kExitFailure;
}

}  // namespace grendalux::cli
