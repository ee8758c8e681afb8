#pragma once
// Pictures of a graph in files, without showing it.

#include "graph/PESGraph.h"

#include <QString>

namespace grendalux {

// Writes the graph at width x height pixels (points for PDF); the format follows the
// file name's extension: ".png", ".pdf" or ".svg". False with a reason when it failed.
[[nodiscard]] bool SaveGraphPicture(PESGraph& graph, const QString& fileName, int width, int height,
                                    QString* error = nullptr);

// Whether SaveGraphPicture knows the extension of fileName.
[[nodiscard]] bool IsGraphPictureName(const QString& fileName);

}  // namespace grendalux
