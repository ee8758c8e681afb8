// Description templates, the details texts, the delimiter table and the data file
// dialogs' name handling and remembered folder.

#include "files/DataFileDialogs.h"
#include "files/DataSetDetails.h"
#include "files/Templates.h"
#include "platform/SettingsStore.h"
#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace grendalux {
namespace {

TEST(Templates, HeaderNames) {
  struct Case {
    const char* line;
    const char* name;  // nullptr: the line starts no template
  } cases[] = {
      {"[Motor test]", "Motor test"},
      {"   [Motor test]  ", "Motor test"},
      {"[Motor", "Moto"},  // the last character of the line is never part of the name
      {"[A]b]", "A"},      // up to the first "]"
      {"[ab", "a"},
      {"[]", nullptr},  // shorter than 3 characters
      {"[", nullptr},
      {"[]]", ""},
      {"Motor [x]", nullptr},
      {"* [Commented]", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto name = TemplateHeaderName(QString::fromLatin1(c.line));
    if (c.name == nullptr) {
      EXPECT_FALSE(name.has_value()) << c.line;
    } else {
      ASSERT_TRUE(name.has_value()) << c.line;
      EXPECT_EQ(*name, QString::fromLatin1(c.name)) << c.line;
    }
  }
}

TEST(Templates, TextRules) {
  const QStringList lines = {
      "* file comment",  // 0
      "[Motor]",         // 1
      "Motor:  ",        // 2  kept untrimmed
      "  * a comment",   // 3  left out
      "",                // 4  blank lines kept
      "  Kv: ",          // 5
      "  [Battery]  ",   // 6
      "Cells:",          // 7
      "[",               // 8  ends the template, starts none
      "after",           // 9
      "[Last]",          // 10 header on the last line
  };
  EXPECT_EQ(TemplateNames(lines), (QStringList{"Motor", "Battery", "Last"}));

  struct Case {
    const char* name{};
    std::optional<QStringList> text;
  } cases[] = {
      {"Motor", QStringList{"Motor:  ", "", "  Kv: "}},
      {"Battery", QStringList{"Cells:"}},
      {"Last", std::nullopt},   // the header is the file's last line
      {"motor", std::nullopt},  // letter case matters
      {"Missing", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TemplateText(lines, QString::fromLatin1(c.name)), c.text) << c.name;
  }
  // A header followed only by a blank line gives one blank line.
  EXPECT_EQ(TemplateText(QStringList{"[A]", ""}, "A"), QStringList{""});
}

TEST(Templates, ReadsEightBitLinesWithAnyLineBreak) {
  QTemporaryDir dir;
  const QString path = dir.filePath("template.txt");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Caf\xe9]\r\nA\nB\rC\r\n\r\nD");
  f.close();
  const auto lines = ReadTemplateLines(path);
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (QStringList{QString::fromUtf8("[Caf\u00e9]"), "A", "B", "C", "", "D"}));
  EXPECT_FALSE(ReadTemplateLines(dir.filePath("none.txt")));
}

TEST(Templates, DefaultFileIsCopiedOnlyWhenMissing) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("sub/data");
  ASSERT_TRUE(EnsureTemplateFile(folder, "[Shipped]\r\nx\r\n"));
  ASSERT_TRUE(EnsureTemplateFile(folder, "[Other]\r\n"));
  const auto lines = ReadTemplateLines(QDir(folder).filePath("template.txt"));
  ASSERT_TRUE(lines);
  EXPECT_EQ(TemplateNames(*lines), QStringList{"Shipped"});
}

TEST(Details, CreatedAndSizeTexts) {
  TSystemTime t{2005, 3, 1, 7, 14, 5, 9, 0};
  EXPECT_EQ(CreatedText(t), "Created on: 3/7/2005 at 14:5");
  const QChar sep = QLocale::system().decimalPoint().at(0);
  EXPECT_EQ(SizeText(120, 27500), QString("Size: 120 Points, 27%1").arg(sep) + "5 Seconds");
  EXPECT_EQ(SizeText(0, 0), QString("Size: 0 Points, 0%1").arg(sep) + "0 Seconds");
  EXPECT_EQ(SizeText(3, 640), QString("Size: 3 Points, 0%1").arg(sep) + "6 Seconds");
}

TEST(Details, DelimiterFilters) {
  EXPECT_EQ(DelimiterFilter(0), "Tab Delimited (*.txt)|*.txt");
  EXPECT_EQ(DelimiterFilter(1), "Comma Delimited (*.csv)|*.csv");
  EXPECT_EQ(DelimiterFilter(2), "Space Delimited (*.prn)|*.prn");
  EXPECT_EQ(DelimiterFilter(3), "Custom Delimited (*.txt)|*.txt");
}

