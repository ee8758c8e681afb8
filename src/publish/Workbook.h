#pragma once
// Data sets as an Excel workbook: a sheet of samples per data set, the statistics table and,
// where the data sets hold steady steps, the step table.

#include "analysis/StepFinder.h"
#include "model/DataSet.h"
#include "platform/ProgressSeam.h"

#include <QString>
#include <QStringList>

#include <limits>
#include <map>
#include <vector>

namespace grendalux::publish {

struct TWorkbookOptions {
  // The Statistics sheet's range in seconds; the whole runs by default.
  double From = -std::numeric_limits<double>::infinity();
  double To = std::numeric_limits<double>::infinity();
  analysis::TStepOptions Steps;
  // Steps a person has already edited (deleted, merged), used instead of finding them.
  std::map<const TDataSet*, std::vector<analysis::TStep>> EditedSteps;
};

// The rows of a sheet, header rows included; a data set with more samples goes on over
// further sheets.
inline constexpr std::size_t kSheetRows = 1048576;
// The rows above a data set's samples: name, date, description, a blank row and the
// header.
inline constexpr std::size_t kHeaderRows = 5;

// Sheet names for the wanted names, in order: each valid for the workbook (at most 31
// characters, none of []:*?/\, no apostrophe at either end, not empty) and unique, ignoring
// case, among themselves and the names already taken.
[[nodiscard]] QStringList SheetNames(const QStringList& wanted, const QStringList& taken = {});

// Writes the workbook to path as TOutputFile writes outputs: a file replaced when whole, a
// FIFO or device written straight through. Returns the failure's text; empty when written.
[[nodiscard]] QString WriteWorkbook(const QString& path, const std::vector<const TDataSet*>& sets,
                                    const TWorkbookOptions& options = {},
                                    const TProgress& progress = {});

}  // namespace grendalux::publish
