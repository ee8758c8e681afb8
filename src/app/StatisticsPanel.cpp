/*
 * Shows range statistics as a table with one row per data set and copies that table as text. The
 * caller first sets the number of rows, then fills each by index; the cells are created on first
 * use and reused on later refreshes. The copied text is read back from the cells, so it matches
 * what is on screen. The export button only emits a signal, and the work is left to whoever is
 * connected.
 */
#include "app/StatisticsPanel.h"

#include "analysis/StatsTable.h"
#include "core/NumberFormat.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace grendalux {
namespace {

// A square of the data set's colour before its name.
QIcon Swatch(const QColor& color) {
  QPixmap pixmap(12, 12);
  pixmap.fill(color);
  QPainter painter(&pixmap);
  painter.setPen(Qt::darkGray);
  // An outline drawn with a one-pixel pen is one pixel larger than the given size, so 11 by 11
  // reaches the last row and column of the 12-pixel square.
  painter.drawRect(0, 0, 11, 11);
  return QIcon(pixmap);
}

}  // namespace

TStatisticsPanel::TStatisticsPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  auto* top = new QHBoxLayout;
  lblStatsRange = new QLabel(this);
  lblStatsRange->setObjectName(QStringLiteral("lblStatsRange"));
  btnStatsCopy = new QPushButton(QStringLiteral("Copy"), this);
  btnStatsCopy->setObjectName(QStringLiteral("btnStatsCopy"));
  btnStatsCopy->setToolTip(QStringLiteral("Copy the table as tab-separated text"));
  btnStatsExport = new QPushButton(QStringLiteral("Export range..."), this);
  btnStatsExport->setObjectName(QStringLiteral("btnStatsExport"));
  btnStatsExport->setToolTip(
      QStringLiteral("Save the selected data set's samples in the range as delimited text"));
  top->addWidget(lblStatsRange, 1);
  top->addWidget(btnStatsCopy);
  top->addWidget(btnStatsExport);
  layout->addLayout(top);

  // The name comes before the figures, so figure c sits in column c + 1. SetRow relies on this
  // offset.
  QStringList headers{QStringLiteral("Name")};
  headers += StatsFigureHeaders();
  tblStatistics = new QTableWidget(0, static_cast<int>(headers.size()), this);
  tblStatistics->setObjectName(QStringLiteral("tblStatistics"));
  tblStatistics->setHorizontalHeaderLabels(headers);
  tblStatistics->verticalHeader()->hide();
  tblStatistics->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblStatistics->setSelectionMode(QAbstractItemView::NoSelection);
  tblStatistics->setFocusPolicy(Qt::NoFocus);
  tblStatistics->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  const int rowHeight = fontMetrics().height() + 4;
  tblStatistics->verticalHeader()->setDefaultSectionSize(rowHeight);
  // Room for a few data sets and the scroll bar without hiding the graphs.
  tblStatistics->setMinimumHeight(5 * rowHeight + 2 * tblStatistics->frameWidth() + 16);
  layout->addWidget(tblStatistics, 1);

  connect(btnStatsCopy, &QPushButton::clicked, this, [this] { CopyTable(); });
  connect(btnStatsExport, &QPushButton::clicked, this, [this] { emit ExportRange(); });
}

// Added rows hold no items until SetRow fills them, and removed rows lose theirs.
void TStatisticsPanel::SetRowCount(int count) { tblStatistics->setRowCount(count); }

int TStatisticsPanel::RowCount() const { return tblStatistics->rowCount(); }

void TStatisticsPanel::SetRow(int row, const QString& name, const QColor& color,
                              const TRangeStats& stats) {
  // Rows are not added on demand: a row beyond the count given to SetRowCount is ignored.
  if (row < 0 || row >= tblStatistics->rowCount()) return;
  // Returns the cell's item, creating it only if the row has never been filled. The table owns the
  // item after setItem. Columns after the name are aligned right so that the figures line up.
  const auto cell = [this, row](int column) {
    QTableWidgetItem* item = tblStatistics->item(row, column);
    if (!item) {
      item = new QTableWidgetItem;
      if (column > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      tblStatistics->setItem(row, column, item);
    }
    return item;
  };
  QTableWidgetItem* first = cell(0);
  first->setText(name);
  first->setIcon(Swatch(color));
  // Figures in the user's decimal format.
  const QStringList figures =
      StatsFigureCells(stats, [](double v, int decimals) { return FormatFixed(v, decimals); });
  for (int c = 0; c < figures.size(); ++c) {
    QTableWidgetItem* item = cell(c + 1);
    // Unchanged text is not set again, which spares the table a repaint and a new fit of the
    // column widths at each refresh.
    if (item->text() != figures[c]) item->setText(figures[c]);
    // Very light colours would vanish on a light background, so they become black: a grey of 220
    // has lightness 220, above 200. Other colours are darkened slightly, a brightness of 220
    // becoming 200.
    item->setForeground(color.lightness() > 200 ? QColor(Qt::black) : color.darker(110));
  }
  first->setForeground(color.lightness() > 200 ? QColor(Qt::black) : color);
  // Values that are no reading are left out of the figures: the row says how many.
  const QString damaged = DamagedSamplesNote(stats.DamagedSamples);
  // The tip is replaced along with the row's contents, so a row that now shows another data set
  // does not keep the former one's note.
  if (first->toolTip() != damaged) first->setToolTip(damaged);
}

void TStatisticsPanel::SetRangeText(const QString& text) { lblStatsRange->setText(text); }

QString TStatisticsPanel::TableText() const {
  QString text;
  QStringList line;
  for (int c = 0; c < tblStatistics->columnCount(); ++c)
    line << tblStatistics->horizontalHeaderItem(c)->text();
  text += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
  for (int r = 0; r < tblStatistics->rowCount(); ++r) {
    line.clear();
    for (int c = 0; c < tblStatistics->columnCount(); ++c) {
      const QTableWidgetItem* item = tblStatistics->item(r, c);
      // A cell not filled yet gives an empty field, which keeps the later columns in place.
      line << (item ? item->text() : QString());
    }
    text += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
  }
  return text;
}

void TStatisticsPanel::CopyTable() const { QApplication::clipboard()->setText(TableText()); }

}  // namespace grendalux
