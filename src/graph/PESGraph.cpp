#include "graph/PESGraph.h"

#include "graph/PESGraphItems.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace grendalux {
namespace {

// Colours of subsets that were never given one.
constexpr std::uint32_t kDefaultSubsetColors[] = {0xFF0000, 0x0000FF, 0x008000, 0x800080,
                                                  0x008080, 0x808000, 0x000080, 0x808080};

constexpr int kDragThreshold = 4;
constexpr int kLegendColumns = 6;
// Scroll bar positions per whole range.
constexpr int kScrollSteps = 10000;

// The range moved inside `home` where it fits; `home` itself when it is as large.
QCPRange ClampInto(QCPRange r, const QCPRange& home) {
  if (r.size() >= home.size()) return home;
  if (r.lower < home.lower) r = QCPRange(home.lower, home.lower + r.size());
  if (r.upper > home.upper) r = QCPRange(home.upper - r.size(), home.upper);
  return r;
}

TTrimmedTicker* TickerOf(QCPAxis* axis) {
  return dynamic_cast<TTrimmedTicker*>(axis->ticker().data());
}

QColor Blend(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - t) + b.redF() * t),
                          static_cast<float>(a.greenF() * (1 - t) + b.greenF() * t),
                          static_cast<float>(a.blueF() * (1 - t) + b.blueF() * t));
}

}  // namespace

