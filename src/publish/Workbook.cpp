/*
 * Turns data sets into one xlsx file through libxlsxwriter. WriteWorkbook opens the output,
 * collects the steps, settles the sheet names with SheetNames and then lets one TWriter fill the
 * sheets: samples first, then the statistics, then the steps if there are any. The tables come
 * last because they label their rows with the names given to the sample sheets. TWriter carries
 * what the sheets share: the workbook handle, the cell formats and a progress count that runs on
 * over the data sets. The library puts the file together when the workbook is closed, so closing
 * comes before the output is copied or committed.
 */
#include "publish/Workbook.h"

#include "analysis/RangeStats.h"
#include "analysis/StatsTable.h"
#include "core/ChannelTable.h"
#include "platform/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace grendalux::publish {
namespace {

// The longest sheet name Excel accepts. It is compared with QString sizes, so it counts UTF-16
// units: a character outside the basic plane uses two.
constexpr int kMaxSheetName = 31;

// A sample sheet's columns: the time, then the channels in the text export's order with their
// units; the Pro meter's channels, last, only for data sets that have them.
int SampleColumns(bool pro) {
  int n = 1;
  // The condition adds 0 or 1 per channel. Callers take column n to be channel n - 1, which holds
  // only while the table keeps the Pro-only channels at its end.
  for (const TChannelInfo& channel : kChannelTable) n += pro || !channel.ProOnly;
  return n;
}

// The order must match the cells built in TWriter::Steps, which writes its figures by position
// from the second column on.
constexpr const char* kStepHeaders[] = {"Data set", "Step",   "Start s",     "End s",
                                        "Volts V",  "Amps A", "Watts W",     "RPM",
                                        "Thrust g", "g/W",    "Temp1 max C", "Temp2 max C"};

// The float as the double its shortest text reads as, so the cell shows 11.34 and not
// 11.340000152587891.
double CellValue(float v) {
  // The shortest text of a float is at most 15 characters, as in -1.17549435e-38, so the
  // conversion cannot run out of room and its error code needs no check.
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  double d = 0;
  std::from_chars(buf, res.ptr, d);
  return d;
}

std::string Utf8(const QString& text) { return text.toStdString(); }

// A cell's text as the file keeps it: spreadsheets read "_xHHHH_" as the character HHHH, so
// such a run that is really in the text has its underscore written as "_x005F_".
std::string CellText(const QString& text) {
  // The lookahead matches the underscore alone and leaves the rest unread, so runs that share an
  // underscore are both found: "_x0041_x0042_" becomes "_x005F_x0041_x005F_x0042_".
  static const QRegularExpression kEncoded(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
  if (!text.contains(QLatin1String("_x"))) return Utf8(text);
  QString escaped = text;
  return Utf8(escaped.replace(kEncoded, QStringLiteral("_x005F_")));
}

// The length is in UTF-16 units and must be at least 1, because the last unit of the cut text is
// looked at. The result can be one unit shorter than asked.
QString Truncated(const QString& text, int length) {
  if (text.size() <= length) return text;
  QString cut = text.left(length);
  // A character outside the basic plane is not split in half.
  if (cut.back().isHighSurrogate()) cut.chop(1);
  return cut;
}

bool HasProChannels(const TDataSet& ds) {
  bool pro = false;
  ds.Samples.ForEachRun([&](std::span<const TSample> run) {
    for (const TSample& s : run) {
      for (const TChannelInfo& channel : kChannelTable) {
        // A NaN differs from 0 as well, so it counts as a Pro reading and brings in the columns,
        // though its own cell then stays empty.
        if (channel.ProOnly && s.*channel.Member != 0) {
          pro = true;
          // This leaves the lambda for the current run only; later runs are still visited, and
          // each ends at its first such value.
          return;
        }
      }
    }
  });
  return pro;
}

class TWriter {
 public:
  // The formats belong to the workbook and are freed with it, so they have no cleanup here. The
  // progress callback is held by reference and must outlive the writer.
  TWriter(lxw_workbook* book, const TProgress& progress, std::int64_t total)
      : FBook(book), FProgress(progress), FTotal(total) {
    FBold = workbook_add_format(book);
    format_set_bold(FBold);
    FDate = workbook_add_format(book);
    format_set_num_format(FDate, "yyyy-mm-dd hh:mm:ss");
    format_set_align(FDate, LXW_ALIGN_LEFT);
    FWrap = workbook_add_format(book);
    format_set_text_wrap(FWrap);
    format_set_align(FWrap, LXW_ALIGN_VERTICAL_TOP);
  }

  bool DataSheets(const TDataSet& ds, const QStringList& names);
  void Statistics(const std::vector<const TDataSet*>& sets, const QStringList& labels,
                  const TWorkbookOptions& options);
  void Steps(const std::vector<const TDataSet*>& sets, const QStringList& labels,
             const std::vector<std::vector<analysis::TStep>>& steps);
  // Tells the two ways DataSheets can return false apart: the user cancelled, or a sheet could not
  // be added.
  [[nodiscard]] bool Cancelled() const { return FCancelled; }

 private:
  lxw_format* Decimals(int decimals);

  lxw_workbook* FBook;
  const TProgress& FProgress;
  std::int64_t FTotal;
  // Samples begun so far over all data sets, not per sheet, so that it can be measured against
  // FTotal.
  std::int64_t FDone = 0;
  bool FCancelled = false;
  lxw_format* FBold = nullptr;
  lxw_format* FDate = nullptr;
  lxw_format* FWrap = nullptr;
  lxw_format* FDecimals[6] = {};
};

lxw_format* TWriter::Decimals(int decimals) {
  // Keeps the index inside the six cached formats; a request for 7 decimals is shown with 5.
  decimals = std::clamp(decimals, 0, 5);
  if (!FDecimals[decimals]) {
    FDecimals[decimals] = workbook_add_format(FBook);
    // Three decimals give "0.000". The cell keeps the full value and the pattern changes only how
    // it is shown.
    const std::string pattern = decimals == 0 ? "0" : "0." + std::string(decimals, '0');
    format_set_num_format(FDecimals[decimals], pattern.c_str());
  }
  return FDecimals[decimals];
}

// The names must be as many as WantedSheetNames worked out for this data set: the loop adds one
// sheet per name, and samples beyond the last sheet would not be written.
bool TWriter::DataSheets(const TDataSet& ds, const QStringList& names) {
  const int columns = SampleColumns(HasProChannels(ds));
  const TSystemTime& c = ds.Rec.Created;
  // The seconds field takes fractions, so 12 s and 250 ms go in as 12.25.
  lxw_datetime created{c.wYear, c.wMonth,  c.wDay,
                       c.wHour, c.wMinute, c.wSecond + c.wMilliseconds / 1000.0};
  const std::string name = CellText(ds.Name());
  const std::string description = CellText(ds.Description());
  constexpr std::size_t kPerSheet = kSheetRows - kHeaderRows;
  constexpr std::int64_t kProgressStep = 16384;
  // Kept outside the sheet loop, so each further sheet goes on at the sample where the last one
  // ended.
  std::size_t next = 0;
  for (const QString& sheetName : names) {
    lxw_worksheet* sheet = workbook_add_worksheet(FBook, Utf8(sheetName).c_str());
    // The library returns null for a name it refuses, such as an invalid or repeated one.
    if (!sheet) return false;
    worksheet_set_column(sheet, 0, 0, 14, nullptr);
    worksheet_set_column(sheet, 1, static_cast<lxw_col_t>(columns - 1), 13, nullptr);
    worksheet_freeze_panes(sheet, kHeaderRows, 0);
    // Written row by row: the workbook keeps one row in memory at a time.
    worksheet_write_string(sheet, 0, 0, "Name", FBold);
    worksheet_write_string(sheet, 0, 1, name.c_str(), nullptr);
    worksheet_write_string(sheet, 1, 0, "Date", FBold);
    // Spreadsheet dates begin in 1900; for an earlier year, or a date never set, the cell stays
    // empty.
    if (c.wYear >= 1900) worksheet_write_datetime(sheet, 1, 1, &created, FDate);
    worksheet_write_string(sheet, 2, 0, "Description", FBold);
    if (!description.empty()) worksheet_write_string(sheet, 2, 1, description.c_str(), FWrap);
    worksheet_write_string(sheet, 4, 0, "Time (s)", FBold);
    for (int col = 1; col < columns; ++col) {
      worksheet_write_string(sheet, 4, static_cast<lxw_col_t>(col),
                             ChannelInfo(col - 1).WorkbookColumn, FBold);
    }
    // With 2,000,000 samples the first sheet takes 1,048,571 and the second the other 951,429. An
    // empty data set gets the header rows and nothing below them.
    const std::size_t end = std::min(ds.Samples.size(), next + kPerSheet);
    lxw_row_t row = kHeaderRows;
    for (; next < end; ++next, ++row) {
      // Reports before the first sample and then after every 16,384. FDone has already been raised
      // here, so FDone - 1 is the number of samples written.
      if (FDone++ % kProgressStep == 0 && !ReportProgress(FProgress, FDone - 1, FTotal)) {
        FCancelled = true;
        return false;
      }
      const TSample& s = ds.Samples[next];
      // Sample times are in milliseconds: 1500 is written as 1.5.
      worksheet_write_number(sheet, row, 0, s.Time / 1000.0, nullptr);
      for (int col = 1; col < columns; ++col) {
        const float v = s.*ChannelInfo(col - 1).Member;
        if (std::isfinite(v))
          worksheet_write_number(sheet, row, static_cast<lxw_col_t>(col), CellValue(v), nullptr);
      }
    }
  }
  return true;
}

// Needs the complete list of labels, one per data set in the same order, so it runs after all
// sample sheets are written.
void TWriter::Statistics(const std::vector<const TDataSet*>& sets, const QStringList& labels,
                         const TWorkbookOptions& options) {
  lxw_worksheet* sheet = workbook_add_worksheet(FBook, "Statistics");
  const QStringList headers = QStringList{QStringLiteral("Data set")} + StatsFigureHeaders();
  worksheet_set_column(sheet, 0, 0, 24, nullptr);
  worksheet_set_column(sheet, 1, static_cast<lxw_col_t>(headers.size() - 1), 11, nullptr);
  // Keeps the header row and the data set's name in view while scrolling.
  worksheet_freeze_panes(sheet, 1, 1);
  for (qsizetype col = 0; col < headers.size(); ++col)
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(col), CellText(headers[col]).c_str(),
                           FBold);
  lxw_row_t row = 1;
  for (std::size_t i = 0; i < sets.size(); ++i, ++row) {
    const TRangeStats stats = RangeStats(sets[i]->Samples, options.From, options.To);
    // The panel's own columns: each figure it shows, unrounded, with the panel's decimals;
    // a figure the panel leaves out (a dash) stays an empty cell.
    struct TFigure {
      double Value;
      int Decimals;
    };
    std::vector<TFigure> figures;
    // The formatter stores the raw number and returns a marker instead of text: character 1
    // followed by the figure's index. The first figure comes back as that character and "0", which
    // the loop below turns back into figures[0]. This way the column layout comes from
    // StatsFigureCells while the cells receive numbers.
    const QStringList cells = StatsFigureCells(stats, [&figures](double v, int decimals) {
      figures.push_back({v, decimals});
      return QStringLiteral("\x01%1").arg(figures.size() - 1);
    });
    worksheet_write_string(sheet, row, 0, CellText(labels[static_cast<qsizetype>(i)]).c_str(),
                           nullptr);
    for (qsizetype col = 0; col < cells.size(); ++col) {
      const QString& cell = cells[col];
      const auto at = static_cast<lxw_col_t>(col + 1);
      if (cell.startsWith(QChar(1))) {
        const TFigure& f = figures[cell.mid(1).toULongLong()];
        worksheet_write_number(sheet, row, at, f.Value, Decimals(f.Decimals));
      } else if (bool whole = false; cell.toLongLong(&whole), whole) {
        // Text without a marker is written only if all of it reads as a whole number; anything
        // else, such as a dash, leaves the cell empty.
        worksheet_write_number(sheet, row, at, cell.toDouble(), nullptr);
      }
    }
  }
}

// The steps run parallel to the sets. Rows continue from one data set to the next, and a data set
// without steps adds none.
void TWriter::Steps(const std::vector<const TDataSet*>& sets, const QStringList& labels,
                    const std::vector<std::vector<analysis::TStep>>& steps) {
  lxw_worksheet* sheet = workbook_add_worksheet(FBook, "Steps");
  worksheet_set_column(sheet, 0, 0, 24, nullptr);
  worksheet_set_column(sheet, 1, std::size(kStepHeaders) - 1, 11, nullptr);
  worksheet_freeze_panes(sheet, 1, 1);
  for (std::size_t col = 0; col < std::size(kStepHeaders); ++col)
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(col), kStepHeaders[col], FBold);
  lxw_row_t row = 1;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    // Step numbers start again at 1 for each data set.
    int number = 0;
    for (const analysis::TStep& s : steps[i]) {
      worksheet_write_string(sheet, row, 0, CellText(labels[static_cast<qsizetype>(i)]).c_str(),
                             nullptr);
      const struct {
        double Value;
        int Decimals;
      } cells[] = {{static_cast<double>(++number), 0},
                   {s.Start, 3},
                   {s.End, 3},
                   {s.Volts, 3},
                   {s.Amps, 3},
                   {s.Watts, 2},
                   {s.Rpm, 0},
                   {s.Thrust, 1},
                   {s.GramsPerWatt, 3},
                   {s.Temp1Max, 1},
                   {s.Temp2Max, 1}};
      lxw_col_t col = 1;
      // A figure with nothing to count (Readings.h) stays an empty cell, as in the table.
      for (const auto& cell : cells) {
        if (std::isfinite(cell.Value))
          worksheet_write_number(sheet, row, col, cell.Value, Decimals(cell.Decimals));
        // Moves on for a skipped figure too, so the ones after it stay under their own headers.
        ++col;
      }
      ++row;
    }
  }
}

