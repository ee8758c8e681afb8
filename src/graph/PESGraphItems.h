#pragma once
// The drawing pieces of PESGraph: its curves, its overlay (annotations, vertical lines,
// cursor) and its axis tick labels.

#include "graph/PESGraph.h"

#include <qcustomplot.h>

#include <QImage>
#include <QPointF>

#include <cstdint>
#include <vector>

namespace grendalux {

// The pen of a line-style code in a colour.
QPen PenForLineType(int code, const QColor& color);

struct TPixelMapping;

// One subset drawn from the control's storage, reduced to the plot's pixel columns (a curve
// whose X goes back and forth, as in an XY view, to the pixels it touches).
class TPESCurve : public QCPAbstractPlottable {
 public:
  TPESCurve(PESGraph* graph, int subset, QCPAxis* keyAxis, QCPAxis* valueAxis);

  double selectTest(const QPointF& pos, bool onlySelectable,
                    QVariant* details = nullptr) const override;
  QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
  QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                         const QCPRange& inKeyRange = QCPRange()) const override;

  // Points handed to the painter by the latest draw (for measurements).
  [[nodiscard]] int LastDrawnPoints() const { return FLastDrawn; }

  // Takes in the points added since the curve was last drawn on screen, and widens dirty by
  // where they go. False when drawing them onto that picture would not match a whole draw
  // (the axes, the plot area or the smoothing changed, the data shrank): the caller draws the
  // layer whole.
  bool AddTail(QRectF& dirty);
  // Draws the curve as a whole draw does, over the pixel columns from left to right only; the
  // caller clips the painter to them.
  void DrawColumns(QCPPainter* painter, int left, int right);
  // The picture is about to be drawn anew: only a curve drawn into it may continue.
  void ForgetTail() { FTail.Valid = false; }

 protected:
  void draw(QCPPainter* painter) override;
  void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

 private:
  // The line through pixels (smoothed or not, in the pen line) and, by the plotting method,
  // dots from firstDot.
  void DrawPixels(QCPPainter* painter, const QPointF* pixels, int count, int firstDot, bool smooth,
                  const QPen& line) const;
  [[nodiscard]] QPen DotPen() const;
  // How far from a point its line or dot can colour pixels.
  [[nodiscard]] double Reach() const;
  // The pixels of a curve not sorted by X: for dots each pixel of the plot once, into
  // FCells (row * width + column from the plot's corner); for a line into FPixels, each run
  // of points in one pixel once. Returns their number.
  std::size_t ReduceScatter(const TCurveData& d, const TPixelMapping& map, const QRect& area);
  // The first `count` cells of FCells as dots, painted into one picture of the plot area.
  void DrawDenseDots(QCPPainter* painter, const QRect& area, std::size_t count);

  PESGraph* FGraph;
  int FSubset;
  std::vector<TCurvePoint> FReduced;
  std::vector<QPointF> FPixels;
  std::vector<std::uint8_t> FSeen;    // pixels a scatter of dots has covered
  std::vector<std::uint32_t> FCells;  // the covered pixels in the order first reached
  QImage FDots;                       // the picture of a dense scatter
  int FLastDrawn = 0;

  // What the latest draw on screen covered, for AddTail.
  struct TTail {
    bool Valid = false;
    int Used = 0;  // data points covered
    bool HasLast = false;
    QPointF Last;  // the line's last pixel
    bool Antialiased = false;
    QRect Area;
    QCPRange Keys, Values;
  } FTail;
};

// Annotations (behind or in front of the curves), vertical lines and the cursor.
class TPESOverlay : public QCPLayerable {
 public:
  TPESOverlay(PESGraph* graph, bool front);

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
  void draw(QCPPainter* painter) override;
  QRect clipRect() const override;

 private:
  void DrawAnnotations(QCPPainter* painter) const;
  void DrawTimeRange(QCPPainter* painter) const;
  void DrawVertLines(QCPPainter* painter) const;
  void DrawCursor(QCPPainter* painter) const;

  PESGraph* FGraph;
  bool FFront;
};

// Tick labels in the program's number format with at most `Decimals` decimals.
class TTrimmedTicker : public QCPAxisTicker {
 public:
  int Decimals = 3;

 protected:
  QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                       int precision) override;
};

}  // namespace grendalux
