#pragma once
// A test report as a PDF document: a title and the date, each data set's details, the
// statistics table, the channel graphs with their annotations, and the battery summary and
// step table where the runs have them. Shared by File > Report... and `grendalux-cli report`.

#include "analysis/StepFinder.h"
#include "model/DataSet.h"
#include "platform/ProgressSeam.h"

#include <QDateTime>
#include <QLocale>
#include <QPageSize>
#include <QString>

#include <limits>
#include <map>
#include <vector>

namespace grendalux::report {

struct TReportOptions {
  // The range in seconds the report covers; the whole runs by default.
  double From = -std::numeric_limits<double>::infinity();
  double To = std::numeric_limits<double>::infinity();
  QString Title = QStringLiteral("Test report");
  // The date the report gives as its own.
  QDateTime Date = QDateTime::currentDateTime();
  QPageSize::PageSizeId PageSize = QPageSize::A4;
  // The step table's settings: each data set's steps are found in its whole run with them,
  // and numbered as the table numbers them.
  analysis::TStepOptions Steps;
  // Steps a person has already edited (deleted, merged), used instead of finding them.
  std::map<const TDataSet*, std::vector<analysis::TStep>> EditedSteps;
};

// Letter where the locale measures in the US system, A4 elsewhere.
[[nodiscard]] QPageSize::PageSizeId LocalPageSize(const QLocale& locale = QLocale::system());

// Writes the report of the data sets to path as TOutputFile writes outputs: a file replaced
// when whole, a FIFO or device written straight through; each data set is drawn in its colour
// (entry 0 of LineColors), as the window shows it. Needs a widget application (the graphs are
// widgets). Returns the failure's text; empty when it was written.
[[nodiscard]] QString WriteReport(const QString& path, const std::vector<TDataSet*>& sets,
                                  const TReportOptions& options = {},
                                  const TProgress& progress = {});

}  // namespace grendalux::report