TEST(DataFileDialogs, ForcedExtension) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"/d/test.txt", "/d/test.qmd"},
               {"/d/test", "/d/test.qmd"},
               {"/d.x/test", "/d.x/test.qmd"},
               {"/d/a.b.c", "/d/a.b.qmd"},
               {"/d/run.qmd", "/d/run.qmd"}};
  for (const Case& c : cases) EXPECT_EQ(ChangeFileExt(c.in, ".qmd"), c.out) << c.in;
}

TEST(DataFileDialogs, SaveProposesNameForcesExtensionAndRemembersFolder) {
  QTemporaryDir dir;
  const QString settings = dir.filePath("settings.conf");
  testing::TRecordingMessages messages;
  TFileRoutines routines(messages);
  testing::TScriptedFileDialogs answers;
  TDataFileDialogs dialogs(routines, answers, settings);
  TDataSet ds;
  ds.SetName("Bench run");

  // Cancelled: result 1, nothing remembered (the proposed name names no folder).
  EXPECT_EQ(dialogs.SaveDataFileAs(ds), frCancelled);
  ASSERT_EQ(answers.Requests.size(), 1u);
  EXPECT_EQ(answers.Requests[0].FileName, "Bench run");
  EXPECT_EQ(answers.Requests[0].Filter, "Tolvandrimeter Data (*.qmd)|*.qmd");
  EXPECT_EQ(answers.Requests[0].InitialFolder, "");
  EXPECT_FALSE(TRegistryStore(settings).Contains("LastFilePath"));

  answers.Answer = dir.filePath("test.txt");
  EXPECT_EQ(dialogs.SaveDataFileAs(ds), frDone);
  EXPECT_TRUE(QFile::exists(dir.filePath("test.qmd")));
  EXPECT_FALSE(QFile::exists(dir.filePath("test.txt")));
  EXPECT_EQ(QFileInfo(dir.filePath("test.qmd")).size(), 10153);
  EXPECT_EQ(TRegistryStore(settings).ReadString("LastFilePath"), dir.path() + "/");

  // The next dialog starts there, and opening reads the chosen name unchanged.
  TDataSet back;
  answers.Answer = dir.filePath("test.qmd");
  EXPECT_EQ(dialogs.OpenDataFile(back), frDone);
  EXPECT_EQ(answers.Requests.back().InitialFolder, dir.path() + "/");
  EXPECT_EQ(answers.Requests.back().FileName, "");
  EXPECT_EQ(back.Name(), "Bench run");

  answers.Answer.reset();
  EXPECT_EQ(dialogs.OpenDataFile(back), frCancelled);
  answers.Answer = dir.filePath("missing.qmd");
  TDataSet none;
  EXPECT_EQ(dialogs.OpenDataFile(none), frFailed);
  ASSERT_FALSE(messages.Shown.empty());
  EXPECT_EQ(messages.Shown.back().Text, "File Not Found");
}

// A place that cannot be written (here a folder that is a file; a full disk alike) is said
// and another place offered, until the data set is saved or the user gives up.
TEST(DataFileDialogs, ASaveThatFailsOffersAnotherPlace) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath("full"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  testing::TRecordingMessages messages;
  TFileRoutines routines(messages);
  testing::TQueuedFileDialogs answers;
  TDataFileDialogs dialogs(routines, answers, dir.filePath("settings.conf"));
  TDataSet ds;
  ds.SetName("Night run");

  answers.Answers = {dir.filePath("full/run.qmd"), dir.filePath("run.qmd")};
  EXPECT_EQ(dialogs.SaveDataFileAs(ds), frDone);
  ASSERT_EQ(answers.Saves.size(), 2u);
  EXPECT_EQ(messages.Shown.size(), 1u);  // the failure, before the second dialog
  EXPECT_EQ(answers.Saves[1].Caption, "Save to another place");
  EXPECT_EQ(answers.Saves[1].FileName, "run.qmd");
  EXPECT_TRUE(QFile::exists(dir.filePath("run.qmd")));

  // Giving up after a failure is a cancel: nothing was saved.
  answers.Answers = {dir.filePath("full/run.qmd"), std::nullopt};
  EXPECT_EQ(dialogs.SaveDataFileAs(ds), frCancelled);
  EXPECT_EQ(answers.Saves.size(), 4u);
}

}  // namespace
}  // namespace grendalux
