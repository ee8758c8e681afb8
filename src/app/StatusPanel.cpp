#include "app/StatusPanel.h"

#include <QPainter>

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
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
             fontMetrics().elidedText(FText, Qt::ElideRight, textRect.width()));
}

}  // namespace grendalux
