/*
 * Shows text as lit and unlit dots, one 5x7 glyph for each character cell. The built-in glyphs are
 * loaded into one process-wide table on first use, where DefineChar can replace them, and a mutex
 * serializes access to it. The setters store state and request a repaint. paintEvent then has
 * Cells lay the text out as character codes, looks each code up through Glyph, and sorts the dots
 * into two paths that are filled with the off and on colours.
 */
#include "app/TVrMatrix.h"

#include "app/VclColors.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <mutex>

namespace grendalux {
namespace {

struct TFontEntry {
  char Code;
  TVrMatrix::TGlyph Rows;
};

// Our 5x7 dot font: the characters the program shows, the letters and common signs.
constexpr TFontEntry kFont[] = {
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {'.', {0, 0, 0, 0, 0, 0b01100, 0b01100}},
    {',', {0, 0, 0, 0, 0b01100, 0b00100, 0b01000}},
    {'-', {0, 0, 0, 0b11111, 0, 0, 0}},
    {'+', {0, 0b00100, 0b00100, 0b11111, 0b00100, 0b00100, 0}},
    {':', {0, 0b01100, 0b01100, 0, 0b01100, 0b01100, 0}},
    {'/', {0, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0}},
    {'%', {0b11000, 0b11001, 0b00010, 0b00100, 0b01000, 0b10011, 0b00011}},
    {'?', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0, 0b00100}},
    {'!', {0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0, 0b00100}},
    {'(', {0b00010, 0b00100, 0b01000, 0b01000, 0b01000, 0b00100, 0b00010}},
    {')', {0b01000, 0b00100, 0b00010, 0b00010, 0b00010, 0b00100, 0b01000}},
    {'=', {0, 0, 0b11111, 0, 0b11111, 0, 0}},
    {'_', {0, 0, 0, 0, 0, 0, 0b11111}},
    {'*', {0, 0b00100, 0b10101, 0b01110, 0b10101, 0b00100, 0}},
    {'<', {0b00010, 0b00100, 0b01000, 0b10000, 0b01000, 0b00100, 0b00010}},
    {'>', {0b01000, 0b00100, 0b00010, 0b00001, 0b00010, 0b00100, 0b01000}},
    {'#', {0b01010, 0b01010, 0b11111, 0b01010, 0b11111, 0b01010, 0b01010}},
    {'\'', {0b01100, 0b00100, 0b01000, 0, 0, 0, 0}},
    {'"', {0b01010, 0b01010, 0b01010, 0, 0, 0, 0}},
    {'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
    {'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    {'D', {0b11100, 0b10010, 0b10001, 0b10001, 0b10001, 0b10010, 0b11100}},
    {'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    {'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    {'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100}},
    {'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
    {'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    {'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010}},
    {'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
    {'Y', {0b10001, 0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100}},
    {'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
    {'a', {0, 0, 0b01110, 0b00001, 0b01111, 0b10001, 0b01111}},
    {'b', {0b10000, 0b10000, 0b10110, 0b11001, 0b10001, 0b10001, 0b11110}},
    {'c', {0, 0, 0b01110, 0b10000, 0b10000, 0b10001, 0b01110}},
    {'d', {0b00001, 0b00001, 0b01101, 0b10011, 0b10001, 0b10001, 0b01111}},
    {'e', {0, 0, 0b01110, 0b10001, 0b11111, 0b10000, 0b01110}},
    {'f', {0b00110, 0b01001, 0b01000, 0b11100, 0b01000, 0b01000, 0b01000}},
    {'g', {0, 0b01111, 0b10001, 0b10001, 0b01111, 0b00001, 0b01110}},
    {'h', {0b10000, 0b10000, 0b10110, 0b11001, 0b10001, 0b10001, 0b10001}},
    {'i', {0b00100, 0, 0b01100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'j', {0b00010, 0, 0b00110, 0b00010, 0b00010, 0b10010, 0b01100}},
    {'k', {0b10000, 0b10000, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010}},
    {'l', {0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'m', {0, 0, 0b11010, 0b10101, 0b10101, 0b10001, 0b10001}},
    {'n', {0, 0, 0b10110, 0b11001, 0b10001, 0b10001, 0b10001}},
    {'o', {0, 0, 0b01110, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'p', {0, 0, 0b11110, 0b10001, 0b11110, 0b10000, 0b10000}},
    {'q', {0, 0, 0b01101, 0b10011, 0b01111, 0b00001, 0b00001}},
    {'r', {0, 0, 0b10110, 0b11001, 0b10000, 0b10000, 0b10000}},
    {'s', {0, 0, 0b01110, 0b10000, 0b01110, 0b00001, 0b11110}},
    {'t', {0b01000, 0b01000, 0b11100, 0b01000, 0b01000, 0b01001, 0b00110}},
    {'u', {0, 0, 0b10001, 0b10001, 0b10001, 0b10011, 0b01101}},
    {'v', {0, 0, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    {'w', {0, 0, 0b10001, 0b10001, 0b10101, 0b10101, 0b01010}},
    {'x', {0, 0, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001}},
    {'y', {0, 0, 0b10001, 0b10001, 0b01111, 0b00001, 0b01110}},
    {'z', {0, 0, 0b11111, 0b00010, 0b00100, 0b01000, 0b11111}},
};

// Glyphs is indexed by character code and starts zeroed, so a code without a kFont entry, such as
// the space, shows as a cell of unlit dots. Once the table is built, Lock must be held around
// access to Glyphs.
struct TGlyphTable {
  std::mutex Lock;
  std::array<TVrMatrix::TGlyph, 256> Glyphs{};
  TGlyphTable() {
    // Going through unsigned char keeps the index from turning negative where plain char is
    // signed.
    for (const TFontEntry& e : kFont) Glyphs[static_cast<unsigned char>(e.Code)] = e.Rows;
  }
};

// The local static is built once, on the first call, even if several threads arrive together, so
// no caller sees a half-filled table.
TGlyphTable& Table() {
  static TGlyphTable table;
  return table;
}

constexpr int kDotCols = 5;
constexpr int kDotRows = 7;

}  // namespace

TVrMatrix::TVrMatrix(QWidget* parent)
    : QWidget(parent), PaletteLow(clGray), PaletteHigh(clNavy), Color(clSilver) {
  // Qt skips erasing the background for this widget, so paintEvent has to cover the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Codes outside 0 to 255 are ignored. No display is repainted from here, so a new glyph appears at
// a display's next paint.
void TVrMatrix::DefineChar(int code, const TGlyph& rows) {
  if (code < 0 || code > 255) return;
  std::lock_guard<std::mutex> lock(Table().Lock);
  Table().Glyphs[static_cast<std::size_t>(code)] = rows;
}

// Returns a copy, so the lock is already released when the caller draws with it. An out-of-range
// code yields a blank glyph.
TVrMatrix::TGlyph TVrMatrix::Glyph(int code) {
  if (code < 0 || code > 255) return {};
  std::lock_guard<std::mutex> lock(Table().Lock);
  return Table().Glyphs[static_cast<std::size_t>(code)];
}

void TVrMatrix::SetText(const QString& text) {
  if (text == FText) return;
  FText = text;
  update();
}

void TVrMatrix::SetLeds(int count) {
  // At least one cell is kept: with 0, the column count in paintEvent would be 0 * 5 - 1 = -1 and
  // the pitch negative.
  FLeds = std::max(1, count);
  update();
}

void TVrMatrix::SetAlignment(TAlignment alignment) {
  FAlignment = alignment;
  update();
}

std::vector<int> TVrMatrix::Cells() const {
  std::vector<int> cells(static_cast<std::size_t>(FLeds), ' ');
  const int n = std::min<int>(static_cast<int>(FText.size()), FLeds);
  // With 8 cells, "12.5" has n = 4 and starts at cell 4 when right-justified, leaving cells 0 to 3
  // as spaces. A text of 8 or more characters starts at cell 0 under either alignment.
  const int first = FAlignment == TAlignment::vaRightJustify ? FLeds - n : 0;
  for (int i = 0; i < n; ++i) {
    const char16_t u = FText.at(i).unicode();
    // The glyph table ends at 255, so higher UTF-16 units become '?'. A character stored as a
    // surrogate pair counts as two units and takes two cells.
    cells[static_cast<std::size_t>(first + i)] = u < 256 ? u : '?';
  }
  return cells;
}

void TVrMatrix::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF outer = QRectF(rect());
  p.fillRect(rect(), Color);

  // Raised outer and lowered inner bevel, one pixel each.
  const QColor light = Color.lighter(150);
  const QColor dark = Color.darker(160);
  // The half-pixel offsets put each line on the centre of its pixel row or column, so a one-pixel
  // pen stays inside the rectangle.
  auto bevel = [&p](const QRectF& r, const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(QPen(topLeft, 1));
    p.drawLine(QPointF(r.left() + 0.5, r.bottom() - 0.5), QPointF(r.left() + 0.5, r.top() + 0.5));
    p.drawLine(QPointF(r.left() + 0.5, r.top() + 0.5), QPointF(r.right() - 0.5, r.top() + 0.5));
    p.setPen(QPen(bottomRight, 1));
    p.drawLine(QPointF(r.right() - 0.5, r.top() + 0.5), QPointF(r.right() - 0.5, r.bottom() - 0.5));
    p.drawLine(QPointF(r.right() - 0.5, r.bottom() - 0.5), QPointF(r.left() + 0.5, r.bottom() - 0.5));
  };
  bevel(outer, light, dark);
  bevel(outer.adjusted(1, 1, -1, -1), dark, light);

  // Inside the bevels and a two-pixel space: the dot field.
  const QRectF field = outer.adjusted(4, 4, -4, -4);
  // A widget 8 pixels or less in width or height has no room for dots and keeps just its
  // background and bevels.
  if (field.width() <= 0 || field.height() <= 0) return;
  // One blank dot column between cells.
  const int cols = FLeds * kDotCols + (FLeds - 1);
  // The smaller pitch wins, so the dots stay square and the whole grid fits. At 138x32 with 8
  // cells the field is 130x24 and cols is 47: 130 / 47 is about 2.77 and 24 / 7 about 3.43, so the
  // width decides.
  const double pitch = std::min(field.width() / cols, field.height() / kDotRows);
  const double dot = pitch * 0.78;
  // The grid is centred in the space left over; in that example about 4.6 pixels of height remain,
  // half above and half below.
  const double x0 = field.left() + (field.width() - pitch * cols) / 2.0;
  const double y0 = field.top() + (field.height() - pitch * kDotRows) / 2.0;
  const double radius = dot * 0.25;

  QPainterPath on;
  QPainterPath off;
  const std::vector<int> cells = Cells();
  for (int c = 0; c < FLeds; ++c) {
    const TGlyph g = Glyph(cells[static_cast<std::size_t>(c)]);
    for (int row = 0; row < kDotRows; ++row) {
      for (int col = 0; col < kDotCols; ++col) {
        // A cell advances 6 columns, its 5 dots and the blank one, so dot column 3 of cell 2 lies
        // in grid column 2 * 6 + 3 = 15. Adding half of pitch minus dot centres the dot in its
        // square.
        const QRectF r(x0 + (c * (kDotCols + 1) + col) * pitch + (pitch - dot) / 2.0,
                       y0 + row * pitch + (pitch - dot) / 2.0, dot, dot);
        // Column 0 needs bit 4 and column 4 needs bit 0, hence the reversed shift. Row 1 of '1' is
        // 01100: column 0 shifts by 4 and gives 0, column 1 shifts by 3 and gives 1.
        const bool lit = (g[static_cast<std::size_t>(row)] >> (kDotCols - 1 - col)) & 1;
        (lit ? on : off).addRoundedRect(r, radius, radius);
      }
    }
  }
  // Switched on only now, so the bevel lines above stay crisp while the rounded dots are smoothed.
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.fillPath(off, PaletteLow);
  p.fillPath(on, PaletteHigh);
}

}  // namespace grendalux
