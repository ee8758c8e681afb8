#include "report/TestReport.h"

#include "analysis/BatterySummary.h"
#include "analysis/RangeStats.h"
#include "analysis/StatsTable.h"
#include "core/ChannelTable.h"
#include "files/DataFile.h"
#include "files/ResultTexts.h"
#include "graph/ChannelGraphSet.h"
#include "graph/GraphPictures.h"
#include "platform/OutputFile.h"
#include "plot/AutoScale.h"
#include "plot/GraphScale.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace grendalux::report {
namespace {

constexpr int kResolution = 300;  // dots per inch of the page's coordinates
constexpr double kMarginMm = 15;
constexpr int kTableBlock = 4;  // data sets side by side in one statistics table

// The graphs the report shows: voltage, current and power always; RPM, temperature and
// thrust where a data set holds them.
constexpr int kVoltageGraph = 0;
constexpr int kCurrentGraph = 1;
constexpr int kPowerGraph = 2;

double Mm(double mm) { return mm * kResolution / 25.4; }

QFont Font(double points, bool bold = false) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

template <typename Field>
bool Holds(const TDataSet& ds, Field field) {
  for (std::size_t i = 0; i < ds.Samples.size(); ++i)
    if (ds.Samples[i].*field != 0.0f) return true;
  return false;
}

// A motor turned: a propulsion run. Thrust alone is not enough: the load cell of a meter
// that discharges a pack reads a little noise around zero.
bool HasPropulsion(const TDataSet& ds) { return Holds(ds, &TSample::RPM); }

// A data set as the report covers it: the original, or its samples over the range.
struct TShown {
  TDataSet* Original = nullptr;
  TDataSet* Part = nullptr;
  std::unique_ptr<TDataSet> Owned;
  TRangeStats Stats;
  std::optional<analysis::TBatterySummary> Battery;
  std::vector<analysis::TStep> Steps;
  // Each step's number in the step table of the whole run.
  std::vector<int> StepNumbers;
};

// Lays the report out on pages; drawn only when a painter is given, so a first pass can
// count the pages for the footers.
class TPages {
 public:
  TPages(QPdfWriter& writer, QPainter* painter, const QString& footer, int pageCount)
      : FWriter(writer), FPainter(painter), FFooter(footer), FPageCount(pageCount) {
    const QRectF paint = writer.pageLayout().paintRectPixels(kResolution);
    FWidth = paint.width();
    FFooterTop = paint.height() - Mm(8);
    FBottom = FFooterTop - Mm(4);
  }

  [[nodiscard]] double Width() const { return FWidth; }
  [[nodiscard]] double Left() const { return FBottom - FY; }
  [[nodiscard]] int Pages() const { return FPage; }
  [[nodiscard]] QPainter* Painter() const { return FPainter; }

  // A new page when less than `height` is left on this one.
  void Need(double height) {
    if (FY > 0 && FY + height > FBottom) NewPage();
  }
  void NewPage() {
    Footer();
    if (FPainter) FWriter.newPage();
    ++FPage;
    FY = 0;
  }
  void Finish() { Footer(); }
  void Skip(double height) { FY = std::min(FY + height, FBottom); }

