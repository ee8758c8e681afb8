// Opening, saving and removing data sets, and the data set list's keys, mouse and look.

#include "FilesTestSupport.h"

#include "app/DataSetListLook.h"
#include "app/TVrMatrix.h"
#include "app/fCustomGraph.h"
#include "graph/PESGraph.h"
#include "platform/SettingsStore.h"

#include <QFileInfo>
#include <QImage>
#include <QTabWidget>
#include <QTest>

namespace grendalux::test {
namespace {

// The title with no data set active; an active one adds a colon, two spaces and its name.
const QString kCaption = QStringLiteral("Quillonbergwerk - Grendalux");
const QString kNoGraphText = QStringLiteral("Highlight a graph to be saved,\rthen click \"Save\".");

TEST_F(FilesWindowTest, OpenAddsAnUnselectedEntryAndRemembersTheFolder) {
  const QString path = WriteFile("run1.qmd", Named("Bench run", 0x0000FF));
  Open(path);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(W->lbDataSets->Text(0), "Bench run");
  EXPECT_EQ(W->SelectedDataSetIndex(), -1);
  EXPECT_EQ(W->windowTitle(), kCaption);
  EXPECT_FALSE(Set(0)->Modified);
  EXPECT_EQ(Set(0)->Samples.size(), 3u);
  ASSERT_EQ(Dialogs.Opens.size(), 1u);
  EXPECT_EQ(Dialogs.Opens[0].Filter, "Tolvandrimeter Data (*.qmd)|*.qmd");
  // Read through a separate store on the settings file, so the check does not depend on the
  // window's own state. The folder is kept with its trailing slash, the same form the second open
  // request carries as its initial folder.
  EXPECT_EQ(TRegistryStore(Home.filePath("Grendalux.conf")).ReadString("LastFilePath"),
            Home.path() + "/");

  // Opening the same file again lists it twice under the same name.
  Open(path);
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(W->lbDataSets->Text(1), "Bench run");
  EXPECT_EQ(Dialogs.Opens[1].InitialFolder, Home.path() + "/");
}

TEST_F(FilesWindowTest, OpenWithScaleTakesTheStoredScale) {
  // A file saved at a time-axis maximum of 12.5 s.
  testing::TFixture f = Named("Scaled", 0x00FF00);
  // Each of the five graphs has a pair of slots, maximum first: graph 2 gets 22 in slot 4 and -3
  // in slot 5. The values differ per graph so that a mixed-up index shows.
  for (int g = 0; g < 5; ++g) {
    f.savedScale[2 * g] = 20.0f + static_cast<float>(g);      // maximum
    f.savedScale[2 * g + 1] = -1.0f - static_cast<float>(g);  // minimum
  }
  // The last pair holds the time axis in the opposite order, minimum in slot 10 and maximum in
  // slot 11.
  f.savedScale[10] = 0.0f;
  f.savedScale[11] = 12.5f;
  const QString path = WriteFile("scaled.qmd", f);

  // Without the scale: the current scale stays.
  W->pesVoltage->SetManualMaxX(33.0);
  // Values that differ from the file's 20 and 12.5, so a scale applied by mistake would be
  // noticed.
  W->pesVoltage->SetManualMaxY(7.0);
  Open(path);
  EXPECT_DOUBLE_EQ(W->pesVoltage->ManualMaxX(), 33.0);
  EXPECT_DOUBLE_EQ(W->pesVoltage->ManualMaxY(), 7.0);
  // The curves carry the data set's name and colour.
  EXPECT_EQ(W->pesCurrent->SubsetLabel(0), "Scaled");
  EXPECT_EQ(W->pesCurrent->SubsetColor(0), 0x00FF00u);
  // The temperature graph draws two curves per data set: data set i owns subsets 2i and 2i + 1.
  // Subset 1 is therefore still the first data set's, and two data sets give four subsets.
  EXPECT_EQ(W->pesTemp->SubsetColor(1), 0x00FF00u);
  EXPECT_FLOAT_EQ(W->pesVoltage->YData(0, 1), 12.4f);

  // With it: every channel graph's time axis runs from 0 to 12.5 s.
  Open(path, true);
  ASSERT_EQ(Count(), 2);
  for (int g = 0; g < kChannelGraphCount; ++g) {
    EXPECT_DOUBLE_EQ(W->FGraphs[g]->ManualMinX(), 0.0) << g;
    EXPECT_DOUBLE_EQ(W->FGraphs[g]->ManualMaxX(), 12.5) << g;
  }
  // The stored time axis applies to every channel graph, but only these five have a stored value
  // range of their own.
  for (int g = 0; g < 5; ++g) {
    EXPECT_DOUBLE_EQ(W->FGraphs[g]->ManualMaxY(), 20.0 + g) << g;
    EXPECT_DOUBLE_EQ(W->FGraphs[g]->ManualMinY(), -1.0 - g) << g;
  }
  EXPECT_EQ(W->pesVoltage->Subsets(), 2);
  EXPECT_EQ(W->pesTemp->Subsets(), 4);
}

TEST_F(FilesWindowTest, SelectionHighlightsCurvesAndFillsTheCustomGraph) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  Open(WriteFile("b.qmd", Named("B", 0x00FF00)));
  // Three of the nine channels are ticked. Unticked ones take no subset, so the last channel,
  // thrust, becomes subset 2 of the custom graph and not subset 8.
  W->frmCustomGraphChannels->FCustomChannels = {true,  true,  false, false, false,
                                                false, false, false, true};
  W->SetActiveDataSet(1, true);
  EXPECT_EQ(W->pesVoltage->SubsetLineType(1), 10);
  EXPECT_EQ(W->pesVoltage->SubsetLineType(0), 0);
  // Subset 3 is the second temperature curve of data set 1 (2 * 1 + 1).
  EXPECT_EQ(W->pesTemp->SubsetLineType(3), 10);
  EXPECT_EQ(W->pesCustomGraph->Subsets(), 3);
  EXPECT_EQ(W->pesCustomGraph->SubsetLabel(2), "Thrust (g)");
  EXPECT_FLOAT_EQ(W->pesCustomGraph->YData(2, 1), 820.0f);
  W->SetActiveDataSet(0, true);
  // Activating another data set must also take the highlight off the previous one, back to the
  // style its file gave it.
  EXPECT_EQ(W->pesVoltage->SubsetLineType(1), 0);
  EXPECT_EQ(W->pesVoltage->SubsetLineType(0), 10);

