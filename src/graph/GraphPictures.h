#pragma once
// Pictures of a graph: as it is on screen (files of several formats, a bitmap for the
// clipboard, pages for a printer) and of a graph never shown (files for the command line).

#include "graph/PESGraph.h"

#include <QImage>
#include <QString>

class QPaintDevice;
class QPainter;
class QPrinter;
class QRectF;

namespace grendalux {

enum class TGraphPictureFormat { gpfPng, gpfJpeg, gpfBmp, gpfSvg, gpfPdf };

// The file name extension of a format, without the dot.
[[nodiscard]] QString GraphPictureSuffix(TGraphPictureFormat format);

// Writes the graph at width x height pixels (points for PDF); a 0 takes the control's own
// width or height. The graph on screen stays as it is. The file is written as TOutputFile
// writes outputs. False, with the file's name and the reason in *error, when it failed.
[[nodiscard]] bool WriteGraphPicture(PESGraph& graph, const QString& fileName,
                                     TGraphPictureFormat format, int width, int height,
                                     QString* error = nullptr);

// A bitmap of the graph at width x height pixels.
[[nodiscard]] QImage GraphBitmap(PESGraph& graph, int width, int height);

// Draws the graph as vectors on the printer's page, filling its printable area.
void PrintGraph(PESGraph& graph, QPrinter& printer);
// The same on any device; `page` is the area to fill, in the device's pixels.
void PaintGraphPage(PESGraph& graph, QPaintDevice& device, const QRectF& page);
// The same through a painter already drawing (a page of a longer document); the painter's
// state is kept.
void PaintGraph(PESGraph& graph, QPainter& painter, const QRectF& area);

// A graph that is not shown, resized to width x height pixels (points for PDF) and written;
// the format follows the file name's extension: ".png", ".pdf" or ".svg". False with a
// reason when it failed.
[[nodiscard]] bool SaveGraphPicture(PESGraph& graph, const QString& fileName, int width, int height,
                                    QString* error = nullptr);

// Whether SaveGraphPicture knows the extension of fileName.
[[nodiscard]] bool IsGraphPictureName(const QString& fileName);

}  // namespace grendalux
