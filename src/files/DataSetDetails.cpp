/*
 * Turns a data set's creation time and size into display lines, and a delimiter's list index into
 * a save dialog filter.
 */
#include "files/DataSetDetails.h"

#include "core/NumberFormat.h"

namespace grendalux {

QString CreatedText(const TSystemTime& c) {
  return QStringLiteral("Created on: %1/%2/%3 at %4:%5")
      .arg(c.wMonth)
      .arg(c.wDay)
      .arg(c.wYear)
      .arg(c.wHour)
      .arg(c.wMinute);
}

QString SizeText(std::int32_t pointCount, std::int32_t lastTime) {
  // The time comes in milliseconds: 27500 shows as 27.5.
  const double seconds = lastTime == 0 ? 0.0 : static_cast<double>(lastTime) / 1000.0;
  return QStringLiteral("Size: %1 Points, %2 Seconds").arg(pointCount).arg(FormatFixed(seconds, 1));
}

QString DelimiterFilter(int index) {
  // An index outside the list, such as -1 or 4, falls back to entry 0, Tab.
  if (index < 0 || index >= static_cast<int>(kDelimiterChoices.size())) index = 0;
  const TDelimiterChoice& d = kDelimiterChoices[static_cast<std::size_t>(index)];
  return QLatin1String(d.Filter) + QLatin1String("|*") + QLatin1String(d.Extension);
}

}  // namespace grendalux
