#pragma once
// The battery summary and the step table as text: the lines the window shows and appends to
// a description, the table it copies and exports, and what `grendalux-cli` prints.

#include "analysis/BatterySummary.h"
#include "analysis/StepFinder.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <vector>

namespace grendalux {

// "Battery test: 0.512 Ah, 5.68 Wh in 231.0 s", "Mean: 11.09 V, 8.10 A, 89.84 W",
// "Internal resistance: 45.3 mOhm (median of 4 load steps)" or "Internal resistance: none
// (no load step)".
[[nodiscard]] QStringList BatterySummaryLines(const analysis::TBatterySummary& summary,
                                              const QLocale& locale = QLocale());

// The step table's column titles and one step's cells (number is the step's, from 1).
[[nodiscard]] QStringList StepTableHeader();
[[nodiscard]] QStringList StepTableRow(const analysis::TStep& step, int number,
                                       const QLocale& locale = QLocale());

// The whole table, a line for the titles and one per step, cells between delimiters and
// each line ended by CR LF as the program's text export ends them.
[[nodiscard]] QString StepTableText(const std::vector<analysis::TStep>& steps, QChar delimiter,
                                    const QLocale& locale = QLocale());

}  // namespace grendalux
