/*
 * Paints a run's steps as translucent, numbered bands behind a graph's curves. SetBands only
 * stores the intervals and colour; they show the next time the plot calls draw, which converts
 * them to pixels through the X axis as it then stands, so the bands follow zooming and scrolling.
 */
#include "graph/StepBands.h"

#include <algorithm>

namespace grendalux {

TStepBands::TStepBands(QCustomPlot* plot) : QCPLayerable(plot, QStringLiteral("grid")) {}

void TStepBands::SetBands(std::vector<std::pair<double, double>> bands, const QColor& color) {
  FBands = std::move(bands);
  FColor = color;
}

void TStepBands::applyDefaultAntialiasingHint(QCPPainter* painter) const {
  painter->setAntialiasing(false);
}

QRect TStepBands::clipRect() const {
  return parentPlot() && parentPlot()->axisRect() ? parentPlot()->axisRect()->rect() : QRect();
}

void TStepBands::draw(QCPPainter* painter) {
  QCustomPlot* plot = parentPlot();
  if (FBands.empty() || !plot || !plot->axisRect()) return;
  const QRect area = plot->axisRect()->rect();
  QColor fill = FColor;
  fill.setAlpha(45);
  QColor edge = FColor;
  edge.setAlpha(140);
  painter->setFont(plot->font());
  int number = 0;
  for (const auto& [from, to] : FBands) {
    ++number;
    const double a = plot->xAxis->coordToPixel(from);
    const double b = plot->xAxis->coordToPixel(to);
    // The ends are ordered in pixels, so a reversed axis or interval still gives a rectangle of
    // positive width.
    const QRectF band(QPointF(std::min(a, b), area.top()), QPointF(std::max(a, b), area.bottom()));
    // A band out of view is skipped after it has been counted, so the third step stays 3 when the
    // first two are scrolled away.
    if (band.right() < area.left() || band.left() > area.right()) continue;
    painter->fillRect(band, fill);
    painter->setPen(edge);
    painter->drawRect(band);
    // The step's number, where the band is wide enough to hold it.
    const QString text = QString::number(number);
    if (band.width() > painter->fontMetrics().horizontalAdvance(text) + 2)
      painter->drawText(band.adjusted(0, 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop, text);
  }
}

}  // namespace grendalux
