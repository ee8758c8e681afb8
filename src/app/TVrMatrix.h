#pragma once
// An LED-matrix text display: a row of character cells, each a 5-by-7 grid of dots, drawn
// as vector shapes so it stays sharp at any size and pixel density.

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

namespace grendalux {

class TVrMatrix : public QWidget {
  Q_OBJECT

 public:
  // Rows top first; bit 4 is the leftmost dot of a row.
  using TGlyph = std::array<std::uint8_t, 7>;

  enum class TAlignment { vaLeftJustify, vaRightJustify };

  explicit TVrMatrix(QWidget* parent = nullptr);

  // The glyph table is shared by every display. Codes 0 to 255.
  static void DefineChar(int code, const TGlyph& rows);
  [[nodiscard]] static TGlyph Glyph(int code);

  void SetText(const QString& text);
  [[nodiscard]] QString Text() const { return FText; }

  void SetLeds(int count);
  [[nodiscard]] int Leds() const { return FLeds; }
  void SetAlignment(TAlignment alignment);
  [[nodiscard]] TAlignment Alignment() const { return FAlignment; }

  QColor PaletteLow;   // dots that are off
  QColor PaletteHigh;  // dots that are on
  QColor Color;        // background

  // The character code shown in each cell, left to right; 32 for an empty cell. A text
  // longer than the display keeps its first characters.
  [[nodiscard]] std::vector<int> Cells() const;

  [[nodiscard]] QSize sizeHint() const override { return {138, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString FText;
  int FLeds = 8;
  TAlignment FAlignment = TAlignment::vaRightJustify;
};

}  // namespace grendalux