QColor ColorFromRef(std::uint32_t c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

std::uint32_t RefFromColor(const QColor& color) {
  const QColor c = color.toRgb();
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

PESGraph::PESGraph(QWidget* parent) : QCustomPlot(parent) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setInteractions({});
  setAutoAddPlottableToLegend(false);
  // Queued replots coalesce the redraw requests of one turn of the event loop.
  setPlottingHint(QCP::phImmediateRefresh, false);
  setPlottingHint(QCP::phCacheLabels, true);
  FTitle = new QCPTextElement(this);
  // Not on the curves' layer, which live points redraw.
  FTitle->setLayer(QStringLiteral("axes"));
  FOverlay = new TPESOverlay(this, true);
  new TPESOverlay(this, false);
  TAxisScale first;
  first.Axis = yAxis;
  FAxes.push_back(first);
  for (QCPAxis* axis : {xAxis, yAxis}) axis->setTicker(QSharedPointer<TTrimmedTicker>::create());
  xAxis2->setVisible(false);
  yAxis2->setVisible(false);
  legend->setVisible(true);
  legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
  legend->setWrap(kLegendColumns);
  // The curves get a picture of their own, so new live points redraw them without the axes,
  // grid, legend and titles.
  if (QCPLayer* l = layer(QStringLiteral("main"))) l->setMode(QCPLayer::lmBuffered);
  FCurveRedraw = new QTimer(this);
  FCurveRedraw->setSingleShot(true);
  connect(this, &QCustomPlot::beforeReplot, this, [this] {
    FDrawnX = xAxis->range();
    FDrawnY.clear();
    for (const TAxisScale& a : FAxes) FDrawnY.push_back(a.Axis->range());
    // The paint buffers may be made anew: the curves name theirs when they draw into it.
    ForgetCurveTails();
    FDrawingOnScreen = true;
  });
  connect(this, &QCustomPlot::afterReplot, this, [this] { FDrawingOnScreen = false; });
  connect(FCurveRedraw, &QTimer::timeout, this, [this] {
    if (!isVisible()) return;  // a page shown later is drawn whole
    if (!DrawCurveTails()) RedrawCurveLayer();
    FLastCurveDraw.start();
  });
  Reset();
}

PESGraph::~PESGraph() = default;

// --- storage -------------------------------------------------------------------------

void PESGraph::SetSubsets(int count) {
  count = std::max(count, 0);
  while (Subsets() > count) {
    removePlottable(FSubsets.back()->Curve);
    FSubsets.pop_back();
  }
  while (Subsets() < count) {
    auto s = std::make_unique<TSubset>();
    const int index = Subsets();
    s->Color = kDefaultSubsetColors[index % std::size(kDefaultSubsetColors)];
    s->Curve = new TPESCurve(this, index, xAxis, FAxes.front().Axis);
    FSubsets.push_back(std::move(s));
    ApplyCurveStyle(index);
  }
  AssignCurvesToAxes();
  if (FCursorSubset >= count) FCursorSubset = FCursorPoint = -1;
}

void PESGraph::SetPoints(int count) { FPoints = std::max(count, 0); }

void PESGraph::SetXData(int subset, int point, float x) {
  if (subset < 0 || subset >= Subsets() || point < 0 || point >= FPoints) return;
  FSubsets[static_cast<std::size_t>(subset)]->Data.SetX(point, x);
}

void PESGraph::SetYData(int subset, int point, float y) {
  if (subset < 0 || subset >= Subsets() || point < 0 || point >= FPoints) return;
  FSubsets[static_cast<std::size_t>(subset)]->Data.SetY(point, y);
}

float PESGraph::XData(int subset, int point) const {
  if (subset < 0 || subset >= Subsets() || point >= FPoints) return 0.0f;
  return FSubsets[static_cast<std::size_t>(subset)]->Data.X(point);
}

float PESGraph::YData(int subset, int point) const {
  if (subset < 0 || subset >= Subsets() || point >= FPoints) return 0.0f;
  return FSubsets[static_cast<std::size_t>(subset)]->Data.Y(point);
}

const TCurveData* PESGraph::SubsetData(int subset) const {
  if (subset < 0 || subset >= Subsets()) return nullptr;
  return &FSubsets[static_cast<std::size_t>(subset)]->Data;
}

void PESGraph::ReserveSubset(int subset, int count) {
  if (subset < 0 || subset >= Subsets()) return;
  // Sized at once (zeros until written): the writes that follow neither grow nor move it.
  FSubsets[static_cast<std::size_t>(subset)]->Data.Resize(std::min(count, FPoints));
}

void PESGraph::SetSubsetLabel(int subset, const QString& label) {
  if (subset < 0 || subset >= Subsets()) return;
  FSubsets[static_cast<std::size_t>(subset)]->Label = label;
  ApplyCurveStyle(subset);
}

QString PESGraph::SubsetLabel(int subset) const {
  if (subset < 0 || subset >= Subsets()) return {};
  return FSubsets[static_cast<std::size_t>(subset)]->Label;
}

void PESGraph::SetSubsetColor(int subset, std::uint32_t colorRef) {
  if (subset < 0 || subset >= Subsets()) return;
  FSubsets[static_cast<std::size_t>(subset)]->Color = colorRef & 0xFFFFFF;
  ApplyCurveStyle(subset);
}

std::uint32_t PESGraph::SubsetColor(int subset) const {
  if (subset < 0 || subset >= Subsets()) return 0;
  return FSubsets[static_cast<std::size_t>(subset)]->Color;
}

void PESGraph::SetSubsetLineType(int subset, int code) {
  if (subset < 0 || subset >= Subsets()) return;
  FSubsets[static_cast<std::size_t>(subset)]->LineType = code;
  ApplyCurveStyle(subset);
}

int PESGraph::SubsetLineType(int subset) const {
  if (subset < 0 || subset >= Subsets()) return kLineNormal;
  return FSubsets[static_cast<std::size_t>(subset)]->LineType;
}

void PESGraph::SetSubsetDashed(int subset, bool dashed) {
  if (subset < 0 || subset >= Subsets()) return;
  FSubsets[static_cast<std::size_t>(subset)]->Dashed = dashed;
  ApplyCurveStyle(subset);
}

bool PESGraph::SubsetDashed(int subset) const {
  return subset >= 0 && subset < Subsets() && FSubsets[static_cast<std::size_t>(subset)]->Dashed;
}

void PESGraph::ApplyCurveStyle(int subset) {
  TSubset& s = *FSubsets[static_cast<std::size_t>(subset)];
  QPen pen = PenForLineType(s.LineType, ColorFromRef(s.Color));
  if (s.Dashed && pen.style() == Qt::SolidLine) pen.setStyle(Qt::DashLine);
  s.Curve->setPen(pen);
  const bool wasListed = !s.Curve->name().isEmpty();
  const bool renamed = s.Curve->name() != s.Label;
  s.Curve->setName(s.Label);
  if (wasListed != !s.Label.isEmpty()) {
    RebuildLegend();
  } else if (renamed) {
    ArrangeLegend();
  }
}

void PESGraph::RebuildLegend() {
  // In subset order, whatever order the labels arrive in.
  legend->clearItems();
  int listed = 0;
  for (const auto& s : FSubsets) {
    if (s->Label.isEmpty()) continue;
    s->Curve->addToLegend();
    ++listed;
  }
  ArrangeLegend();
  legend->setVisible(FLegendLocation != sgLegendHidden && listed > 0);
}

void PESGraph::ArrangeLegend() {
  // As many entries side by side as the width holds whole, so no name is cut; the rest wrap
  // into further rows.
  legend->simplify();
  int widest = 1;
  for (int i = 0; i < legend->itemCount(); ++i) {
    if (QCPAbstractLegendItem* item = legend->item(i)) {
      widest = std::max(widest, item->minimumOuterSizeHint().width());
    }
  }
  const int room = width() - legend->margins().left() - legend->margins().right();
  const int perRow = std::clamp(
      static_cast<int>((room + legend->columnSpacing()) / (widest + legend->columnSpacing())), 1,
      kLegendColumns);
  legend->setWrap(perRow);
  legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
  // A trailing empty column takes the spare width, so entries sit side by side on the left;
  // it also keeps an empty legend from narrowing the whole plot to its own width.
  legend->simplify();
  const int columns = legend->columnCount();
  legend->expandTo(std::max(1, legend->rowCount()), columns + 1);
  for (int c = 0; c < columns; ++c) legend->setColumnStretchFactor(c, 0.01);
  legend->setColumnStretchFactor(columns, 100);
}

// --- titles and look -----------------------------------------------------------------

void PESGraph::SetMainTitle(const QString& title) {
  FMainTitle = title;
  UpdateTitle();
}

void PESGraph::SetSubTitle(const QString& title) {
  FSubTitle = title;
  UpdateTitle();
}

void PESGraph::SetMainTitleFont(const QString& family) {
  FTitleFont = family;
  UpdateTitle();
}

void PESGraph::SetMainTitleBold(bool bold) {
  FTitleBold = bold;
  UpdateTitle();
}

void PESGraph::SetLabelFont(const QString& family) {
  FLabelFont = family;
  ApplyLook();
}

void PESGraph::SetLabelFontSize(int points) {
  FLabelFontSize = std::clamp(points, 0, 72);
  ApplyLook();
}

void PESGraph::UpdateTitle() {
  QString text = FMainTitle;
  if (!FSubTitle.isEmpty()) text += QLatin1Char('\n') + FSubTitle;
  FTitle->setText(text);
  QFont f = font();
  if (!FTitleFont.isEmpty()) f.setFamily(FTitleFont);
  f.setPointSizeF(f.pointSizeF() * 1.4);
  f.setBold(FTitleBold);
  FTitle->setFont(f);
  FTitle->setVisible(!text.isEmpty());
}

void PESGraph::SetXAxisLabel(const QString& label) { xAxis->setLabel(label); }
QString PESGraph::XAxisLabel() const { return xAxis->label(); }

void PESGraph::SetYAxisLabel(const QString& label) {
  TAxisScale& a = FAxes[static_cast<std::size_t>(FWorkingAxis)];
  a.Label = label;
  a.Axis->setLabel(label);
}

QString PESGraph::YAxisLabel() const { return FAxes[static_cast<std::size_t>(FWorkingAxis)].Label; }

void PESGraph::SetGraphForeColor(std::uint32_t c) {
  FForeColor = c & 0xFFFFFF;
  ApplyLook();
}
void PESGraph::SetGraphBackColor(std::uint32_t c) {
  FBackColor = c & 0xFFFFFF;
  ApplyLook();
}
void PESGraph::SetDeskColor(std::uint32_t c) {
  FDeskColor = c & 0xFFFFFF;
  ApplyLook();
}
void PESGraph::SetTextColor(std::uint32_t c) {
  FTextColor = c & 0xFFFFFF;
  ApplyLook();
}
void PESGraph::SetGridColor(std::uint32_t c) {
  FGridColor = c == kAutoGridColor ? c : c & 0xFFFFFF;
  ApplyLook();
}
std::uint32_t PESGraph::ShownGridColor() const {
  if (FGridColor != kAutoGridColor) return FGridColor;
  return RefFromColor(Blend(ColorFromRef(FForeColor), ColorFromRef(FBackColor), 0.75));
}
void PESGraph::SetDataPrecision(int decimals) {
  FDataPrecision = std::clamp(decimals, 0, 9);
  ApplyLook();
}
void PESGraph::SetPlottingMethod(TPlottingMethod method) { FPlottingMethod = method; }
void PESGraph::SetGridLineControl(TGridLineControl grid) {
  FGrid = grid;
  ApplyLook();
}
void PESGraph::SetLegendLocation(TLegendLocation location) {
  FLegendLocation = location;
  BuildLayout();
}

void PESGraph::BuildLayout() {
  QCPLayoutGrid* grid = plotLayout();
  QCPAxisRect* rect = axisRect();
  for (QCPLayoutElement* e :
       {static_cast<QCPLayoutElement*>(FTitle), static_cast<QCPLayoutElement*>(legend),
        static_cast<QCPLayoutElement*>(rect)}) {
    if (e->layout()) e->layout()->take(e);
  }
  grid->simplify();
  int row = 0;
  grid->addElement(row++, 0, FTitle);
  if (FLegendLocation == sgLegendTop) grid->addElement(row++, 0, legend);
  const int rectRow = row;
  grid->addElement(row++, 0, rect);
  if (FLegendLocation != sgLegendTop) grid->addElement(row++, 0, legend);
  RebuildLegend();
  for (int r = 0; r < grid->rowCount(); ++r) grid->setRowStretchFactor(r, r == rectRow ? 1 : 0.001);
  grid->setRowSpacing(2);
}

void PESGraph::ApplyLook() {
  const QColor fore = ColorFromRef(FForeColor), back = ColorFromRef(FBackColor);
  const QColor desk = ColorFromRef(FDeskColor), text = ColorFromRef(FTextColor);
  setBackground(desk);
  axisRect()->setBackground(back);
  QPen gridPen(ColorFromRef(ShownGridColor()), 1, Qt::DotLine);
  QFont labelFont = font();
  if (!FLabelFont.isEmpty()) labelFont.setFamily(FLabelFont);
  if (FLabelFontSize > 0) labelFont.setPointSize(FLabelFontSize);
  QList<QCPAxis*> axes{xAxis};
  for (const TAxisScale& a : FAxes) axes.append(a.Axis);
  for (QCPAxis* axis : axes) {
    axis->setLabelFont(labelFont);
    axis->setTickLabelFont(labelFont);
    axis->setBasePen(QPen(fore));
    axis->setTickPen(QPen(fore));
    axis->setSubTickPen(QPen(fore));
    axis->setLabelColor(text);
    axis->setTickLabelColor(text);
    axis->grid()->setPen(gridPen);
    axis->grid()->setZeroLinePen(Qt::NoPen);
    if (TTrimmedTicker* t = TickerOf(axis)) t->Decimals = FDataPrecision;
  }
  xAxis->grid()->setVisible(FGrid == sgXAxisGrid || FGrid == sgGridBoth);
  for (std::size_t i = 0; i < FAxes.size(); ++i) {
    FAxes[i].Axis->grid()->setVisible(i == 0 && (FGrid == sgYAxisGrid || FGrid == sgGridBoth));
  }
  legend->setBrush(back);
  legend->setBorderPen(Qt::NoPen);  // a row of entries under the title, not a box
  legend->setTextColor(text);
  legend->setFont(labelFont);
  FTitle->setTextColor(text);
}

// --- scales --------------------------------------------------------------------------

void PESGraph::SetManualScaleControlX(TManualScaleControl control) {
  FScaleControlX = control;
  ApplyRanges();
}
void PESGraph::SetManualMinX(double v) {
  FMinX = v;
  ApplyRanges();
}
void PESGraph::SetManualMaxX(double v) {
  FMaxX = v;
  ApplyRanges();
}
void PESGraph::SetManualScaleControlY(TManualScaleControl control) {
  FAxes[static_cast<std::size_t>(FWorkingAxis)].Control = control;
  ApplyRanges();
}
TManualScaleControl PESGraph::ManualScaleControlY() const {
  return FAxes[static_cast<std::size_t>(FWorkingAxis)].Control;
}
void PESGraph::SetManualMinY(double v) {
  FAxes[static_cast<std::size_t>(FWorkingAxis)].Min = v;
  ApplyRanges();
}
void PESGraph::SetManualMaxY(double v) {
  FAxes[static_cast<std::size_t>(FWorkingAxis)].Max = v;
  ApplyRanges();
}
double PESGraph::ManualMinY() const { return FAxes[static_cast<std::size_t>(FWorkingAxis)].Min; }
double PESGraph::ManualMaxY() const { return FAxes[static_cast<std::size_t>(FWorkingAxis)].Max; }

QCPRange PESGraph::DataRangeX() const {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const auto& s : FSubsets) {
    bool found = false;
    const QCPRange r = s->Curve->getKeyRange(found);
    if (found) {
      lo = std::min(lo, r.lower);
      hi = std::max(hi, r.upper);
    }
  }
  if (lo > hi) return {0, 1};
  return {lo, hi};
}

