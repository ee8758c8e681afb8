// The details editor and the text export dialog, answered through their seams.

#include "FilesTestSupport.h"

#include "app/DetailsDialog.h"
#include "app/SaveAsTextDialog.h"
#include "files/Templates.h"
#include "graph/PESGraph.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>

namespace grendalux::test {
namespace {

const QString kCaption = QStringLiteral("Quillonbergwerk - Grendalux");

TEST_F(FilesWindowTest, DefaultTemplatesAreInstalledInTheDataFolder) {
  const auto lines = ReadTemplateLines(DataFolder() + "template.txt");
  ASSERT_TRUE(lines);
  const QStringList names = TemplateNames(*lines);
  for (const char* name : {"Motor test", "Propeller test", "Battery test", "Test conditions"}) {
    EXPECT_TRUE(names.contains(name)) << name;
  }
}

TEST_F(FilesWindowTest, DetailsCancelChangesNothing) {
  Open(WriteFile("a.qmd", Named("Original", 0x0000FF)));
  ClickDataSet(*W, 0);
  // A copy, not a reference: the record is compared with itself as it stood before the editor
  // opened.
  const TDataSetRecord before = Set(0)->Rec;
  TfrmDetailsDialog* dlg = Child<TfrmDetailsDialog>(*W, "frmDetailsDialog");
  dlg->ColorPicker = [](const QColor&) { return std::optional<QColor>(QColor(0, 255, 0)); };
  // Name, description and colour are all changed before the rejection, so an edit written to the
  // record ahead of acceptance would show up in the comparison.
  DialogAnswer = [dlg](QDialog&) {
    dlg->edtName->setText("Changed");
    dlg->memoDescription->setPlainText("Other");
    dlg->sbtnColorClick();
    return int(QDialog::Rejected);
  };
  DoubleClickDataSet(*W, 0);
  // Byte for byte, as the file would hold it.
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  EXPECT_EQ(std::memcmp(&before, &Set(0)->Rec, sizeof before), 0);
  EXPECT_FALSE(Set(0)->Modified);
  EXPECT_EQ(DataSets(*W)->Text(0), "Original");
  EXPECT_TRUE(dlg->pmTemplates->actions().isEmpty());  // freed when the editor closes
}

TEST_F(FilesWindowTest, DetailsSaveRenamesRecoloursAndMarksModified) {
  testing::TFixture f = Named("Original", 0x0000FF);
  // Thousandths of a second: 27500 is shown below as 27.5 seconds.
  f.lastTime = 27500;
  Open(WriteFile("a.qmd", f));
  ClickDataSet(*W, 0);
  TfrmDetailsDialog* dlg = Child<TfrmDetailsDialog>(*W, "frmDetailsDialog");
  // The picker is handed the present colour. Records keep red in the lowest byte, so 0x0000FF
  // arrives as QColor(255, 0, 0).
  dlg->ColorPicker = [](const QColor& initial) {
    EXPECT_EQ(initial, QColor(255, 0, 0));
    return std::optional<QColor>(QColor(0, 128, 255));
  };
  QString time, size, description, caption;
  DialogAnswer = [&](QDialog&) {
    time = dlg->lblTime->text();
    size = dlg->lblLength->text();
    description = dlg->memoDescription->toPlainText();
    caption = dlg->windowTitle();
    // Fills the name field to its last byte, so whatever reads the name back for the list, the
    // legend and the title has to stop at the field's length, not at a zero.
    dlg->edtName->setText(QString(256, 'n'));
    dlg->memoDescription->setPlainText("Line 1\nLine 2");
    dlg->sbtnColorClick();
    return int(QDialog::Accepted);
  };
  DoubleClickDataSet(*W, 0);
  EXPECT_EQ(caption, "Enter details for graph");
  EXPECT_EQ(time, "Created on: 3/7/2005 at 14:5");
  // The decimal sign follows the system's locale, so the expected text is built around it instead
  // of assuming a point.
  EXPECT_EQ(size,
            QString("Size: 3 Points, 27%1").arg(QLocale::system().decimalPoint()) + "5 Seconds");
  EXPECT_EQ(description, "Motor: test\nProp: 10x5");

  TDataSet* d = Set(0);
  EXPECT_TRUE(d->Modified);
  EXPECT_EQ(std::memcmp(d->Rec.Name, std::string(256, 'n').data(), 256), 0);  // no terminator
  EXPECT_EQ(std::string(d->Rec.Description), "Line 1\r\nLine 2");
  // Red 0, green 128 and blue 255 pack, with blue highest, to 0xFF8000. Each entry of LineColors
  // takes the one chosen colour.
  for (unsigned c : d->Rec.LineColors) EXPECT_EQ(c, 0xFF8000u);
  EXPECT_EQ(DataSets(*W)->Text(0), QString(256, 'n'));
  EXPECT_EQ(Child<PESGraph>(*W, "pesWattHours")->SubsetColor(0), 0xFF8000u);
  // The temperature graph holds two curves for a data set, so subset 1 is the second curve of this
  // same set and must be recoloured too.
  EXPECT_EQ(Child<PESGraph>(*W, "pesTemp")->SubsetColor(1), 0xFF8000u);
  EXPECT_EQ(Child<PESGraph>(*W, "pesVoltage")->SubsetLabel(0), QString(256, 'n'));
  EXPECT_EQ(W->windowTitle(), kCaption + ":  " + QString(256, 'n'));
}

TEST_F(FilesWindowTest, TemplatesFillTheDescription) {
  QFile file(DataFolder() + "template.txt");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // One template with trailing blanks, a starred line and an empty line, then a header with
  // neither body nor line end.
  file.write("[Motor]\r\nMotor:  \r\n* hidden\r\n\r\nKv:\r\n[Last]");
  file.close();
  Open(WriteFile("a.qmd", Named("A", 0x0000FF)));
  ClickDataSet(*W, 0);
  TfrmDetailsDialog* dlg = Child<TfrmDetailsDialog>(*W, "frmDetailsDialog");
  QStringList items;
  QString afterMotor, afterLast;
  DialogAnswer = [&](QDialog&) {
    // The menu's actions exist only while the editor is open, so their texts are copied here.
    for (QAction* a : dlg->pmTemplates->actions()) items << a->text();
    dlg->pmTemplates->actions().at(0)->trigger();
    afterMotor = dlg->memoDescription->toPlainText();
    dlg->ApplyTemplate("Last");  // the header is the last line: nothing changes
    afterLast = dlg->memoDescription->toPlainText();
    return int(QDialog::Rejected);
  };
  DoubleClickDataSet(*W, 0);
  EXPECT_EQ(items, (QStringList{"Motor", "Last"}));
  // The starred line is dropped, while the trailing blanks and the empty line are kept.
  EXPECT_EQ(afterMotor, "Motor:  \n\nKv:");
  EXPECT_EQ(afterLast, afterMotor);
  EXPECT_TRUE(Messages.Shown.empty());

  // Without the file: the message on opening and on choosing, and the editor still works.
  ASSERT_TRUE(QFile::remove(DataFolder() + "template.txt"));
  DialogAnswer = [&](QDialog&) {
    dlg->ApplyTemplate("Motor");
    return int(QDialog::Rejected);
  };
  DoubleClickDataSet(*W, 0);
  ASSERT_EQ(Messages.Shown.size(), 2u);
  for (const TMessage& m : Messages.Shown) {
    EXPECT_EQ(m.Caption, "Error");
    EXPECT_EQ(m.Text, "Template.txt file not found!");
    EXPECT_EQ(m.Icon, TMsgIcon::Error);
  }
}

TEST_F(FilesWindowTest, ExportAsCommaSeparatedText) {
  // With no data set selected the command stops at a message, before any dialog needs an answer.
  Action(*W, "SaveAsText1")->trigger();
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Caption, "No graph selected");

