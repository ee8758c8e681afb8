/*
 * Turns one range's statistics into a row of text, with matching column headers and a note on
 * left-out samples. Headers and cells are two separate lists tied together only by position, so a
 * column added, moved or removed in one needs the same change in the other. Number formatting is
 * left to the caller's function, which is called only for finite figures that are to be shown.
 */
#include "analysis/StatsTable.h"

#include <cmath>
#include <limits>

namespace grendalux {

const QStringList& StatsFigureHeaders() {
  static const QStringList headers{QStringLiteral("From s"),
                                   QStringLiteral("To s"),
                                   QStringLiteral("Duration s"),
                                   QStringLiteral("Samples"),
                                   QStringLiteral("V mean"),
                                   QStringLiteral("V min"),
                                   QStringLiteral("V max"),
                                   QStringLiteral("A mean"),
                                   QStringLiteral("A min"),
                                   QStringLiteral("A max"),
                                   QStringLiteral("W mean"),
                                   QStringLiteral("W min"),
                                   QStringLiteral("W max"),
                                   QStringLiteral("Charge Ah"),
                                   QStringLiteral("Energy Wh"),
                                   QStringLiteral("Meter Ah"),
                                   QStringLiteral("Meter Wh"),
                                   QStringLiteral("RPM mean"),
                                   QStringLiteral("Thrust mean g"),
                                   QStringLiteral("Thrust max g"),
                                   QStringLiteral("Temp1 max C"),
                                   QStringLiteral("Temp2 max C"),
                                   QStringLiteral("g/W")};
  return headers;
}

QStringList StatsFigureCells(const TRangeStats& s, const TNumberText& number) {
  // A figure needs three things to be written: the range overlaps the data, the caller's condition
  // holds, and the value is finite. The last test catches kNoFigure, which is NaN.
  const auto fix = [&s, &number](double v, int decimals, bool shown = true) {
    return s.Overlap && shown && std::isfinite(v) ? number(v, decimals) : QStringLiteral("-");
  };
  const bool pro = s.HasPro;
  // An absent ratio becomes NaN, so that fix turns it into a dash like other missing figures.
  const double gramsPerWatt = s.GramsPerWatt.value_or(std::numeric_limits<double>::quiet_NaN());
  return {fix(s.From, 3),
          fix(s.To, 3),
          fix(s.Duration(), 3),
          QString::number(s.Samples),
          fix(s[chVoltage].Mean, 3),
          fix(s[chVoltage].Min, 3),
          fix(s[chVoltage].Max, 3),
          fix(s[chCurrent].Mean, 3),
          fix(s[chCurrent].Min, 3),
          fix(s[chCurrent].Max, 3),
          fix(s[chWatts].Mean, 2),
          fix(s[chWatts].Min, 2),
          fix(s[chWatts].Max, 2),
          fix(s.ChargeAh, 4),
          fix(s.EnergyWh, 4),
          fix(s.MeterAh, 4),
          fix(s.MeterWh, 4),
          fix(s[chRPM].Mean, 0, pro),
          fix(s[chThrust].Mean, 1, pro),
          fix(s[chThrust].Max, 1, pro),
          fix(s[chTemp1].Max, 1, pro),
          fix(s[chTemp2].Max, 1, pro),
          fix(gramsPerWatt, 3, pro)};
}

QString DamagedSamplesNote(std::size_t count) {
  if (count == 0) return {};
  // The first arg fills %1 and the second %2, so 1 gives "1 sample" and 3 gives "3 samples".
  return QStringLiteral("Left out: %1 %2 with values that are not numbers (NaN or infinite)")
      .arg(count)
      .arg(count == 1 ? QStringLiteral("sample") : QStringLiteral("samples"));
}

}  // namespace grendalux
