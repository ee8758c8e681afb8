#pragma once
// Description templates: a text file of "[Name]" headers, each followed by the lines of
// its text; lines starting with "*" are comments.

#include <QString>
#include <QStringList>

#include <optional>

namespace grendalux {

inline constexpr const char kTemplateFileName[] = "template.txt";

// The lines of an 8-bit (Windows-1252) text file, line breaks CR LF, LF or CR; nothing
// when the file cannot be opened.
[[nodiscard]] std::optional<QStringList> ReadTemplateLines(const QString& path);

// The template name a line starts, or nothing when it starts none. A line starts a
// template when its trimmed text begins with "[" and is at least 3 characters long; the
// name runs from after the "[" to the first "]", never taking the line's last character.
[[nodiscard]] std::optional<QString> TemplateHeaderName(const QString& line);

// The names of all templates, in file order.
[[nodiscard]] QStringList TemplateNames(const QStringList& lines);

// The text of the template whose header line is exactly "[name]" once trimmed (letter
// case matters): the following lines up to the next line beginning with "[", comments
// left out, blank lines kept, lines untrimmed. Nothing when there is no such header or it
// is the last line.
[[nodiscard]] std::optional<QStringList> TemplateText(const QStringList& lines,
                                                      const QString& name);

// Writes `content` as `folder`/template.txt when that file does not exist yet; true when
// the file exists afterwards.
bool EnsureTemplateFile(const QString& folder, const QByteArray& content);

}  // namespace grendalux