  // Saving keeps the curve's colour and style in the record.
  W->pesVoltage->SetSubsetColor(0, 0x123456);
  Dialogs.Answers.push_back(Home.filePath("a2.qmd"));
  // A result of 0 means the file was written.
  ASSERT_EQ(W->DoSimpleDataSave(0), 0);
  EXPECT_EQ(Set(0)->Rec.LineColors[0], 0x123456u);
  // The data set is still active while it is saved, so the highlight style 10 goes into the
  // record, not the 0 it was loaded with.
  EXPECT_EQ(Set(0)->Rec.LineStyles[0], 10);
  EXPECT_FLOAT_EQ(Set(0)->Rec.SavedScale[0], static_cast<float>(W->pesVoltage->ManualMaxY()));

  // Removing the first moves the second up; the capacity stays.
  const int points = W->pesVoltage->Points();
  // No answer is queued, so a question here would be answered Cancel and the data set would stay.
  // The removal relies on the save above having left nothing unsaved.
  W->btnRemoveClick();
  EXPECT_EQ(W->pesVoltage->Subsets(), 1);
  EXPECT_EQ(W->pesVoltage->SubsetLabel(0), "B");
  EXPECT_EQ(W->pesVoltage->Points(), points);
}

TEST_F(FilesWindowTest, CancelledOrFailedOpenAddsNothing) {
  // The empty answer queue stands for the user closing the dialog. That is no error, so no message
  // may appear.
  W->LoadWithoutScale();  // cancelled
  EXPECT_EQ(Count(), 0);
  EXPECT_TRUE(Messages.Shown.empty());

  testing::TFixture cut = Named("Cut", 0x0000FF);
  cut.pointCount = 10;  // three samples present
  // The header promises ten samples and the data ends after three. The data set must be dropped as
  // a whole, with one message, rather than listed with the samples that could be read.
  Open(WriteFile("cut.qmd", cut));
  EXPECT_EQ(Count(), 0);
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Caption, "Read Error");
  EXPECT_EQ(Messages.Shown[0].Text, "Read error, file may be corrupted");
}

