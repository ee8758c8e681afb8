// report: the test report of data files as a PDF document.

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "files/DataFile.h"
#include "report/TestReport.h"

#include <QApplication>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace grendalux::cli {

// Loads the files in the order given and writes one report over them. A file that cannot be read
// ends the command before WriteReport is called.
int RunReport(const TArgs& args) {
  const TTimeRange range = ReadTimeRange(args);
  QStringList files = args.Operands();
  // OUT is the last operand; taking it off leaves the inputs, so the operands a, b and out.pdf
  // give two files to read.
  const QString out = files.takeLast();
  if (QFileInfo(out).suffix().toLower() != QLatin1String("pdf")) args.Fail("OUT must end in .pdf");
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    Err(QStringLiteral("report: no widget application"));
    return kExitFailure;
  }
  TTerminalProgress progress("report");
  std::vector<std::unique_ptr<TDataSet>> sets;
  // Plain pointers into sets for the calls below. The objects stay put when sets grows, since it
  // moves just the unique_ptrs.
  std::vector<TDataSet*> pointers;
  for (const QString& file : files) {
    auto ds = std::make_unique<TDataSet>();
    TFileMessages messages("report", file);
    TFileRoutines routines(messages);
    if (routines.ReadDataFile(file, *ds, nullptr, progress.Step("reading")) != frDone)
      return kExitFailure;
    // Taken before the move, which leaves ds empty.
    pointers.push_back(ds.get());
    sets.push_back(std::move(ds));
  }
  // Drawn in the colours the window would show them in.
  ColorAsOpened(pointers);
  report::TReportOptions options;
  options.From = range.From;
  options.To = range.To;
  options.PageSize = report::LocalPageSize();
  const QString failure = report::WriteReport(out, pointers, options, progress.Step("writing"));
  if (!failure.isEmpty()) {
    Err(QStringLiteral("report: ") + failure);
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace grendalux::cli