  // Text in a font over the whole width, wrapped between words, or within a word wider than
  // the page (a long name or path must not run off its edge). Kept on one page when it fits
  // on one; a longer text breaks between its lines.
  void Text(const QString& text, const QFont& font, double before = 0) {
    QTextLayout layout(text, font, &FWriter);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(FWidth);
      line.setPosition(QPointF(0, height));
      height += line.height();
    }
    layout.endLayout();
    if (layout.lineCount() == 0) return;
    const double first = layout.lineAt(0).height();
    Need(before + (height <= FBottom ? height : first));
    if (FY > 0) FY += before;
    if (FPainter) {
      FPainter->setFont(font);
      FPainter->setPen(Qt::black);
    }
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine line = layout.lineAt(i);
      Need(line.height());
      if (FPainter) line.draw(FPainter, QPointF(0, FY - line.y()));
      FY += line.height();
    }
  }

  void Heading(const QString& text) {
    Need(Mm(30));  // never alone at a page's foot
    Text(text, Font(14, true), Mm(6));
    Skip(Mm(2));
  }

  // A table with a header row, repeated on a new page; numeric columns to the right.
  // widths empty: each column as wide as its widest cell.
  void Table(const std::vector<QStringList>& rows, std::vector<double> widths, double points,
             int textColumns) {
    if (rows.empty()) return;
    QFont font = Font(points);
    const double pad = Mm(1.5);
    if (widths.empty()) {
      // Smaller type until the table fits the width.
      for (;; points -= 0.5) {
        font = Font(points);
        QFont bold = Font(points, true);
        const QFontMetricsF plain(font, &FWriter);
        const QFontMetricsF strong(bold, &FWriter);
        widths.assign(static_cast<std::size_t>(rows[0].size()), 0);
        for (std::size_t r = 0; r < rows.size(); ++r)
          for (qsizetype c = 0; c < rows[r].size() && c < rows[0].size(); ++c) {
            const double w = (r == 0 ? strong : plain).horizontalAdvance(rows[r][c]) + 2 * pad;
            widths[static_cast<std::size_t>(c)] = std::max(widths[static_cast<std::size_t>(c)], w);
          }
        double total = 0;
        for (const double w : widths) total += w;
        if (total <= FWidth || points <= 5) break;
      }
    }
    const QFontMetricsF metrics(font, &FWriter);
    const double rowHeight = metrics.height() * 1.4;
    Need(rowHeight * std::min<std::size_t>(rows.size(), 3));
    Row(rows[0], widths, font, rowHeight, textColumns, true);
    for (std::size_t r = 1; r < rows.size(); ++r) {
      // Never the last row alone on a page of its own.
      const std::size_t together = rows.size() - r == 2 ? 2 : 1;
      if (FY + rowHeight * static_cast<double>(together) > FBottom) {
        NewPage();
        Row(rows[0], widths, font, rowHeight, textColumns, true);
      }
      Row(rows[r], widths, font, rowHeight, textColumns, false);
    }
  }

  // A graph over the whole width, `height` high.
  void Graph(PESGraph& graph, double height) {
    Need(height);
    if (FPainter) PaintGraph(graph, *FPainter, QRectF(0, FY, FWidth, height));
    FY += height;
  }

 private:
  void Row(const QStringList& cells, const std::vector<double>& widths, const QFont& plain,
           double height, int textColumns, bool header) {
    if (FPainter) {
      QFont font = plain;
      font.setBold(header);
      const QFontMetricsF metrics(font, &FWriter);
      const double pad = Mm(1.5);
      double total = 0;
      for (const double w : widths) total += w;
      if (header) FPainter->fillRect(QRectF(0, FY, total, height), QColor(230, 233, 238));
      FPainter->setFont(font);
      FPainter->setPen(Qt::black);
      double x = 0;
      for (qsizetype c = 0; c < cells.size() && c < static_cast<qsizetype>(widths.size()); ++c) {
        const double w = widths[static_cast<std::size_t>(c)];
        const QString text = metrics.elidedText(cells[c], Qt::ElideRight, w - 2 * pad);
        const Qt::Alignment align =
            Qt::AlignVCenter | (c < textColumns ? Qt::AlignLeft : Qt::AlignRight);
        FPainter->drawText(QRectF(x + pad, FY, w - 2 * pad, height), static_cast<int>(align), text);
        x += w;
      }
      FPainter->setPen(QPen(QColor(180, 180, 180), Mm(0.15)));
      FPainter->drawLine(QPointF(0, FY + height), QPointF(total, FY + height));
    }
    FY += height;
  }

  void Footer() {
    if (!FPainter) return;
    FPainter->setFont(Font(8));
    FPainter->setPen(QColor(90, 90, 90));
    const QRectF box(0, FFooterTop, FWidth, Mm(8));
    FPainter->drawLine(QPointF(0, FFooterTop), QPointF(FWidth, FFooterTop));
    // A long title is cut short before the page number, never drawn over it.
    const QString page = QStringLiteral("Page %1 of %2").arg(FPage).arg(FPageCount);
    const QFontMetricsF metrics(FPainter->font(), &FWriter);
    const double room = FWidth - metrics.horizontalAdvance(page) - Mm(5);
    FPainter->drawText(box, Qt::AlignLeft | Qt::AlignBottom,
                       metrics.elidedText(FFooter, Qt::ElideRight, std::max(room, 0.0)));
    FPainter->drawText(box, Qt::AlignRight | Qt::AlignBottom, page);
  }

  QPdfWriter& FWriter;
  QPainter* FPainter;
  QString FFooter;
  int FPageCount;
  double FWidth = 0;
  double FBottom = 0;
  double FFooterTop = 0;
  double FY = 0;
  int FPage = 1;
};