QCPRange PESGraph::DataRangeY(int axis) const {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (int i = 0; i < Subsets(); ++i) {
    if (AxisOfSubset(i) != axis) continue;
    bool found = false;
    const QCPRange r = FSubsets[static_cast<std::size_t>(i)]->Curve->getValueRange(found);
    if (found) {
      lo = std::min(lo, r.lower);
      hi = std::max(hi, r.upper);
    }
  }
  if (lo > hi) return {0, 1};
  return {lo, hi};
}

namespace {

// The shown range of a manual scale setting; data fill the sides that are not manual.
QCPRange ShownRange(TManualScaleControl control, double mn, double mx, const QCPRange& data) {
  double lo = (control == sgManualMin || control == sgManualMinAndMax) ? mn : data.lower;
  double hi = (control == sgManualMax || control == sgManualMinAndMax) ? mx : data.upper;
  if (control == sgNoManualScale && hi <= lo) hi = lo + 1;
  return {lo, hi};
}

}  // namespace

QCPRange PESGraph::UnzoomedRangeX() const {
  return ShownRange(FScaleControlX, FMinX, FMaxX,
                    FScaleControlX == sgManualMinAndMax ? QCPRange() : DataRangeX());
}

QCPRange PESGraph::UnzoomedRangeY(int axis) const {
  const TAxisScale& a = FAxes[static_cast<std::size_t>(axis)];
  return ShownRange(a.Control, a.Min, a.Max,
                    a.Control == sgManualMinAndMax ? QCPRange() : DataRangeY(axis));
}

