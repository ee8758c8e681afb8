#pragma once
// How the data set list looks: each entry in its data set's own colour.

#include <QColor>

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

// White, bold 8-point entries, one selected at a time.
void StyleDataSetList(TDataSetList* list);

}  // namespace grendalux
