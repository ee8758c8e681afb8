/*
 * Renders a graph into a PNG, PDF or SVG file, with the writer chosen by the lower-cased file
 * extension. The graph is resized and reinitialized before drawing, so layout and scales match the
 * requested size, and it keeps that size afterwards.
 */
#include "graph/GraphOutput.h"

#include <QFileInfo>
#include <QSvgGenerator>

namespace grendalux {
namespace {

// Takes what follows the last dot, so "run.v2.PNG" gives "png" and a name without a dot gives an
// empty string.
QString Suffix(const QString& fileName) { return QFileInfo(fileName).suffix().toLower(); }

}  // namespace

bool IsGraphPictureName(const QString& fileName) {
  const QString s = Suffix(fileName);
  return s == QLatin1String("png") || s == QLatin1String("pdf") || s == QLatin1String("svg");
}

bool SaveGraphPicture(PESGraph& graph, const QString& fileName, int width, int height,
                      QString* error) {
  const auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (width <= 0 || height <= 0) return fail(QStringLiteral("the picture size must be positive"));
  graph.resize(width, height);
  graph.Reinitialize();
  const QString suffix = Suffix(fileName);
  bool ok = false;
  if (suffix == QLatin1String("png")) {
    ok = graph.savePng(fileName, width, height);
  } else if (suffix == QLatin1String("pdf")) {
    ok = graph.savePdf(fileName, width, height);
  } else if (suffix == QLatin1String("svg")) {
    QSvgGenerator svg;
    svg.setFileName(fileName);
    svg.setSize(QSize(width, height));
    // A view box equal to the size makes one drawing unit one pixel, matching the coordinates
    // toPainter uses.
    svg.setViewBox(QRect(0, 0, width, height));
    svg.setTitle(graph.MainTitle());
    QCPPainter painter;
    if (painter.begin(&svg)) {
      graph.toPainter(&painter, width, height);
      ok = painter.end();
    }
  } else {
    return fail(QStringLiteral("unknown picture type (use .png, .pdf or .svg)"));
  }
  // The writers do not say why; a file that cannot be created is the usual reason.
  if (!ok || !QFileInfo::exists(fileName)) return fail(QStringLiteral("cannot write ") + fileName);
  return true;
}

}  // namespace grendalux