QString Number(const QLocale& locale, double v, int decimals) {
  return locale.toString(v, 'f', decimals);
}

QString ChannelsText(const TDataSet& ds) {
  QString text = QStringLiteral("voltage, current, power, amp-hours, watt-hours");
  QStringList pro;
  if (Holds(ds, &TSample::RPM)) pro << QStringLiteral("RPM");
  if (Holds(ds, &TSample::Temp1) || Holds(ds, &TSample::Temp2))
    pro << QStringLiteral("temperatures");
  if (Holds(ds, &TSample::Thrust)) pro << QStringLiteral("thrust");
  if (!pro.isEmpty())
    text = QStringLiteral("Tolvandrimeter Pro: ") + text + QStringLiteral(", ") +
           pro.join(QStringLiteral(", "));
  return text;
}

struct TContent {
  const TReportOptions& Options;
  const QLocale& Locale;
  std::vector<TShown>& Shown;
  std::vector<PESGraph*> Graphs;  // in the order shown
  bool Ranged = false;
};

void Layout(TPages& p, const TContent& c, const TProgress& progress, bool& cancelled) {
  const QLocale& locale = c.Locale;
  p.Text(c.Options.Title, Font(22, true));
  p.Skip(Mm(2));
  QString sub = locale.toString(c.Options.Date, QStringLiteral("yyyy-MM-dd HH:mm"));
  if (c.Ranged) {
    const auto end = [&](double s, const char* open) {
      return std::isfinite(s) ? Number(locale, s, 1) + QStringLiteral(" s")
                              : QString::fromLatin1(open);
    };
    sub += QStringLiteral("  \u2022  Range: %1 to %2")
               .arg(end(c.Options.From, "the start"), end(c.Options.To, "the end"));
  }
  p.Text(sub, Font(11));
  p.Skip(Mm(2));

  p.Heading(QStringLiteral("Data sets"));
  for (std::size_t i = 0; i < c.Shown.size(); ++i) {
    const TDataSet& ds = *c.Shown[i].Part;
    p.Need(Mm(25));
    p.Text(QStringLiteral("%1. %2").arg(i + 1).arg(ds.Name()), Font(11, true), Mm(3));
    const QDateTime created = FromSystemTime(ds.Rec.Created);
    QStringList lines;
    lines << QStringLiteral("Recorded: ") +
                 (created.isValid() ? created.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                    : QStringLiteral("unknown"));
    lines << QStringLiteral("Channels: ") + ChannelsText(*c.Shown[i].Original);
    const double seconds =
        ds.Samples.empty() ? 0.0 : (ds.Samples.back().Time - ds.Samples[0].Time) / 1000.0;
    lines << QStringLiteral("Duration: %1 s   Samples: %2")
                 .arg(Number(locale, seconds, 1))
                 .arg(locale.toString(static_cast<qulonglong>(ds.Samples.size())));
    const QString damaged = DamagedSamplesNote(c.Shown[i].Stats.DamagedSamples);
    if (!damaged.isEmpty()) lines << damaged;
    for (const QString& line : lines) p.Text(line, Font(9.5));
    const QString description = ds.Description().trimmed();
    if (!description.isEmpty()) {
      p.Text(QStringLiteral("Description:"), Font(9.5), Mm(1));
      for (const QString& line : description.split(QLatin1Char('\n')))
        p.Text(line.trimmed().isEmpty() ? QStringLiteral(" ") : line, Font(9.5, false));
    }
  }

  // The statistics: a figure per line, a column per data set, a few data sets side by side.
  p.Heading(QStringLiteral("Statistics"));
  const QStringList& headers = StatsFigureHeaders();
  const TNumberText number = [&locale](double v, int d) { return Number(locale, v, d); };
  for (std::size_t first = 0; first < c.Shown.size(); first += kTableBlock) {
    const std::size_t last = std::min(first + kTableBlock, c.Shown.size());
    std::vector<QStringList> rows(static_cast<std::size_t>(headers.size()) + 1);
    rows[0] << QStringLiteral("Figure");
    for (qsizetype h = 0; h < headers.size(); ++h)
      rows[static_cast<std::size_t>(h) + 1] << headers[h];
    for (std::size_t i = first; i < last; ++i) {
      rows[0] << QStringLiteral("%1. %2").arg(i + 1).arg(c.Shown[i].Part->Name());
      const QStringList cells = StatsFigureCells(c.Shown[i].Stats, number);
      for (qsizetype h = 0; h < headers.size(); ++h)
        rows[static_cast<std::size_t>(h) + 1] << cells.value(h);
    }
    // Figures no data set has (the Pro meter's of cable runs) are left out.
    std::erase_if(rows, [](const QStringList& row) {
      for (qsizetype k = 1; k < row.size(); ++k)
        if (row[k] != QLatin1String("-")) return false;
      return true;
    });
    const double firstWidth = Mm(28);
    std::vector<double> widths{firstWidth};
    const double each = std::min(Mm(45), (p.Width() - firstWidth) / kTableBlock);
    for (std::size_t i = first; i < last; ++i) widths.push_back(each);
    p.Table(rows, widths, 8.5, 1);
    p.Skip(Mm(4));
  }

  // The graphs, two to a page.
  p.NewPage();
  p.Heading(QStringLiteral("Graphs"));
  const double graphHeight = Mm(112);
  for (std::size_t g = 0; g < c.Graphs.size(); ++g) {
    p.Graph(*c.Graphs[g], graphHeight);
    p.Skip(Mm(6));
    if (!ReportProgress(progress, static_cast<std::int64_t>(g + 1),
                        static_cast<std::int64_t>(c.Graphs.size() + 1))) {
      cancelled = true;
      return;
    }
  }

  bool anyBattery = false;
  for (const TShown& s : c.Shown) anyBattery = anyBattery || s.Battery;
  if (anyBattery) {
    p.Heading(QStringLiteral("Battery test"));
    for (std::size_t i = 0; i < c.Shown.size(); ++i) {
      if (!c.Shown[i].Battery) continue;
      p.Need(Mm(22));
      p.Text(QStringLiteral("%1. %2").arg(i + 1).arg(c.Shown[i].Part->Name()), Font(10.5, true),
             Mm(2));
      for (const QString& line : BatterySummaryLines(*c.Shown[i].Battery, locale))
        p.Text(line, Font(9.5));
    }
  }

  bool anySteps = false;
  for (const TShown& s : c.Shown) anySteps = anySteps || !s.Steps.empty();
  if (anySteps) {
    p.Heading(QStringLiteral("Steps"));
    for (std::size_t i = 0; i < c.Shown.size(); ++i) {
      if (c.Shown[i].Steps.empty()) continue;
      p.Need(Mm(25));
      p.Text(QStringLiteral("%1. %2").arg(i + 1).arg(c.Shown[i].Part->Name()), Font(10.5, true),
             Mm(2));
      p.Skip(Mm(1));
      std::vector<QStringList> rows{StepTableHeader()};
      for (std::size_t k = 0; k < c.Shown[i].Steps.size(); ++k)
        rows.push_back(StepTableRow(c.Shown[i].Steps[k], c.Shown[i].StepNumbers[k], locale));
      p.Table(rows, {}, 8, 0);
      p.Skip(Mm(3));
    }
  }
  p.Finish();
}

}  // namespace

