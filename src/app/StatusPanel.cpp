#include "app/StatusPanel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace grendalux {

TStatusPanel::TStatusPanel(QWidget* parent) : QWidget(parent) {
  FColor = palette().color(QPalette::Button);
  // It fills its whole rectangle: the status bar below need not be drawn first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// A live link sets these with every reading, mostly to what they already are.
void TStatusPanel::SetText(const QString& text) {
  if (text == FText) return;
  FText = text;
  update();
}

void TStatusPanel::SetColor(const QColor& color) {
  if (color == FColor) return;
  FColor = color;
  update();
}

QSize TStatusPanel::sizeHint() const { return {225, fontMetrics().height() + 4}; }

void TStatusPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), FColor);
  // The sunken frame of a status bar panel.
  p.setPen(palette().color(QPalette::Mid));
  p.drawLine(rect().topLeft(), rect().topRight());
  p.drawLine(rect().topLeft(), rect().bottomLeft());
  p.setPen(palette().color(QPalette::Light));
  p.drawLine(rect().bottomLeft(), rect().bottomRight());
  p.drawLine(rect().topRight(), rect().bottomRight());
  // Dark text on the light link colours; light text if the desktop's button face is dark.
  p.setPen(FColor.lightness() < 110 ? Qt::white : Qt::black);
  const QRect textRect = rect().adjusted(2, 2, -2, 0);
  // The link texts ("Receiving Data... Tolvandrimeter V1.18") must be read whole: a
  // font a little smaller than the desktop's fits them into the panel's fixed width.
  QFont f = font();
  {
    // Laid out once, measured and drawn: the text changes with every reading while recording.
    QTextLayout layout(FText, f, this);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1e6);
    layout.endLayout();
    if (line.isValid() && line.naturalTextWidth() <= textRect.width()) {
      layout.draw(
          &p, QPointF(textRect.left(), textRect.top() + (textRect.height() - line.height()) / 2));
      return;
    }
  }
  const qreal minPoint = 6.0;
  bool fits = false;
  while (!fits && f.pointSizeF() > minPoint) {
    f.setPointSizeF(std::max(minPoint, f.pointSizeF() - 0.5));
    fits = QFontMetrics(f).horizontalAdvance(FText) <= textRect.width();
  }
  p.setFont(f);
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             fits ? FText : QFontMetrics(f).elidedText(FText, Qt::ElideRight, textRect.width()));
}

}  // namespace grendalux
