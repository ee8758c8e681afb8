// PESGraph: its data and look: subsets and their styles, titles, colours and fonts, scales
// and axes, annotations and vertical lines, and the defaults it starts from.

#include "graph/PESGraph.h"

#include "graph/PESGraphItems.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace grendalux {
namespace {

// Colours of subsets that were never given one.
constexpr std::uint32_t kDefaultSubsetColors[] = {0xFF0000, 0x0000FF, 0x008000, 0x800080,
                                                  0x008080, 0x808000, 0x000080, 0x808080};

// Upper limit of entries in one legend row; ArrangeLegend goes below it when the names are too
// wide.
constexpr int kLegendColumns = 6;
// The smallest text a crowded legend is shrunk to.
constexpr int kLegendSmallestPointSize = 6;

// Null when the axis carries some other kind of ticker, so callers must test the result before
// setting decimals.
TTrimmedTicker* TickerOf(QCPAxis* axis) {
  return dynamic_cast<TTrimmedTicker*>(axis->ticker().data());
}

// Mixes each channel linearly: t = 0 gives a, t = 1 gives b. Alpha is not carried over.
QColor Blend(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - t) + b.redF() * t),
                          static_cast<float>(a.greenF() * (1 - t) + b.greenF() * t),
                          static_cast<float>(a.blueF() * (1 - t) + b.blueF() * t));
}

}  // namespace

