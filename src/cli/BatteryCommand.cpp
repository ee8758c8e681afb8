// battery: the battery test's summary of each data file, from its first to its last sample.

#include "analysis/BatterySummary.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "files/DataFile.h"
#include "files/ResultTexts.h"

#include <QLocale>
#include <QString>

#include <cstdio>
#include <string>
#include <vector>

namespace grendalux::cli {
namespace {

// What is kept of a file once its data set, local to one turn of the loop in RunBattery, is gone.
struct TBatteryRow {
  QString File;
  QString Name;
  analysis::TBatterySummary Summary;
};

std::string JsonRow(const TBatteryRow& row) {
  const analysis::TBatterySummary& s = row.Summary;
  std::string j = "{\"file\":" + JsonString(row.File);
  j += ",\"name\":" + JsonString(row.Name);
  j += ",\"duration\":" + JsonNumber(s.DurationS);
  j += ",\"capacityAh\":" + JsonNumber(s.CapacityAh);
  j += ",\"capacityWh\":" + JsonNumber(s.CapacityWh);
  j += ",\"meanVolts\":" + JsonNumber(s.MeanVolts);
  j += ",\"meanAmps\":" + JsonNumber(s.MeanAmps);
  j += ",\"meanWatts\":" + JsonNumber(s.MeanWatts);
  // The resistance is optional: null says that there is no value, which a reader could not tell
  // from a 0.
  j += ",\"resistanceMilliohm\":" +
       (s.ResistanceMilliohm ? JsonNumber(*s.ResistanceMilliohm) : std::string("null"));
  j += ",\"resistanceSteps\":" + std::to_string(s.ResistanceSteps);
  j += ",\"damagedSamples\":" + std::to_string(s.DamagedSamples);
  return j + '}';
}

}  // namespace

// Reads all files before it prints. If the second of three fails, the command ends with
// kExitFailure and standard output stays empty, without half a JSON array.
int RunBattery(const TArgs& args) {
  std::vector<TBatteryRow> rows;
  for (const QString& file : args.Operands()) {
    TDataSet ds;
    TFileMessages messages("battery", file);
    TFileRoutines files(messages);
    if (files.ReadDataFile(file, ds) != frDone) return kExitFailure;
    rows.push_back({file, ds.Name(), analysis::SummarizeBattery(ds.Samples)});
  }
  std::string text;
  if (args.Has("json")) {
    text = "[";
    // The comma goes before each row but the first, so three rows give [a,b,c] and none gives [].
    for (std::size_t i = 0; i < rows.size(); ++i) text += (i > 0 ? "," : "") + JsonRow(rows[i]);
    text += "]\n";
  } else {
    for (const TBatteryRow& row : rows) {
      // File and data set names are escaped for the terminal here; the JSON branch leaves that to
      // JsonString.
      QString block = TerminalText(row.File) + QStringLiteral(": ") + TerminalText(row.Name) +
                      QLatin1Char('\n');
      for (const QString& line : BatterySummaryLines(row.Summary, QLocale::c()))
        block += QStringLiteral("  ") + line + QLatin1Char('\n');
      text += block.toStdString();
    }
  }
  // PrintOut may only fill the stdio buffer, so a full disk or a closed pipe can first show in the
  // flush. Without that test the command would report success for lost output.
  if (!PrintOut(text) || std::fflush(stdout) != 0) return kExitFailure;
  return kExitOk;
}

}  // namespace grendalux::cli
