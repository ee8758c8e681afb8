#pragma once
// PESGraph: the program's chart control, drawn with QCustomPlot.
//
// Data live in subsets (curves) of Points entries each; X and Y are written per (subset,
// point). All axis ranges are manual: what is set is exactly what is shown, until the user
// zooms, and undoing the zoom returns to it. Long curves are reduced to the plot's pixel
// columns when drawn (see plot/CurveData.h), so a redraw costs about the same for a thousand
// points as for ten million.
//
// One class in four files: PESGraph.cpp (storage, look, scales, annotations),
// PESGraphInteraction.cpp (pointer, keys, cursor, zoom), PESGraphDrawing.cpp (the picture,
// whole or only the live points' new stretch) and PESGraphState.cpp (the state block). Its
// curves, overlay and tick labels are drawn by the pieces in PESGraphItems.h.

#include "model/DataSet.h"
#include "plot/CurveData.h"

#include <qcustomplot.h>

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QRubberBand;
class QScrollBar;
class QTimer;

namespace grendalux {

class TPESCurve;
class TPESOverlay;

enum TManualScaleControl : int {
  sgNoManualScale = 0,  // the range follows the data
  sgManualMin = 1,
  sgManualMax = 2,
  sgManualMinAndMax = 3,
};

enum TZoomMode : int {
  sgNoZooming = 0,
  sgHorzZooming = 1,
  sgVertZooming = 2,
  sgHorzPlusVertZooming = 3,
};

enum TCursorMode : int {
  sgNoCursor = 0,
  sgCrossHair = 1,   // follows the data points of the curves
  sgFloatingXY = 2,  // follows the pointer anywhere in the plot
};

enum THotSpotSize : int {
  sgSmallHotSpots = 0,
  sgMediumHotSpots = 1,
  sgLargeHotSpots = 2,
};

enum TPlottingMethod : int {
  sgLine = 0,
  sgPoint = 1,
  sgPointsPlusLine = 2,
};

enum TGridLineControl : int {
  sgNoGrid = 0,
  sgYAxisGrid = 1,
  sgXAxisGrid = 2,
  sgGridBoth = 3,
};

enum TLegendLocation : int {
  sgLegendTop = 0,
  sgLegendBottom = 1,
  sgLegendHidden = 2,
};

enum TCursorPromptStyle : int {
  sgNoPrompt = 0,
  sgXYValues = 1,
};

// Annotation marks and vertical-line kinds.
inline constexpr int kAnnotationNoMark = 0;
inline constexpr int kVertLineShown = 5;
inline constexpr int kVertLineNone = -1;

inline constexpr int kMaxAnnotations = 3001;  // numbers 0 to 3000
inline constexpr int kMaxVertLines = 10;      // numbers 0 to 9

// Colours are 0x00BBGGRR values, as stored in data files.
QColor ColorFromRef(std::uint32_t colorRef);
std::uint32_t RefFromColor(const QColor& color);

// Switches and settings that only matter to the dialogs and output commands; kept so
// that they can be set, read back and stored with the graph's state.
struct TGraphOptions {
  bool AllowCustomization = true;
  bool AllowJpegOutput = false;
  bool AllowPage1 = true;
  bool AllowSubsetsPage = true;
  bool AllowStylePage = true;
  bool AllowFontPage = true;
  bool AllowAxisPage = true;
  bool AllowPopup = true;
  bool AllowBar = true;
  bool NoHelp = false;
  bool NoCustomParms = false;
  bool ScrollingHorzZoom = false;
  bool ScrollingVertZoom = false;
  bool PrepareImages = false;
  bool NoRandomPointsToExport = false;
  bool FocalRect = true;
  bool NullDataGaps = false;
  bool ShowGraphAnnotations = false;
  TCursorPromptStyle CursorPromptStyle = sgXYValues;
};

class PESGraph : public QCustomPlot {
  Q_OBJECT

 public:
  explicit PESGraph(QWidget* parent = nullptr);
  ~PESGraph() override;

