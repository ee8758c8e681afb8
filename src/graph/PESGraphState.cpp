// PESGraph's state block: what a restart must bring back of a graph.

#include "graph/PESGraph.h"
#include "plot/GraphState.h"

#include <algorithm>

namespace grendalux {

// Copies the graph's present look and ranges field by field into a TGraphState, which
// EncodeGraphState turns into the returned block. LoadPartial is the reading half: a field added
// here comes back only if it is also applied there.
QByteArray PESGraph::StorePartial() const {
  TGraphState s;
  s.MinX = FMinX;
  s.MaxX = FMaxX;
  std::vector<TGraphState::TYRange> ranges;
  for (const TAxisScale& a : FAxes) ranges.push_back({a.Min, a.Max});
  s.YRanges = std::move(ranges);
  s.ForeColor = FForeColor;
  s.BackColor = FBackColor;
  s.DeskColor = FDeskColor;
  s.TextColor = FTextColor;
  s.TitleFont = FTitleFont;
  s.TitleBold = FTitleBold;
  s.PlottingMethod = FPlottingMethod;
  s.GridLines = FGrid;
  s.LegendLocation = FLegendLocation;
  s.ShowAnnotations = FShowAnnotations;
  s.AnnotationsInFront = FAnnotationsInFront;
  s.AnnotationTextSize = FAnnotationTextSize;
  s.Decimals = FDataPrecision;
  s.GridColor = FGridColor;
  s.LabelFont = FLabelFont;
  s.LabelFontSize = FLabelFontSize;
  s.MainTitle = FMainTitle;
  s.SubTitle = FSubTitle;
  s.XAxisLabel = xAxis->label();
  // A graph with several axes stores no Y label at all, and LoadPartial applies one under the same
  // one-axis condition.
  if (FAxes.size() == 1) s.YAxisLabel = FAxes.front().Label;
  std::vector<std::uint32_t> colors;
  std::vector<std::int32_t> lineTypes;
  // Both lists run in subset order, so entry i of each belongs to FSubsets[i]; LoadPartial relies
  // on that position alone.
  for (const auto& subset : FSubsets) {
    colors.push_back(subset->Color);
    lineTypes.push_back(subset->LineType);
  }
  s.SubsetColors = std::move(colors);
  s.SubsetLineTypes = std::move(lineTypes);
  return EncodeGraphState(s);
}

// Decodes the block before touching the graph, so a false return leaves everything as it was. A
// field missing from the block keeps its present value. The fields are set directly for the most
// part, and the calls at the end then bring curves, layout, title, look and ranges into line with
// them.
bool PESGraph::LoadPartial(const QByteArray& block) {
  const std::optional<TGraphState> state = DecodeGraphState(block);
  if (!state) return false;
  const TGraphState& s = *state;
  if (s.MinX) FMinX = *s.MinX;
  if (s.MaxX) FMaxX = *s.MaxX;
  if (s.YRanges) {
    // Axes beyond those stored keep their ranges; stored ones beyond the graph's are unused.
    const std::size_t n = std::min(s.YRanges->size(), FAxes.size());
    for (std::size_t i = 0; i < n; ++i) {
      FAxes[i].Min = (*s.YRanges)[i].Min;
      FAxes[i].Max = (*s.YRanges)[i].Max;
    }
  }
  // Only the low 24 bits of a stored colour are kept: 0xFF102030 becomes 0x102030.
  if (s.ForeColor) FForeColor = *s.ForeColor & 0xFFFFFF;
  if (s.BackColor) FBackColor = *s.BackColor & 0xFFFFFF;
  if (s.DeskColor) FDeskColor = *s.DeskColor & 0xFFFFFF;
  if (s.TextColor) FTextColor = *s.TextColor & 0xFFFFFF;
  if (s.TitleFont) FTitleFont = *s.TitleFont;
  if (s.TitleBold) FTitleBold = *s.TitleBold;
  // The stored number is checked before the cast, so one outside the enumeration's range leaves
  // the current method standing. Grid lines and legend location are handled the same way.
  if (s.PlottingMethod && *s.PlottingMethod >= sgLine && *s.PlottingMethod <= sgPointsPlusLine) {
    FPlottingMethod = static_cast<TPlottingMethod>(*s.PlottingMethod);
  }
  if (s.GridLines && *s.GridLines >= sgNoGrid && *s.GridLines <= sgGridBoth) {
    FGrid = static_cast<TGridLineControl>(*s.GridLines);
  }
  // Kept for the comparison near the end, which rebuilds the layout only if the legend really
  // changed place.
  const TLegendLocation legendBefore = FLegendLocation;
  if (s.LegendLocation && *s.LegendLocation >= sgLegendTop && *s.LegendLocation <= sgLegendHidden) {
    FLegendLocation = static_cast<TLegendLocation>(*s.LegendLocation);
  }
  if (s.ShowAnnotations) FShowAnnotations = *s.ShowAnnotations;
  if (s.AnnotationsInFront) FAnnotationsInFront = *s.AnnotationsInFront;
  if (s.AnnotationTextSize) SetGraphAnnotationTextSize(*s.AnnotationTextSize);
  // Out-of-range numbers are pulled to the nearest limit rather than ignored: 12 decimals become
  // 9, and -1 becomes 0.
  if (s.Decimals) FDataPrecision = std::clamp(*s.Decimals, 0, 9);
  // The automatic marker is compared before masking, so that the mask cannot alter it; other
  // values are cut to 24 bits like the colours above.
  if (s.GridColor)
    FGridColor = *s.GridColor == kAutoGridColor ? kAutoGridColor : *s.GridColor & 0xFFFFFF;
  if (s.LabelFont) FLabelFont = *s.LabelFont;
  if (s.LabelFontSize) FLabelFontSize = std::clamp(*s.LabelFontSize, 0, 72);
  if (s.MainTitle) FMainTitle = *s.MainTitle;
  if (s.SubTitle) FSubTitle = *s.SubTitle;
  if (s.XAxisLabel) xAxis->setLabel(*s.XAxisLabel);
  // The label is held twice, in our scale record and in the plot's axis object, and both must
  // change together.
  if (s.YAxisLabel && FAxes.size() == 1) {
    FAxes.front().Label = *s.YAxisLabel;
    FAxes.front().Axis->setLabel(*s.YAxisLabel);
  }
  // Curves the graph has now; the others get theirs from the data they show.
  if (s.SubsetColors) {
    // With three stored colours and five curves, the first three curves change and the last two
    // keep theirs.
    const std::size_t n = std::min(s.SubsetColors->size(), FSubsets.size());
    for (std::size_t i = 0; i < n; ++i) FSubsets[i]->Color = (*s.SubsetColors)[i] & 0xFFFFFF;
  }
  if (s.SubsetLineTypes) {
    const std::size_t n = std::min(s.SubsetLineTypes->size(), FSubsets.size());
    for (std::size_t i = 0; i < n; ++i) FSubsets[i]->LineType = (*s.SubsetLineTypes)[i];
  }
  // The refresh calls wait until the last field is set, so that none of them works from a
  // half-restored state.
  for (int i = 0; i < Subsets(); ++i) ApplyCurveStyle(i);
  if (FLegendLocation != legendBefore) BuildLayout();
  UpdateTitle();
  ApplyLook();
  ApplyRanges();
  return true;
}

}  // namespace grendalux
