// Sheet names a workbook accepts: valid characters, 31 at most, unique ignoring case.

#include "publish/Workbook.h"

#include <gtest/gtest.h>

namespace grendalux::publish {
namespace {

TEST(SheetNames, AreValidAndUnique) {
  const QString long40 = QStringLiteral("0123456789012345678901234567890123456789");
  const struct {
    QStringList Wanted;
    QStringList Taken;
    QStringList Names;
  } cases[] = {
      {{"Run 1", "Run 2"}, {}, {"Run 1", "Run 2"}},
      {{"a[1]:b*c?d/e\\f"}, {}, {"a_1__b_c_d_e_f"}},
      {{long40}, {}, {long40.left(31)}},
      {{long40, long40}, {}, {long40.left(31), long40.left(27) + " (2)"}},
      {{"Run", "RUN", "run"}, {}, {"Run", "RUN (2)", "run (3)"}},
      {{"statistics", "Steps"}, {"Statistics", "Steps"}, {"statistics (2)", "Steps (2)"}},
      {{"", "'quoted'", "  "}, {}, {"Data", "quoted", "Data (2)"}},
      // A character outside the basic plane is kept whole or left out, never split.
      {{QString(30, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x94\x8B")},
       {},
       {QString(30, QLatin1Char('x'))}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SheetNames(c.Wanted, c.Taken), c.Names) << c.Wanted.join('|').toStdString();
    for (const QString& name : SheetNames(c.Wanted, c.Taken)) EXPECT_LE(name.size(), 31);
  }
}

}  // namespace
}  // namespace grendalux::publish
