// Window settings and the first-start clean-up.

#include "AppTestSupport.h"

#include "files/Templates.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace grendalux::test {
namespace {

// Opens the INI file anew for each read, so a test sees what is on disk and not a cached object. A
// key that was never written gives an invalid QVariant, which lets callers tell "not written" from
// a stored value.
QVariant Stored(const TTestHome& home, const char* name) {
  QSettings s(home.SettingsFile(), QSettings::IniFormat);
  return s.value(QStringLiteral("Tolvandrimeter/%1").arg(QLatin1String(name)));
}

// Seeds a setting through the program's own store. Call it before home.Window(), so that the
// window finds the value as if an earlier run had left it.
void Store(const TTestHome& home, const char* name, const QString& value) {
  TRegistryStore store(home.SettingsFile());
  store.WriteString(QLatin1String(name), value);
}

TEST(FormState, DefaultsOnFirstStart) {
  TTestHome home;
  auto w = home.Window();
  EXPECT_EQ(w->size(), QSize(780, 580));
  EXPECT_EQ(w->pos(), QPoint(10, 10));
  // The mask drops state bits that play no part here, such as Qt::WindowActive.
  EXPECT_EQ(w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), Qt::WindowNoState);
  EXPECT_EQ(ChosenKind(*w), ckComPort);
  EXPECT_EQ(CheckedPortTag(*w), 0);
}

TEST(FormState, NormalRoundTripAsDecimalStrings) {
  TTestHome home;
  {
    // The inner scope destroys the first window before the second is built, so the second can only
    // get its bounds from the file.
    auto w = home.Window();
    w->resize(900, 700);
    w->move(40, 55);
    Child<QAction>(*w, "TolvandrimeterPRO1")->setChecked(true);
    EXPECT_TRUE(w->close());  // closing saves the window's settings
  }
  EXPECT_EQ(Stored(home, "FormWidth").toString(), QStringLiteral("900"));
  EXPECT_EQ(Stored(home, "FormHeight").toString(), QStringLiteral("700"));
  EXPECT_EQ(Stored(home, "FormLeft").toString(), QStringLiteral("40"));
  EXPECT_EQ(Stored(home, "FormTop").toString(), QStringLiteral("55"));
  EXPECT_EQ(Stored(home, "LastWindowState").toString(), QStringLiteral("0"));
  EXPECT_EQ(Stored(home, "ComPort").toString(), QStringLiteral("2000"));

  auto w = home.Window();
  EXPECT_EQ(w->size(), QSize(900, 700));
  EXPECT_EQ(w->pos(), QPoint(40, 55));
  EXPECT_FALSE(w->isMaximized());
  EXPECT_TRUE(Child<QAction>(*w, "TolvandrimeterPRO1")->isChecked());
  EXPECT_EQ(ChosenKind(*w), ckProMeter);
}

TEST(FormState, ComPortChoosesTheConnectionKind) {
  struct Case {
    const char* Saved;
    TConnectionKind Kind;
    int CheckedTag;
  } cases[] = {{"1000", ckUsbCable, 1000},
               {"2000", ckProMeter, 2000},
               {"0", ckComPort, 0},
               {"7", ckComPort, 0}};  // COM 7 is not present
  // Each case gets its own home, so no setting written for one case reaches the next.
  for (const Case& c : cases) {
    TTestHome home;
    Store(home, "ComPort", QLatin1String(c.Saved));
    auto w = home.Window();
    EXPECT_EQ(ChosenKind(*w), c.Kind) << c.Saved;
    EXPECT_EQ(CheckedPortTag(*w), c.CheckedTag) << c.Saved;
    // Whatever kind is remembered, the link's panel starts at "Idle".
    EXPECT_EQ(StatusText(*w, 0), QStringLiteral("Idle")) << c.Saved;
  }
}