  // --- storage -------------------------------------------------------------------------
  void SetSubsets(int count);
  [[nodiscard]] int Subsets() const { return static_cast<int>(FSubsets.size()); }
  // The capacity in points of every subset; points never written read as 0.
  void SetPoints(int count);
  [[nodiscard]] int Points() const { return FPoints; }

  // Writes outside Subsets x Points are ignored; reads there give 0.
  void SetXData(int subset, int point, float x);
  void SetYData(int subset, int point, float y);
  [[nodiscard]] float XData(int subset, int point) const;
  [[nodiscard]] float YData(int subset, int point) const;
  // The stored points of a subset (for drawing, cursors and tests); nullptr when out of range.
  [[nodiscard]] const TCurveData* SubsetData(int subset) const;
  // Room for `count` points (at most Points) in a subset about to be written point by point,
  // so a long curve is allocated once instead of growing as it fills.
  void ReserveSubset(int subset, int count);
  // The subset's X from now on: keys shared with other subsets (of any graph), written through
  // any of them or by their owner. Ignored when out of range.
  void ShareSubsetKeys(int subset, std::shared_ptr<TCurveKeys> keys);
  // The points of a subset (ascending) its line does not join to the point before them. They
  // go with its keys: subsets that share keys share them.
  void SetSubsetBreaks(int subset, std::vector<int> breaks);

  void SetSubsetLabel(int subset, const QString& label);
  [[nodiscard]] QString SubsetLabel(int subset) const;
  void SetSubsetColor(int subset, std::uint32_t colorRef);
  [[nodiscard]] std::uint32_t SubsetColor(int subset) const;
  void SetSubsetLineType(int subset, int code);
  [[nodiscard]] int SubsetLineType(int subset) const;
  // Draws a subset's solid line types dashed, so that two curves of one colour (the two
  // temperatures of a data set) can be told apart; the line type itself is kept.
  void SetSubsetDashed(int subset, bool dashed);
  [[nodiscard]] bool SubsetDashed(int subset) const;

  // --- titles and look -----------------------------------------------------------------
  void SetMainTitle(const QString& title);
  [[nodiscard]] QString MainTitle() const { return FMainTitle; }
  void SetSubTitle(const QString& title);
  [[nodiscard]] QString SubTitle() const { return FSubTitle; }
  void SetMainTitleFont(const QString& family);
  [[nodiscard]] QString MainTitleFont() const { return FTitleFont; }
  void SetMainTitleBold(bool bold);
  [[nodiscard]] bool MainTitleBold() const { return FTitleBold; }
  // Axis labels, tick labels and the legend; an empty family and size 0 keep the control's
  // own font.
  void SetLabelFont(const QString& family);
  [[nodiscard]] QString LabelFont() const { return FLabelFont; }
  void SetLabelFontSize(int points);
  [[nodiscard]] int LabelFontSize() const { return FLabelFontSize; }
  void SetXAxisLabel(const QString& label);
  [[nodiscard]] QString XAxisLabel() const;
  // Of the working axis.
  void SetYAxisLabel(const QString& label);
  [[nodiscard]] QString YAxisLabel() const;

  void SetGraphForeColor(std::uint32_t colorRef);
  [[nodiscard]] std::uint32_t GraphForeColor() const { return FForeColor; }
  void SetGraphBackColor(std::uint32_t colorRef);
  [[nodiscard]] std::uint32_t GraphBackColor() const { return FBackColor; }
  void SetDeskColor(std::uint32_t colorRef);
  [[nodiscard]] std::uint32_t DeskColor() const { return FDeskColor; }
  void SetTextColor(std::uint32_t colorRef);
  [[nodiscard]] std::uint32_t TextColor() const { return FTextColor; }
  // kAutoGridColor: a shade between the foreground and the background.
  void SetGridColor(std::uint32_t colorRef);
  [[nodiscard]] std::uint32_t GridColor() const { return FGridColor; }
  // The colour the grid is drawn in, whether set or derived.
  [[nodiscard]] std::uint32_t ShownGridColor() const;
  static constexpr std::uint32_t kAutoGridColor = 0xFFFFFFFFu;
  // Largest number of decimals on the value axes.
  void SetDataPrecision(int decimals);
  [[nodiscard]] int DataPrecision() const { return FDataPrecision; }
  void SetPlottingMethod(TPlottingMethod method);
  [[nodiscard]] TPlottingMethod PlottingMethod() const { return FPlottingMethod; }
  void SetGridLineControl(TGridLineControl grid);
  [[nodiscard]] TGridLineControl GridLineControl() const { return FGrid; }
  void SetLegendLocation(TLegendLocation location);
  [[nodiscard]] TLegendLocation LegendLocation() const { return FLegendLocation; }

