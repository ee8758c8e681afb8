// Closing with unsaved data sets, the key hooks and the command-line hook.

#include "AppTestSupport.h"

#include "app/CommandLine.h"
#include "app/DataSetList.h"
#include "app/SerialMonitor.h"
#include "files/DataFile.h"
#include "model/DataSet.h"

#include <QAction>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace grendalux::test {
namespace {

void AddDataSet(TfrmMain& w, const char* name, bool modified) {
  auto ds = std::make_unique<TDataSet>();
  ds->SetName(QLatin1String(name));
  ds->Modified = modified;
  TSample s{};
  ASSERT_TRUE(ds->AppendSample(s));
  DataSets(w)->AddDataSet(QLatin1String(name), std::move(ds));
}

QStringList Entries(const TfrmMain& w) {
  QStringList names;
  for (int i = 0; i < DataSets(w)->count(); ++i) names << DataSets(w)->Text(i);
  return names;
}

QStringList Questions(const TScriptedMessages& m) {
  QStringList texts;
  for (const TMessage& msg : m.Shown) {
    if (msg.Icon == TMsgIcon::Error) continue;  // a failed write says so; it is no question
    EXPECT_EQ(msg.Caption, QStringLiteral("Unsaved graph"));
    EXPECT_EQ(msg.Icon, TMsgIcon::Question);
    EXPECT_EQ(msg.Buttons, TMsgButtons::YesNoCancel);
    texts << msg.Text;
  }
  return texts;
}

// Closing with the data sets A, C and D modified and B saved: the walk goes from the last
// entry up; Yes saves (the save dialog answered with a path, none, or an unwritable one),
// No drops the entry, Cancel or a failed save stops the walk and keeps the window open.
TEST(Close, WalksUpFromTheLastEntry) {
  enum TSave { svWritten, svCancelled, svFails };
  const struct {
    const char* Name;
    std::vector<TMsgResult> Answers;
    TSave Save;
    bool Closes;
    QStringList Asked;  // the data sets asked about, in order
    QStringList Saved;  // the data sets the save dialog was opened for
    QStringList Left;   // the entries left
  } cases[] = {
      {"No, Yes, then Cancel keeps the rest",
       {TMsgResult::No, TMsgResult::Yes, TMsgResult::Cancel},
       svWritten,
       false,
       {"D", "C", "A"},
       {"C"},
       {"A", "B"}},
      {"Yes, then Cancel stops the walk",
       {TMsgResult::Yes, TMsgResult::Cancel},
       svWritten,
       false,
       {"D", "C"},
       {"D"},
       {"A", "B", "C"}},
      {"a failed save offers another place; cancelling that cancels the exit",
       {TMsgResult::Yes},
       svFails,
       false,
       {"D"},
       {"D", "x.qmd"},
       {"A", "B", "C", "D"}},
      {"a cancelled save dialog cancels the exit",
       {TMsgResult::Yes},
       svCancelled,
       false,
       {"D"},
       {"D"},
       {"A", "B", "C", "D"}},
      {"answering every question closes",
       {TMsgResult::Yes, TMsgResult::No, TMsgResult::Yes},
       svWritten,
       true,
       {"D", "C", "A"},
       {"D", "A"},
       {"B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestHome home;
    auto w = home.Window();
    AddDataSet(*w, "A", true);
    AddDataSet(*w, "B", false);
    AddDataSet(*w, "C", true);
    AddDataSet(*w, "D", true);
    home.Messages.Answers.assign(c.Answers.begin(), c.Answers.end());
    const QString file = home.Dir.filePath(c.Save == svFails ? QStringLiteral("no folder/x.qmd")
                                                             : QStringLiteral("saved.qmd"));
    if (c.Save != svCancelled) home.FileDialogs.Answer = file;
    if (c.Save == svFails) home.FileDialogs.SavesAnswered = 1;

    EXPECT_EQ(w->close(), c.Closes);
    QStringList asked;
    for (const QString& name : c.Asked) {
      asked << QStringLiteral("Do you wish to save \"%1\" before exiting?").arg(name);
    }
    EXPECT_EQ(Questions(home.Messages), asked);
    QStringList saved;
    for (const TFileDialogRequest& r : home.FileDialogs.Requests) saved << r.FileName;
    EXPECT_EQ(saved, c.Saved);
    EXPECT_EQ(QFileInfo::exists(file), c.Save == svWritten);
    EXPECT_EQ(Entries(*w), c.Left);
    // The settings were saved before asking, even when the window stays open.
    QSettings settings(home.SettingsFile(), QSettings::IniFormat);
    EXPECT_TRUE(settings.contains(QStringLiteral("Tolvandrimeter/LastWindowState")));
  }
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
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  // The monitor opens with Ctrl+Alt+End on the status pages.
  Child<QTabWidget>(*w, "onbStatusPages")->tabBar()->setFocus();
  QTest::keyClick(Child<QTabWidget>(*w, "onbStatusPages")->tabBar(), Qt::Key_End,
                  Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(Child<TfrmDebug>(*w, "frmDebug")->isVisible());
  Child<QAction>(*w, "Exit1")->trigger();
  EXPECT_FALSE(Child<TfrmDebug>(*w, "frmDebug")->isVisible());
  EXPECT_FALSE(w->isVisible());
}

// ---- Keys ----

class KeyTest : public ::testing::Test {
 protected:
  TTestHome Home;
  std::unique_ptr<TfrmMain> W = Home.Window();
  void SetUp() override {
    W->show();
    W->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(W.get()));
  }
};

TEST_F(KeyTest, CtrlAltEndOnTheStatusPagesOpensAnEmptyMonitor) {
  const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::AltModifier;
  // Elsewhere the chord does nothing.
  DataSets(*W)->setFocus();
  QTest::keyClick(DataSets(*W), Qt::Key_End, chord);
  EXPECT_FALSE(Child<TfrmDebug>(*W, "frmDebug")->isVisible());
  // Ctrl+End or Alt+End alone on the status pages do nothing either.
  Child<QTabWidget>(*W, "onbStatusPages")->tabBar()->setFocus();
  QTest::keyClick(Child<QTabWidget>(*W, "onbStatusPages")->tabBar(), Qt::Key_End,
                  Qt::ControlModifier);
  QTest::keyClick(Child<QTabWidget>(*W, "onbStatusPages")->tabBar(), Qt::Key_End, Qt::AltModifier);
  EXPECT_FALSE(Child<TfrmDebug>(*W, "frmDebug")->isVisible());

  QTest::keyClick(Child<QTabWidget>(*W, "onbStatusPages")->tabBar(), Qt::Key_End, chord);
  ASSERT_TRUE(Child<TfrmDebug>(*W, "frmDebug")->isVisible());
  EXPECT_EQ(Child<TfrmDebug>(*W, "frmDebug")->windowTitle(), QStringLiteral("Serial Data Monitor"));
  EXPECT_TRUE(Child<TfrmDebug>(*W, "frmDebug")->memOutput->toPlainText().isEmpty());

  // Opened again after text was typed into it: empty again.
  Child<TfrmDebug>(*W, "frmDebug")->memOutput->setPlainText(QStringLiteral("02 41 ..."));
  Child<TfrmDebug>(*W, "frmDebug")->close();
  W->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(W.get()));
  Child<QTabWidget>(*W, "onbStatusPages")->tabBar()->setFocus();
  QTest::keyClick(Child<QTabWidget>(*W, "onbStatusPages")->tabBar(), Qt::Key_End, chord);
  ASSERT_TRUE(Child<TfrmDebug>(*W, "frmDebug")->isVisible());
  EXPECT_TRUE(Child<TfrmDebug>(*W, "frmDebug")->memOutput->toPlainText().isEmpty());
  Child<TfrmDebug>(*W, "frmDebug")->close();
}

TEST_F(KeyTest, TypedCharactersReachTheTimeMarkersOnce) {
  QString typed;
  QObject::connect(W.get(), &TfrmMain::TimeMarkerKey, [&](QChar c) { typed += c; });
  DataSets(*W)->setFocus();
  for (char c : {'3', 'a', '9'}) QTest::keyClick(W->windowHandle(), c);
  EXPECT_EQ(typed, QStringLiteral("3a9"));
}

// ---- Command line ----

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
  // The demo Pro meter's profile, checked by the program when it installs the meters.
  const TAppCommandLine sweep = ParseAppCommandLine({QStringLiteral("--demo=sweep")});
  EXPECT_TRUE(sweep.Demo);
  EXPECT_EQ(sweep.DemoProfile, QStringLiteral("sweep"));
  EXPECT_TRUE(sweep.Files.isEmpty());
  EXPECT_TRUE(ParseAppCommandLine({QStringLiteral("--demo")}).DemoProfile.isEmpty());
  EXPECT_TRUE(AppVersion().startsWith(QStringLiteral("grendalux 2.52")));
}

}  // namespace
}  // namespace grendalux::test