TEST(FormState, MaximizedWritesOnlyStateAndPortThenRestoresNormalBounds) {
  TTestHome home;
  {
    // Three windows in turn: this one leaves normal bounds in the file, the second closes
    // maximized and must leave those four keys alone, and the third must come up with both the
    // maximized state and the bounds from the first.
    auto w = home.Window();
    w->resize(850, 640);
    w->move(30, 20);
    EXPECT_TRUE(w->close());  // closing saves the window's settings
  }
  {
    auto w = home.Window();
    Child<QAction>(*w, "Quandrelo1")->setChecked(true);
    w->setWindowState(Qt::WindowMaximized);
    EXPECT_TRUE(w->close());  // closing saves the window's settings
  }
  EXPECT_EQ(Stored(home, "LastWindowState").toString(), QStringLiteral("2"));
  EXPECT_EQ(Stored(home, "ComPort").toString(), QStringLiteral("1000"));
  EXPECT_EQ(Stored(home, "FormWidth").toString(), QStringLiteral("850"));
  EXPECT_EQ(Stored(home, "FormHeight").toString(), QStringLiteral("640"));

  auto w = home.Window();
  EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
  // The maximized flag is set, yet the expected size is still the saved normal one, 850 by 640.
  EXPECT_EQ(w->geometry().size(), QSize(850, 640));
  EXPECT_EQ(w->pos(), QPoint(30, 20));
  EXPECT_TRUE(Child<QAction>(*w, "Quandrelo1")->isChecked());
}

TEST(FormState, MaximizedOnAFreshFileWritesNoBounds) {
  TTestHome home;
  {
    auto w = home.Window();
    w->setWindowState(Qt::WindowMaximized);
    EXPECT_TRUE(w->close());  // closing saves the window's settings
  }
  // Tests isValid() because toString() would give an empty string both for an absent key and for
  // one stored empty.
  EXPECT_FALSE(Stored(home, "FormWidth").isValid());
  EXPECT_FALSE(Stored(home, "FormHeight").isValid());
  EXPECT_FALSE(Stored(home, "FormLeft").isValid());
  EXPECT_FALSE(Stored(home, "FormTop").isValid());
  EXPECT_EQ(Stored(home, "LastWindowState").toString(), QStringLiteral("2"));
  EXPECT_EQ(Stored(home, "ComPort").toString(), QStringLiteral("0"));
}

TEST(FormState, InvalidValuesReadAsDefaults) {
  // "12.5" and "9x" begin with digits, so a parser that stops at the first odd character would
  // take them as 12 and 9. The position check catches that: x and y would be 12 or 9 instead of
  // the default 10.
  for (const char* bad : {"", "abc", "12.5", "9x"}) {
    TTestHome home;
    for (const char* name :
         {"FormHeight", "FormWidth", "LastWindowState", "FormLeft", "FormTop", "ComPort"}) {
      Store(home, name, QLatin1String(bad));
    }
    auto w = home.Window();
    EXPECT_EQ(w->size(), QSize(780, 580)) << bad;
    EXPECT_EQ(w->pos(), QPoint(10, 10)) << bad;
    EXPECT_FALSE(w->isMaximized()) << bad;
    EXPECT_EQ(ChosenKind(*w), ckComPort) << bad;
    EXPECT_EQ(CheckedPortTag(*w), 0) << bad;
  }
}

TEST(FormState, WindowStateValues) {
  struct Case {
    const char* Saved{};
    Qt::WindowStates Expected;
  } cases[] = {{"0", Qt::WindowNoState},
               {"1", Qt::WindowMinimized},
               {"2", Qt::WindowMaximized},
               {"7", Qt::WindowNoState}};
  for (const Case& c : cases) {
    TTestHome home;
    Store(home, "LastWindowState", QLatin1String(c.Saved));
    auto w = home.Window();
    EXPECT_EQ(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), c.Expected)
        << c.Saved;
    // Written back as it was read (an unknown state as normal).
    EXPECT_TRUE(w->close());  // closing saves the window's settings
    // Maps the expected state back to its stored number. The saved "7" is expected as no state, so
    // it must be rewritten as "0".
    EXPECT_EQ(Stored(home, "LastWindowState").toString(),
              QString::number(c.Expected == Qt::WindowMinimized   ? 1
                              : c.Expected == Qt::WindowMaximized ? 2
                                                                  : 0))
        << c.Saved;
  }
}