void PESGraph::ApplyRanges() {
  // An empty or inverted manual range cannot be shown; the axis keeps its last range then.
  if (FZoomed) {
    xAxis->setRange(FZoomX);
  } else {
    const QCPRange x = UnzoomedRangeX();
    if (x.upper > x.lower) xAxis->setRange(x);
  }
  for (std::size_t i = 0; i < FAxes.size(); ++i) {
    TAxisScale& a = FAxes[i];
    if (FZoomed && i < FZoomY.size()) {
      a.Axis->setRange(FZoomY[i]);
      continue;
    }
    const QCPRange y = UnzoomedRangeY(static_cast<int>(i));
    if (y.upper > y.lower) a.Axis->setRange(y);
  }
}

void PESGraph::SetMultiAxesSubsets(const std::vector<int>& counts) {
  FSubsetsPerAxis = counts;
  RebuildAxes();
}

void PESGraph::RebuildAxes() {
  const std::size_t wanted = std::max<std::size_t>(1, FSubsetsPerAxis.size());
  // Curves first leave the axes that go away.
  for (auto& s : FSubsets) s->Curve->setValueAxis(FAxes.front().Axis);
  while (FAxes.size() > wanted) {
    axisRect()->removeAxis(FAxes.back().Axis);
    FAxes.pop_back();
  }
  while (FAxes.size() < wanted) {
    TAxisScale a;
    a.Control = sgManualMinAndMax;
    a.Axis = axisRect()->addAxis(QCPAxis::atLeft);
    a.Axis->setTicker(QSharedPointer<TTrimmedTicker>::create());
    FAxes.push_back(a);
  }
  if (FWorkingAxis >= static_cast<int>(FAxes.size())) FWorkingAxis = 0;
  AssignCurvesToAxes();
  ApplyLook();
  ApplyRanges();
}

int PESGraph::AxisOfSubset(int subset) const {
  int first = 0;
  for (std::size_t a = 0; a < FSubsetsPerAxis.size() && a < FAxes.size(); ++a) {
    first += FSubsetsPerAxis[a];
    if (subset < first) return static_cast<int>(a);
  }
  return FSubsetsPerAxis.empty() ? 0 : static_cast<int>(FAxes.size()) - 1;
}

void PESGraph::AssignCurvesToAxes() {
  for (int i = 0; i < Subsets(); ++i) {
    FSubsets[static_cast<std::size_t>(i)]->Curve->setValueAxis(
        FAxes[static_cast<std::size_t>(AxisOfSubset(i))].Axis);
  }
}

void PESGraph::SetWorkingAxis(int axis) {
  if (axis >= 0 && axis < AxisCount()) FWorkingAxis = axis;
}

// --- annotations and vertical lines --------------------------------------------------

PESGraph::TAnnotation* PESGraph::AnnotationSlot(int index) {
  if (index < 0 || index >= kMaxAnnotations) return nullptr;
  if (static_cast<std::size_t>(index) >= FAnnotations.size()) {
    TAnnotation blank;
    blank.Color = FForeColor;
    FAnnotations.resize(static_cast<std::size_t>(index) + 1, blank);
  }
  return &FAnnotations[static_cast<std::size_t>(index)];
}

const PESGraph::TAnnotation* PESGraph::FindAnnotation(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= FAnnotations.size()) return nullptr;
  return &FAnnotations[static_cast<std::size_t>(index)];
}

void PESGraph::SetGraphAnnotationX(int index, double x) {
  if (TAnnotation* a = AnnotationSlot(index)) a->X = x;
}
void PESGraph::SetGraphAnnotationY(int index, double y) {
  if (TAnnotation* a = AnnotationSlot(index)) a->Y = y;
}
void PESGraph::SetGraphAnnotationText(int index, const QString& text) {
  if (TAnnotation* a = AnnotationSlot(index)) a->Text = text;
}
void PESGraph::SetGraphAnnotationType(int index, int mark) {
  if (TAnnotation* a = AnnotationSlot(index)) a->Mark = mark;
}
void PESGraph::SetGraphAnnotationColor(int index, std::uint32_t colorRef) {
  if (index >= 0 && index < kMaxAnnotations &&
      static_cast<std::size_t>(index) >= FAnnotations.size()) {
    // Colouring an unused number needs no storage until it gets a text.
    if (colorRef == FForeColor) return;
  }
  if (TAnnotation* a = AnnotationSlot(index)) a->Color = colorRef & 0xFFFFFF;
}
double PESGraph::GraphAnnotationX(int index) const {
  const TAnnotation* a = FindAnnotation(index);
  return a ? a->X : 0;
}
double PESGraph::GraphAnnotationY(int index) const {
  const TAnnotation* a = FindAnnotation(index);
  return a ? a->Y : 0;
}
QString PESGraph::GraphAnnotationText(int index) const {
  const TAnnotation* a = FindAnnotation(index);
  return a ? a->Text : QString();
}
int PESGraph::GraphAnnotationType(int index) const {
  const TAnnotation* a = FindAnnotation(index);
  return a ? a->Mark : kAnnotationNoMark;
}
std::uint32_t PESGraph::GraphAnnotationColor(int index) const {
  const TAnnotation* a = FindAnnotation(index);
  return a ? a->Color : FForeColor;
}
void PESGraph::SetAllGraphAnnotationColors(std::uint32_t colorRef) {
  for (TAnnotation& a : FAnnotations) a.Color = colorRef & 0xFFFFFF;
}
void PESGraph::SetShowAnnotations(bool show) { FShowAnnotations = show; }
void PESGraph::SetAnnotationsInFront(bool front) { FAnnotationsInFront = front; }
void PESGraph::SetGraphAnnotationTextSize(int size) {
  FAnnotationTextSize = std::clamp(size, 50, 100);
}

