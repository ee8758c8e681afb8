#pragma once
// The statistics panel: one row per listed data set, in its colour, with the figures over
// the time range (or the whole data set), and the commands that take them elsewhere.

#include "analysis/RangeStats.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace grendalux {

class TStatisticsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TStatisticsPanel(QWidget* parent = nullptr);

  // The rows of the listed data sets; rows beyond count go.
  void SetRowCount(int count);
  [[nodiscard]] int RowCount() const;
  void SetRow(int row, const QString& name, const QColor& color, const TRangeStats& stats);
  // What the panel's caption line says about the range.
  void SetRangeText(const QString& text);

  // The table as tab-separated lines, the header first, numbers as shown.
  [[nodiscard]] QString TableText() const;
  // Puts TableText on the clipboard.
  void CopyTable() const;

  QTableWidget* tblStatistics = nullptr;
  QLabel* lblStatsRange = nullptr;
  QPushButton* btnStatsCopy = nullptr;
  QPushButton* btnStatsExport = nullptr;

 signals:
  // "Export range..." was pressed.
  void ExportRange();
};

}  // namespace grendalux