TEST(FormState, TooSmallBoundsKeepTheMinimumSize) {
  TTestHome home;
  // Unlike the values in InvalidValuesReadAsDefaults, these are well-formed integers and are
  // refused for their size alone.
  Store(home, "FormWidth", QStringLiteral("100"));
  Store(home, "FormHeight", QStringLiteral("-5"));
  auto w = home.Window();
  EXPECT_EQ(w->size(), QSize(780, 580));
}

TEST(FormState, ClosingWritesTheSettingsFile) {
  TTestHome home;
  auto w = home.Window();
  // The settings file may already exist after start-up. What matters is that the window state is
  // not in it yet, so the values below must come from close().
  ASSERT_FALSE(QFile::exists(home.SettingsFile()) && Stored(home, "LastWindowState").isValid());
  EXPECT_TRUE(w->close());
  EXPECT_EQ(Stored(home, "LastWindowState").toString(), QStringLiteral("0"));
  EXPECT_EQ(Stored(home, "FormWidth").toString(), QStringLiteral("780"));
}

// ---- First start ----

void Touch(const QString& path) {
  // The folder must exist, since QFile does not create it. A failed ASSERT returns from Touch
  // only; the calling test is marked failed but runs on.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

TEST(FirstStart, CreatesTheFolderDeletesOldFilesAndLeavesTheMarker) {
  TTestHome home;
  const QDir dir(home.DataFolder());
  // Made by hand so that old files can be there before the first start. A folder without the
  // marker still counts as a first start.
  ASSERT_TRUE(QDir().mkpath(dir.path()));
  // Both spellings are listed because "g0.DAT" and "g0.dat" are two files on a case-sensitive file
  // system.
  const QStringList removed{"g0.DAT", "g1.DAT",    "g2.DAT", "g3.DAT", "g4.DAT",
                            "g5.DAT", "Grexo.exe", "g0.dat", "g5.dat"};
  const QStringList kept{"g6.DAT", "g7.dat", "g8.dat", "template.txt", "g9.DAT"};
  for (const QString& n : removed + kept) Touch(dir.filePath(n));

  auto w = home.Window();
  for (const QString& n : removed) EXPECT_FALSE(dir.exists(n)) << n.toStdString();
  for (const QString& n : kept) EXPECT_TRUE(dir.exists(n)) << n.toStdString();
  ASSERT_TRUE(dir.exists(QStringLiteral("0204.DAT")));
  // The marker is empty: its presence alone tells later starts that the clean-up has been done.
  EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("0204.DAT"))).size(), 0);

  // Later starts delete nothing.
  w.reset();
  // Puts back a name that the first start deleted. It survives now because the marker is still in
  // the folder.
  Touch(dir.filePath(QStringLiteral("g0.DAT")));
  auto again = home.Window();
  EXPECT_TRUE(dir.exists(QStringLiteral("g0.DAT")));
}

TEST(FirstStart, MissingFolderIsCreated) {
  TTestHome home;
  ASSERT_FALSE(QDir(home.DataFolder()).exists());
  auto w = home.Window();
  // The file name is appended directly, so DataFolder() has to end with a separator.
  EXPECT_TRUE(QFileInfo::exists(home.DataFolder() + QStringLiteral("0204.DAT")));
  // It is the program's folder: the template file is made there too.
  EXPECT_TRUE(QFileInfo::exists(home.DataFolder() + QLatin1String(kTemplateFileName)));
}

}  // namespace
}  // namespace grendalux::test