// Red sits in the lowest byte and blue in the third, the reverse of the usual RRGGBB notation:
// 0xFF0000 is pure blue here and 0x0000FF is pure red. The default subset colours above read the
// same way.
QColor ColorFromRef(std::uint32_t c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

// Inverse of ColorFromRef. The conversion to RGB comes first because a QColor may be held in
// another model such as HSV; alpha is dropped.
std::uint32_t RefFromColor(const QColor& color) {
  const QColor c = color.toRgb();
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

PESGraph::PESGraph(QWidget* parent) : QCustomPlot(parent) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setInteractions({});
  // Legend entries are added by RebuildLegend instead, which lists labelled curves and keeps them
  // in subset order.
  setAutoAddPlottableToLegend(false);
  // Queued replots coalesce the redraw requests of one turn of the event loop.
  setPlottingHint(QCP::phImmediateRefresh, false);
  setPlottingHint(QCP::phCacheLabels, true);
  FTitle = new QCPTextElement(this);
  // Not on the curves' layer, which live points redraw.
  FTitle->setLayer(QStringLiteral("axes"));
  FOverlay = new TPESOverlay(this, true);
  new TPESOverlay(this, false);
  // The axis list needs its first entry before Reset runs, because RebuildAxes reads FAxes.front()
  // at once. This entry wraps the plot's built-in yAxis and stays first for the life of the graph,
  // since RebuildAxes removes axes from the back and keeps at least one.
  TAxisScale first;
  first.Axis = yAxis;
  FAxes.push_back(first);
  for (QCPAxis* axis : {xAxis, yAxis}) axis->setTicker(QSharedPointer<TTrimmedTicker>::create());
  xAxis2->setVisible(false);
  yAxis2->setVisible(false);
  legend->setVisible(true);
  legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
  legend->setWrap(kLegendColumns);
  SetUpIncrementalDrawing();
  Reset();
}

PESGraph::~PESGraph() = default;

// --- storage -------------------------------------------------------------------------

void PESGraph::SetSubsets(int count) {
  count = std::max(count, 0);
  // The plot owns the curves and removePlottable deletes them, so the curve goes first and the
  // subset holding its plain pointer is dropped right after.
  while (Subsets() > count) {
    removePlottable(FSubsets.back()->Curve);
    FSubsets.pop_back();
  }
  while (Subsets() < count) {
    auto s = std::make_unique<TSubset>();
    const int index = Subsets();
    // The palette repeats once it runs out: with eight colours, subset 8 gets the colour of subset
    // 0.
    s->Color = kDefaultSubsetColors[index % std::size(kDefaultSubsetColors)];
    s->Curve = new TPESCurve(this, index, xAxis, FAxes.front().Axis);
    // The subset must be in the list before it is styled, because ApplyCurveStyle looks it up by
    // index.
    FSubsets.push_back(std::move(s));
    ApplyCurveStyle(index);
  }
  AssignCurvesToAxes();
  // A cursor standing on a removed subset would point at nothing, so both cursor indexes go back
  // to -1, meaning no position.
  if (FCursorSubset >= count) FCursorSubset = FCursorPoint = -1;
}

// Sets the limit that point indexes are checked against; the subsets' storage is neither grown nor
// trimmed here. It has to be set before data are written, because SetXData and SetYData silently
// ignore points at or beyond it, and after Reset it is 0.
void PESGraph::SetPoints(int count) { FPoints = std::max(count, 0); }

void PESGraph::SetXData(int subset, int point, float x) {
  if (subset < 0 || subset >= Subsets() || point < 0 || point >= FPoints) return;
  FSubsets[static_cast<std::size_t>(subset)]->Data.SetX(point, x);
}

void PESGraph::SetYData(int subset, int point, float y) {
  if (subset < 0 || subset >= Subsets() || point < 0 || point >= FPoints) return;
  FSubsets[static_cast<std::size_t>(subset)]->Data.SetY(point, y);
}

// An unknown subset or a point at or beyond the point count reads as 0, which the caller cannot
// tell from a stored zero.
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

// The count is cut to the current point count, so SetPoints must come first: with 100 points, a
// request for 250 sizes the subset to 100.
void PESGraph::ReserveSubset(int subset, int count) {
  if (subset < 0 || subset >= Subsets()) return;
  // Sized at once (zeros until written): the writes that follow neither grow nor move it.
  FSubsets[static_cast<std::size_t>(subset)]->Data.Resize(std::min(count, FPoints));
}

void PESGraph::ShareSubsetKeys(int subset, std::shared_ptr<TCurveKeys> keys) {
  if (subset < 0 || subset >= Subsets()) return;
  FSubsets[static_cast<std::size_t>(subset)]->Data.ShareKeys(std::move(keys));
}

void PESGraph::SetSubsetBreaks(int subset, std::vector<int> breaks) {
  if (subset < 0 || subset >= Subsets()) return;
  FSubsets[static_cast<std::size_t>(subset)]->Data.Keys().SetBreaks(std::move(breaks));
}

// The label also decides legend membership: an empty one takes the curve out of the legend, a
// first non-empty one puts it in.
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

// Rebuilds the curve's pen from the stored style, then updates the legend as far as the label
// requires. The subset index is not checked here; callers have done that.
void PESGraph::ApplyCurveStyle(int subset) {
  TSubset& s = *FSubsets[static_cast<std::size_t>(subset)];
  QPen pen = PenForLineType(s.LineType, ColorFromRef(s.Color));
  // Dashing applies to solid pens alone, so a line type that brings its own pattern keeps it.
  if (s.Dashed && pen.style() == Qt::SolidLine) pen.setStyle(Qt::DashLine);
  s.Curve->setPen(pen);
  // The curve's name still holds the label applied last time, so both comparisons must be made
  // before setName. Going from "" to "Flow" changes who is listed and rebuilds the legend; "Flow"
  // to "Flow 2" may only change the widths, so rearranging is enough; a mere colour change does
  // neither.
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
  // A legend without entries is hidden even when a location is chosen, and one set to hidden still
  // has its entries kept up to date.
  legend->setVisible(FLegendLocation != sgLegendHidden && listed > 0);
}

void PESGraph::ArrangeLegend() {
  // As many entries side by side as the width holds whole, so no name is cut; the rest wrap
  // into further rows.
  legend->simplify();
  const int room = width() - legend->margins().left() - legend->margins().right();
  // Many entries would leave the plot a sliver: their text gets smaller (down to a size still
  // read) until the legend takes at most a quarter of the graph's height.
  const QFont base = legend->font();
  const bool inPoints = base.pointSize() > 0;  // a font sized in pixels is left as it is
  const int largest = inPoints ? base.pointSize() : 0;
  // A font already below the limit is not enlarged: at 5 points both bounds are 5 and the loop
  // runs once. For a pixel-sized font both bounds are 0, which again gives a single pass, with the
  // size untouched.
  const int smallest = inPoints ? std::min(largest, kLegendSmallestPointSize) : 0;
  int perRow = 1;
  // Tries sizes from the largest down and stops at the first that fits. If none does, the smallest
  // size stays in force, since the fonts are set on the entries while measuring.
  for (int size = largest; size >= smallest; --size) {
    QFont font = base;
    if (inPoints) font.setPointSize(size);
    int widest = 1, tallest = 1;
    for (int i = 0; i < legend->itemCount(); ++i) {
      if (QCPAbstractLegendItem* item = legend->item(i)) {
        item->setFont(font);
        item->setSelectedFont(font);
        widest = std::max(widest, item->minimumOuterSizeHint().width());
        tallest = std::max(tallest, item->minimumOuterSizeHint().height());
      }
    }
    // One spacing is added to the room because the last entry in a row needs none after it. With
    // room 500, widest entry 90 and spacing 10 this gives 510 / 100, so 5 per row; 8 entries then
    // take (8 + 4) / 5 = 2 rows. At least one entry per row is kept even when its name is wider
    // than the graph.
    perRow = std::clamp(
        static_cast<int>((room + legend->columnSpacing()) / (widest + legend->columnSpacing())), 1,
        kLegendColumns);
    const int rows = (legend->itemCount() + perRow - 1) / perRow;
    if (rows * (tallest + legend->rowSpacing()) <= height() / 4) break;
  }
  // The wrap has to be set first, because the fill order call with true re-places the existing
  // entries using it. Columns first means a row is filled from left to right before the next one
  // starts.
  legend->setWrap(perRow);
  legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
  // A trailing empty column takes the spare width, so entries sit side by side on the left;
  // it also keeps an empty legend from narrowing the whole plot to its own width.
  legend->simplify();
  const int columns = legend->columnCount();
  legend->expandTo(std::max(1, legend->rowCount()), columns + 1);
  // Stretch factors must be positive in a layout grid, so the entry columns get a tiny one instead
  // of zero and the filler column takes practically all the spare width.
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

// 0 stands for the size of the control's own font, and negative values end up there too; ApplyLook
// overrides the size only when this is above 0.
void PESGraph::SetLabelFontSize(int points) {
  FLabelFontSize = std::clamp(points, 0, 72);
  ApplyLook();
}

// Both titles share one text element, the subtitle on a second line, so they have the same font
// and weight.
void PESGraph::UpdateTitle() {
  QString text = FMainTitle;
  if (!FSubTitle.isEmpty()) text += QLatin1Char('\n') + FSubTitle;
  FTitle->setText(text);
  QFont f = font();
  if (!FTitleFont.isEmpty()) f.setFamily(FTitleFont);
  // Scaled from the control's font on each call, not from the title's current one, so repeated
  // updates do not add up: 10 points gives 14 every time.
  f.setPointSizeF(f.pointSizeF() * 1.4);
  f.setBold(FTitleBold);
  FTitle->setFont(f);
  FTitle->setVisible(!text.isEmpty());
}

void PESGraph::SetXAxisLabel(const QString& label) { xAxis->setLabel(label); }
QString PESGraph::XAxisLabel() const { return xAxis->label(); }

// Acts on the working axis chosen with SetWorkingAxis, as the manual Y scale setters do. The label
// is stored beside the axis and YAxisLabel reads it from there.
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
  // The automatic marker is stored unmasked so that ShownGridColor can still recognize it by
  // comparison.
  FGridColor = c == kAutoGridColor ? c : c & 0xFFFFFF;
  ApplyLook();
}
std::uint32_t PESGraph::ShownGridColor() const {
  if (FGridColor != kAutoGridColor) return FGridColor;
  // Without a chosen colour the grid lies three quarters of the way from the foreground to the
  // background, so it follows both: black on white gives a light grey.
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

// Puts title, legend and axis rectangle into the grid afresh. With the legend on top the rows are
// title, legend, axes; otherwise title, axes, legend. A hidden legend also gets the last row, and
// RebuildLegend makes it invisible.
void PESGraph::BuildLayout() {
  QCPLayoutGrid* grid = plotLayout();
  QCPAxisRect* rect = axisRect();
  for (QCPLayoutElement* e :
       {static_cast<QCPLayoutElement*>(FTitle), static_cast<QCPLayoutElement*>(legend),
        static_cast<QCPLayoutElement*>(rect)}) {
    // Taking an element out hands it over without deleting it. All three must be out before
    // simplify, which removes the rows they leave empty, so the row numbers below start from an
    // empty grid.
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
  // The axis rectangle gets nearly all the spare height; the other rows get a small factor because
  // zero is not accepted.
  for (int r = 0; r < grid->rowCount(); ++r) grid->setRowStretchFactor(r, r == rectRow ? 1 : 0.001);
  grid->setRowSpacing(2);
}

// Carries the stored colours, fonts, decimals and grid choice over to the plot's objects. It reads
// the stored settings without changing them, so it can be repeated freely, and it must run again
// after axes are added, since new ones come with the library's default look.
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
    // Only the first value axis draws horizontal grid lines; lines from several scales at
    // different heights would be unreadable.
    FAxes[i].Axis->grid()->setVisible(i == 0 && (FGrid == sgYAxisGrid || FGrid == sgGridBoth));
  }
  legend->setBrush(back);
  legend->setBorderPen(Qt::NoPen);  // a row of entries under the title, not a box
  legend->setTextColor(text);
  legend->setFont(labelFont);  // every entry's too: a crowded legend is shrunk again
  ArrangeLegend();
  FTitle->setTextColor(text);
}

// --- scales --------------------------------------------------------------------------

void PESGraph::SetManualScaleControlX(TManualScaleControl control) {
  FScaleControlX = control;
  ApplyRanges();
}
// The limits take effect one at a time, so the pair may be inverted in between. With both sides
// manual and 0 to 1 in force, setting the minimum to 5 gives 5 to 1, which ApplyRanges skips;
// setting the maximum to 9 then shows 5 to 9.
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
  // Starting from inverted infinities, lower above upper at the end means no curve had data, and 0
  // to 1 is returned instead.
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
    // Curves on other axes have their own scale and must not stretch this one.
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
  // Flat data need some height on a fully automatic scale: if all values are 5, the range becomes
  // 5 to 6. With a manual side the range is returned as it is, even empty or inverted, and
  // ApplyRanges decides.
  if (control == sgNoManualScale && hi <= lo) hi = lo + 1;
  return {lo, hi};
}

}  // namespace

