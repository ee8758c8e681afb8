// stats: the statistics panel's table of data files over a time range, as text or JSON.

#include "analysis/RangeStats.h"
#include "analysis/StatsTable.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "core/ChannelTable.h"
#include "files/DataFile.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace grendalux::cli {
namespace {

// One data file's result: File is the operand as given, Name is what the data set calls itself.
struct TRow {
  QString File;
  QString Name;
  TRangeStats Stats;
};

// Builds one JSON object by appending members in a fixed order. When the range does not overlap
// the data, the keys stay and their figures become null, while the two sample counts are still
// written as numbers.
std::string JsonRow(const TRow& row) {
  const TRangeStats& s = row.Stats;
  const bool has = s.Overlap;
  const auto num = [has](double v) { return has ? JsonNumber(v) : std::string("null"); };
  // A channel's figures under its key.
  const auto figures = [&](TChannel c) {
    // The text starts with a comma, so it must follow an earlier member; "file" opens the object
    // without one.
    const TChannelFigures& f = s[c];
    return ",\"" + std::string(ChannelInfo(c).Key) + "\":{\"mean\":" + num(f.Mean) +
           ",\"min\":" + num(f.Min) + ",\"max\":" + num(f.Max) + '}';
  };
  std::string j = "{\"file\":" + JsonString(row.File);
  j += ",\"name\":" + JsonString(row.Name);
  j += ",\"from\":" + num(s.From);
  j += ",\"to\":" + num(s.To);
  j += ",\"duration\":" + num(s.Duration());
  j += ",\"samples\":" + std::to_string(s.Samples);
  j += ",\"damagedSamples\":" + std::to_string(s.DamagedSamples);
  j += figures(chVoltage);
  j += figures(chCurrent);
  j += figures(chWatts);
  j += ",\"chargeAh\":" + num(s.ChargeAh);
  j += ",\"energyWh\":" + num(s.EnergyWh);
  j += ",\"meterAh\":" + num(s.MeterAh);
  j += ",\"meterWh\":" + num(s.MeterWh);
  // Without pro data these keys are left out altogether rather than set to null. With it,
  // gramsPerWatt alone can still be null when it has no value.
  if (s.HasPro) {
    j += figures(chRPM);
    j += figures(chThrust);
    j += figures(chTemp1);
    j += figures(chTemp2);
    j += ",\"gramsPerWatt\":" + (s.GramsPerWatt ? num(*s.GramsPerWatt) : std::string("null"));
  }
  return j + '}';
}

// The panel's columns after the file's, figures with a point as the decimal separator.
std::vector<std::vector<QString>> TableCells(const std::vector<TRow>& rows) {
  std::vector<std::vector<QString>> cells;
  // The first two columns are text, which PlainTable relies on when it aligns by column number.
  QStringList header{QStringLiteral("File"), QStringLiteral("Name")};
  header += StatsFigureHeaders();
  cells.emplace_back(header.begin(), header.end());
  const TNumberText number = [](double v, int decimals) {
    return QString::number(v, 'f', decimals);
  };
  for (const TRow& row : rows) {
    QStringList line{TerminalText(row.File), TerminalText(row.Name)};
    line += StatsFigureCells(row.Stats, number);
    cells.emplace_back(line.begin(), line.end());
  }
  return cells;
}

// Works in two passes, as a column's width is known only after the header and all rows have been
// measured. Notes on damaged samples follow the table.
std::string PlainTable(const std::vector<TRow>& rows) {
  const std::vector<std::vector<QString>> cells = TableCells(rows);
  // The header line is there even with no rows, so cells[0] exists. It also sets the column count:
  // a row must not have more cells than the header, or width would be indexed past its end.
  std::vector<qsizetype> width(cells[0].size(), 0);
  for (const auto& line : cells)
    for (std::size_t c = 0; c < line.size(); ++c) width[c] = std::max(width[c], line[c].size());
  QString out;
  for (const auto& line : cells) {
    QString text;
    for (std::size_t c = 0; c < line.size(); ++c) {
      // Two spaces keep full-width columns apart. With widths 4 and 6, a file "ab" becomes "ab"
      // and two spaces, and a figure "1.50" gets two spaces in front.
      if (c > 0) text += QStringLiteral("  ");
      // Text columns to the left, figures to the right.
      text += c < 2 ? line[c].leftJustified(width[c]) : line[c].rightJustified(width[c]);
    }
    out += text.trimmed() + QLatin1Char('\n');
  }
  for (const TRow& row : rows) {
    const QString note = DamagedSamplesNote(row.Stats.DamagedSamples);
    if (!note.isEmpty()) out += row.File + QStringLiteral(": ") + note + QLatin1Char('\n');
  }
  return out.toStdString();
}

}  // namespace

int RunStats(const TArgs& args) {
  const TTimeRange range = ReadTimeRange(args);
  std::vector<TRow> rows;
  for (const QString& file : args.Operands()) {
    // One file in memory at a time: only its figures are kept.
    TDataSet ds;
    TFileMessages messages("stats", file);
    TFileRoutines files(messages);
    // Nothing has been printed yet, so a file that fails leaves no partial table or JSON behind.
    if (files.ReadDataFile(file, ds) != frDone) return kExitFailure;
    rows.push_back({file, ds.Name(), RangeStats(ds.Samples, range.From, range.To)});
  }
  std::string text;
  if (args.Has("json")) {
    text = "[";
    // The comma goes before each row but the first: two rows give [a,b], none gives [].
    for (std::size_t i = 0; i < rows.size(); ++i) text += (i > 0 ? "," : "") + JsonRow(rows[i]);
    text += "]\n";
  } else {
    text = PlainTable(rows);
  }
  // Flushing here lets a failed write, such as on a full disk, show in the exit code instead of
  // being lost at exit.
  if (!PrintOut(text) || std::fflush(stdout) != 0) return kExitFailure;
  return kExitOk;
}

}  // namespace grendalux::cli
