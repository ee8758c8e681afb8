#pragma once
// Shaded bands across a time graph, one per step of a step table, numbered at the top: the
// steps found in a run are seen where they lie on every channel.

#include <qcustomplot.h>

#include <QColor>

#include <utility>
#include <vector>

namespace grendalux {

class TStepBands : public QCPLayerable {
 public:
  // Drawn under the curves, on the plot's grid layer.
  explicit TStepBands(QCustomPlot* plot);

  // The bands as [from, to] in the graph's X units (seconds); none clears them.
  void SetBands(std::vector<std::pair<double, double>> bands, const QColor& color);
  [[nodiscard]] const std::vector<std::pair<double, double>>& Bands() const { return FBands; }

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
  void draw(QCPPainter* painter) override;
  [[nodiscard]] QRect clipRect() const override;

 private:
  std::vector<std::pair<double, double>> FBands;
  QColor FColor;
};

}  // namespace grendalux
