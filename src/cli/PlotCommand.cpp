// plot: one channel graph of one or more data files as a picture, drawn as the window does,
// with the texts the files keep for that graph.

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "files/DataFile.h"
#include "graph/ChannelGraphSet.h"
#include "graph/GraphPictures.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace grendalux::cli {
namespace {

constexpr const char* kGraphNames[kChannelGraphCount] = {
    "voltage", "current", "power", "amp-hours", "watt-hours", "rpm", "temp", "thrust"};

}  // namespace

QCoreApplication* CreatePlotApplication(int& argc, char** argv) {
  // Pictures are drawn off screen unless the caller chose a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return new QApplication(argc, argv);
}

int RunPlot(const TArgs& args) {
  int graph = -1;
  const QString graphName = args.Text("graph").toLower();
  for (int g = 0; g < kChannelGraphCount; ++g) {
    if (graphName == QLatin1String(kGraphNames[g])) graph = g;
  }
  if (!args.Has("graph")) args.Fail("--graph is missing");
  if (graph < 0) args.Fail("unknown graph " + graphName.toStdString());
  const bool withScale = args.Has("with-scale");
  const bool withAnnotations = !args.Has("no-annotations");
  // Pixels.
  const int width = args.Whole("width", 16, 20000).value_or(1000);
  const int height = args.Whole("height", 16, 20000).value_or(600);
  QStringList paths = args.Operands();
  const QString out = paths.takeLast();
  if (!IsGraphPictureName(out)) args.Fail("OUT must end in .png, .pdf or .svg");
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "plot: no widget application\n");
    return kExitFailure;
  }

  TStderrMessages messages;
  TFileRoutines files(messages);
  std::vector<std::unique_ptr<TDataSet>> owned;
  std::vector<TDataSet*> dataSets;
  for (const QString& path : paths) {
    auto ds = std::make_unique<TDataSet>();
    if (files.ReadDataFile(path, *ds) != frDone) return kExitFailure;
    dataSets.push_back(ds.get());
    owned.push_back(std::move(ds));
  }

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

  QString error;
  if (!SaveGraphPicture(shown, out, width, height, &error)) {
    std::fprintf(stderr, "plot: %s\n", error.toLocal8Bit().constData());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace grendalux::cli
