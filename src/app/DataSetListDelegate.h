#pragma once
// Draws each entry of the data set list in its data set's own colour.

#include <QColor>
#include <QStyledItemDelegate>

namespace grendalux {

class TDataSetList;

// True when red, green and blue of a 0x00BBGGRR colour are all above 240.
[[nodiscard]] bool IsColorLight(unsigned color);

struct TItemLook {
  QColor Fill;
  QColor Text;
};
// The fill and text colours of an entry of colour `color` (0x00BBGGRR).
[[nodiscard]] TItemLook DataSetItemLook(unsigned color, bool selected, bool enabled);

class TDataSetListDelegate : public QStyledItemDelegate {
 public:
  explicit TDataSetListDelegate(TDataSetList* list);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                               const QModelIndex& index) const override;

 private:
  TDataSetList* FList;
};

// Gives the list its look: white, bold entries of fixed height drawn by the delegate.
void StyleDataSetList(TDataSetList* list);

}  // namespace grendalux
