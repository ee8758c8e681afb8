#pragma once
// Reading a test report's text back (pdftotext's output).

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace grendalux {

// The rows of the report's step tables: each step's number and start as printed ("4 21.984").
inline QStringList StepRows(const QString& text) {
  QStringList rows;
  const qsizetype table = text.indexOf(QStringLiteral("Step Start s"));
  if (table < 0) return rows;
  const QRegularExpression row(QStringLiteral("^ ?(\\d+) (\\d+\\.\\d+) \\d+\\.\\d+ "));
  for (const QString& line : text.mid(table).split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch m = row.match(line);
    if (m.hasMatch()) rows << m.captured(1) + QLatin1Char(' ') + m.captured(2);
  }
  return rows;
}

}  // namespace grendalux