void PESGraph::SetVertLineX(int index, double x) {
  if (index >= 0 && index < kMaxVertLines) FVertLines[static_cast<std::size_t>(index)].X = x;
}
void PESGraph::SetVertLineText(int index, const QString& text) {
  if (index >= 0 && index < kMaxVertLines) FVertLines[static_cast<std::size_t>(index)].Text = text;
}
void PESGraph::SetVertLineType(int index, int kind) {
  if (index >= 0 && index < kMaxVertLines) FVertLines[static_cast<std::size_t>(index)].Kind = kind;
}
void PESGraph::SetVertLineColor(int index, std::uint32_t colorRef) {
  if (index >= 0 && index < kMaxVertLines) {
    FVertLines[static_cast<std::size_t>(index)].Color = colorRef & 0xFFFFFF;
  }
}
double PESGraph::VertLineX(int index) const {
  return index >= 0 && index < kMaxVertLines ? FVertLines[static_cast<std::size_t>(index)].X : 0;
}
QString PESGraph::VertLineText(int index) const {
  return index >= 0 && index < kMaxVertLines ? FVertLines[static_cast<std::size_t>(index)].Text
                                             : QString();
}
int PESGraph::VertLineType(int index) const {
  return index >= 0 && index < kMaxVertLines ? FVertLines[static_cast<std::size_t>(index)].Kind
                                             : kVertLineNone;
}
std::uint32_t PESGraph::VertLineColor(int index) const {
  return index >= 0 && index < kMaxVertLines ? FVertLines[static_cast<std::size_t>(index)].Color
                                             : 0;
}

// --- cursor --------------------------------------------------------------------------

void PESGraph::SetCursorMode(TCursorMode mode) {
  FCursorMode = mode;
  if (mode == sgCrossHair && FCursorSubset < 0 && Subsets() > 0) {
    FCursorSubset = 0;
    FCursorPoint = 0;
  }
}

void PESGraph::MoveCursorTo(int subset, int point) {
  const TCurveData* d = SubsetData(subset);
  if (!d || point < 0 || point >= d->Used()) return;
  if (subset == FCursorSubset && point == FCursorPoint) return;
  FCursorSubset = subset;
  FCursorPoint = point;
  if (QCPLayer* l = layer(QStringLiteral("overlay"))) l->replot();
  emit CursorMoved();
}

void PESGraph::TrackCursorTo(const QPoint& pos) {
  if (!PlotRect().contains(pos)) return;
  // The curve nearest to the pointer at the pointer's time.
  double key = xAxis->pixelToCoord(pos.x());
  int bestSubset = -1, bestPoint = -1;
  double bestDist = std::numeric_limits<double>::infinity();
  for (int s = 0; s < Subsets(); ++s) {
    const TCurveData& d = FSubsets[static_cast<std::size_t>(s)]->Data;
    if (d.Used() == 0 || !d.IsSortedByX()) continue;
    int p = d.LowerBound(key);
    if (p >= d.Used() || (p > 0 && key - d.X(p - 1) < d.X(p) - key)) --p;
    p = std::clamp(p, 0, d.Used() - 1);
    QCPAxis* vy = FAxes[static_cast<std::size_t>(AxisOfSubset(s))].Axis;
    const double dist = std::abs(vy->coordToPixel(d.Y(p)) - pos.y()) +
                        std::abs(xAxis->coordToPixel(d.X(p)) - pos.x());
    if (dist < bestDist) {
      bestDist = dist;
      bestSubset = s;
      bestPoint = p;
    }
  }
  if (bestSubset >= 0) MoveCursorTo(bestSubset, bestPoint);
}

// --- geometry ------------------------------------------------------------------------

QRect PESGraph::PlotRect() const {
  const QRect r = axisRect()->rect();
  // QRect's right and bottom are the last pixels inside; the plot's edges lie one further.
  return QRect(QPoint(r.left(), r.top()), QPoint(r.right() + 1, r.bottom() + 1));
}

bool PESGraph::PixelToGraph(int axis, int px, int py, double& x, double& y) const {
  if (axis < 0 || axis >= AxisCount()) return false;
  x = xAxis->pixelToCoord(px);
  y = FAxes[static_cast<std::size_t>(axis)].Axis->pixelToCoord(py);
  return true;
}

int PESGraph::HotSpotRadius() const {
  switch (FHotSpotSize) {
    case sgSmallHotSpots:
      return 3;
    case sgMediumHotSpots:
      return 6;
    case sgLargeHotSpots:
      return 10;
  }
  return 6;
}

