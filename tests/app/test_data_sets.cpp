// Opening, saving and removing data sets, and the data set list's keys, mouse and look.

#include "FilesTestSupport.h"

#include "app/CustomGraphDialogs.h"
#include "app/DataSetListLook.h"
#include "app/LedMatrix.h"
#include "files/DataFile.h"
#include "graph/PESGraph.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <optional>

namespace grendalux::test {
namespace {

const QString kCaption = QStringLiteral("Quillonbergwerk - Grendalux");
const QString kNoGraphText = QStringLiteral("Highlight a graph to be saved,\rthen click \"Save\".");

TEST_F(FilesWindowTest, OpenAddsAnUnselectedEntryAndRemembersTheFolder) {
  const QString path = WriteFile("run1.qmd", Named("Bench run", 0x0000FF));
  Open(path);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(DataSets(*W)->Text(0), "Bench run");
  EXPECT_EQ(SelectedDataSet(*W), -1);
  EXPECT_EQ(W->windowTitle(), kCaption);
  EXPECT_FALSE(Set(0)->Modified);
  EXPECT_EQ(Set(0)->Samples.size(), 3u);
  ASSERT_EQ(Dialogs.Opens.size(), 1u);
  EXPECT_EQ(Dialogs.Opens[0].Filter, "Tolvandrimeter Data (*.qmd)|*.qmd");
  EXPECT_EQ(TRegistryStore(Home.filePath("Grendalux.conf")).ReadString("LastFilePath"),
            Home.path() + "/");

  // Opening the same file again lists it twice under the same name.
  Open(path);
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(DataSets(*W)->Text(1), "Bench run");
  EXPECT_EQ(Dialogs.Opens[1].InitialFolder, Home.path() + "/");
}

TEST_F(FilesWindowTest, OpenWithScaleTakesTheStoredScale) {
  // A file saved at a time-axis maximum of 12.5 s.
  testing::TFixture f = Named("Scaled", 0x00FF00);
  for (int g = 0; g < 5; ++g) {
    f.savedScale[2 * std::size_t(g)] = 20.0f + static_cast<float>(g);      // maximum
    f.savedScale[2 * std::size_t(g) + 1] = -1.0f - static_cast<float>(g);  // minimum
  }
  f.savedScale[10] = 0.0f;
  f.savedScale[11] = 12.5f;
  const QString path = WriteFile("scaled.qmd", f);

  // Without the scale: the current scale stays.
  Child<PESGraph>(*W, "pesVoltage")->SetManualMaxX(33.0);
  Child<PESGraph>(*W, "pesVoltage")->SetManualMaxY(7.0);
  Open(path);
  EXPECT_DOUBLE_EQ(Child<PESGraph>(*W, "pesVoltage")->ManualMaxX(), 33.0);
  EXPECT_DOUBLE_EQ(Child<PESGraph>(*W, "pesVoltage")->ManualMaxY(), 7.0);
  // The curves carry the data set's name and colour.
  EXPECT_EQ(Child<PESGraph>(*W, "pesCurrent")->SubsetLabel(0), "Scaled");
  EXPECT_EQ(Child<PESGraph>(*W, "pesCurrent")->SubsetColor(0), 0x00FF00u);
  EXPECT_EQ(Child<PESGraph>(*W, "pesTemp")->SubsetColor(1), 0x00FF00u);
  EXPECT_FLOAT_EQ(Child<PESGraph>(*W, "pesVoltage")->YData(0, 1), 12.4f);

  // With it: every channel graph's time axis runs from 0 to 12.5 s.
  Open(path, true);
  ASSERT_EQ(Count(), 2);
  for (int g = 0; g < kChannelGraphCount; ++g) {
    EXPECT_DOUBLE_EQ(Graph(*W, g)->ManualMinX(), 0.0) << g;
    EXPECT_DOUBLE_EQ(Graph(*W, g)->ManualMaxX(), 12.5) << g;
  }
  for (int g = 0; g < 5; ++g) {
    EXPECT_DOUBLE_EQ(Graph(*W, g)->ManualMaxY(), 20.0 + g) << g;
    EXPECT_DOUBLE_EQ(Graph(*W, g)->ManualMinY(), -1.0 - g) << g;
  }
  EXPECT_EQ(Child<PESGraph>(*W, "pesVoltage")->Subsets(), 2);
  EXPECT_EQ(Child<PESGraph>(*W, "pesTemp")->Subsets(), 4);
}

TEST_F(FilesWindowTest, SelectionHighlightsCurvesAndFillsTheCustomGraph) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  Open(WriteFile("b.qmd", Named("B", 0x00FF00)));
  Child<TfrmCustomGraphChannels>(*W, "frmCustomGraphChannels")->FCustomChannels = {
      true, true, false, false, false, false, false, false, true};
  ClickDataSet(*W, 1);
  EXPECT_EQ(Child<PESGraph>(*W, "pesVoltage")->SubsetLineType(1), 10);
  EXPECT_EQ(Child<PESGraph>(*W, "pesVoltage")->SubsetLineType(0), 0);
  EXPECT_EQ(Child<PESGraph>(*W, "pesTemp")->SubsetLineType(3), 10);
  EXPECT_EQ(Child<PESGraph>(*W, "pesCustomGraph")->Subsets(), 3);
  EXPECT_EQ(Child<PESGraph>(*W, "pesCustomGraph")->SubsetLabel(2), "Thrust (g)");
  EXPECT_FLOAT_EQ(Child<PESGraph>(*W, "pesCustomGraph")->YData(2, 1), 820.0f);
  ClickDataSet(*W, 0);
  EXPECT_EQ(Child<PESGraph>(*W, "pesVoltage")->SubsetLineType(1), 0);
  EXPECT_EQ(Child<PESGraph>(*W, "pesVoltage")->SubsetLineType(0), 10);

