/*
 * Describes the program's file outputs as a table and adapts each one to its writer. A caller goes
 * through FileOutputs, builds a menu item and dialogs from an entry's texts, and calls its Write
 * with the path and the shared input. The two functions here turn that input into the options of
 * the workbook or the report writer and pass on the failure text unchanged.
 */
#include "app/FileOutputs.h"

#include "publish/Workbook.h"
#include "report/TestReport.h"

namespace grendalux {

namespace {

QString WriteWorkbookOutput(const QString& path, const TOutputInput& input,
                            const TProgress& progress) {
  publish::TWorkbookOptions options;
  options.From = input.From;
  options.To = input.To;
  options.Steps = input.Steps;
  options.EditedSteps = input.EditedSteps;
  // A vector of plain pointers doesn't convert to one of const pointers, so the pointers are
  // copied; the data sets are not.
  const std::vector<const TDataSet*> sets(input.Sets.begin(), input.Sets.end());
  return publish::WriteWorkbook(path, sets, options, progress);
}

QString WriteReportOutput(const QString& path, const TOutputInput& input,
                          const TProgress& progress) {
  report::TReportOptions options;
  // The one option that comes from the machine's locale settings and not from the input.
  options.PageSize = report::LocalPageSize();
  options.From = input.From;
  options.To = input.To;
  options.Steps = input.Steps;
  options.EditedSteps = input.EditedSteps;
  return report::WriteReport(path, input.Sets, options, progress);
}

}  // namespace

const std::vector<TFileOutput>& FileOutputs() {
  // Built on the first call and kept for the whole run, so references to entries stay valid. The
  // values are matched to TFileOutput's fields by position: a field added or moved there must be
  // added or moved in each entry.
  static const std::vector<TFileOutput> outputs = {
      {"ExportWorkbook1", QStringLiteral("Excel &Workbook..."),
       QStringLiteral("Every data set, its statistics and steps as an Excel workbook"), true,
       QStringLiteral("Export Excel Workbook"), QStringLiteral("Excel workbook (*.xlsx)|*.xlsx"),
       QStringLiteral("xlsx"), QStringLiteral("Grendalux"), true,
       QStringLiteral("Exporting an Excel workbook..."),
       QStringLiteral("The workbook could not be written: %1"), WriteWorkbookOutput},
      {"Report1", QStringLiteral("Report..."),
       QStringLiteral("Every data set's details, statistics, graphs and results as a PDF test "
                      "report"),
       false, QStringLiteral("Test Report"), QStringLiteral("PDF document (*.pdf)|*.pdf"),
       QStringLiteral("pdf"), QStringLiteral("Grendalux report"), false,
       QStringLiteral("Writing the test report..."),
       QStringLiteral("The report could not be written: %1"), WriteReportOutput},
  };
  return outputs;
}

TMessage NoGraphSelected() {
  TMessage m;
  m.Caption = QStringLiteral("No graph selected");
  m.Text = QStringLiteral("Highlight a graph to be saved,\rthen click \"Save\".");
  m.Icon = TMsgIcon::Information;
  m.Owned = false;
  return m;
}

}  // namespace grendalux