QCPRange PESGraph::UnzoomedRangeX() const {
  // With both sides manual the data range would not be used, so the scan over all curves is
  // skipped.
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
    // Zoom ranges are stored by axis position; an axis beyond the stored ones falls back to its
    // unzoomed range.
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

// Makes the number of value axes match the subset counts, one at the least, adding and removing at
// the end of the list. The curves are then assigned again and the look and ranges applied, since
// new axes have neither.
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
    // An added axis starts with both limits manual, so it does not follow its data until
    // SetManualScaleControlY says so.
    a.Control = sgManualMinAndMax;
    a.Axis = axisRect()->addAxis(QCPAxis::atLeft);
    a.Axis->setTicker(QSharedPointer<TTrimmedTicker>::create());
    FAxes.push_back(a);
  }
  // The working axis indexes the list without a check elsewhere, so it must not outlive its axis.
  if (FWorkingAxis >= static_cast<int>(FAxes.size())) FWorkingAxis = 0;
  AssignCurvesToAxes();
  ApplyLook();
  ApplyRanges();
}

// The counts are consecutive runs of subsets. With counts 2 and 3, subsets 0 and 1 belong to axis
// 0 and subsets 2 to 4 to axis 1; subset 5 and later ones, covered by no count, go to the last
// axis. Without counts everything is on axis 0.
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
  // Writing to a number beyond the list creates the ones before it as well: index 4 on an empty
  // list makes five blanks in the current foreground colour. Use the returned pointer at once, as
  // later growth may move the entries.
  if (static_cast<std::size_t>(index) >= FAnnotations.size()) {
    TAnnotation blank;
    blank.Color = FForeColor;
    FAnnotations.resize(static_cast<std::size_t>(index) + 1, blank);
  }
  return &FAnnotations[static_cast<std::size_t>(index)];
}

