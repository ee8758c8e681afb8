/*
 * Splits a file of bracketed headers into lines and finds templates by scanning that list.
 * ReadTemplateLines makes the list, and TemplateNames and TemplateText each walk it from the top,
 * so no parsed state is kept between calls. EnsureTemplateFile only creates a first file and
 * leaves one that is already there alone.
 */
#include "files/Templates.h"

#include "platform/Win1252.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace grendalux {

std::optional<QStringList> ReadTemplateLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (c != '\r' && c != '\n') continue;
    lines.append(FromAnsi(bytes.constData() + start, static_cast<std::size_t>(i - start)));
    // CR LF counts as one break: skipping the LF here keeps it from adding an empty line.
    if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A last line without a line break still counts; a final line break adds no line.
  if (start < n) {
    lines.append(FromAnsi(bytes.constData() + start, static_cast<std::size_t>(n - start)));
  }
  return lines;
}

namespace {

bool IsComment(const QString& line) { return line.trimmed().startsWith(QLatin1Char('*')); }
bool IsHeaderStart(const QString& line) { return line.trimmed().startsWith(QLatin1Char('[')); }

}  // namespace

std::optional<QString> TemplateHeaderName(const QString& line) {
  // For "[Race]" the trimmed size is 6, so mid(1, 4) gives "Race", which holds no "]" to cut at.
  const QString t = line.trimmed();
  if (!t.startsWith(QLatin1Char('[')) || t.size() < 3) return std::nullopt;
  // Between the "[" and the last character, cut at the first "]".
  QString name = t.mid(1, t.size() - 2);
  const qsizetype close = name.indexOf(QLatin1Char(']'));
  if (close >= 0) name.truncate(close);
  return name;
}

QStringList TemplateNames(const QStringList& lines) {
  QStringList names;
  for (const QString& line : lines) {
    if (IsComment(line)) continue;
    if (auto name = TemplateHeaderName(line)) names.append(*name);
  }
  return names;
}

std::optional<QStringList> TemplateText(const QStringList& lines, const QString& name) {
  const QString header = QLatin1Char('[') + name + QLatin1Char(']');
  qsizetype i = 0;
  while (i < lines.size() && lines[i].trimmed() != header) ++i;
  // The size is signed, so an empty list compares 0 with -1 and also returns nothing.
  if (i >= lines.size() - 1) return std::nullopt;  // absent, or the very last line
  QStringList text;
  // The increment in the initializer steps over the header line itself.
  for (++i; i < lines.size() && !IsHeaderStart(lines[i]); ++i) {
    if (!IsComment(lines[i])) text.append(lines[i]);
  }
  return text;
}

bool EnsureTemplateFile(const QString& folder, const QByteArray& content) {
  const QString path = QDir(folder).filePath(QLatin1String(kTemplateFileName));
  if (QFile::exists(path)) return true;
  QDir().mkpath(folder);
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves
  // no partial template file. commit also returns false after a failed write, which is why the
  // result of write is not needed.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(content);
  return file.commit();
}

}  // namespace grendalux
