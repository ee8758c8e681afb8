/*
 * Builds the text by page, with ReadoutDecimals giving both the precision and, through -1, the
 * pages that stay empty.
 */
#include "plot/CursorReadout.h"

#include "core/NumberFormat.h"
#include "plot/GraphScale.h"

#include <array>

namespace grendalux {

int ReadoutDecimals(int page) {
  static constexpr std::array<int, 5> kDecimals = {2, 2, 0, 3, 1};
  if (page < 0 || page >= static_cast<int>(kDecimals.size())) return -1;
  return kDecimals[static_cast<std::size_t>(page)];
}

QString CursorReadout(int page, double y, double x) {
  QString time = QStringLiteral(", ") + FormatFixed(x, 2) + QStringLiteral(" seconds  ");
  // Tested before the decimals, so the custom page keeps its time whatever ReadoutDecimals
  // returns.
  if (page == kCustomGraph) return time;
  const int decimals = ReadoutDecimals(page);
  if (decimals < 0) return {};
  // The check above has limited page to 0 to 4 before it becomes an index.
  const QString unit =
      QString::fromLatin1(GraphAxisLabels[static_cast<std::size_t>(page)]).toLower();
  return FormatFixed(y, decimals) + QLatin1Char(' ') + unit + time;
}

}  // namespace grendalux
