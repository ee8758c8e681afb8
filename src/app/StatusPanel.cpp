#include "app/StatusPanel.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace grendalux {

TStatusPanel::TStatusPanel(QWidget* parent) : QWidget(parent) {
  FColor = palette().color(QPalette::Button);
}

void TStatusPanel::SetText(const QString& text) {
  FText = text;
  update();
}

void TStatusPanel::SetColor(const QColor& color) {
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
  const qreal minPoint = 6.0;
  while (f.pointSizeF() > minPoint && QFontMetrics(f).horizontalAdvance(FText) > textRect.width())
    f.setPointSizeF(std::max(minPoint, f.pointSizeF() - 0.5));
  p.setFont(f);
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             QFontMetrics(f).elidedText(FText, Qt::ElideRight, textRect.width()));
}

}  // namespace grendalux