  TGraphOptions& Options() { return FOptions; }
  [[nodiscard]] const TGraphOptions& Options() const { return FOptions; }

  // --- scales --------------------------------------------------------------------------
  void SetManualScaleControlX(TManualScaleControl control);
  [[nodiscard]] TManualScaleControl ManualScaleControlX() const { return FScaleControlX; }
  void SetManualMinX(double v);
  void SetManualMaxX(double v);
  [[nodiscard]] double ManualMinX() const { return FMinX; }
  [[nodiscard]] double ManualMaxX() const { return FMaxX; }
  // The Y settings act on the working axis.
  void SetManualScaleControlY(TManualScaleControl control);
  [[nodiscard]] TManualScaleControl ManualScaleControlY() const;
  void SetManualMinY(double v);
  void SetManualMaxY(double v);
  [[nodiscard]] double ManualMinY() const;
  [[nodiscard]] double ManualMaxY() const;

  // Several Y axes in one plot: counts[a] consecutive subsets belong to axis a. An empty
  // list means one axis for every subset.
  void SetMultiAxesSubsets(const std::vector<int>& counts);
  [[nodiscard]] int AxisCount() const { return static_cast<int>(FAxes.size()); }
  // Which axis the Y settings act on; ignored when out of range.
  void SetWorkingAxis(int axis);
  [[nodiscard]] int WorkingAxis() const { return FWorkingAxis; }
  // The axis a subset is drawn against.
  [[nodiscard]] int AxisOfSubset(int subset) const;

  // --- annotations and vertical lines --------------------------------------------------
  void SetGraphAnnotationX(int index, double x);
  void SetGraphAnnotationY(int index, double y);
  void SetGraphAnnotationText(int index, const QString& text);
  void SetGraphAnnotationType(int index, int mark);
  void SetGraphAnnotationColor(int index, std::uint32_t colorRef);
  [[nodiscard]] double GraphAnnotationX(int index) const;
  [[nodiscard]] double GraphAnnotationY(int index) const;
  [[nodiscard]] QString GraphAnnotationText(int index) const;
  [[nodiscard]] int GraphAnnotationType(int index) const;
  [[nodiscard]] std::uint32_t GraphAnnotationColor(int index) const;
  // Every annotation 0 to 3000 gets this colour.
  void SetAllGraphAnnotationColors(std::uint32_t colorRef);
  void SetShowAnnotations(bool show);
  [[nodiscard]] bool ShowAnnotations() const { return FShowAnnotations; }
  void SetAnnotationsInFront(bool front);
  [[nodiscard]] bool AnnotationsInFront() const { return FAnnotationsInFront; }
  // 50 (small) to 100 (large); other values are clamped.
  void SetGraphAnnotationTextSize(int size);
  [[nodiscard]] int GraphAnnotationTextSize() const { return FAnnotationTextSize; }

  void SetVertLineX(int index, double x);
  void SetVertLineText(int index, const QString& text);
  void SetVertLineType(int index, int kind);
  void SetVertLineColor(int index, std::uint32_t colorRef);
  [[nodiscard]] double VertLineX(int index) const;
  [[nodiscard]] QString VertLineText(int index) const;
  [[nodiscard]] int VertLineType(int index) const;
  [[nodiscard]] std::uint32_t VertLineColor(int index) const;

