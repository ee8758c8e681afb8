/*
 * Paints the data set list's entries and sets up the list for it. StyleDataSetList installs the
 * delegate; for each entry, paint looks up the data set by row, takes its first line colour and
 * asks DataSetItemLook for the fill and text colours.
 */
#include "app/DataSetListDelegate.h"

#include "app/TDataSetList.h"
#include "app/VclColors.h"
#include "record/uDataSet.h"

#include <QPainter>

#include <algorithm>

namespace grendalux {

bool IsColorLight(unsigned color) {
  // Strictly above: 0x00F1F1F1 (241 three times) is light, 0x0000FFFF is not, as its blue is 0.
  return (color & 0xFF) > 240 && ((color >> 8) & 0xFF) > 240 && ((color >> 16) & 0xFF) > 240;
}

TItemLook DataSetItemLook(unsigned color, bool selected, bool enabled) {
  const QColor c = ColorFromBGR(color);
  const bool light = IsColorLight(color);
  // A disabled list (while recording) is silver whatever is selected.
  if (!enabled) return {clSilver, c};
  // Selecting swaps the pair: 0x000000FF gives red text on white, then white text on red. A light
  // colour gets black as its partner, since it would vanish against white.
  if (selected) return {c, light ? clBlack : clWhite};
  return {light ? clBlack : clWhite, c};
}

TDataSetListDelegate::TDataSetListDelegate(TDataSetList* list)
    : QStyledItemDelegate(list), FList(list) {}

void TDataSetListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const TDataSet* dataSet = FList->DataSet(index.row());
  // A row without a data set counts as black.
  const unsigned color = dataSet ? dataSet->Rec.LineColors[0] : 0;
  const bool selected = option.state.testFlag(QStyle::State_Selected);
  const bool enabled = option.state.testFlag(QStyle::State_Enabled) && FList->isEnabled();
  const TItemLook look = DataSetItemLook(color, selected, enabled);
  painter->save();
  painter->fillRect(option.rect, look.Fill);
  painter->setPen(look.Text);
  painter->setFont(option.font);
  painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
  if (option.state.testFlag(QStyle::State_HasFocus) && FList->hasFocus()) {
    // Keyboard users need to see where they are.
    painter->setPen(QPen(look.Text, 1, Qt::DotLine));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so it is
    // shrunk to stay inside the entry.
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
  }
  painter->restore();
}

QSize TDataSetListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  // 13 pixels, unless the font needs more on this desktop.
  s.setHeight(std::max(13, QFontMetrics(option.font).height()));
  return s;
}

void StyleDataSetList(TDataSetList* list) {
  QFont font = list->font();
  font.setBold(true);
  font.setPointSize(8);
  list->setFont(font);
  QPalette pal = list->palette();
  pal.setColor(QPalette::Base, clWhite);
  // The disabled group has its own base colour; without this the area around the entries could
  // change when the list is disabled.
  pal.setColor(QPalette::Disabled, QPalette::Base, clWhite);
  list->setPalette(pal);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setUniformItemSizes(true);
  // Parented to the list, which frees it; the view itself does not own a delegate.
  list->setItemDelegate(new TDataSetListDelegate(list));
}

}  // namespace grendalux