QPageSize::PageSizeId LocalPageSize(const QLocale& locale) {
  return locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                 : QPageSize::A4;
}

QString WriteReport(const QString& path, const std::vector<TDataSet*>& sets,
                    const TReportOptions& options, const TProgress& progress) {
  if (sets.empty()) return QStringLiteral("no data set to report");
  // Figures without group separators, as the statistics panel writes them.
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  const bool ranged = std::isfinite(options.From) || std::isfinite(options.To);

  std::vector<TShown> shown(sets.size());
  for (std::size_t i = 0; i < sets.size(); ++i) {
    TShown& s = shown[i];
    s.Original = sets[i];
    s.Part = sets[i];
    if (ranged) {
      s.Owned = std::make_unique<TDataSet>();
      if (!CopyTimeRange(*sets[i], options.From, options.To, *s.Owned))
        return QStringLiteral("not enough memory for the range");
      s.Owned->Rec.PointCount = static_cast<std::int32_t>(s.Owned->Samples.size());
      s.Owned->Rec.LastTime =
          s.Owned->Samples.empty() ? 0 : static_cast<std::int32_t>(s.Owned->Samples.back().Time);
      s.Part = s.Owned.get();
    }
    s.Stats = RangeStats(sets[i]->Samples, options.From, options.To);
    const TDataSet& part = *s.Part;
    const bool propulsion = HasPropulsion(*sets[i]);
    // A discharge (no motor): the battery summary; a propulsion run: its steps.
    if (!propulsion && part.Samples.size() >= 2) {
      const analysis::TBatterySummary b = analysis::SummarizeBattery(part.Samples);
      if (b.CapacityAh > 0) s.Battery = b;
    }
    if (propulsion) {
      // The steps of the whole run as the step table shows them, under its numbers: a range
      // keeps those inside it, so they read the same in the window and on paper.
      const auto edited = options.EditedSteps.find(sets[i]);
      const std::vector<analysis::TStep> table =
          edited == options.EditedSteps.end() ? analysis::FindSteps(sets[i]->Samples, options.Steps)
                                              : edited->second;
      for (std::size_t k = 0; k < table.size(); ++k) {
        if (table[k].Start < options.From || table[k].End > options.To) continue;
        s.Steps.push_back(table[k]);
        s.StepNumbers.push_back(static_cast<int>(k) + 1);
      }
    }
  }

  // The channel graphs as the window builds them, every data set on each.
  std::vector<std::unique_ptr<PESGraph>> owned;
  TChannelGraphSet set;
  for (int g = 0; g < kChannelGraphCount; ++g) {
    owned.push_back(std::make_unique<PESGraph>());
    set.Graphs[static_cast<std::size_t>(g)] = owned.back().get();
  }
  std::vector<int> wanted{kVoltageGraph, kCurrentGraph, kPowerGraph};
  const auto any = [&](auto field) {
    return std::any_of(shown.begin(), shown.end(),
                       [&](const TShown& s) { return Holds(*s.Part, field); });
  };
  // The Pro meter's graphs where a data set holds one of their channels.
  for (const TChannelInfo& channel : kChannelTable) {
    if (!channel.ProOnly || !any(channel.Member)) continue;
    if (std::find(wanted.begin(), wanted.end(), channel.GraphPage) == wanted.end())
      wanted.push_back(channel.GraphPage);
  }
  std::vector<TDataSet*> parts;
  parts.reserve(shown.size());
  for (const TShown& s : shown) parts.push_back(s.Part);
  set.InitGraph(1, 5, 60, false);
  int points = set.Points();
  for (const TDataSet* ds : parts) points = std::max(points, ds->Rec.PointCount);
  set.InitGraph(static_cast<int>(parts.size()), points, 1, true);
  set.FilledGraphs = 0;
  for (const int g : wanted) set.FilledGraphs |= 1u << g;
  set.ReloadGraphData(parts, ckProMeter);
  // The window's autoscale on the figures of the samples shown (a file's kept maxima may be
  // of the whole run, or missing).
  std::vector<std::array<TChannelStats, kChannelCount>> figures(parts.size());
  std::vector<TAutoScaleInput> inputs;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const TSampleStore& samples = parts[i]->Samples;
    for (int ch = 0; ch < kChannelCount; ++ch) {
      TChannelStats& f = figures[i][static_cast<std::size_t>(ch)];
      f = {0, 0};
      for (std::size_t k = 0; k < samples.size(); ++k) {
        const float v = SampleChannel(samples[k], ch);
        if (k == 0 || v > f.Max) f.Max = v;
        if (k == 0 || v < f.Min) f.Min = v;
      }
    }
    inputs.push_back({figures[i], parts[i]->Rec.LastTime});
  }
  for (const int g : wanted) {
    PESGraph* graph = set.Graphs[static_cast<std::size_t>(g)];
    TAutoScaleRanges r = AutoScaleChannelGraph(g, inputs);
    if (std::isfinite(options.From)) r.X.Min = std::max(0.0, options.From);
    if (std::isfinite(options.To)) r.X.Max = std::min(r.X.Max, options.To);
    if (r.X.Max <= r.X.Min) r.X.Max = r.X.Min + kAutoScaleStart;
    graph->SetManualMinX(r.X.Min);
    graph->SetManualMaxX(r.X.Max);
    graph->SetManualMinY(r.Y.Min);
    graph->SetManualMaxY(r.Y.Max);
  }
  std::vector<PESGraph*> graphs;
  for (const int g : wanted) {
    PESGraph* graph = set.Graphs[static_cast<std::size_t>(g)];
    graph->resize(1000, 600);
    // A long name is cut short in the legend, which does not wrap; the data sets' section
    // gives it whole.
    const QFontMetrics metrics(graph->font());
    for (int s = 0; s < graph->Subsets(); ++s)
      graph->SetSubsetLabel(
          s, metrics.elidedText(graph->SubsetLabel(s), Qt::ElideRight, graph->width() * 2 / 5));
    graph->Reinitialize();
    graphs.push_back(graph);
  }

  TOutputFile file;
  if (!file.Open(path)) return QStringLiteral("cannot write ") + file.ErrorText();
  bool cancelled = false;
  {
    QPdfWriter writer(&file.Device());
    writer.setResolution(kResolution);
    writer.setPageSize(QPageSize(options.PageSize));
    writer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                          QPageLayout::Millimeter);
    writer.setTitle(options.Title);
    writer.setCreator(QStringLiteral("Grendalux"));
    const QString footer = options.Title + QStringLiteral("  \u2022  ") +
                           locale.toString(options.Date, QStringLiteral("yyyy-MM-dd HH:mm"));
    const TContent content{options, locale, shown, graphs, ranged};
    // First the pages are counted, then drawn with "Page n of m" beneath.
    TPages counting(writer, nullptr, footer, 0);
    Layout(counting, content, {}, cancelled);
    QPainter painter;
    if (!painter.begin(&writer)) return QStringLiteral("the PDF could not be started");
    TPages pages(writer, &painter, footer, counting.Pages());
    Layout(pages, content, progress, cancelled);
    painter.end();
  }
  if (cancelled) return QStringLiteral("cancelled");
  if (!file.Commit()) return QStringLiteral("cannot write ") + file.ErrorText();
  (void)ReportProgress(progress, 1, 1);
  return {};
}

}  // namespace grendalux::report