  Open(WriteFile("a.qmd", Named("Export me", 0x0000FF)));
  ClickDataSet(*W, 0);
  QString filter;
  DialogAnswer = [&](QDialog& d) {
    auto& dlg = static_cast<TfrmSaveAsText&>(d);
    // Puts the dialog back to Tab, so it has to run before the comma is chosen.
    dlg.FormShow();
    EXPECT_EQ(dlg.cmbxDelimiter->currentText(), "Tab");
    dlg.cmbxDelimiter->setCurrentIndex(1);
    // Called directly so that the file filter follows the choice, whether or not setting the index
    // in code would do it.
    dlg.cmbxDelimiterChange(1);
    filter = dlg.SaveDialogFilter();
    // Queued before the click that asks for it. The name has no extension; ".csv" is added to it,
    // as the file read back below shows.
    Dialogs.Answers.push_back(Home.filePath("out/run"));
    dlg.btnSaveAsClick();
    dlg.accept();
    return dlg.result();
  };
  QDir(Home.path()).mkpath("out");
  Action(*W, "SaveAsText1")->trigger();
  EXPECT_EQ(filter, "Comma Delimited (*.csv)|*.csv");
  ASSERT_EQ(Dialogs.Saves.size(), 1u);
  EXPECT_EQ(Dialogs.Saves[0].Filter, "Comma Delimited (*.csv)|*.csv");
  QFile out(Home.filePath("out/run.csv"));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  // Splitting at the line feed leaves the carriage return at the end of each piece, hence the "\r"
  // in the expected lines.
  const QList<QByteArray> lines = out.readAll().split('\n');
  ASSERT_GE(lines.size(), 12);
  EXPECT_EQ(lines[0], "Quillonbergwerk Tolvandrimeter PLUS Data\r");
  EXPECT_EQ(lines[3], "Data Title:  Export me\r");
  EXPECT_TRUE(lines[9].startsWith("Time,Voltage,Current,Power,Ah,Wh,RPM,Temp1,Temp2,Thrust"));
  // Ten commas separate eleven columns.
  EXPECT_EQ(lines[11].count(','), 10);
  EXPECT_FALSE(Set(0)->Modified);
}

TEST(SaveAsTextDialog, CustomDelimiterRules) {
  TQueuedFileDialogs dialogs;
  TQueuedMessages messages;
  TfrmSaveAsText dlg(dialogs, messages);
  dlg.show();
  EXPECT_EQ(dlg.cmbxDelimiter->currentIndex(), 0);
  EXPECT_EQ(dlg.SaveDialogFilter(), "Tab Delimited (*.txt)|*.txt");

  // Space, then browsing for "run", fills in run.prn.
  dlg.cmbxDelimiterChange(2);
  dlg.cmbxDelimiter->setCurrentIndex(2);
  dialogs.Answers.push_back("/tmp/run");
  dlg.btnSaveAsClick();
  EXPECT_EQ(dlg.edtFN->text(), "/tmp/run.prn");

  // Two characters typed: the first stays and "Custom" is selected; the filter stays.
  dlg.edtCustomDelimiter->setText("");
  // Typed key by key, so the edit field reacts after each character as it would for a user.
  QTest::keyClicks(dlg.edtCustomDelimiter, ";x");
  EXPECT_EQ(dlg.edtCustomDelimiter->text(), ";");
  EXPECT_EQ(dlg.cmbxDelimiter->currentText(), "Custom");
  EXPECT_EQ(dlg.SaveDialogFilter(), "Space Delimited (*.prn)|*.prn");

  // Custom without a character: the dialog stays open and says so.
  dlg.edtCustomDelimiter->setText(" ");
  // Index 3 is "Custom". The space set above does not count as a delimiter, so Button1 is refused.
  dlg.cmbxDelimiter->setCurrentIndex(3);
  dlg.Button1->click();
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_TRUE(messages.Shown[0].Text.contains("custom delimiter"));

  dlg.edtCustomDelimiter->setText(" |");
  dlg.edtCustomDelimiter->setText("|");
  dlg.Button1->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Delimiter, '|');

  // Shown again: back to Tab.
  dlg.show();
  EXPECT_EQ(dlg.cmbxDelimiter->currentText(), "Tab");
  // The "|" accepted earlier must not survive the reset: after Button2 the delimiter is a tab.
  dlg.Button2->click();
  EXPECT_EQ(dlg.Delimiter, '\t');
}

}  // namespace
}  // namespace grendalux::test
