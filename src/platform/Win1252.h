#pragma once
// Texts in files are 8-bit Windows-1252; the program works in Unicode.

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace grendalux {

// Decodes up to maxLen bytes, stopping at the first zero byte.
QString FromAnsi(const char* bytes, std::size_t maxLen);

// Encodes to Windows-1252; characters outside the code page become '?'.
QByteArray ToAnsi(const QString& text);

// Encodes into a fixed field: at most fieldLen bytes, the rest zero. A text that fills
// the field exactly gets no terminator.
void ToAnsiField(const QString& text, char* field, std::size_t fieldLen);

// One character to its Windows-1252 byte, '?' when outside the code page.
char ToAnsiChar(QChar ch);

}  // namespace grendalux
