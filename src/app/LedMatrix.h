#pragma once
// An LED-matrix text display: a row of character cells, each a 5-by-7 grid of dots, drawn
// as vector shapes so it stays sharp at any size and pixel density.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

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
  struct TGrid {
    int Pitch = 1;  // device pixels from one dot to the next
    int Dot = 1;    // dot size in device pixels
    int Gap = 0;    // extra space between cells
    int X0 = 0;
    int Y0 = 0;
  };
  [[nodiscard]] TGrid Grid(const QSize& device, qreal dpr) const;
  [[nodiscard]] QPixmap DotSprite(int size, const QColor& dot) const;
  [[nodiscard]] QPoint DotPos(int cell, int row, int col) const;
  void RebuildBackground(const QSize& device, qreal dpr);
  // One cell showing a character, its lit dots over the unlit ones.
  const QPixmap& CellPicture(int code);

  // Bevels and unlit dots, redrawn only when size, scale or colours change.
  QPixmap FBackground;
  QPixmap FOnSprite;
  QPixmap FOffSprite;
  // Drawn once per character: a reading repaints a few cells, not every dot.
  std::unordered_map<int, QPixmap> FCells;
  TGrid FGrid;
  QSize FCacheSize;
  std::array<QColor, 3> FCacheColors;
  int FCacheLeds = 0;

  QString FText;
  int FLeds = 8;
  TAlignment FAlignment = TAlignment::vaRightJustify;
};

}  // namespace grendalux