  // --- cursor --------------------------------------------------------------------------
  void SetCursorMode(TCursorMode mode);
  [[nodiscard]] TCursorMode CursorMode() const { return FCursorMode; }
  void SetMouseCursorControl(bool on) { FMouseCursorControl = on; }
  [[nodiscard]] bool MouseCursorControl() const { return FMouseCursorControl; }
  // The subset and point under the cross-hair cursor; -1 when none.
  [[nodiscard]] int CursorSubset() const { return FCursorSubset; }
  [[nodiscard]] int CursorPoint() const { return FCursorPoint; }
  // Moves the cross-hair to a data point and raises CursorMoved.
  void MoveCursorTo(int subset, int point);

  // --- time range --------------------------------------------------------------------
  // A stretch of X (seconds) shown as a shaded band with two edges. The user marks one by
  // dragging with Shift held (or with any drag while range marking is on), drags either
  // edge or the band as a whole, and clears it with Escape; each change the user makes
  // raises TimeRangeChanged or TimeRangeCleared. Setting it here raises nothing.
  void SetTimeRange(double from, double to);
  void ClearTimeRange();
  [[nodiscard]] bool HasTimeRange() const { return FRange.On; }
  [[nodiscard]] double TimeRangeFrom() const { return FRange.From; }
  [[nodiscard]] double TimeRangeTo() const { return FRange.To; }
  // Whether a plain drag marks a range instead of zooming.
  void SetRangeMarking(bool on) { FRangeMarking = on; }
  [[nodiscard]] bool RangeMarking() const { return FRangeMarking; }
  // Graphs whose X is not time take no range gestures.
  void SetAllowTimeRange(bool allow) { FAllowTimeRange = allow; }
  [[nodiscard]] bool AllowTimeRange() const { return FAllowTimeRange; }

  // --- geometry ------------------------------------------------------------------------
  // The plot area in widget pixels: left, top, right, bottom.
  [[nodiscard]] QRect PlotRect() const;
  // Graph units of a pixel, on Y axis `axis`; false when the axis does not exist.
  bool PixelToGraph(int axis, int px, int py, double& x, double& y) const;
  // The data point nearest to a pixel within the hot-spot radius.
  bool DataPointAt(const QPoint& pos, int& subset, int& point) const;

  // --- zoom ----------------------------------------------------------------------------
  void SetAllowZooming(TZoomMode mode) { FZoomMode = mode; }
  [[nodiscard]] TZoomMode AllowZooming() const { return FZoomMode; }
  [[nodiscard]] bool IsZoomed() const { return FZoomed; }
  // Shows the part of the plot inside a pixel rectangle; raises ZoomIn.
  void ZoomToPixels(const QRect& rect);
  // Back to the manual ranges; raises ZoomOut when the graph was zoomed.
  void UndoZoom();
  // Scales the shown ranges about a pixel: factor < 1 zooms in (raises ZoomIn), > 1 out;
  // zooming out to the whole range undoes the zoom. The wheel steps by kWheelZoomFactor.
  void ZoomAbout(const QPoint& pixel, double factor);
  static constexpr double kWheelZoomFactor = 0.8;
  // The scroll bars shown while zoomed (ScrollingHorzZoom / ScrollingVertZoom); nullptr
  // until first needed.
  [[nodiscard]] QScrollBar* HorzScrollBar() const { return FHorzBar; }
  [[nodiscard]] QScrollBar* VertScrollBar() const { return FVertBar; }

  // --- hot spots -----------------------------------------------------------------------
  void SetAllowDataHotSpots(bool allow) { FAllowHotSpots = allow; }
  [[nodiscard]] bool AllowDataHotSpots() const { return FAllowHotSpots; }
  void SetHotSpotSize(THotSpotSize size) { FHotSpotSize = size; }
  [[nodiscard]] THotSpotSize HotSpotSize() const { return FHotSpotSize; }