// "name" or, for a data set's further sheets, "name (2)", "name (3)"...
QStringList WantedSheetNames(const TDataSet& ds) {
  // The division below rounds up, and at least one sheet is kept for an empty data set: 1,048,571
  // samples need one sheet, 1,048,572 need two. The names are only wishes; SheetNames may still
  // shorten or number them.
  const std::size_t perSheet = kSheetRows - kHeaderRows;
  const std::size_t sheets =
      std::max<std::size_t>(1, (ds.Samples.size() + perSheet - 1) / perSheet);
  QStringList names{ds.Name()};
  for (std::size_t i = 2; i <= sheets; ++i) names << ds.Name() + QStringLiteral(" (%1)").arg(i);
  return names;
}

}  // namespace

QStringList SheetNames(const QStringList& wanted, const QStringList& taken) {
  QStringList used;
  // The used names are kept case-folded, because Excel treats "Run" and "run" as the same sheet.
  for (const QString& t : taken) used << t.toCaseFolded();
  QStringList out;
  for (const QString& w : wanted) {
    QString base = w;
    for (QChar& ch : base) {
      // Each unwanted character is replaced by one underscore, so the name keeps its length: "a/b"
      // becomes "a_b".
      if (QStringLiteral("[]:*?/\\").contains(ch) || ch.unicode() < 0x20) ch = QLatin1Char('_');
    }
    base = base.trimmed();
    while (base.startsWith(QLatin1Char('\''))) base.remove(0, 1);
    while (base.endsWith(QLatin1Char('\''))) base.chop(1);
    // Reached by names made only of blanks or apostrophes, which the steps above empty.
    if (base.isEmpty()) base = QStringLiteral("Data");
    QString name = Truncated(base, kMaxSheetName);
    for (int n = 2; used.contains(name.toCaseFolded()); ++n) {
      const QString suffix = QStringLiteral(" (%1)").arg(n);
      // The base is cut to make room for the number, so the result still fits: " (2)" leaves 27
      // units of the base, " (10)" leaves 26. A long name and its "(2)" sheet can become equal
      // when cut, and this loop parts them again.
      name = Truncated(base, kMaxSheetName - static_cast<int>(suffix.size())) + suffix;
    }
    used << name.toCaseFolded();
    out << name;
  }
  return out;
}

