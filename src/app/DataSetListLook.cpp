/*
 * Chooses the colours of a data set's entry from its line colour and state, and gives the list
 * widget its font, palette and selection mode. It installs no delegate, so the drawing is left to
 * the list's owner.
 */
#include "app/DataSetListLook.h"

#include "app/DataSetList.h"
#include "app/Palette.h"

namespace grendalux {

bool IsColorLight(unsigned color) {
  return (color & 0xFF) > 240 && ((color >> 8) & 0xFF) > 240 && ((color >> 16) & 0xFF) > 240;
}

TItemLook DataSetItemLook(unsigned color, bool selected, bool enabled) {
  const QColor c = ColorFromBGR(color);
  const bool light = IsColorLight(color);
  // A disabled list (while recording) is silver whatever is selected.
  if (!enabled) return {clSilver, c};
  if (selected) return {c, light ? clBlack : clWhite};
  // Light colours stand on black: 0x00FFFFFF gives white text on a black fill.
  return {light ? clBlack : clWhite, c};
}

void StyleDataSetList(TDataSetList* list) {
  QFont font = list->font();
  font.setBold(true);
  font.setPointSize(8);
  list->setFont(font);
  QPalette pal = list->palette();
  pal.setColor(QPalette::Base, clWhite);
  pal.setColor(QPalette::Disabled, QPalette::Base, clWhite);
  list->setPalette(pal);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setUniformItemSizes(true);
}

}  // namespace grendalux
