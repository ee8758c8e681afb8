#pragma once
// The drawing pieces of PESGraph: its curves, its overlay (annotations, vertical lines,
// cursor) and its axis tick labels.

#include "graph/PESGraph.h"

#include <qcustomplot.h>

#include <QImage>
#include <QPointF>
#include <QTransform>

#include <cstdint>
#include <optional>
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
  // For a curve not sorted by X, drawn as the pixels it touches: the point nearest pos among
  // those that reached a pixel within radius of it, if nearer than the square root of
  // bestSquared (which it then lowers). Nullopt when the points, the axes or the plot area
  // have changed since it was drawn: the caller then measures every point.
  std::optional<bool> NearestDrawnPoint(const QPoint& pos, int radius, double& bestSquared,
                                        int& point);

  // What a draw on screen of a curve not sorted by X starts from.
  struct TScatterPlan {
    const TCurveData* Data = nullptr;
    QRect Area;
    QCPRange Keys, Values;
  };
  // On the plot's thread: the plan when the next draw on screen will draw this curve as a
  // scatter, so that its pixels and picture can be made beforehand.
  [[nodiscard]] std::optional<TScatterPlan> PlanScatter() const;
  // Makes the pixels and the picture that draw will ask for (nothing when it holds them).
  // On any thread while the plot's thread waits; each curve on one thread only.
  void MakeScatter(const TScatterPlan& plan);

 protected:
  void draw(QCPPainter* painter) override;
  void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

 private:
  // The line through pixels (smoothed or not, in the pen line), broken before the pixels
  // FRuns names, and, by the plotting method, dots from firstDot.
  void DrawPixels(QCPPainter* painter, const QPointF* pixels, int count, int firstDot, bool smooth,
                  const QPen& line) const;
  // FReduced into FPixels (leaving out points that are not numbers) and its breaks into
  // FRuns; the number of pixels. Keys map through keyAxis when given (a reversed axis).
  int PixelsOfReduced(const TPixelMapping& map, const QCPAxis* keyAxis);
  [[nodiscard]] QPen DotPen() const;
  // How far from a point its line or dot can colour pixels.
  [[nodiscard]] double Reach() const;
  // The pixels of a curve not sorted by X, kept while its points, the axes, the plot area and
  // the look of its line stay as they are (a redraw that changes none of them only paints):
  // every pixel of the plot a point falls in once, into FCells (row * width + column from the
  // plot's corner) with the point that first reached it in FCellPoints; for a line, into
  // FLine, each run of points within one pixel column as its first, lowest, highest and last
  // point, or, for a thin line drawn unsmoothed under dots, only its stretches that the dots
  // do not cover. A line's columns are [k - columnShift, k + 1 - columnShift) in plot pixels.
  void UpdateScatter(const TCurveData& d, const TPixelMapping& map, const QRect& area,
                     const QCPRange& keys, const QCPRange& values, double columnShift);
  // The line of UpdateScatter: FLine, FLineRuns, FLineLook and FLineEnd, cut unless told not
  // to, and left out under the dots where LineCanHideUnderDots() says it may be.
  void UpdateScatterLine(const TCurveData& d, const TPixelMapping& map, const QRect& area,
                         double columnShift, bool cut, bool underDots);
  // The line cut per pixel column into FLine; stops once it holds `limit` points and says
  // whether it got to the end.
  bool ReduceScatterLine(const TCurveData& d, const TPixelMapping& map, double columnShift,
                         std::size_t limit);
  // Every point of the line into FLine, for comparisons.
  void WholeScatterLine(const TCurveData& d, const TPixelMapping& map);
  // The stretches of the line between consecutive points that can colour a pixel no dot
  // covers, into FLine (FLineRuns starting each piece), with the rest left out.
  void LineBesideDots(const TCurveData& d, const TPixelMapping& map, const QRect& area);
  // Into FLine, before a visible stretch of the line from point `to`: the line leading there
  // from a few stretches back, or from `tail`, the point FLine ends with, when near (no
  // further back than runStart, where the line starts after a gap in time).
  void LeadInto(const float* xs, const float* ys, const TPixelMapping& map, int to, int tail,
                int runStart);
  // Whether a thin, solid, opaque line drawn with the dots lies under them wherever every
  // pixel it crosses holds a point.
  [[nodiscard]] bool LineCanHideUnderDots() const;
  // The scatter drawn as it is: the line, then the dots (a vector picture, or few points).
  void DrawScatter(QCPPainter* painter, const QRect& area, bool smooth) const;
  // The scatter painted into one picture of the plot area (FPicture), unless it holds it;
  // placed maps the painter's coordinates to the picture's.
  void PaintScatterPicture(const QRect& area, bool smooth, const QTransform& placed);
  // The points a scatter hands to the painter as they decide its look (the line's, as cut per
  // pixel column, or the dots'), and whether it is drawn smoothed.
  [[nodiscard]] std::size_t ScatterDrawn(const QRect& area, bool& smooth) const;
  // Whether a scatter of n points (its dots) is drawn through one picture.
  [[nodiscard]] bool DenseScatter(std::size_t n) const;

  PESGraph* FGraph;
  int FSubset;
  std::vector<TCurvePoint> FReduced;
  std::vector<int> FReducedBreaks;  // positions in FReduced that start a new line
  std::vector<QPointF> FPixels;
  std::vector<int> FRuns;  // positions in FPixels that start a new line

  // What a scatter's pixels were found from.
  struct TScatterKey {
    std::uint64_t Changes = 0;
    int Used = -1;
    QRect Area;
    QCPRange Keys, Values;
    bool Line = false;
    double ColumnShift = 0;
    bool Cut = true;         // PESGraph::CutScatterLines()
    bool UnderDots = false;  // LineCanHideUnderDots()
    bool Antialiased = false;
    bool operator==(const TScatterKey&) const = default;
  };
  bool FScatterValid = false;
  TScatterKey FScatterKey;
  std::uint64_t FScatterMade = 0;          // counts the findings, for the picture's key
  std::vector<std::uint8_t> FSeen;         // pixels the scatter has covered
  std::vector<std::uint32_t> FCells;       // the covered pixels in the order first reached
  std::vector<std::int32_t> FCellPoints;   // the point that first reached each of them
  std::vector<std::uint64_t> FCellLookup;  // cell << 32 | index into FCells, by cell
  std::vector<QPointF> FLine;              // the reduced line
  std::vector<int> FLineRuns;              // positions in FLine that start a new line
  // The length of the line cut per pixel column, which decides its look; once past what the
  // look can tell apart, only that much.
  std::size_t FLineLook = 0;
  std::optional<QPointF> FLineEnd;       // the pixel of the line's last point
  std::vector<std::uint8_t> FDepths;     // how deep each pixel lies among those holding points
  std::vector<std::uint16_t> FSeenSums;  // sums of FSeen over the pixels above and left
  // The picture of a dense scatter and what it was painted from.
  struct TPictureKey {
    std::uint64_t Made = 0;
    QRgb Color = 0;
    double Width = 0;
    int Style = 0;
    int Method = 0;
    bool Smooth = false;
    double Dx = 0, Dy = 0;
    bool operator==(const TPictureKey&) const = default;
  };
  bool FPictureValid = false;
  TPictureKey FPictureKey;
  QImage FPicture;
  std::vector<std::uint8_t> FDotRows, FDots;  // the covered pixels widened to the dots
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
