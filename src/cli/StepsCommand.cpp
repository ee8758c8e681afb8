// steps: the steady steps of a propulsion test in each data file, as a table, CSV or JSON.

#include "analysis/Readings.h"
#include "analysis/StatsTable.h"
#include "analysis/StepFinder.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "files/DataFile.h"
#include "files/ResultTexts.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace grendalux::cli {
namespace {

// Holds one file's results. RunSteps fills it, and JsonRow, Csv or Plain reads it, depending on
// the options.
struct TStepsRow {
  QString File;
  QString Name;
  std::vector<analysis::TStep> Steps;
  std::size_t Damaged = 0;  // samples with a value that is no reading, left out
};

// The object is put together by hand, one call per file. A file without steps gets an empty array,
// and the damaged count is written even when it is 0.
std::string JsonRow(const TStepsRow& row) {
  std::string j = "{\"file\":" + JsonString(row.File);
  j += ",\"name\":" + JsonString(row.Name);
  j += ",\"steps\":[";
  bool first = true;
  for (const analysis::TStep& s : row.Steps) {
    // The comma goes in front of each step but the first, so the array never ends in a comma,
    // which JSON forbids.
    j += first ? "{" : ",{";
    first = false;
    j += "\"start\":" + JsonNumber(s.Start);
    j += ",\"end\":" + JsonNumber(s.End);
    j += ",\"volts\":" + JsonNumber(s.Volts);
    j += ",\"amps\":" + JsonNumber(s.Amps);
    j += ",\"watts\":" + JsonNumber(s.Watts);
    j += ",\"rpm\":" + JsonNumber(s.Rpm);
    j += ",\"thrust\":" + JsonNumber(s.Thrust);
    j += ",\"gramsPerWatt\":" + JsonNumber(s.GramsPerWatt);
    j += ",\"temp1Max\":" + JsonNumber(s.Temp1Max);
    j += ",\"temp2Max\":" + JsonNumber(s.Temp2Max);
    j += '}';
  }
  return j + "],\"damagedSamples\":" + std::to_string(row.Damaged) + '}';
}

// A CSV cell, quoted when it holds a comma, a quote or a line break.
QString CsvCell(const QString& text) {
  if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
      !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
    return text;
  // Inner quotes are doubled before the outer ones are added; the other way round would double the
  // enclosing pair too. So a"b becomes "a""b".
  QString quoted = text;
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// One heading serves all files, and each step repeats its file and name so that rows stay
// distinct. A file without steps adds no row.
std::string Csv(const std::vector<TStepsRow>& rows) {
  QString out = (QStringList{QStringLiteral("File"), QStringLiteral("Name")} + StepTableHeader())
                    .join(QLatin1Char(',')) +
                QLatin1Char('\n');
  for (const TStepsRow& row : rows) {
    int number = 0;
    for (const analysis::TStep& step : row.Steps) {
      // The step cells are joined unquoted, so they must hold no comma; the C locale is passed
      // because its decimal mark is a point. Numbering starts again at 1 in each file.
      out += (QStringList{CsvCell(row.File), CsvCell(row.Name)} +
              StepTableRow(step, ++number, QLocale::c()))
                 .join(QLatin1Char(',')) +
             QLatin1Char('\n');
    }
  }
  return out.toStdString();
}

// Per file a title line, then the steps in right-aligned columns.
std::string Plain(const std::vector<TStepsRow>& rows) {
  QString out;
  for (const TStepsRow& row : rows) {
    out +=
        TerminalText(row.File) + QStringLiteral(": ") + TerminalText(row.Name) + QLatin1Char('\n');
    if (row.Damaged > 0) out += QStringLiteral("  ") + DamagedSamplesNote(row.Damaged) + '\n';
    if (row.Steps.empty()) {
      out += QStringLiteral("  no steady steps\n");
      continue;
    }
    std::vector<QStringList> cells{StepTableHeader()};
    int number = 0;
    for (const analysis::TStep& step : row.Steps)
      cells.push_back(StepTableRow(step, ++number, QLocale::c()));
    std::vector<qsizetype> width(static_cast<std::size_t>(cells[0].size()), 0);
    // Each column becomes as wide as its longest cell: with cells of 3 and 5 characters the width
    // is 5, and the shorter one gets two spaces in front.
    for (const QStringList& line : cells)
      for (qsizetype c = 0; c < line.size(); ++c)
        width[static_cast<std::size_t>(c)] =
            std::max(width[static_cast<std::size_t>(c)], line[c].size());
    for (const QStringList& line : cells) {
      QString text = QStringLiteral(" ");
      for (qsizetype c = 0; c < line.size(); ++c)
        text += QLatin1Char(' ') + line[c].rightJustified(width[static_cast<std::size_t>(c)]);
      out += text + QLatin1Char('\n');
    }
  }
  return out.toStdString();
}

}  // namespace

int RunSteps(const TArgs& args) {
  analysis::TStepOptions options;
  // An option that yields no value keeps the default TStepOptions was built with.
  options.Tolerance = args.Number("tolerance", 0, 1).value_or(options.Tolerance);
  options.MinSeconds = args.Number("min-seconds", 0, 1e6).value_or(options.MinSeconds);
  options.SettleSeconds = args.Number("settle-seconds", 0, 1e6).value_or(options.SettleSeconds);
  if (args.Has("json") && args.Has("csv")) args.Fail("give either --json or --csv");
  std::vector<TStepsRow> rows;
  for (const QString& file : args.Operands()) {
    TDataSet ds;
    TFileMessages messages("steps", file);
    TFileRoutines files(messages);
    // The first file that can't be read ends the run. Results are printed only after the loop, so
    // no half table or unclosed JSON array comes out.
    if (files.ReadDataFile(file, ds) != frDone) return kExitFailure;
    rows.push_back({file, ds.Name(), analysis::FindSteps(ds.Samples, options),
                    analysis::DamagedSamples(ds.Samples, 0, ds.Samples.size())});
  }
  std::string text;
  if (args.Has("json")) {
    text = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) text += (i > 0 ? "," : "") + JsonRow(rows[i]);
    text += "]\n";
  } else if (args.Has("csv")) {
    text = Csv(rows);
  } else {
    text = Plain(rows);
  }
  // Buffered output may fail only when it is flushed, for example on a full disk, so the flush
  // counts towards the exit status too.
  if (!PrintOut(text) || std::fflush(stdout) != 0) return kExitFailure;
  return kExitOk;
}

}  // namespace grendalux::cli