  // Saving keeps the curve's colour and the data set's own style in the record, not the
  // selection's heavier line: opened again, it does not look selected.
  Child<PESGraph>(*W, "pesVoltage")->SetSubsetColor(0, 0x123456);
  Dialogs.Answers.push_back(Home.filePath("a2.qmd"));
  Action(*W, "SaveDataAs1")->trigger();
  ASSERT_TRUE(QFileInfo::exists(Home.filePath("a2.qmd")));
  EXPECT_EQ(Set(0)->Rec.LineColors[0], 0x123456u);
  EXPECT_EQ(Set(0)->Rec.LineStyles[0], kLineNormal);
  // Saved in the curve's colour; beside A, which has it too, the copy is shown in the first
  // recording colour no listed data set has.
  TDataSet saved;
  TFileRoutines routines(Messages);
  ASSERT_EQ(routines.ReadDataFile(Home.filePath("a2.qmd"), saved), frDone);
  EXPECT_EQ(saved.Rec.LineColors[0], 0x123456u);
  Open(Home.filePath("a2.qmd"));
  ASSERT_EQ(Count(), 3);
  EXPECT_EQ(Child<PESGraph>(*W, "pesVoltage")->SubsetLineType(2), kLineNormal);
  EXPECT_EQ(Child<PESGraph>(*W, "pesTemp")->SubsetLineType(5), kLineNormal);
  EXPECT_EQ(Child<PESGraph>(*W, "pesVoltage")->SubsetColor(2), 0xFF0000u);
  ClickDataSet(*W, 2);  // it was opened after A: remove A below
  ClickDataSet(*W, 0);
  EXPECT_FLOAT_EQ(Set(0)->Rec.SavedScale[0],
                  static_cast<float>(Child<PESGraph>(*W, "pesVoltage")->ManualMaxY()));

  // Removing the first moves the second up; the capacity stays.
  const int points = Child<PESGraph>(*W, "pesVoltage")->Points();
  Child<QPushButton>(*W, "btnRemove")->click();
  EXPECT_EQ(Child<PESGraph>(*W, "pesVoltage")->Subsets(), 2);
  EXPECT_EQ(Child<PESGraph>(*W, "pesVoltage")->SubsetLabel(0), "B");
  EXPECT_EQ(Child<PESGraph>(*W, "pesVoltage")->Points(), points);
}

TEST_F(FilesWindowTest, CancelledOrFailedOpenAddsNothing) {
  Action(*W, "btnOpen")->trigger();  // cancelled
  EXPECT_EQ(Count(), 0);
  EXPECT_TRUE(Messages.Shown.empty());

  testing::TFixture cut = Named("Cut", 0x0000FF);
  cut.pointCount = 10;  // three samples present
  Open(WriteFile("cut.qmd", cut));
  EXPECT_EQ(Count(), 0);
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Caption, "Read Error");
  EXPECT_EQ(Messages.Shown[0].Text, "Read error, file may be corrupted");
}

