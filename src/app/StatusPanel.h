#pragma once
// Status bar panel 0: its text drawn at 2,2 on a background of the link state's colour.

#include <QColor>
#include <QString>
#include <QWidget>

namespace grendalux {

class TStatusPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TStatusPanel(QWidget* parent = nullptr);
  void SetText(const QString& text);
  [[nodiscard]] QString Text() const { return FText; }
  void SetColor(const QColor& color);
  [[nodiscard]] QColor Color() const { return FColor; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString FText;
  QColor FColor;
};

}  // namespace grendalux
