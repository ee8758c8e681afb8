#pragma once
// The columns of the statistics table, shared by the window's panel and `grendalux-cli
// stats`: their headers (with units) and the rounded figures of one row.

#include "analysis/RangeStats.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>

namespace grendalux {

// "From s", "To s", "Duration s", "Samples", "V mean" ... "g/W": the columns after the
// data set's name.
[[nodiscard]] const QStringList& StatsFigureHeaders();

// Writes a number with so many decimals (the caller's number format).
using TNumberText = std::function<QString(double value, int decimals)>;

// The figures of one row in the columns of StatsFigureHeaders, rounded for reading; a dash
// where there is no figure (no overlap, no Pro channels, no positive power for g/W).
[[nodiscard]] QStringList StatsFigureCells(const TRangeStats& stats, const TNumberText& number);

// "Left out: 3 samples with values that are not numbers (NaN or infinite)"; empty for none.
[[nodiscard]] QString DamagedSamplesNote(std::size_t count);

}  // namespace grendalux