TEST_F(FilesWindowTest, CommandLineFilesOpenOnlyWithExactExtension) {
  const QString path = WriteFile("start.qmd", Named("Start", 0x00FF00));
  const QString upper = WriteFile("START2.QMD", Named("Upper", 0x00FF00));
  TMainWindowOptions o;
  o.Messages = &Messages;
  o.FileDialogs = &Dialogs;
  // A settings file of its own keeps these extra windows apart from the fixture's window, which
  // stays open throughout.
  o.SettingsFile = Home.filePath("other.conf");
  o.DataFolder = DataFolder();
  o.Arguments = {path};
  {
    TfrmMain w(o);
    ASSERT_EQ(w.lbDataSets->count(), 1);
    EXPECT_EQ(w.lbDataSets->Text(0), "Start");
  }
  o.Arguments = {upper};
  {
    // The extension is compared with its case, so .QMD is passed over although the content is a
    // valid data file.
    TfrmMain w(o);
    EXPECT_EQ(w.lbDataSets->count(), 0);
  }

  // Several files, as a file manager passes them: all of them are listed, and the scale
  // stored in the first stays while the others are added.
  testing::TFixture scaled = Named("Scaled", 0x0000FF);
  for (int g = 0; g < 5; ++g) scaled.savedScale[2 * g] = 21.0f + static_cast<float>(g);
  scaled.savedScale[11] = 12.5f;
  // The rejected name stands in the middle to show that it is skipped without ending the loop: the
  // file after it is still opened.
  o.Arguments = {WriteFile("scaled.qmd", scaled), upper, path};
  TfrmMain w(o);
  ASSERT_EQ(w.lbDataSets->count(), 2);
  EXPECT_EQ(w.lbDataSets->Text(0), "Scaled");
  EXPECT_EQ(w.lbDataSets->Text(1), "Start");
  EXPECT_DOUBLE_EQ(w.pesVoltage->ManualMaxY(), 21.0);
  EXPECT_DOUBLE_EQ(w.pesVoltage->ManualMaxX(), 12.5);
  EXPECT_EQ(w.pesVoltage->Subsets(), 2);
}

TEST_F(FilesWindowTest, SaveWithEmptyListSaysNoGraphSelected) {
  // The list is checked before any file dialog is shown, which is why no save request is recorded.
  W->SaveBinaryDataClick();
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Caption, "No graph selected");
  EXPECT_EQ(Messages.Shown[0].Text, kNoGraphText);
  EXPECT_EQ(Messages.Shown[0].Icon, TMsgIcon::Information);
  EXPECT_TRUE(Dialogs.Saves.empty());
}

TEST_F(FilesWindowTest, SaveWithTwoUnselectedEntriesAsksForASelection) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  Open(WriteFile("b.qmd", Named("B", 0x00FF00)));
  // With two entries and none active the choice would be ambiguous, so the window refuses instead
  // of taking the first.
  W->SaveBinaryDataClick();
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Text, kNoGraphText);
  EXPECT_TRUE(Dialogs.Saves.empty());
}

TEST_F(FilesWindowTest, SaveWithOneUnselectedEntrySavesIt) {
  Open(WriteFile("a.qmd", Named("Morning run", 0xFF0000)));
  Set(0)->Modified = true;
  // The extension chosen in the dialog is replaced: saved.txt is written as saved.qmd.
  Dialogs.Answers.push_back(Home.filePath("saved.txt"));
  W->SaveBinaryDataClick();
  EXPECT_TRUE(Messages.Shown.empty());
  ASSERT_EQ(Dialogs.Saves.size(), 1u);
  EXPECT_EQ(Dialogs.Saves[0].FileName, "Morning run");
  const QFileInfo saved(Home.filePath("saved.qmd"));
  ASSERT_TRUE(saved.exists());
  // 10153 + 44 * 3 = 10285 bytes; the second term grows with the sample count, which is three
  // here.
  EXPECT_EQ(saved.size(), 10153 + 44 * 3);
  EXPECT_FALSE(Set(0)->Modified);
  // Saving the only entry also makes it the active one, hence the name in the title.
  EXPECT_EQ(W->SelectedDataSetIndex(), 0);
  EXPECT_EQ(W->windowTitle(), kCaption + ":  Morning run");
  // The saved scale's time axis runs to the last sample.
  EXPECT_FLOAT_EQ(Set(0)->Rec.SavedScale[10], 0.0f);
  EXPECT_FLOAT_EQ(Set(0)->Rec.SavedScale[11], 0.64f);

  // A cancelled save keeps the flag, the text and the caption.
  Set(0)->Modified = true;
  W->setWindowTitle("unchanged");
  // The one queued answer was used by the first save, so this dialog is cancelled.
  W->SaveBinaryDataClick();
  EXPECT_TRUE(Set(0)->Modified);
  EXPECT_EQ(W->windowTitle(), "unchanged");
}

