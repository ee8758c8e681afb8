/*
 * Draws a text as rows of lit and unlit dots, one 5x7 cell per character. Setters store the value
 * and ask for a repaint; paintEvent draws a cached background, already holding the bevels and a
 * blank cell at each place, and puts the pictures of the other characters on top.
 * RebuildBackground renews the grid, dot sprites and cell pictures together when size, colours or
 * cell count change. The glyph table is shared by all the widgets and guarded by a lock.
 */
#include "app/LedMatrix.h"

#include "app/Palette.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <mutex>

namespace grendalux {
namespace {

// Seven rows from top to bottom; the low five bits of each are its dots, the highest of them being
// the leftmost.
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

// Indexed by character code. Codes the font doesn't list, the space among them, keep all-zero rows
// and show as unlit dots.
struct TGlyphTable {
  std::mutex Lock;
  std::array<TVrMatrix::TGlyph, 256> Glyphs{};
  TGlyphTable() {
    // Plain char may be signed; the cast keeps codes above 127 from turning into negative indexes.
    for (const TFontEntry& e : kFont) Glyphs[static_cast<unsigned char>(e.Code)] = e.Rows;
  }
};

TGlyphTable& Table() {
  // Created on first use, which the language makes safe against two threads arriving at once.
  static TGlyphTable table;
  return table;
}

constexpr int kDotCols = 5;
constexpr int kDotRows = 7;

}  // namespace

TVrMatrix::TVrMatrix(QWidget* parent)
    : QWidget(parent), PaletteLow(clGray), PaletteHigh(clNavy), Color(clSilver) {
  // Tells Qt not to erase the widget before painting, which avoids flicker. In return paintEvent
  // has to cover each pixel, which the background pixmap does.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TVrMatrix::DefineChar(int code, const TGlyph& rows) {
  // Codes outside the table are ignored here and read as an empty glyph in Glyph.
  if (code < 0 || code > 255) return;
  std::lock_guard<std::mutex> lock(Table().Lock);
  Table().Glyphs[static_cast<std::size_t>(code)] = rows;
}

TVrMatrix::TGlyph TVrMatrix::Glyph(int code) {
  if (code < 0 || code > 255) return {};
  std::lock_guard<std::mutex> lock(Table().Lock);
  // Returns a copy, so the lock is free again before the caller starts drawing.
  return Table().Glyphs[static_cast<std::size_t>(code)];
}

void TVrMatrix::SetText(const QString& text) {
  // Setting the same text again costs no repaint.
  if (text == FText) return;
  FText = text;
  update();
}

void TVrMatrix::SetLeds(int count) {
  // At least one cell: Grid and Cells count on it, as zero would make the width per cell
  // meaningless.
  FLeds = std::max(1, count);
  update();
}

void TVrMatrix::SetAlignment(TAlignment alignment) {
  FAlignment = alignment;
  update();
}

// Gives the character code for each cell, with spaces where the text doesn't reach. With 8 cells,
// a right-justified "12.5" has n = 4 and first = 4, so it fills cells 4 to 7. A text that is too
// long loses its end under either alignment.
std::vector<int> TVrMatrix::Cells() const {
  std::vector<int> cells(static_cast<std::size_t>(FLeds), ' ');
  const int n = std::min<int>(static_cast<int>(FText.size()), FLeds);
  const int first = FAlignment == TAlignment::vaRightJustify ? FLeds - n : 0;
  for (int i = 0; i < n; ++i) {
    const char16_t u = FText.at(i).unicode();
    // The glyph table ends at 255; anything above shows as a question mark.
    cells[static_cast<std::size_t>(first) + static_cast<std::size_t>(i)] = u < 256 ? u : '?';
  }
  return cells;
}

// The dot grid in device pixels: whole-pixel dots and spacing keep every dot the same size
// and sharp at any scale.
TVrMatrix::TGrid TVrMatrix::Grid(const QSize& device, qreal dpr) const {
  TGrid g;
  const int inset = static_cast<int>(std::lround(4 * dpr));  // two bevels and a space of two
  const int w = device.width() - 2 * inset;
  const int h = device.height() - 2 * inset;
  const int cells = FLeds;
  // A cell gap of about a third of a dot pitch.
  const double perWidth = kDotCols * cells + (cells - 1) * 0.34;
  // The pitch is the largest whole number of pixels that fits both ways. For 8 cells on 200 by 40
  // pixels at scale 1, w is 192 and h is 32; 192 / 42.38 = 4.53 and 32 / 7 = 4.57, so the pitch is
  // 4.
  g.Pitch =
      std::max(1, static_cast<int>(std::min(w / perWidth, static_cast<double>(h) / kDotRows)));
  g.Dot = std::max(1, static_cast<int>(std::lround(g.Pitch * 0.72)));
  // Leaves at least one pixel between dots as soon as the pitch has room for it; at pitch 4 a dot
  // is 3 pixels.
  if (g.Pitch >= 2) g.Dot = std::min(g.Dot, g.Pitch - 1);
  const int dotsWidth = kDotCols * cells * g.Pitch;
  // Shares the width left over by rounding the pitch down among the cell gaps, up to one pitch
  // each: (192 - 160) / 7 gives 4. A single cell has no gap, which also avoids dividing by zero.
  g.Gap = cells > 1 ? std::clamp((w - dotsWidth) / (cells - 1), 0, g.Pitch) : 0;
  // The last dot needs no space after it, so that is taken off before centring: 160 + 28 - 1 =
  // 187.
  const int total = dotsWidth + (cells - 1) * g.Gap - (g.Pitch - g.Dot);
  const int totalH = kDotRows * g.Pitch - (g.Pitch - g.Dot);
  // Centres the dots; in the example X0 = 4 + 5 / 2 = 6. When they are wider than the room, they
  // start at the inset instead of left of it.
  g.X0 = inset + std::max(0, (w - total) / 2);
  g.Y0 = inset + std::max(0, (h - totalH) / 2);
  return g;
}

QPixmap TVrMatrix::DotSprite(int size, const QColor& dot) const {
  QPixmap sprite(size, size);
  // The sprite is opaque: the rounded corners blend into the panel colour here, once, and not at
  // each drawing.
  sprite.fill(Color);
  QPainter p(&sprite);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(dot);
  // Below 4 pixels rounding would only blur the dot, so it stays square; a dot of 8 gets a radius
  // of 2.
  const double r = size >= 4 ? size * 0.25 : 0.0;
  p.drawRoundedRect(QRectF(0, 0, size, size), r, r);
  return sprite;
}

void TVrMatrix::RebuildBackground(const QSize& device, qreal dpr) {
  FBackground = QPixmap(device);
  FBackground.fill(Color);
  QPainter p(&FBackground);
  // Raised outer and lowered inner bevel.
  const int b = std::max(1, static_cast<int>(std::lround(dpr)));
  const QColor light = Color.lighter(150);
  const QColor dark = Color.darker(160);
  auto bevel = [&p, b](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    p.fillRect(QRect(r.left(), r.top(), r.width(), b), topLeft);
    p.fillRect(QRect(r.left(), r.top(), b, r.height()), topLeft);
    // bottom() is the last row inside the rectangle, so a strip b pixels high starts at bottom() -
    // b + 1.
    p.fillRect(QRect(r.left(), r.bottom() - b + 1, r.width(), b), bottomRight);
    p.fillRect(QRect(r.right() - b + 1, r.top(), b, r.height()), bottomRight);
  };
  const QRect all(QPoint(0, 0), device);
  bevel(all, light, dark);
  bevel(all.adjusted(b, b, -b, -b), dark, light);

  // The order matters from here on: the sprites take their size from the grid, and CellPicture
  // uses both.
  FGrid = Grid(device, dpr);
  FOnSprite = DotSprite(FGrid.Dot, PaletteHigh);
  FOffSprite = DotSprite(FGrid.Dot, PaletteLow);
  // The pictures were made with the former grid and colours, so they must go before the first new
  // one is drawn.
  FCells.clear();
  // Blank cells become part of the background, so paintEvent can skip spaces.
  for (int c = 0; c < FLeds; ++c) p.drawPixmap(DotPos(c, 0, 0), CellPicture(' '));
  // Records what the pictures were made for; paintEvent compares these to decide on the next
  // rebuild.
  FCacheSize = device;
  FCacheColors = {PaletteLow, PaletteHigh, Color};
  FCacheLeds = FLeds;
}

QPoint TVrMatrix::DotPos(int cell, int row, int col) const {
  // Top left corner of a dot in device pixels. With pitch 4, gap 4 and X0 6, column 1 of cell 2
  // lies at 6 + 11 * 4 + 2 * 4 = 58.
  return {FGrid.X0 + (cell * kDotCols + col) * FGrid.Pitch + cell * FGrid.Gap,
          FGrid.Y0 + row * FGrid.Pitch};
}

void TVrMatrix::paintEvent(QPaintEvent*) {
  const qreal dpr = devicePixelRatioF();
  const QSize device(static_cast<int>(std::lround(width() * dpr)),
                     static_cast<int>(std::lround(height() * dpr)));
  if (device.isEmpty()) return;
  const std::array<QColor, 3> colors{PaletteLow, PaletteHigh, Color};
  // Text and alignment are missing from this test because nothing cached depends on them.
  if (FBackground.isNull() || FCacheSize != device || FCacheColors != colors ||
      FCacheLeds != FLeds) {
    RebuildBackground(device, dpr);
  }

  QPainter p(this);
  // Paint in device pixels.
  p.scale(1.0 / dpr, 1.0 / dpr);
  // The scaling above undoes Qt's own, so one pixel of a pixmap lands on one pixel of the screen
  // and the dots stay sharp.
  p.drawPixmap(0, 0, FBackground);
  const std::vector<int> cells = Cells();
  for (int c = 0; c < FLeds; ++c) {
    const int code = cells[static_cast<std::size_t>(c)];
    if (code != ' ') p.drawPixmap(DotPos(c, 0, 0), CellPicture(code));
  }
}

// Draws a character's cell on first use and keeps it until the next rebuild, so repainting a
// changed text is mostly copying. It needs the grid and both sprites to be up to date.
const QPixmap& TVrMatrix::CellPicture(int code) {
  auto it = FCells.find(code);
  if (it != FCells.end()) return it->second;
  // From the first dot to the end of the last, without the space after it: 4 * 4 + 3 = 19 pixels
  // at pitch 4 and dot 3.
  const int w = (kDotCols - 1) * FGrid.Pitch + FGrid.Dot;
  const int h = (kDotRows - 1) * FGrid.Pitch + FGrid.Dot;
  QPixmap cell(std::max(1, w), std::max(1, h));
  cell.fill(Color);
  {
    // The inner block ends the painter before the pixmap is moved into the map.
    QPainter p(&cell);
    const TGlyph g = Glyph(code);
    for (int row = 0; row < kDotRows; ++row) {
      const std::uint8_t bits = g[static_cast<std::size_t>(row)];
      for (int col = 0; col < kDotCols; ++col) {
        // Column 0 is bit 4: a row of 0b10000 shifted right by 4 leaves 1 and lights the leftmost
        // dot.
        const bool lit = ((bits >> (kDotCols - 1 - col)) & 1) != 0;
        p.drawPixmap(QPoint(col * FGrid.Pitch, row * FGrid.Pitch), lit ? FOnSprite : FOffSprite);
      }
    }
  }
  return FCells.emplace(code, std::move(cell)).first->second;
}

}  // namespace grendalux