// Every argument whose name ends in ".qmd" exactly is opened, the first with its scale, the
// others as "Add" opens them.
TEST_F(FilesWindowTest, CommandLineOpensEachExactDotQmdTheFirstWithItsScale) {
  ASSERT_TRUE(QDir(Home.path()).mkpath(QStringLiteral("test runs")));
  const QString run = WriteFile("run.qmd", Named("Start", 0x00FF00));
  const QString spaced = WriteFile("test runs/run.qmd", Named("Spaced", 0x00FF00));
  const QString upper = WriteFile("START2.QMD", Named("Upper", 0x00FF00));
  const QString suffixed = WriteFile("run.qmd.txt", Named("Text", 0x00FF00));
  const struct {
    QStringList Args;
    QStringList Opened;  // the data sets' names in list order
  } cases[] = {{{}, {}},
               {{run}, {"Start"}},
               {{spaced, run}, {"Spaced", "Start"}},
               {{upper}, {}},
               {{suffixed}, {}},
               {{QStringLiteral("--demo")}, {}},
               {{QString(), run}, {"Start"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    TMainWindowOptions o;
    o.Messages = &Messages;
    o.FileDialogs = &Dialogs;
    o.SettingsFile = Home.filePath("other.conf");
    o.DataFolder = DataFolder();
    o.Arguments = c.Args;
    TfrmMain w(o);
    ASSERT_EQ(DataSets(w)->count(), c.Opened.size());
    for (int i = 0; i < c.Opened.size(); ++i) EXPECT_EQ(DataSets(w)->Text(i), c.Opened[i]);
    if (!c.Opened.isEmpty()) {
      EXPECT_DOUBLE_EQ(Graph(w, 0)->ManualMaxX(), 12.5);  // the first file's time axis
    }
  }

  // Several files, as a file manager passes them: all of them are listed, and the scale
  // stored in the first stays while the others are added.
  testing::TFixture scaled = Named("Scaled", 0x0000FF);
  for (int g = 0; g < 5; ++g) scaled.savedScale[2 * std::size_t(g)] = 21.0f + static_cast<float>(g);
  scaled.savedScale[11] = 12.5f;
  TMainWindowOptions o;
  o.Messages = &Messages;
  o.FileDialogs = &Dialogs;
  o.SettingsFile = Home.filePath("other.conf");
  o.DataFolder = DataFolder();
  o.Arguments = {WriteFile("scaled.qmd", scaled), upper, run};
  TfrmMain w(o);
  ASSERT_EQ(DataSets(w)->count(), 2);
  EXPECT_EQ(DataSets(w)->Text(0), "Scaled");
  EXPECT_EQ(DataSets(w)->Text(1), "Start");
  EXPECT_DOUBLE_EQ(Graph(w, 0)->ManualMaxY(), 21.0);
  EXPECT_DOUBLE_EQ(Graph(w, 0)->ManualMaxX(), 12.5);
  EXPECT_EQ(Graph(w, 0)->Subsets(), 2);
}

TEST_F(FilesWindowTest, SaveWithEmptyListSaysNoGraphSelected) {
  Action(*W, "btnSave")->trigger();
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Caption, "No graph selected");
  EXPECT_EQ(Messages.Shown[0].Text, kNoGraphText);
  EXPECT_EQ(Messages.Shown[0].Icon, TMsgIcon::Information);
  EXPECT_TRUE(Dialogs.Saves.empty());
}

TEST_F(FilesWindowTest, SaveWithTwoUnselectedEntriesAsksForASelection) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  Open(WriteFile("b.qmd", Named("B", 0x00FF00)));
  Action(*W, "btnSave")->trigger();
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Text, kNoGraphText);
  EXPECT_TRUE(Dialogs.Saves.empty());
}