TEST_F(FilesWindowTest, RemoveAsksOnlyForModifiedDataSets) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  Open(WriteFile("b.qmd", Named("B", 0x00FF00)));
  Open(WriteFile("c.qmd", Named("C", 0x0000FF)));

  // Nothing selected: nothing happens.
  W->btnRemoveClick();
  EXPECT_EQ(Count(), 3);

  // Unchanged: removed without a question.
  W->SetActiveDataSet(0, true);
  W->btnRemoveClick();
  ASSERT_EQ(Count(), 2);
  EXPECT_TRUE(Messages.Shown.empty());
  EXPECT_EQ(W->lbDataSets->Text(0), "B");
  // Removal clears the selection instead of moving it to the neighbour, so each later removal
  // needs a new selection.
  EXPECT_EQ(W->SelectedDataSetIndex(), -1);
  EXPECT_EQ(W->windowTitle(), kCaption);

  // Changed: Cancel keeps it; Yes with a cancelled save keeps it; No removes it.
  Set(1)->Modified = true;
  W->SetActiveDataSet(1, true);
  Messages.Answers = {TMsgResult::Cancel};
  W->btnRemoveClick();
  ASSERT_EQ(Count(), 2);
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Caption, "Unsaved graph");
  EXPECT_EQ(Messages.Shown[0].Text, "Do you wish to save \"C\" ?");
  EXPECT_EQ(Messages.Shown[0].Buttons, TMsgButtons::YesNoCancel);
  EXPECT_EQ(Messages.Shown[0].Icon, TMsgIcon::Question);

  Messages.Answers = {TMsgResult::Yes};
  // C is still selected, because the cancelled removal left both the list and the selection alone.
  W->btnRemoveClick();  // the save dialog is cancelled
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Dialogs.Saves.size(), 1u);
  EXPECT_TRUE(Set(1)->Modified);

  Messages.Answers = {TMsgResult::Yes};
  // Given without an extension; .qmd is appended on writing.
  Dialogs.Answers.push_back(Home.filePath("c-saved"));
  W->btnRemoveClick();
  ASSERT_EQ(Count(), 1);
  EXPECT_TRUE(QFileInfo::exists(Home.filePath("c-saved.qmd")));

  // Only B is left, now at index 0.
  Set(0)->Modified = true;
  W->SetActiveDataSet(0, true);
  Messages.Answers = {TMsgResult::No};
  W->btnRemoveClick();
  EXPECT_EQ(Count(), 0);
}

TEST_F(FilesWindowTest, ClosingWalksUpAndStopsAtCancel) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  Open(WriteFile("b.qmd", Named("B", 0x00FF00)));
  Open(WriteFile("c.qmd", Named("C", 0x0000FF)));
  for (int i = 0; i < 3; ++i) Set(i)->Modified = true;
  // C: saved; B: cancelled, so A and B stay and the window stays open.
  Messages.Answers = {TMsgResult::Yes, TMsgResult::Cancel};
  Dialogs.Answers.push_back(Home.filePath("c.qmd"));
  // Starts as caFree so that caNone afterwards can only come from FormClose.
  TCloseAction action = TCloseAction::caFree;
  W->FormClose(action);
  EXPECT_EQ(action, TCloseAction::caNone);
  // C is gone although the window stays open: entries dealt with before the cancel are not put
  // back. Only two questions were shown, so A was never asked about.
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(W->lbDataSets->Text(1), "B");
  ASSERT_EQ(Messages.Shown.size(), 2u);
  EXPECT_EQ(Messages.Shown[0].Text, "Do you wish to save \"C\" before exiting?");
}