bool PESGraph::DataPointAt(const QPoint& pos, int& subset, int& point) const {
  if (!axisRect()->rect().contains(pos)) return false;
  const double r = HotSpotRadius();
  const double keyLo = xAxis->pixelToCoord(pos.x() - r), keyHi = xAxis->pixelToCoord(pos.x() + r);
  double best = r * r + 1e-9;
  bool found = false;
  for (int s = Subsets() - 1; s >= 0; --s) {  // the curve drawn last is on top
    const TCurveData& d = FSubsets[static_cast<std::size_t>(s)]->Data;
    if (d.Used() == 0) continue;
    QCPAxis* vy = FAxes[static_cast<std::size_t>(AxisOfSubset(s))].Axis;
    int from = 0, to = d.Used();
    if (d.IsSortedByX()) {
      from = d.LowerBound(std::min(keyLo, keyHi));
      to = d.UpperBound(std::max(keyLo, keyHi));
    }
    for (int p = from; p < to; ++p) {
      const double dx = xAxis->coordToPixel(d.X(p)) - pos.x();
      const double dy = vy->coordToPixel(d.Y(p)) - pos.y();
      const double dist = dx * dx + dy * dy;
      if (dist < best) {
        best = dist;
        subset = s;
        point = p;
        found = true;
      }
    }
  }
  return found;
}

// --- zoom ----------------------------------------------------------------------------

void PESGraph::ZoomToPixels(const QRect& pixels) {
  const QRect rect = pixels.normalized().intersected(axisRect()->rect());
  if (rect.width() < 3 || rect.height() < 3 || FZoomMode == sgNoZooming) return;
  const bool horz = FZoomMode == sgHorzZooming || FZoomMode == sgHorzPlusVertZooming;
  const bool vert = FZoomMode == sgVertZooming || FZoomMode == sgHorzPlusVertZooming;
  FZoomX = horz ? QCPRange(xAxis->pixelToCoord(rect.left()), xAxis->pixelToCoord(rect.right()))
                : xAxis->range();
  FZoomY.clear();
  for (const TAxisScale& a : FAxes) {
    FZoomY.push_back(
        vert ? QCPRange(a.Axis->pixelToCoord(rect.bottom()), a.Axis->pixelToCoord(rect.top()))
             : a.Axis->range());
  }
  FZoomed = true;
  ApplyRanges();
  UpdateScrollBars();
  replot(rpQueuedReplot);
  emit ZoomIn();
}

void PESGraph::UndoZoom() {
  if (!FZoomed) return;
  FZoomed = false;
  ApplyRanges();
  UpdateScrollBars();
  replot(rpQueuedReplot);
  emit ZoomOut();
}

void PESGraph::ZoomAbout(const QPoint& pixel, double factor) {
  if (FZoomMode == sgNoZooming || !(factor > 0) || factor == 1) return;
  if (!FZoomed && factor > 1) return;  // the whole range is already shown
  const bool horz = FZoomMode == sgHorzZooming || FZoomMode == sgHorzPlusVertZooming;
  const bool vert = FZoomMode == sgVertZooming || FZoomMode == sgHorzPlusVertZooming;
  QCPRange x = xAxis->range();
  std::vector<QCPRange> ys;
  for (const TAxisScale& a : FAxes) ys.push_back(a.Axis->range());
  auto scaled = [factor](const QCPRange& r, double about) {
    return QCPRange(about + (r.lower - about) * factor, about + (r.upper - about) * factor);
  };
  bool whole = true;  // zoomed out as far as the ranges go
  if (horz) {
    const QCPRange home = UnzoomedRangeX();
    x = ClampInto(scaled(x, xAxis->pixelToCoord(pixel.x())), home);
    whole = whole && x.size() >= home.size();
  }
  if (vert) {
    for (std::size_t i = 0; i < FAxes.size(); ++i) {
      const QCPRange home = UnzoomedRangeY(static_cast<int>(i));
      ys[i] = ClampInto(scaled(ys[i], FAxes[i].Axis->pixelToCoord(pixel.y())), home);
      whole = whole && ys[i].size() >= home.size();
    }
  }
  if (factor > 1 && whole) {
    UndoZoom();
    return;
  }
  FZoomX = x;
  FZoomY = std::move(ys);
  FZoomed = true;
  ApplyRanges();
  UpdateScrollBars();
  replot(rpQueuedReplot);
  if (factor < 1) emit ZoomIn();
}

void PESGraph::UpdateScrollBars() {
  const bool horz = FZoomMode == sgHorzZooming || FZoomMode == sgHorzPlusVertZooming;
  const bool vert = FZoomMode == sgVertZooming || FZoomMode == sgHorzPlusVertZooming;
  const bool showH = FZoomed && horz && FOptions.ScrollingHorzZoom;
  const bool showV = FZoomed && vert && FOptions.ScrollingVertZoom && !FAxes.empty();
  auto make = [this](QScrollBar*& bar, Qt::Orientation o) {
    if (bar) return;
    bar = new QScrollBar(o, this);
    bar->setObjectName(o == Qt::Horizontal ? QStringLiteral("HorzScrollBar")
                                           : QStringLiteral("VertScrollBar"));
    bar->setCursor(Qt::ArrowCursor);
    connect(bar, &QScrollBar::valueChanged, this, [this, o](int v) { ScrollBarMoved(o, v); });
  };
  if (showH) make(FHorzBar, Qt::Horizontal);
  if (showV) make(FVertBar, Qt::Vertical);
  const int h = showH ? FHorzBar->sizeHint().height() : 0;
  const int w = showV ? FVertBar->sizeHint().width() : 0;
  // The plot gives the bars their room at the right and bottom edges.
  const QMargins margins(0, 0, w, h);
  if (plotLayout()->margins() != margins) {
    plotLayout()->setMinimumMargins(margins);
    plotLayout()->setMargins(margins);
  }
  FSyncingBars = true;
  if (FHorzBar) {
    FHorzBar->setVisible(showH);
    if (showH) {
      FHorzBar->setGeometry(0, height() - h, width() - w, h);
      const QCPRange home = UnzoomedRangeX();
      const int page = static_cast<int>(std::lround(FZoomX.size() / home.size() * kScrollSteps));
      FHorzBar->setRange(0, std::max(0, kScrollSteps - page));
      FHorzBar->setPageStep(std::max(1, page));
      FHorzBar->setSingleStep(std::max(1, page / 10));
      FHorzBar->setValue(
          static_cast<int>(std::lround((FZoomX.lower - home.lower) / home.size() * kScrollSteps)));
    }
  }
  if (FVertBar) {
    FVertBar->setVisible(showV);
    if (showV && !FZoomY.empty()) {
      FVertBar->setGeometry(width() - w, 0, w, height() - h);
      const QCPRange home = UnzoomedRangeY(0);
      const QCPRange& zoom = FZoomY.front();
      const int page = static_cast<int>(std::lround(zoom.size() / home.size() * kScrollSteps));
      FVertBar->setRange(0, std::max(0, kScrollSteps - page));
      FVertBar->setPageStep(std::max(1, page));
      FVertBar->setSingleStep(std::max(1, page / 10));
      // Top of the bar is the top of the range.
      FVertBar->setValue(
          static_cast<int>(std::lround((home.upper - zoom.upper) / home.size() * kScrollSteps)));
    }
  }
  FSyncingBars = false;
}