// The reading side does not create entries; the getters answer with defaults for a null result, so
// asking about an unused number costs no storage.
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
  // Reaches existing entries alone; a number used later still starts in the foreground colour.
  for (TAnnotation& a : FAnnotations) a.Color = colorRef & 0xFFFFFF;
}
void PESGraph::SetShowAnnotations(bool show) { FShowAnnotations = show; }
void PESGraph::SetAnnotationsInFront(bool front) { FAnnotationsInFront = front; }
void PESGraph::SetGraphAnnotationTextSize(int size) {
  FAnnotationTextSize = std::clamp(size, 50, 100);
}

void PESGraph::SetVertLineX(int index, double x) {
  // The vertical lines have a fixed number of slots, so an index outside them is ignored here and
  // reads as a default in the getters.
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

// --- settings applied, defaults ------------------------------------------------------

void PESGraph::Reinitialize() {
  // A hidden control gets no resize events; pictures drawn off screen still need its size.
  if (viewport() != rect()) setViewport(rect());
  // Storing points does not touch the axes, so automatic ranges are worked out here from the data
  // as they are now. Call this, or Redraw, after filling the subsets.
  AssignCurvesToAxes();
  ApplyLook();
  ApplyRanges();
  UpdateScrollBars();
}

void PESGraph::Redraw() {
  Reinitialize();
  ResetImage();
}

void PESGraph::Reset() {
  clearPlottables();
  // clearPlottables has already deleted the curves, so the pointers are cleared before the subsets
  // go.
  for (auto& s : FSubsets) s->Curve = nullptr;
  FSubsets.clear();
  FPoints = 0;
  FSubsetsPerAxis.clear();
  FWorkingAxis = 0;
  // With the counts cleared this leaves one axis, the built-in yAxis, whose scale entry is then
  // replaced. The call still works with the old colours, scales and zoom; the calls at the end of
  // the method apply the new ones.
  RebuildAxes();
  FAxes.front() = TAxisScale{sgNoManualScale, 0, 1, QString(), yAxis};
  yAxis->setLabel(QString());
  FScaleControlX = sgNoManualScale;
  FMinX = 0;
  FMaxX = 1;
  // The zoom must be off before the final ApplyRanges, which would otherwise show the old zoomed
  // range on the empty graph.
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
  // Comes after the legend location is set, because the order of the rows depends on it; look and
  // ranges follow once all the defaults are in place.
  BuildLayout();
  ApplyLook();
  ApplyRanges();
}

}  // namespace grendalux
