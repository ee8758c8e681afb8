#include "graph/GraphPictures.h"

#include "platform/OutputFile.h"

#include <QFileInfo>
#include <QPdfWriter>
#include <QPicture>
#include <QPrinter>
#include <QSvgGenerator>

#include <algorithm>
#include <cerrno>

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

namespace {

// Draws the graph into the output in the format; the output is committed only when the
// whole picture went out. The reason of a failure goes to *error.
bool WritePicture(PESGraph& graph, const QString& fileName, TGraphPictureFormat format, QSize size,
                  QString* error) {
  TOutputFile out;
  bool drawn = out.Open(fileName);
  if (drawn) {
    switch (format) {
      case TGraphPictureFormat::gpfPng:
      case TGraphPictureFormat::gpfJpeg:
      case TGraphPictureFormat::gpfBmp:
        drawn = GraphBitmap(graph, size.width(), size.height())
                    .save(&out.Device(), RasterFormat(format));
        break;
      case TGraphPictureFormat::gpfPdf: {
        QPdfWriter pdf(&out.Device());
        // One point per pixel, the page exactly the picture.
        pdf.setResolution(72);
        pdf.setPageSize(
            QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setCreator(QStringLiteral("Grendalux"));
        pdf.setTitle(graph.MainTitle());
        QCPPainter painter;
        drawn = painter.begin(&pdf);
        if (drawn) {
          painter.setMode(QCPPainter::pmVectorized);
          graph.toPainter(&painter, size.width(), size.height());
          drawn = painter.end();
        }
        break;
      }
      case TGraphPictureFormat::gpfSvg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&out.Device());
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(graph.MainTitle());
        QCPPainter painter;
        drawn = painter.begin(&svg);
        if (drawn) {
          graph.toPainter(&painter, size.width(), size.height());
          drawn = painter.end();
        }
        break;
      }
    }
  }
  if (out.Error() == 0 && !drawn) out.Fail(EIO);  // the writers do not say why
  if (!out.Commit()) {
    if (error) *error = QStringLiteral("cannot write ") + out.ErrorText();
    return false;
  }
  return true;
}

}  // namespace

bool WriteGraphPicture(PESGraph& graph, const QString& fileName, TGraphPictureFormat format,
                       int width, int height, QString* error) {
  return WritePicture(graph, fileName, format, OutputSize(graph, width, height), error);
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
  TGraphPictureFormat format = TGraphPictureFormat::gpfPng;
  if (suffix == QLatin1String("pdf")) {
    format = TGraphPictureFormat::gpfPdf;
  } else if (suffix == QLatin1String("svg")) {
    format = TGraphPictureFormat::gpfSvg;
  } else if (suffix != QLatin1String("png")) {
    return fail(QStringLiteral("unknown picture type (use .png, .pdf or .svg)"));
  }
  return WritePicture(graph, fileName, format, QSize(width, height), error);
}

}  // namespace grendalux
