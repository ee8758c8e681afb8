// Closing with unsaved data sets, the key hooks and the command-line hook.

#include "AppTestSupport.h"

#include "app/CommandLine.h"
#include "app/TDataSetList.h"
#include "app/fDebug.h"
#include "files/uFileRoutines.h"
#include "record/uDataSet.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace grendalux::test {
namespace {

// Records what the later subsystems are asked to do.
class TRecordingMain : public TfrmMain {
 public:
  using TfrmMain::TfrmMain;
  std::deque<int> SaveResults;
  std::vector<int> Saved;
  QString Typed;
  int DoSimpleDataSave(int index) override {
    Saved.push_back(index);
    const int r = SaveResults.empty() ? frDone : SaveResults.front();
    if (!SaveResults.empty()) SaveResults.pop_front();
    return r;
  }
  void ToggleTimeMarker(QChar c) override { Typed += c; }
};

void AddDataSet(TfrmMain& w, const char* name, bool modified) {
  auto ds = std::make_unique<TDataSet>();
  ds->SetName(QLatin1String(name));
  ds->Modified = modified;
  TSample s{};
  ASSERT_TRUE(ds->AppendSample(s));
  w.lbDataSets->AddDataSet(QLatin1String(name), std::move(ds));
}

QStringList Entries(const TfrmMain& w) {
  QStringList names;
  for (int i = 0; i < w.lbDataSets->count(); ++i) names << w.lbDataSets->Text(i);
  return names;
}

QStringList Questions(const TScriptedMessages& m) {
  QStringList texts;
  for (const TMessage& msg : m.Shown) {
    EXPECT_EQ(msg.Caption, QStringLiteral("Unsaved graph"));
    EXPECT_EQ(msg.Icon, TMsgIcon::Question);
    EXPECT_EQ(msg.Buttons, TMsgButtons::YesNoCancel);
    texts << msg.Text;
  }
  return texts;
}

class CloseTest : public ::testing::Test {
 protected:
  TTestHome Home;
  std::unique_ptr<TRecordingMain> W = Home.Window<TRecordingMain>();
  void SetUp() override {
    AddDataSet(*W, "A", true);
    AddDataSet(*W, "B", false);
    AddDataSet(*W, "C", true);
    AddDataSet(*W, "D", true);
  }
};

TEST_F(CloseTest, WalksFromTheLastEntryAndCancelKeepsTheRest) {
  Home.Messages.Answers = {TMsgResult::No, TMsgResult::Yes, TMsgResult::Cancel};
  EXPECT_FALSE(W->close());
  EXPECT_EQ(Questions(Home.Messages), (QStringList{"Do you wish to save \"D\" before exiting?",
                                                   "Do you wish to save \"C\" before exiting?",
                                                   "Do you wish to save \"A\" before exiting?"}));
  EXPECT_EQ(W->Saved, std::vector<int>{2});
  // D (No) and C (Yes, saved) are gone; A (Cancel) and the unmodified B stay.
  EXPECT_EQ(Entries(*W), (QStringList{"A", "B"}));
  // The settings were saved before asking, even though the window stays open.
  QSettings s(Home.SettingsFile(), QSettings::IniFormat);
  EXPECT_TRUE(s.contains(QStringLiteral("Tolvandrimeter/LastWindowState")));
}

TEST_F(CloseTest, FailedSaveCancelsTheExit) {
  Home.Messages.Answers = {TMsgResult::Yes};
  W->SaveResults = {frFailed};
  EXPECT_FALSE(W->close());
  EXPECT_EQ(Home.Messages.Shown.size(), 1u);
  EXPECT_EQ(Entries(*W), (QStringList{"A", "B", "C", "D"}));
  // A cancelled save dialog cancels it too.
  Home.Messages.Shown.clear();
  Home.Messages.Answers = {TMsgResult::Yes};
  W->SaveResults = {frCancelled};
  EXPECT_FALSE(W->close());
  EXPECT_EQ(Entries(*W), (QStringList{"A", "B", "C", "D"}));
}

TEST_F(CloseTest, AnsweringEveryQuestionCloses) {
  Home.Messages.Answers = {TMsgResult::Yes, TMsgResult::No, TMsgResult::Yes};
  EXPECT_TRUE(W->close());
  EXPECT_EQ(W->Saved, (std::vector<int>{3, 0}));
  EXPECT_EQ(Entries(*W), (QStringList{"B"}));
}

TEST(Close, NothingModifiedClosesWithoutAsking) {
  TTestHome home;
  auto w = home.Window();
  AddDataSet(*w, "saved", false);
  EXPECT_TRUE(w->close());
  EXPECT_TRUE(home.Messages.Shown.empty());
}

TEST(Close, ExitClosesTheMonitorAndTheWindow) {
  TTestHome home;
  auto w = home.Window();
  w->show();
  w->Debug1Click();
  ASSERT_TRUE(w->frmDebug->isVisible());
  w->Exit1->trigger();
  EXPECT_FALSE(w->frmDebug->isVisible());
  EXPECT_FALSE(w->isVisible());
}

// ---- Keys ----

class KeyTest : public ::testing::Test {
 protected:
  TTestHome Home;
  std::unique_ptr<TRecordingMain> W = Home.Window<TRecordingMain>();
  void SetUp() override {
    W->show();
    W->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(W.get()));
  }
};