TEST_F(FilesWindowTest, SelectingShowsMinimaMaximaAndCaption) {
  // Produces the text the display uses for zero, so the checks below need not know its number
  // format.
  W->UpdateMinMax(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const QString zero = W->vmtxMax[0]->Text();
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  Open(WriteFile("b.qmd", Named("B", 0x00FF00)));
  W->show();
  // The list has to be laid out before visualItemRect gives positions that can be clicked.
  QApplication::processEvents();

  // A click on the second entry makes it active.
  const QRect second = W->lbDataSets->visualItemRect(W->lbDataSets->item(1));
  QTest::mouseClick(W->lbDataSets->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(W->SelectedDataSetIndex(), 1);
  EXPECT_EQ(W->windowTitle(), kCaption + ":  B");
  EXPECT_EQ(W->onbGraph->tabText(8), "B");
  EXPECT_NE(W->vmtxMax[0]->Text(), zero);

  // Escape (no zoom) clears it all.
  W->lbDataSets->setFocus();
  QTest::keyClick(W->lbDataSets, Qt::Key_Escape);
  EXPECT_EQ(W->SelectedDataSetIndex(), -1);
  EXPECT_EQ(W->windowTitle(), kCaption);
  EXPECT_EQ(W->vmtxMax[0]->Text(), zero);
  EXPECT_EQ(W->vmtxMin[0]->Text(), zero);

  // A click below the last entry selects nothing.
  QTest::mouseClick(W->lbDataSets->viewport(), Qt::LeftButton, {}, second.center());
  // Three pixels above the bottom edge lies below both entries. The click before this one selected
  // B, so there is a selection to clear.
  QTest::mouseClick(W->lbDataSets->viewport(), Qt::LeftButton, {},
                    QPoint(5, W->lbDataSets->viewport()->height() - 3));
  EXPECT_EQ(W->SelectedDataSetIndex(), -1);
  EXPECT_EQ(W->windowTitle(), kCaption);
}

TEST_F(FilesWindowTest, ArrowKeysStopAtTheEnds) {
  W->show();
  W->lbDataSets->setFocus();
  // An empty list: nothing becomes active.
  QTest::keyClick(W->lbDataSets, Qt::Key_Up);
  EXPECT_EQ(W->windowTitle(), kCaption);

  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  Open(WriteFile("b.qmd", Named("B", 0x00FF00)));
  W->SetActiveDataSet(0, true);
  // Already at the first entry: Up neither wraps to B nor clears the selection.
  QTest::keyClick(W->lbDataSets, Qt::Key_Up);
  EXPECT_EQ(W->windowTitle(), kCaption + ":  A");
  EXPECT_EQ(W->SelectedDataSetIndex(), 0);
  QTest::keyClick(W->lbDataSets, Qt::Key_Down);
  EXPECT_EQ(W->windowTitle(), kCaption + ":  B");
  EXPECT_EQ(W->SelectedDataSetIndex(), 1);
  QTest::keyClick(W->lbDataSets, Qt::Key_Down);
  EXPECT_EQ(W->windowTitle(), kCaption + ":  B");
  EXPECT_EQ(W->SelectedDataSetIndex(), 1);

  // Delete removes the selected one.
  QTest::keyClick(W->lbDataSets, Qt::Key_Delete);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(W->lbDataSets->Text(0), "A");
}

TEST_F(FilesWindowTest, NothingChangesWhileRecording) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  // Set by hand in place of a real recording; while it is true, activating a data set is ignored.
  W->FRecording = true;
  W->SetActiveDataSet(0, true);
  EXPECT_EQ(W->SelectedDataSetIndex(), -1);
  EXPECT_EQ(W->windowTitle(), kCaption);
  W->FRecording = false;
}

// Colours are numbers with red in the lowest byte, so 0x00FFFF is yellow and 0x0000FF red. An
// unselected entry writes in its colour on white, or on black if the colour is light; selecting
// swaps fill and text.
TEST(DataSetListLook, ColoursFollowLightness) {
  struct Case {
    unsigned color;
    bool selected, enabled;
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
  // Blue at F0 is enough to make a colour not light, even with green and red at FF; F1 in all
  // three bytes passes.
  EXPECT_FALSE(TfrmMain::IsColorLight(0xF0FFFF));
}

TEST_F(FilesWindowTest, ListIsDrawnInTheDataSetColours) {
  Open(WriteFile("w.qmd", Named("White", 0xFFFFFF)));
  Open(WriteFile("y.qmd", Named("Yellow", 0x00FFFF)));
  W->show();
  QApplication::processEvents();
  const QImage image = W->lbDataSets->viewport()->grab().toImage();
  const QRect white = W->lbDataSets->visualItemRect(W->lbDataSets->item(0));
  const QRect yellow = W->lbDataSets->visualItemRect(W->lbDataSets->item(1));
  const qreal dpr = image.devicePixelRatio();
  // Item positions are in logical pixels and the grabbed image in device pixels: at a ratio of 2,
  // point (10, 5) is read at (20, 10).
  auto at = [&](QPoint p) { return image.pixelColor((p * dpr)); };
  // The far right of an entry holds no text: only its fill.
  EXPECT_EQ(at(QPoint(white.right() - 2, white.center().y())), QColor(Qt::black));
  EXPECT_EQ(at(QPoint(yellow.right() - 2, yellow.center().y())), QColor(Qt::white));
}

}  // namespace
}  // namespace grendalux::test
