/*
 * Checks conversion between QString and Windows-1252 bytes, including fixed-length fields that may
 * lack a terminator.
 */
#include "platform/Win1252.h"

#include <gtest/gtest.h>

namespace grendalux {
namespace {

TEST(Win1252, RoundTripsTheCodePage) {
  // Byte 0 is left out because it ends the text and would give an empty string.
  for (int b = 1; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const QString u = FromAnsi(&c, 1);
    ASSERT_EQ(u.size(), 1);
    EXPECT_EQ(ToAnsi(u), QByteArray(1, c)) << b;
  }
  EXPECT_EQ(FromAnsi("\x80\x99\xe9", 3), QString::fromUtf8("\u20ac\u2122\u00e9"));
}

TEST(Win1252, OutsideTheCodePageBecomesQuestionMark) {
  // The emoji takes two UTF-16 units but must become a single question mark.
  EXPECT_EQ(ToAnsi(QString::fromUtf8("Motor \u03a9 \U0001F600!")), QByteArray("Motor ? ?!"));
}

TEST(Win1252, FixedFieldsStopAtZeroOrLength) {
  EXPECT_EQ(FromAnsi("abc\0def", 7), QStringLiteral("abc"));
  EXPECT_EQ(FromAnsi("abcdef", 4), QStringLiteral("abcd"));
  char field[4];
  ToAnsiField(QStringLiteral("ab"), field, 4);
  EXPECT_EQ(QByteArray(field, 4), QByteArray("ab\0\0", 4));
  ToAnsiField(QStringLiteral("abcdef"), field, 4);
  EXPECT_EQ(QByteArray(field, 4), QByteArray("abcd"));
}

}  // namespace
}  // namespace grendalux