TEST_F(KeyTest, CtrlAltEndOnTheStatusPagesOpensAnEmptyMonitor) {
  const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::AltModifier;
  // Elsewhere the chord does nothing.
  W->lbDataSets->setFocus();
  QTest::keyClick(W->lbDataSets, Qt::Key_End, chord);
  EXPECT_FALSE(W->frmDebug->isVisible());
  // Ctrl+End or Alt+End alone on the status pages do nothing either.
  W->onbStatusPages->tabBar()->setFocus();
  QTest::keyClick(W->onbStatusPages->tabBar(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(W->onbStatusPages->tabBar(), Qt::Key_End, Qt::AltModifier);
  EXPECT_FALSE(W->frmDebug->isVisible());

  QTest::keyClick(W->onbStatusPages->tabBar(), Qt::Key_End, chord);
  ASSERT_TRUE(W->frmDebug->isVisible());
  EXPECT_EQ(W->frmDebug->windowTitle(), QStringLiteral("Serial Data Monitor"));
  EXPECT_TRUE(W->frmDebug->memOutput->toPlainText().isEmpty());

  // Opened again after text was typed into it: empty again.
  W->frmDebug->memOutput->setPlainText(QStringLiteral("02 41 ..."));
  W->frmDebug->close();
  W->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(W.get()));
  W->onbStatusPages->tabBar()->setFocus();
  QTest::keyClick(W->onbStatusPages->tabBar(), Qt::Key_End, chord);
  ASSERT_TRUE(W->frmDebug->isVisible());
  EXPECT_TRUE(W->frmDebug->memOutput->toPlainText().isEmpty());
  W->frmDebug->close();
}

TEST_F(KeyTest, TypedCharactersReachTheTimeMarkersOnce) {
  W->lbDataSets->setFocus();
  for (char c : {'3', 'a', '9'}) QTest::keyClick(W->windowHandle(), c);
  EXPECT_EQ(W->Typed, QStringLiteral("3a9"));
}

// ---- Command line ----

class TOpeningMain : public TfrmMain {
 public:
  using TfrmMain::TfrmMain;
  std::vector<std::pair<bool, QString>> Loaded;  // (with scale, name); "Add" has no scale
  void LoadDataFile(bool withScale, const QString& fileName) override {
    Loaded.emplace_back(withScale, fileName);
  }
  void AddDataFile(const QString& fileName) override { Loaded.emplace_back(false, fileName); }
};

TEST(CommandLine, EachExactDotQmdIsOpenedTheFirstWithItsScale) {
  using L = std::vector<std::pair<bool, QString>>;
  struct Case {
    QStringList Args;
    L Loaded;
  } cases[] = {
      {{}, {}},
      {{"run.qmd"}, {{true, "run.qmd"}}},
      {{"/data/test runs/run.qmd", "other.qmd"},
       {{true, "/data/test runs/run.qmd"}, {false, "other.qmd"}}},
      {{"run.QMD"}, {}},
      {{"run.qmd.txt"}, {}},
      {{"--demo"}, {}},
      {{"", "notes.txt", "run.qmd", "RUN.QMD", "b.qmd"}, {{true, "run.qmd"}, {false, "b.qmd"}}}};
  for (const Case& c : cases) {
    TTestHome home;
    auto w = home.Window<TOpeningMain>();
    w->OpenCommandLineFile(c.Args);
    EXPECT_EQ(w->Loaded, c.Loaded) << c.Args.join(' ').toStdString();
  }
}

TEST(CommandLine, ProgramOptions) {
  struct Case {
    QStringList Args;
    bool Help, Version, Demo;
    QStringList Files;
    QString Error;
  } cases[] = {
      {{}, false, false, false, {}, {}},
      {{"a.qmd", "b.qmd"}, false, false, false, {"a.qmd", "b.qmd"}, {}},
      {{"--demo", "a.qmd"}, false, false, true, {"a.qmd"}, {}},
      {{"-h"}, true, false, false, {}, {}},
      {{"--version", "a.qmd"}, false, true, false, {"a.qmd"}, {}},
      // --help is still seen after an option it does not know
      {{"--bogus", "--help", "-x"}, true, false, false, {}, "unknown option: --bogus"},
      // after "--" every argument is a name, "-" alone always is
      {{"-", "--", "--demo", "-h"}, false, false, false, {"-", "--demo", "-h"}, {}},
  };
  for (const Case& c : cases) {
    const TAppCommandLine r = ParseAppCommandLine(c.Args);
    const std::string at = c.Args.join(' ').toStdString();
    EXPECT_EQ(r.Help, c.Help) << at;
    EXPECT_EQ(r.Version, c.Version) << at;
    EXPECT_EQ(r.Demo, c.Demo) << at;
    EXPECT_EQ(r.Files, c.Files) << at;
    EXPECT_EQ(r.Error, c.Error) << at;
  }
  EXPECT_TRUE(AppVersion().startsWith(QStringLiteral("grendalux 2.52")));
}

}  // namespace
}  // namespace grendalux::test
