/*
 * Formats analysis results as text: the summary lines of a battery test and a table of load steps.
 * Measured figures go through Fixed, so a missing one becomes a dash. StepTableText joins the
 * cells from StepTableHeader and StepTableRow into one delimited text.
 */
#include "files/ResultTexts.h"

#include "analysis/Readings.h"
#include "analysis/StatsTable.h"

namespace grendalux {

namespace {

// A dash where there is no figure, as in the statistics table.
QString Fixed(double value, int decimals, const QLocale& locale) {
  if (!analysis::IsReading(value)) return QStringLiteral("-");
  return locale.toString(value, 'f', decimals);
}

}  // namespace

QStringList BatterySummaryLines(const analysis::TBatterySummary& s, const QLocale& locale) {
  QStringList lines;
  lines << QStringLiteral("Battery test: %1 Ah, %2 Wh in %3 s")
               .arg(Fixed(s.CapacityAh, 3, locale), Fixed(s.CapacityWh, 2, locale),
                    Fixed(s.DurationS, 1, locale));
  lines << QStringLiteral("Mean: %1 V, %2 A, %3 W")
               .arg(Fixed(s.MeanVolts, 2, locale), Fixed(s.MeanAmps, 2, locale),
                    Fixed(s.MeanWatts, 2, locale));
  // The resistance is optional and may be read only once this test has passed; without it the line
  // says so in words instead of showing a dash.
  if (s.ResistanceMilliohm) {
    lines << QStringLiteral("Internal resistance: %1 mOhm (median of %2 load %3)")
                 .arg(Fixed(*s.ResistanceMilliohm, 1, locale))
                 .arg(s.ResistanceSteps)
                 .arg(s.ResistanceSteps == 1 ? QStringLiteral("step") : QStringLiteral("steps"));
  } else {
    lines << QStringLiteral("Internal resistance: none (no load step)");
  }
  // Added only when samples were damaged, so the list has three or four lines.
  if (s.DamagedSamples > 0) lines << DamagedSamplesNote(s.DamagedSamples);
  return lines;
}

// The eleven cells here and in StepTableRow match by position: a column added or moved in one must
// change in the other.
QStringList StepTableHeader() {
  return {QStringLiteral("Step"),        QStringLiteral("Start s"),    QStringLiteral("End s"),
          QStringLiteral("Volts V"),     QStringLiteral("Amps A"),     QStringLiteral("Watts W"),
          QStringLiteral("RPM"),         QStringLiteral("Thrust g"),   QStringLiteral("g/W"),
          QStringLiteral("Temp1 max C"), QStringLiteral("Temp2 max C")};
}

QStringList StepTableRow(const analysis::TStep& step, int number, const QLocale& locale) {
  return {QString::number(number),
          Fixed(step.Start, 3, locale),
          Fixed(step.End, 3, locale),
          Fixed(step.Volts, 3, locale),
          Fixed(step.Amps, 3, locale),
          Fixed(step.Watts, 2, locale),
          Fixed(step.Rpm, 0, locale),
          Fixed(step.Thrust, 1, locale),
          Fixed(step.GramsPerWatt, 3, locale),
          Fixed(step.Temp1Max, 1, locale),
          Fixed(step.Temp2Max, 1, locale)};
}

QString StepTableText(const std::vector<analysis::TStep>& steps, QChar delimiter,
                      const QLocale& locale) {
  // Numbers go without group separators: a reader splits the cells at the delimiter.
  QLocale plain = locale;
  // In an English locale 1234.5 with three decimals would otherwise read 1,234.500 and split in
  // two at a comma delimiter. Setting this on a copy leaves the caller's locale as it was.
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  QString text = StepTableHeader().join(delimiter) + QStringLiteral("\r\n");
  // Incremented before use, so the first row is step 1; an empty list gives just the header line.
  int number = 0;
  for (const analysis::TStep& step : steps)
    text += StepTableRow(step, ++number, plain).join(delimiter) + QStringLiteral("\r\n");
  return text;
}

}  // namespace grendalux
