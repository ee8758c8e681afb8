#include "graph/GraphPictures.h"

#include <QFileInfo>
#include <QPicture>
#include <QPrinter>
#include <QSvgGenerator>

#include <algorithm>

namespace grendalux {
namespace {

// Width at which a page is laid out before it is scaled onto the paper: fonts, margins
// and tick lengths then keep the proportions they have on screen.
constexpr int kPageLayoutWidth = 1000;

QSize OutputSize(const PESGraph& graph, int width, int height) {
  return {width > 0 ? width : std::max(graph.width(), 1),
          height > 0 ? height : std::max(graph.height(), 1)};
}

const char* RasterFormat(TGraphPictureFormat format) {
  switch (format) {
    case TGraphPictureFormat::gpfJpeg:
      return "JPG";
    case TGraphPictureFormat::gpfBmp:
      return "BMP";
    default:
      return "PNG";
  }
}

}  // namespace

QString GraphPictureSuffix(TGraphPictureFormat format) {
  switch (format) {
    case TGraphPictureFormat::gpfPng:
      return QStringLiteral("png");
    case TGraphPictureFormat::gpfJpeg:
      return QStringLiteral("jpg");
    case TGraphPictureFormat::gpfBmp:
      return QStringLiteral("bmp");
    case TGraphPictureFormat::gpfSvg:
      return QStringLiteral("svg");
    case TGraphPictureFormat::gpfPdf:
      return QStringLiteral("pdf");
  }
  return QStringLiteral("png");
}

bool WriteGraphPicture(PESGraph& graph, const QString& fileName, TGraphPictureFormat format,
                       int width, int height) {
  const QSize size = OutputSize(graph, width, height);
  bool ok = false;
  switch (format) {
    case TGraphPictureFormat::gpfPng:
    case TGraphPictureFormat::gpfJpeg:
    case TGraphPictureFormat::gpfBmp:
      ok = GraphBitmap(graph, size.width(), size.height()).save(fileName, RasterFormat(format));
      break;
    case TGraphPictureFormat::gpfPdf:
      ok = graph.savePdf(fileName, size.width(), size.height());
      break;
    case TGraphPictureFormat::gpfSvg: {
      QSvgGenerator svg;
      svg.setFileName(fileName);
      svg.setSize(size);
      svg.setViewBox(QRect(QPoint(0, 0), size));
      svg.setTitle(graph.MainTitle());
      QCPPainter painter;
      if (painter.begin(&svg)) {
        graph.toPainter(&painter, size.width(), size.height());
        ok = painter.end();
      }
      break;
    }
  }
  // The writers do not always say when the file could not be created.
  return ok && QFileInfo::exists(fileName);
}

QImage GraphBitmap(PESGraph& graph, int width, int height) {
  const QSize size = OutputSize(graph, width, height);
  return graph.toPixmap(size.width(), size.height()).toImage();
}

void PrintGraph(PESGraph& graph, QPrinter& printer) {
  // The painter starts at the printable area's corner.
  const QRectF printable = printer.pageLayout().paintRectPixels(printer.resolution());
  PaintGraphPage(graph, printer, QRectF(QPointF(0, 0), printable.size()));
}

void PaintGraphPage(PESGraph& graph, QPaintDevice& device, const QRectF& page) {
  if (page.isEmpty()) return;
  QCPPainter painter;
  if (!painter.begin(&device)) return;
  painter.setMode(QCPPainter::pmVectorized);
  PaintGraph(graph, painter, page);
  painter.end();
}

void PaintGraph(PESGraph& graph, QPainter& painter, const QRectF& area) {
  if (area.isEmpty() || !painter.device()) return;
  // Laid out at screen proportions, recorded as drawing commands and played back scaled to
  // the area: lines and text stay vectors at the device's resolution.
  const int layoutWidth = kPageLayoutWidth;
  const int layoutHeight =
      std::max(1, static_cast<int>(layoutWidth * area.height() / area.width()));
  QPicture picture;
  {
    QCPPainter recorder;
    if (!recorder.begin(&picture)) return;
    recorder.setMode(QCPPainter::pmVectorized);
    graph.toPainter(&recorder, layoutWidth, layoutHeight);
    recorder.end();
  }
  // Playing a picture back scales it by the device's resolution over its own.
  const double scale =
      area.width() / layoutWidth * picture.logicalDpiX() / painter.device()->logicalDpiX();
  painter.save();
  painter.translate(area.topLeft());
  painter.scale(scale, scale);
  painter.drawPicture(0, 0, picture);
  painter.restore();
}

bool IsGraphPictureName(const QString& fileName) {
  const QString s = QFileInfo(fileName).suffix().toLower();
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
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  bool ok = false;
  if (suffix == QLatin1String("png")) {
    ok = graph.savePng(fileName, width, height);
  } else if (suffix == QLatin1String("pdf")) {
    ok = graph.savePdf(fileName, width, height);
  } else if (suffix == QLatin1String("svg")) {
    QSvgGenerator svg;
    svg.setFileName(fileName);
    svg.setSize(QSize(width, height));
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