  // --- redraw --------------------------------------------------------------------------
  // Applies every setting to the drawing objects.
  void Reinitialize();
  // Rebuilds the picture now and repaints soon.
  void ResetImage();
  // New values appended between first and first + count. While the axes stay put only the
  // new stretch of each curve is drawn, at most once per display frame; when the ranges
  // move, the whole plot at the next turn of the event loop. Requests in between join.
  void PartialResetImage(int first, int count);
  // Reinitialize + ResetImage.
  void Redraw();
  // True while the control paints itself.
  [[nodiscard]] bool IsPainting() const { return FPainting; }
  // Defaults back; data, labels, annotations and vertical lines gone.
  void Reset();

  // --- state -------------------------------------------------------------------------
  // Ranges and look as a state block (plot/GraphState.h); never fails.
  [[nodiscard]] QByteArray StorePartial() const;
  // Restores ranges and look from a block; false, with nothing changed, for a block that
  // cannot be read.
  bool LoadPartial(const QByteArray& block);

  // Drawing without the pixel reduction, for comparisons.
  void SetReduceCurves(bool reduce) { FReduceCurves = reduce; }
  // Drawing a scatter's line through every point, neither cut per pixel column nor left out
  // where its dots cover it, for comparisons.
  void SetCutScatterLines(bool cut) { FCutScatterLines = cut; }
  [[nodiscard]] bool CutScatterLines() const { return FCutScatterLines; }
  // Whether large scatters are made on several cores at once before a replot (for
  // comparisons: the picture is the same either way).
  void SetScattersSideBySide(bool on) { FScattersSideBySide = on; }
  [[nodiscard]] bool ReduceCurves() const { return FReduceCurves; }

 signals:
  void CursorMoved();
  void ZoomIn();
  void ZoomOut();
  // A press on a data point (instead of Clicked).
  void DataHotSpot(int subset, int point);
  void Clicked();
  void DoubleClicked();
  void CustomizeDlg();
  // A key pressed on the graph, before the graph handles it itself.
  void KeyDown(int key, Qt::KeyboardModifiers modifiers);
  // The user marked, moved or resized the time range (from <= to), or cleared it.
  void TimeRangeChanged(double from, double to);
  void TimeRangeCleared();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend class TPESCurve;
  friend class TPESOverlay;

  struct TSubset {
    TCurveData Data;
    QString Label;
    std::uint32_t Color = 0;
    int LineType = kLineNormal;
    bool Dashed = false;
    TPESCurve* Curve = nullptr;  // owned by the plot
  };
  struct TAxisScale {
    TManualScaleControl Control = sgManualMinAndMax;
    double Min = 0;
    double Max = 1;
    QString Label;
    QCPAxis* Axis = nullptr;  // owned by the axis rectangle
  };
  struct TAnnotation {
    double X = 0;
    double Y = 0;
    QString Text;
    int Mark = kAnnotationNoMark;
    std::uint32_t Color = 0;
  };
  struct TVertLine {
    double X = 0;
    QString Text;
    int Kind = kVertLineNone;
    std::uint32_t Color = 0;
  };

  void BuildLayout();
  void ApplyLook();
  void ApplyRanges();
  void ApplyCurveStyle(int subset);
  void RebuildLegend();
  // Wraps the legend's entries into rows that fit the width.
  void ArrangeLegend();
  void RebuildAxes();
  void AssignCurvesToAxes();
  void UpdateTitle();
  QCPRange DataRangeX() const;
  QCPRange DataRangeY(int axis) const;
  TAnnotation* AnnotationSlot(int index);
  const TAnnotation* FindAnnotation(int index) const;
  // The ranges shown when not zoomed.
  QCPRange UnzoomedRangeX() const;
  QCPRange UnzoomedRangeY(int axis) const;
  // Interaction.
  int HotSpotRadius() const;
  void TrackCursorTo(const QPoint& pos);
  void UpdateScrollBars();
  void ScrollBarMoved(Qt::Orientation orientation, int value);

  std::vector<std::unique_ptr<TSubset>> FSubsets;
  int FPoints = 0;

