#pragma once
// The main window's status bar: panel 0 (the link state on its colour), panel 1 (graph
// cursors, read-outs, hints) and panel 2 (the version). Other features add panels of their
// own beside these.

#include <QColor>
#include <QObject>
#include <QString>

class QLabel;
class QStatusBar;

namespace grendalux {

class TStatusPanel;

inline constexpr const char kVersionPanelText[] = "Grendalux V2.52     ";
inline constexpr int kStatusPanel0Width = 225;
inline constexpr int kStatusPanel1Width = 200;
inline constexpr int kStatusPanel2MinWidth = 50;

class TStatusBarController : public QObject {
  Q_OBJECT

 public:
  // Builds the three panels into `bar`.
  explicit TStatusBarController(QStatusBar& bar, QObject* parent = nullptr);

  // `widen`: a text longer than the panel's own width widens it as far as the bar has room
  // (the wait for a lost meter, with its time), rather than being squeezed.
  void SetText(int panel, const QString& text, bool widen = false);
  [[nodiscard]] QString Text(int panel) const;
  // Panel 0's background.
  void SetColor(const QColor& color);
  // The long explanation of panel 0, shown as the bar's tool tip.
  void SetHint(const QString& hint);
  [[nodiscard]] QString Hint() const;
  // A text for panel 1 that may be wider than it: shown whole in the panel's tool tip too.
  void SetLongText(const QString& text);
  // A control's status tip over panel 1 while the pointer rests on it; empty: the panel's own
  // text again.
  void ShowTip(const QString& tip);

 private:
  void FitPanel1();

  QStatusBar& FBar;
  TStatusPanel* FPanel0 = nullptr;
  QLabel* FPanel1 = nullptr;
  QLabel* FPanel2 = nullptr;
  QString FPanel1Text;  // panel 1's own text while a status tip covers it
  bool FShowingTip = false;
};

}  // namespace grendalux
