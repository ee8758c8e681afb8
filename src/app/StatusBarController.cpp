/*
 * Builds the three status bar panels and decides which text each shows and how wide it is. Panel 0
 * can widen on request, while panel 1 is fitted to its text at each change. Panel 1 has two
 * layers: its own text is remembered in a field, and a status tip may cover it for a while. Texts
 * that arrive under a tip are stored and appear once an empty tip uncovers them.
 */
#include "app/StatusBarController.h"

#include "app/Palette.h"
#include "app/StatusPanel.h"

#include <QLabel>
#include <QStatusBar>

#include <algorithm>

namespace grendalux {

TStatusBarController::TStatusBarController(QStatusBar& bar, QObject* parent)
    : QObject(parent), FBar(bar) {
  FBar.setObjectName(QStringLiteral("sbMainStatusBar"));
  FBar.setSizeGripEnabled(true);
  FPanel0 = new TStatusPanel(&FBar);
  FPanel0->setObjectName(QStringLiteral("sbPanel0"));
  FPanel0->setFixedWidth(kStatusPanel0Width);
  FPanel0->SetColor(clBtnFace());
  FPanel1 = new QLabel(&FBar);
  FPanel1->setObjectName(QStringLiteral("sbPanel1"));
  FPanel1->setFixedWidth(kStatusPanel1Width);
  FPanel1->setFrameShape(QFrame::StyledPanel);
  FPanel1->setFrameShadow(QFrame::Sunken);
  FPanel2 = new QLabel(QLatin1String(kVersionPanelText), &FBar);
  FPanel2->setObjectName(QStringLiteral("sbPanel2"));
  FPanel2->setMinimumWidth(kStatusPanel2MinWidth);
  FPanel2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FPanel2->setFrameShape(QFrame::StyledPanel);
  FPanel2->setFrameShadow(QFrame::Sunken);
  // Permanent widgets are never hidden by the status bar's own messages.
  FBar.addPermanentWidget(FPanel0, 0);
  FBar.addPermanentWidget(FPanel1, 0);
  FBar.addPermanentWidget(FPanel2, 1);
}

void TStatusBarController::SetText(int panel, const QString& text, bool widen) {
  switch (panel) {
    case 0: {
      FPanel0->SetText(text);
      // The link texts keep the panel's own width.
      int width = kStatusPanel0Width;
      if (widen) {
        const int wanted = FPanel0->fontMetrics().horizontalAdvance(text) + 8;
        // Leaves space for the other two panels and 40 pixels more. In a bar 800 wide the room is
        // 800 - 200 - 50 - 40 = 510: a text needing 300 gets 300, one needing 600 gets 510. If the
        // room falls below 225, the normal width still holds.
        const int room = FBar.width() - kStatusPanel1Width - kStatusPanel2MinWidth - 40;
        width = std::max(width, std::min(wanted, room));
      }
      FPanel0->setFixedWidth(width);
      break;
    }
    case 1:
      FPanel1Text = text;
      // While a tip is showing, the label is left alone; ShowTip restores the stored text later.
      if (!FShowingTip) {
        FPanel1->setText(text);
        FitPanel1();
      }
      break;
    case 2:
      FPanel2->setText(text);
      break;
    default:
      break;
  }
}

QString TStatusBarController::Text(int panel) const {
  switch (panel) {
    case 0:
      return FPanel0->Text();
    case 1:
      // The panel's own text, even while the label shows a tip.
      return FPanel1Text;
    case 2:
      return FPanel2->text();
    default:
      return {};
  }
}

void TStatusBarController::SetColor(const QColor& color) { FPanel0->SetColor(color); }

void TStatusBarController::SetHint(const QString& hint) { FBar.setToolTip(hint); }

QString TStatusBarController::Hint() const { return FBar.toolTip(); }

void TStatusBarController::SetLongText(const QString& text) {
  SetText(1, text);
  FPanel1->setToolTip(text);
}

void TStatusBarController::ShowTip(const QString& tip) {
  FShowingTip = !tip.isEmpty();
  FPanel1->setText(FShowingTip ? tip : FPanel1Text);
  FPanel1->setToolTip(FShowingTip ? tip : QString());
  FitPanel1();
}

void TStatusBarController::FitPanel1() {
  // A text wider than the panel (a hint, the XY view's read-out) widens it while shown, as
  // far as the status bar allows.
  const QString text = FPanel1->text();
  const int wanted = FPanel1->fontMetrics().horizontalAdvance(text) +
                     FPanel1->contentsMargins().left() + FPanel1->contentsMargins().right() +
                     2 * FPanel1->frameWidth() + 8;
  // Uses panel 0's present width, which may be widened. With a bar of 800 and panel 0 at 225, the
  // room is 800 - 225 - 50 - 40 = 485.
  const int room = FBar.width() - FPanel0->width() - kStatusPanel2MinWidth - 40;
  FPanel1->setFixedWidth(text.isEmpty() ? kStatusPanel1Width
                                        : std::max(kStatusPanel1Width, std::min(wanted, room)));
}

}  // namespace grendalux