  QString FMainTitle, FSubTitle, FTitleFont;
  bool FTitleBold = true;
  QCPTextElement* FTitle = nullptr;

  std::uint32_t FForeColor = 0, FBackColor = 0xFFFFFF, FDeskColor = 0xFFFFFF, FTextColor = 0;
  std::uint32_t FGridColor = kAutoGridColor;
  QString FLabelFont;
  int FLabelFontSize = 0;
  int FDataPrecision = 3;
  TPlottingMethod FPlottingMethod = sgLine;
  TGridLineControl FGrid = sgGridBoth;
  TLegendLocation FLegendLocation = sgLegendTop;
  TGraphOptions FOptions;

  TManualScaleControl FScaleControlX = sgManualMinAndMax;
  double FMinX = 0, FMaxX = 1;
  std::vector<TAxisScale> FAxes;
  std::vector<int> FSubsetsPerAxis;
  int FWorkingAxis = 0;

  std::vector<TAnnotation> FAnnotations;  // grows to the highest number used
  bool FShowAnnotations = true;
  bool FAnnotationsInFront = true;
  int FAnnotationTextSize = 75;
  std::array<TVertLine, kMaxVertLines> FVertLines{};

  TCursorMode FCursorMode = sgNoCursor;
  bool FMouseCursorControl = false;
  // Resized while hidden: laid out and drawn when next shown.
  bool FResizePending = false;
  int FCursorSubset = -1, FCursorPoint = -1;
  QPoint FPointerPos{-1, -1};

  TZoomMode FZoomMode = sgNoZooming;
  bool FZoomed = false;
  QCPRange FZoomX;
  std::vector<QCPRange> FZoomY;

  bool FAllowHotSpots = false;
  THotSpotSize FHotSpotSize = sgMediumHotSpots;

  bool FPainting = false;
  bool FReduceCurves = true;
  bool FCutScatterLines = true;
  bool FScattersSideBySide = true;

  // Pointer gesture: press position, whether it became a rubber band.
  QPoint FPressPos;
  bool FPressed = false;
  bool FDragging = false;
  QRubberBand* FRubberBand = nullptr;

  // The time range and the drag that changes it.
  struct TTimeRange {
    bool On = false;
    double From = 0;
    double To = 0;
  } FRange;
  enum class TRangeDrag { None, Mark, From, To, Move };
  TRangeDrag FRangeDrag = TRangeDrag::None;
  double FRangeAnchor = 0;  // where a marking started, or the pointer's offset from From
  bool FRangeMarking = false;
  bool FAllowTimeRange = true;
  // Starts a range gesture at a press; false when the press is not one.
  bool StartRangeDrag(const QMouseEvent& event);
  void MoveRangeDrag(int px);
  // The edge of the range within reach of pixel px: From, To or None.
  TRangeDrag RangeEdgeAt(int px) const;

  TPESOverlay* FOverlay = nullptr;

  QScrollBar* FHorzBar = nullptr;
  QScrollBar* FVertBar = nullptr;
  bool FSyncingBars = false;
  // Redraws of the curves' own layer after live points, at most one per display frame.
  QTimer* FCurveRedraw = nullptr;
  QElapsedTimer FLastCurveDraw;
  // The ranges of the last whole replot: the axes' picture shows these.
  QCPRange FDrawnX;
  std::vector<QCPRange> FDrawnY;
  // Set while the plot draws its own picture (not an export); the curves' picture then.
  bool FDrawingOnScreen = false;
  QPaintDevice* FCurveDevice = nullptr;
  // The curves' own buffered layer and the timer and replot hooks that draw live points.
  void SetUpIncrementalDrawing();
  // Draws the curves' new points onto their picture and repaints only there; false when
  // the curves' layer must be drawn whole.
  bool DrawCurveTails();
  void RedrawCurveLayer();
  void ForgetCurveTails();
  // Curves drawn as scatters (an XY view) find their pixels and paint their pictures on the
  // processor's cores side by side before a replot draws them one by one.
  void MakeScattersSideBySide();
};

}  // namespace grendalux