// (Save As: the data set has a file of its own, which Save would write to.)
TEST_F(FilesWindowTest, SaveWithOneUnselectedEntrySavesIt) {
  Open(WriteFile("a.qmd", Named("Morning run", 0xFF0000)));
  Set(0)->Modified = true;
  Dialogs.Answers.push_back(Home.filePath("saved.txt"));
  Action(*W, "SaveDataAs1")->trigger();
  EXPECT_TRUE(Messages.Shown.empty());
  ASSERT_EQ(Dialogs.Saves.size(), 1u);
  EXPECT_EQ(Dialogs.Saves[0].FileName, "Morning run");
  const QFileInfo saved(Home.filePath("saved.qmd"));
  ASSERT_TRUE(saved.exists());
  EXPECT_EQ(saved.size(), 10153 + 44 * 3);
  EXPECT_FALSE(Set(0)->Modified);
  EXPECT_EQ(SelectedDataSet(*W), 0);
  EXPECT_EQ(W->windowTitle(), kCaption + ":  Morning run");
  // The saved scale's time axis runs to the last sample.
  EXPECT_FLOAT_EQ(Set(0)->Rec.SavedScale[10], 0.0f);
  EXPECT_FLOAT_EQ(Set(0)->Rec.SavedScale[11], 0.64f);

  // A cancelled save keeps the flag, the text and the caption.
  Set(0)->Modified = true;
  W->setWindowTitle("unchanged");
  Action(*W, "SaveDataAs1")->trigger();
  EXPECT_TRUE(Set(0)->Modified);
  EXPECT_EQ(W->windowTitle(), "unchanged");
}

TEST_F(FilesWindowTest, RemoveAsksOnlyForModifiedDataSets) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  Open(WriteFile("b.qmd", Named("B", 0x00FF00)));
  Open(WriteFile("c.qmd", Named("C", 0x0000FF)));

  // Nothing selected: nothing happens.
  Child<QPushButton>(*W, "btnRemove")->click();
  EXPECT_EQ(Count(), 3);

  // Unchanged: removed without a question.
  ClickDataSet(*W, 0);
  Child<QPushButton>(*W, "btnRemove")->click();
  ASSERT_EQ(Count(), 2);
  EXPECT_TRUE(Messages.Shown.empty());
  EXPECT_EQ(DataSets(*W)->Text(0), "B");
  EXPECT_EQ(SelectedDataSet(*W), -1);
  EXPECT_EQ(W->windowTitle(), kCaption);

  // Changed: Cancel keeps it; Yes with a cancelled save keeps it; No removes it.
  Set(1)->Modified = true;
  ClickDataSet(*W, 1);
  Messages.Answers = {TMsgResult::Cancel};
  Child<QPushButton>(*W, "btnRemove")->click();
  ASSERT_EQ(Count(), 2);
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Caption, "Unsaved graph");
  EXPECT_EQ(Messages.Shown[0].Text, "Do you wish to save \"C\" ?");
  EXPECT_EQ(Messages.Shown[0].Buttons, TMsgButtons::YesNoCancel);
  EXPECT_EQ(Messages.Shown[0].Icon, TMsgIcon::Question);

  Messages.Answers = {TMsgResult::Yes};
  Child<QPushButton>(*W, "btnRemove")->click();  // the save dialog is cancelled
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Dialogs.Saves.size(), 1u);
  EXPECT_TRUE(Set(1)->Modified);

  Messages.Answers = {TMsgResult::Yes};
  Dialogs.Answers.push_back(Home.filePath("c-saved"));
  Child<QPushButton>(*W, "btnRemove")->click();
  ASSERT_EQ(Count(), 1);
  EXPECT_TRUE(QFileInfo::exists(Home.filePath("c-saved.qmd")));

  Set(0)->Modified = true;
  ClickDataSet(*W, 0);
  Messages.Answers = {TMsgResult::No};
  Child<QPushButton>(*W, "btnRemove")->click();
  EXPECT_EQ(Count(), 0);
}

