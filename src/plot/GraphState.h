#pragma once
// The state block of one graph, as kept in its state file: ranges and look.
//
// Block: "GXGS", format version (u16), 0 (u16), then fields, each a tag (u16), a byte
// length (u32) and that many bytes, and last a CRC-32 (u32) of everything before it; all
// little-endian. Readers skip tags they do not know, so fields can be added without a new
// version; a block of another version, with a wrong checksum or a field running past the
// end is refused whole. A field missing from a block leaves that setting as it is.
//
// State file: the block's length (u32, little-endian), then the block.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace grendalux {

inline constexpr std::uint16_t kGraphStateVersion = 1;

struct TGraphState {
  struct TYRange {
    double Min = 0;
    double Max = 0;
    bool operator==(const TYRange&) const = default;
  };
  std::optional<double> MinX, MaxX;
  // One per Y axis, in axis order (the custom graph has one per trace).
  std::optional<std::vector<TYRange>> YRanges;
  std::optional<std::uint32_t> ForeColor, BackColor, DeskColor, TextColor;  // 0x00BBGGRR
  // 0xFFFFFFFF: derived from the foreground and background.
  std::optional<std::uint32_t> GridColor;
  std::optional<QString> TitleFont;
  std::optional<bool> TitleBold;
  // Axis labels, tick labels and legend; empty / 0 for the control's own.
  std::optional<QString> LabelFont;
  std::optional<std::int32_t> LabelFontSize;
  std::optional<QString> MainTitle, SubTitle, XAxisLabel;
  // Only for a graph of one Y axis: several axes take their labels from what they show.
  std::optional<QString> YAxisLabel;
  // Per curve, in subset order.
  std::optional<std::vector<std::uint32_t>> SubsetColors;
  std::optional<std::vector<std::int32_t>> SubsetLineTypes;
  std::optional<std::int32_t> PlottingMethod, GridLines, LegendLocation;
  std::optional<bool> ShowAnnotations, AnnotationsInFront;
  std::optional<std::int32_t> AnnotationTextSize;
  std::optional<std::int32_t> Decimals;

  bool operator==(const TGraphState&) const = default;
};

[[nodiscard]] QByteArray EncodeGraphState(const TGraphState& state);
// nullopt for a block that is short, of another version or damaged.
[[nodiscard]] std::optional<TGraphState> DecodeGraphState(const QByteArray& block);

// Writes the length and the block through a temporary file that replaces `path` only when
// complete; false when it could not be written (the old file then stays).
bool WriteGraphStateFile(const QString& path, const QByteArray& block);
// The block of a state file; nullopt when the file is missing or shorter than its length.
[[nodiscard]] std::optional<QByteArray> ReadGraphStateFile(const QString& path);

}  // namespace grendalux
