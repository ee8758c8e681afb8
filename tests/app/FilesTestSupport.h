#pragma once
// A main window in a temporary home, with file dialogs answered from a queue and data
// files built byte by byte by the test fixture.

#include "app/DataSetList.h"
#include "app/MainWindow.h"
#include "files/DataFileFixture.h"
#include "model/DataSet.h"
#include "support/Fakes.h"
#include "support/WindowControls.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace grendalux::test {

using testing::TQueuedFileDialogs;
using TQueuedMessages = testing::TScriptedMessages;

class FilesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TMainWindowOptions o;
    o.Messages = &Messages;
    o.FileDialogs = &Dialogs;
    o.SettingsFile = Home.filePath("Grendalux.conf");
    o.DataFolder = DataFolder();
    o.ExecDialog = [this](QDialog& dialog) {
      return DialogAnswer ? DialogAnswer(dialog) : dialog.exec();
    };
    o.LongWorkDelayMs = LongWorkDelayMs;
    W = std::make_unique<TfrmMain>(o);
  }
  void TearDown() override {
    // Nothing is modified any more: the window closes without questions.
    for (int i = 0; i < DataSets(*W)->count(); ++i) {
      if (TDataSet* d = DataSets(*W)->DataSet(i)) d->Modified = false;
    }
    W.reset();
  }

  [[nodiscard]] QString DataFolder() const { return Home.filePath("data") + '/'; }

  // Writes a version 2.52 file from the fixture and returns its path.
  QString WriteFile(const QString& fileName, const testing::TFixture& f,
                    const std::string& version = "2.52") {
    const QString path = Home.filePath(fileName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testing::BuildDataFile(version, f));
    return path;
  }
  static testing::TFixture Named(const char* name, std::uint32_t color) {
    testing::TFixture f = testing::RichFixture();
    f.name = name;
    for (auto& c : f.lineColors) c = color;
    for (auto& s : f.lineStyles) s = 0;
    return f;
  }
  // Opens a file through the open dialog.
  void Open(const QString& path, bool withScale = false) {
    Dialogs.Answers.push_back(path);
    if (withScale) {
      Action(*W, "btnLoadWithScale")->trigger();
    } else {
      Action(*W, "btnOpen")->trigger();
    }
  }
  [[nodiscard]] int Count() const { return DataSets(*W)->count(); }
  [[nodiscard]] TDataSet* Set(int i) const { return DataSets(*W)->DataSet(i); }

  QTemporaryDir Home;
  // How long work runs before its progress dialog appears (the program's delay unless a
  // test sets it before SetUp).
  int LongWorkDelayMs = kLongWorkDelayMs;
  // Answers the window's modal dialogs while they are up; null: they run for real.
  std::function<int(QDialog&)> DialogAnswer;
  TQueuedMessages Messages;
  TQueuedFileDialogs Dialogs;
  std::unique_ptr<TfrmMain> W;
};

}  // namespace grendalux::test