// A key on the list acts once: Delete then Cancel asks once and keeps the data set, and
// Down moves one entry.
TEST_F(FilesWindowTest, KeysOnTheListActOnce) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  Open(WriteFile("b.qmd", Named("B", 0x00FF00)));
  Open(WriteFile("c.qmd", Named("C", 0x0000FF)));
  W->show();
  QApplication::processEvents();
  ClickDataSet(*W, 0);
  DataSets(*W)->setFocus();
  QTest::keyClick(W->windowHandle(), Qt::Key_Down);
  EXPECT_EQ(SelectedDataSet(*W), 1);
  EXPECT_EQ(W->windowTitle(), kCaption + ":  B");

  Set(1)->Modified = true;
  Messages.Answers = {TMsgResult::Cancel};
  QTest::keyClick(W->windowHandle(), Qt::Key_Delete);
  EXPECT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(SelectedDataSet(*W), 1);
}

TEST_F(FilesWindowTest, SelectingShowsMinimaMaximaAndCaption) {
  W->UpdateMinMax(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const QString zero = Display(*W, "Max", 0)->Text();
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  Open(WriteFile("b.qmd", Named("B", 0x00FF00)));
  W->show();
  QApplication::processEvents();

  // A click on the second entry makes it active.
  const QRect second = DataSets(*W)->visualItemRect(DataSets(*W)->item(1));
  QTest::mouseClick(DataSets(*W)->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(SelectedDataSet(*W), 1);
  EXPECT_EQ(W->windowTitle(), kCaption + ":  B");
  EXPECT_EQ(Child<QTabWidget>(*W, "onbGraph")->tabText(8), "B");
  EXPECT_NE(Display(*W, "Max", 0)->Text(), zero);

  // Escape (no zoom) clears it all.
  DataSets(*W)->setFocus();
  QTest::keyClick(DataSets(*W), Qt::Key_Escape);
  EXPECT_EQ(SelectedDataSet(*W), -1);
  EXPECT_EQ(W->windowTitle(), kCaption);
  EXPECT_EQ(Display(*W, "Max", 0)->Text(), zero);
  EXPECT_EQ(Display(*W, "Min", 0)->Text(), zero);

  // A click below the last entry selects nothing.
  QTest::mouseClick(DataSets(*W)->viewport(), Qt::LeftButton, {}, second.center());
  QTest::mouseClick(DataSets(*W)->viewport(), Qt::LeftButton, {},
                    QPoint(5, DataSets(*W)->viewport()->height() - 3));
  EXPECT_EQ(SelectedDataSet(*W), -1);
  EXPECT_EQ(W->windowTitle(), kCaption);
}

TEST_F(FilesWindowTest, ArrowKeysStopAtTheEnds) {
  W->show();
  DataSets(*W)->setFocus();
  // An empty list: nothing becomes active.
  QTest::keyClick(DataSets(*W), Qt::Key_Up);
  EXPECT_EQ(W->windowTitle(), kCaption);

  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  Open(WriteFile("b.qmd", Named("B", 0x00FF00)));
  ClickDataSet(*W, 0);
  QTest::keyClick(DataSets(*W), Qt::Key_Up);
  EXPECT_EQ(W->windowTitle(), kCaption + ":  A");
  EXPECT_EQ(SelectedDataSet(*W), 0);
  QTest::keyClick(DataSets(*W), Qt::Key_Down);
  EXPECT_EQ(W->windowTitle(), kCaption + ":  B");
  EXPECT_EQ(SelectedDataSet(*W), 1);
  QTest::keyClick(DataSets(*W), Qt::Key_Down);
  EXPECT_EQ(W->windowTitle(), kCaption + ":  B");
  EXPECT_EQ(SelectedDataSet(*W), 1);

  // Delete removes the selected one.
  QTest::keyClick(DataSets(*W), Qt::Key_Delete);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(DataSets(*W)->Text(0), "A");
}

TEST_F(FilesWindowTest, NothingChangesWhileRecording) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  W->HandleSerialStatus(lsReceiving);
  Action(*W, "btnStartRecord")->trigger();
  ASSERT_EQ(Count(), 2);
  const QString recording = W->windowTitle();
  ClickDataSet(*W, 0);
  EXPECT_EQ(SelectedDataSet(*W), 1);  // still the recording
  EXPECT_EQ(W->windowTitle(), recording);
  Action(*W, "btnStopRecord")->trigger();
}

TEST(DataSetListLook, ColoursFollowLightness) {
  struct Case {
    unsigned color{};
    bool selected{}, enabled{};
    QColor fill, text;
  } cases[] = {
      // White: white on black normally, black on white when selected.
      {0xFFFFFF, false, true, Qt::black, Qt::white},
      {0xFFFFFF, true, true, Qt::white, Qt::black},
      // Yellow (blue byte 0) is not light: yellow on white, white on yellow.
      {0x00FFFF, false, true, Qt::white, QColor(255, 255, 0)},
      {0x00FFFF, true, true, QColor(255, 255, 0), Qt::white},
      // Disabled: silver with coloured text, selected or not.
      {0x0000FF, false, false, QColor(192, 192, 192), QColor(255, 0, 0)},
      {0x0000FF, true, false, QColor(192, 192, 192), QColor(255, 0, 0)},
  };
  for (const Case& c : cases) {
    const TItemLook look = DataSetItemLook(c.color, c.selected, c.enabled);
    EXPECT_EQ(look.Fill, c.fill) << std::hex << c.color << c.selected << c.enabled;
    EXPECT_EQ(look.Text, c.text) << std::hex << c.color << c.selected << c.enabled;
  }
  EXPECT_TRUE(TfrmMain::IsColorLight(0xF1F1F1));
  EXPECT_FALSE(TfrmMain::IsColorLight(0xF0FFFF));
}

TEST_F(FilesWindowTest, ListIsDrawnInTheDataSetColours) {
  Open(WriteFile("w.qmd", Named("White", 0xFFFFFF)));
  Open(WriteFile("y.qmd", Named("Yellow", 0x00FFFF)));
  W->show();
  QApplication::processEvents();
  const QImage image = DataSets(*W)->viewport()->grab().toImage();
  const QRect white = DataSets(*W)->visualItemRect(DataSets(*W)->item(0));
  const QRect yellow = DataSets(*W)->visualItemRect(DataSets(*W)->item(1));
  const qreal dpr = image.devicePixelRatio();
  auto at = [&](QPoint p) { return image.pixelColor((p * dpr)); };
  // The far right of an entry holds no text: only its fill.
  EXPECT_EQ(at(QPoint(white.right() - 2, white.center().y())), QColor(Qt::black));
  EXPECT_EQ(at(QPoint(yellow.right() - 2, yellow.center().y())), QColor(Qt::white));
}

// Save writes a data set that has a file (opened, or saved before) back to that file
// without asking; Save As asks for a new one, which becomes its file. Both list the file
// under Open Recent.
TEST_F(FilesWindowTest, SaveWritesToTheDataSetsOwnFileAndSaveAsAsksForANewOne) {
  const QString path = WriteFile("run.qmd", Named("Run", 0xFF0000));
  const QString other = Home.filePath("copy.qmd");
  Open(path);
  ASSERT_EQ(Count(), 1);
  DataSets(*W)->setCurrentRow(0);
  const auto recent = [this] {
    return TRegistryStore(Home.filePath("Grendalux.conf"))
        .ReadString(QStringLiteral("RecentFile1"));
  };
  struct TStep {
    const char* Action;
    std::optional<QString> Answer;  // the save dialog's answer, none: no dialog expected
    QString Written;
  };
  const TStep steps[] = {{"SaveData1", std::nullopt, path},
                         {"SaveDataAs1", other, other},
                         {"SaveData1", std::nullopt, other}};
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Action);
    QFile::remove(step.Written);
    Set(0)->Modified = true;
    Dialogs.Saves.clear();
    if (step.Answer) Dialogs.Answers.push_back(*step.Answer);
    Action(*W, step.Action)->trigger();
    EXPECT_EQ(Dialogs.Saves.size(), step.Answer ? 1u : 0u);
    EXPECT_TRUE(QFileInfo::exists(step.Written));
    EXPECT_FALSE(Set(0)->Modified);
    EXPECT_EQ(recent(), step.Written);
  }
  EXPECT_TRUE(Messages.Shown.empty());
}

}  // namespace
}  // namespace grendalux::test