void PESGraph::ScrollBarMoved(Qt::Orientation orientation, int value) {
  if (FSyncingBars || !FZoomed) return;
  const double f = static_cast<double>(value) / kScrollSteps;
  if (orientation == Qt::Horizontal) {
    const QCPRange home = UnzoomedRangeX();
    const double lower = home.lower + f * home.size();
    FZoomX = ClampInto(QCPRange(lower, lower + FZoomX.size()), home);
  } else {
    // Every Y axis moves by the same share of its own range.
    for (std::size_t i = 0; i < FZoomY.size() && i < FAxes.size(); ++i) {
      const QCPRange home = UnzoomedRangeY(static_cast<int>(i));
      const double upper = home.upper - f * home.size();
      FZoomY[i] = ClampInto(QCPRange(upper - FZoomY[i].size(), upper), home);
    }
  }
  ApplyRanges();
  replot(rpQueuedReplot);
}

// --- redraw --------------------------------------------------------------------------

void PESGraph::Reinitialize() {
  // A hidden control gets no resize events; pictures drawn off screen still need its size.
  if (viewport() != rect()) setViewport(rect());
  AssignCurvesToAxes();
  ApplyLook();
  ApplyRanges();
  UpdateScrollBars();
}

void PESGraph::ResetImage() { replot(rpQueuedRefresh); }

void PESGraph::PartialResetImage(int, int) {
  ApplyRanges();
  // Curves drawn alone must match the axes' picture; otherwise everything is drawn.
  bool moved = xAxis->range() != FDrawnX || FAxes.size() != FDrawnY.size();
  for (std::size_t i = 0; !moved && i < FAxes.size(); ++i) {
    moved = FAxes[i].Axis->range() != FDrawnY[i];
  }
  if (moved) {
    replot(rpQueuedReplot);
    return;
  }
  if (FCurveRedraw->isActive()) return;
  const QScreen* s = screen();
  const double hz = s && s->refreshRate() > 1 ? s->refreshRate() : 60.0;
  const auto frameMs = static_cast<qint64>(std::ceil(1000.0 / hz));
  // The first point after a quiet frame is drawn at once, so its repaint joins that of the
  // displays and panels that show the same reading; the points of a burst wait for the
  // next frame.
  const qint64 sinceLast = FLastCurveDraw.isValid() ? FLastCurveDraw.elapsed() : frameMs;
  if (sinceLast >= frameMs && isVisible() && DrawCurveTails()) {
    FLastCurveDraw.start();
    return;
  }
  FCurveRedraw->start(static_cast<int>(std::max<qint64>(1, frameMs - sinceLast)));
}

void PESGraph::RedrawCurveLayer() {
  QCPLayer* l = layer(QStringLiteral("main"));
  if (!l) return;
  ForgetCurveTails();
  FDrawingOnScreen = true;
  l->replot();
  FDrawingOnScreen = false;
}

void PESGraph::ForgetCurveTails() {
  FCurveDevice = nullptr;
  for (const auto& s : FSubsets) {
    if (s->Curve) s->Curve->ForgetTail();
  }
}

bool PESGraph::DrawCurveTails() {
  if (!FCurveDevice || hasInvalidatedPaintBuffers() || viewport() != rect()) return false;
  QRectF dirty;
  {
    QCPPainter painter(FCurveDevice);
    if (!painter.isActive()) return false;
    // As the layer clips its curves when it draws them whole.
    painter.setClipRect(axisRect()->rect().translated(0, -1));
    for (const auto& s : FSubsets) {
      if (!s->Curve || !s->Curve->realVisibility()) continue;
      if (!s->Curve->DrawTail(&painter, dirty)) return false;
    }
  }
  if (!dirty.isEmpty()) update(dirty.toAlignedRect() & axisRect()->rect().adjusted(-1, -2, 1, 1));
  return true;
}

void PESGraph::Redraw() {
  Reinitialize();
  ResetImage();
}

void PESGraph::Reset() {
  clearPlottables();
  for (auto& s : FSubsets) s->Curve = nullptr;
  FSubsets.clear();
  FPoints = 0;
  FSubsetsPerAxis.clear();
  FWorkingAxis = 0;
  RebuildAxes();
  FAxes.front() = TAxisScale{sgNoManualScale, 0, 1, QString(), yAxis};
  yAxis->setLabel(QString());
  FScaleControlX = sgNoManualScale;
  FMinX = 0;
  FMaxX = 1;
  FZoomed = false;
  FZoomY.clear();
  FMainTitle.clear();
  FSubTitle.clear();
  FTitleFont.clear();
  FTitleBold = true;
  UpdateTitle();
  xAxis->setLabel(QString());
  // The look users start from: white, black, three decimals, lines, both grids, legend on top.
  FForeColor = 0x000000;
  FBackColor = 0xFFFFFF;
  FDeskColor = 0xFFFFFF;
  FTextColor = 0x000000;
  FGridColor = kAutoGridColor;
  FLabelFont.clear();
  FLabelFontSize = 0;
  FDataPrecision = 3;
  FPlottingMethod = sgLine;
  FGrid = sgGridBoth;
  FLegendLocation = sgLegendTop;
  FOptions = TGraphOptions{};
  FAnnotations.clear();
  FShowAnnotations = true;
  FAnnotationsInFront = true;
  FAnnotationTextSize = 75;
  FVertLines.fill(TVertLine{});
  FCursorMode = sgNoCursor;
  FMouseCursorControl = false;
  FCursorSubset = FCursorPoint = -1;
  FZoomMode = sgNoZooming;
  UpdateScrollBars();
  FAllowHotSpots = false;
  FHotSpotSize = sgMediumHotSpots;
  BuildLayout();
  ApplyLook();
  ApplyRanges();
}