namespace {

// The scratch file's bytes to the output, in large blocks.
bool CopyThrough(QFile& from, TOutputFile& to) {
  if (!from.seek(0)) return to.Fail(EIO);
  // Left unfilled because read() fills it first, and only the n bytes just read are passed on.
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = from.read(block.data(), block.size());
    if (n < 0) return to.Fail(EIO);
    if (n == 0) return true;
    if (!to.Write(block.constData(), static_cast<std::size_t>(n))) return false;
  }
}

}  // namespace

QString WriteWorkbook(const QString& path, const std::vector<const TDataSet*>& sets,
                      const TWorkbookOptions& options, const TProgress& progress) {
  TOutputFile out;
  if (!out.Open(path)) return out.ErrorText();
  // The library writes a file it names itself: the hidden file that replaces OUT, or, for
  // a FIFO or device, a scratch file copied through afterwards.
  QTemporaryFile scratch(QDir::temp().filePath(QStringLiteral(".grendalux-XXXXXX.xlsx")));
  QByteArray bookName = out.TemporaryPath();
  if (out.Direct()) {
    // Opening creates the file and gives it its unique name, which the library needs below.
    // QTemporaryFile deletes it when this function returns.
    if (!scratch.open())
      return QStringLiteral("%1: %2").arg(scratch.fileName(), scratch.errorString());
    bookName = QFile::encodeName(scratch.fileName());
  }
  // Its row files beside the workbook, not in a /tmp that may be memory.
  std::string tmp =
      QFile::encodeName(QFileInfo(QFile::decodeName(bookName)).absolutePath()).toStdString();
  lxw_workbook_options bookOptions{};
  // In this mode a row is flushed once a later one is begun, so the writers must fill each sheet
  // from top to bottom and never go back to an earlier row.
  bookOptions.constant_memory = LXW_TRUE;
  // A plain pointer into tmp, which therefore has to be a named variable that lives past the call
  // below.
  bookOptions.tmpdir = tmp.data();
  // Lets the archive grow past the 4 GB limit of the plain zip format.
  bookOptions.use_zip64 = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(bookName.constData(), &bookOptions);
  if (!book) return QStringLiteral("cannot create %1").arg(path);

  // The fixed sheets' names are taken first, so no data set can have them.
  std::vector<std::vector<analysis::TStep>> steps;
  bool anySteps = false;
  for (const TDataSet* ds : sets) {
    // An entry counts even when its list is empty: if a person deleted all steps of a data set,
    // they are not found again.
    const auto edited = options.EditedSteps.find(ds);
    steps.push_back(edited != options.EditedSteps.end()
                        ? edited->second
                        : analysis::FindSteps(ds->Samples, options.Steps));
    anySteps = anySteps || !steps.back().empty();
  }
  QStringList fixed{QStringLiteral("Statistics")};
  // Reserved only when the sheet will be written; otherwise a data set may be called "Steps".
  if (anySteps) fixed << QStringLiteral("Steps");
  QStringList wanted;
  std::vector<qsizetype> firstSheet;
  std::int64_t total = 0;
  for (const TDataSet* ds : sets) {
    firstSheet.push_back(wanted.size());
    wanted += WantedSheetNames(*ds);
    total += static_cast<std::int64_t>(ds->Samples.size());
  }
  const QStringList names = SheetNames(wanted, fixed);
  QStringList labels;  // each data set by its (first) sheet's name
  TWriter writer(book, progress, total);
  bool written = true;
  for (std::size_t i = 0; i < sets.size() && written; ++i) {
    const qsizetype first = firstSheet[i];
    // A data set's names end where the next one's begin. If the first needs two sheets and the
    // second one, firstSheet is {0, 2} and the counts are 2 and 1.
    const qsizetype count = (i + 1 < sets.size() ? firstSheet[i + 1] : wanted.size()) - first;
    labels << names[first];
    written = writer.DataSheets(*sets[i], names.mid(first, count));
  }
  if (written) {
    writer.Statistics(sets, labels, options);
    if (anySteps) writer.Steps(sets, labels, steps);
  }
  // Closed after a failure or a cancel too, because this also frees the workbook. Those outcomes
  // are reported ahead of any error from closing.
  const lxw_error closed = workbook_close(book);
  if (writer.Cancelled()) return QStringLiteral("cancelled");
  if (!written) return QStringLiteral("a sheet could not be added");
  if (closed != LXW_NO_ERROR)
    return QStringLiteral("%1: %2").arg(path, QString::fromUtf8(lxw_strerror(closed)));
  if (out.Direct() && !CopyThrough(scratch, out)) return out.ErrorText();
  // The returns above skip this, so a cancelled or failed workbook is not committed.
  if (!out.Commit()) return out.ErrorText();
  return {};
}

}  // namespace grendalux::publish