// --- events --------------------------------------------------------------------------

void PESGraph::paintEvent(QPaintEvent* event) {
  FPainting = true;
  QCustomPlot::paintEvent(event);
  FPainting = false;
}

void PESGraph::mousePressEvent(QMouseEvent* event) {
  emit mousePress(event);
  FPointerPos = event->pos();
  if (event->button() != Qt::LeftButton) return;
  if (FAllowHotSpots) {
    int s = -1, p = -1;
    if (DataPointAt(event->pos(), s, p)) {
      FPressed = false;
      emit DataHotSpot(s, p);
      return;
    }
  }
  if (FCursorMode == sgCrossHair && FMouseCursorControl) TrackCursorTo(event->pos());
  FPressed = true;
  FDragging = false;
  FPressPos = event->pos();
}

void PESGraph::mouseMoveEvent(QMouseEvent* event) {
  FPointerPos = event->pos();
  if (FPressed && FZoomMode != sgNoZooming &&
      (event->pos() - FPressPos).manhattanLength() > kDragThreshold &&
      axisRect()->rect().contains(FPressPos)) {
    FDragging = true;
    if (!FRubberBand) FRubberBand = new QRubberBand(QRubberBand::Rectangle, this);
    FRubberBand->setGeometry(QRect(FPressPos, event->pos()).normalized());
    FRubberBand->show();
  }
  if (FCursorMode == sgCrossHair && FMouseCursorControl && !FDragging) {
    TrackCursorTo(event->pos());
  } else if (FCursorMode == sgFloatingXY) {
    if (QCPLayer* l = layer(QStringLiteral("overlay"))) l->replot();
  }
  emit mouseMove(event);
}

void PESGraph::mouseReleaseEvent(QMouseEvent* event) {
  const bool wasPressed = FPressed;
  FPressed = false;
  if (FDragging) {
    FDragging = false;
    if (FRubberBand) FRubberBand->hide();
    ZoomToPixels(QRect(FPressPos, event->pos()));
  } else if (wasPressed && event->button() == Qt::LeftButton) {
    emit Clicked();
  }
  emit mouseRelease(event);
}

void PESGraph::mouseDoubleClickEvent(QMouseEvent* event) {
  FPressed = false;
  emit mouseDoubleClick(event);
  emit DoubleClicked();
}

void PESGraph::wheelEvent(QWheelEvent* event) {
  emit mouseWheel(event);
  const QPoint pos = event->position().toPoint();
  const int delta = event->angleDelta().y();
  if (FZoomMode == sgNoZooming || delta == 0 || !axisRect()->rect().contains(pos)) {
    // Past QCustomPlot on purpose: its own wheel handling would zoom the axes.
    QWidget::wheelEvent(event);  // NOLINT(bugprone-parent-virtual-call)
    return;
  }
  // Away from the user zooms in, about the pointer; one notch is one step.
  ZoomAbout(pos, std::pow(kWheelZoomFactor, delta / 120.0));
  event->accept();
}

void PESGraph::leaveEvent(QEvent* event) {
  // The floating cursor stays with the pointer: gone when the pointer is.
  FPointerPos = QPoint(-1, -1);
  if (FCursorMode == sgFloatingXY) {
    if (QCPLayer* l = layer(QStringLiteral("overlay"))) l->replot();
  }
  QCustomPlot::leaveEvent(event);
}

void PESGraph::resizeEvent(QResizeEvent* event) {
  // The graphs of the hidden pages are resized with the window too; drawing each of them
  // at every resize would cost start-up and resizing time for nothing.
  if (!isVisible()) {
    FResizePending = true;
    return;
  }
  ArrangeLegend();
  QCustomPlot::resizeEvent(event);
  UpdateScrollBars();
}

void PESGraph::showEvent(QShowEvent* event) {
  QCustomPlot::showEvent(event);
  if (!FResizePending) return;
  FResizePending = false;
  ArrangeLegend();
  setViewport(rect());
  replot(rpQueuedRefresh);
  UpdateScrollBars();
}

void PESGraph::keyPressEvent(QKeyEvent* event) {
  emit KeyDown(event->key(), event->modifiers());
  if (FCursorMode == sgCrossHair && FCursorSubset >= 0) {
    const TCurveData* d = SubsetData(FCursorSubset);
    switch (event->key()) {
      case Qt::Key_Left:
        MoveCursorTo(FCursorSubset, std::max(FCursorPoint - 1, 0));
        return;
      case Qt::Key_Right:
        if (d) MoveCursorTo(FCursorSubset, std::min(FCursorPoint + 1, d->Used() - 1));
        return;
      case Qt::Key_Up:
      case Qt::Key_Down: {
        const int step = event->key() == Qt::Key_Up ? 1 : -1;
        for (int s = FCursorSubset + step; s >= 0 && s < Subsets(); s += step) {
          const TCurveData* other = SubsetData(s);
          if (other->Used() > 0) {
            MoveCursorTo(s, std::min(FCursorPoint, other->Used() - 1));
            break;
          }
        }
        return;
      }
      default:
        break;
    }
  }
  QCustomPlot::keyPressEvent(event);
}

void PESGraph::contextMenuEvent(QContextMenuEvent* event) {
  if (!FOptions.AllowPopup) return;
  QMenu menu(this);
  QAction* undo = menu.addAction(tr("Undo Zoom"));
  undo->setEnabled(FZoomed);
  connect(undo, &QAction::triggered, this, &PESGraph::UndoZoom);
  menu.exec(event->globalPos());
}

}  // namespace grendalux
