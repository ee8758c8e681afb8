/*
 * Runs the main window against scripted replies: a test queues answers for file dialogs and
 * message boxes, triggers an action on the window, then checks the recorded requests and the data
 * set list. An answer must be queued before the action that asks for it, because both services
 * reply at once. A request that finds its queue empty counts as cancelled, so a forgotten answer
 * cannot hang a test.
 */
#pragma once
// A main window in a temporary home, with file dialogs answered from a queue and data
// files built from the documented layout.

#include "app/TDataSetList.h"
#include "app/fMain.h"
#include "files/DataFileFixture.h"
#include "record/uDataSet.h"

#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace grendalux::test {

class TQueuedFileDialogs : public IFileDialogService {
 public:
  // Open and save requests draw from this one queue, so answers must be pushed in the order the
  // window will ask for them.
  std::deque<std::optional<QString>> Answers;  // empty: cancelled
  std::vector<TFileDialogRequest> Opens, Saves;
  std::optional<QString> GetOpenFileName(const TFileDialogRequest& r) override {
    Opens.push_back(r);
    return Next();
  }
  std::optional<QString> GetSaveFileName(const TFileDialogRequest& r) override {
    Saves.push_back(r);
    return Next();
  }

 private:
  std::optional<QString> Next() {
    if (Answers.empty()) return std::nullopt;
    auto a = Answers.front();
    Answers.pop_front();
    return a;
  }
};

class TQueuedMessages : public IMessageService {
 public:
  std::deque<TMsgResult> Answers;
  std::vector<TMessage> Shown;
  TMsgResult Show(const TMessage& m) override {
    Shown.push_back(m);
    if (Answers.empty()) return TMsgResult::Cancel;
    const TMsgResult r = Answers.front();
    Answers.pop_front();
    return r;
  }
};

class FilesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TMainWindowOptions o;
    // The options take plain pointers to fixture members, so the window has to be destroyed before
    // them; TearDown resets it first.
    o.Messages = &Messages;
    o.FileDialogs = &Dialogs;
    o.SettingsFile = Home.filePath("Grendalux.conf");
    o.DataFolder = DataFolder();
    W = std::make_unique<TfrmMain>(o);
  }
  void TearDown() override {
    // Nothing is modified any more: the window closes without questions.
    for (int i = 0; i < W->lbDataSets->count(); ++i) {
      if (TDataSet* d = W->lbDataSets->DataSet(i)) d->Modified = false;
    }
    W.reset();
  }

  [[nodiscard]] QString DataFolder() const { return Home.filePath("data") + '/'; }

  // Writes a version 2.52 file from the fixture and returns its path.
  QString WriteFile(const QString& fileName, const testing::TFixture& f,
                    const std::string& version = "2.52") {
    const QString path = Home.filePath(fileName);
    QFile file(path);
    // EXPECT rather than ASSERT, because a failing ASSERT returns void and does not compile in a
    // function that returns a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testing::BuildDataFile(version, f));
    return path;
  }
  static testing::TFixture Named(const char* name, std::uint32_t color) {
    testing::TFixture f = testing::RichFixture();
    f.name = name;
    for (auto& c : f.lineColors) c = color;
    // Style 0 is the baseline that lets tests recognise an active data set's curves by style 10.
    for (auto& s : f.lineStyles) s = 0;
    return f;
  }
  // Opens a file through the open dialog.
  void Open(const QString& path, bool withScale = false) {
    // Goes to the back of the queue, so an answer left over from an earlier step would be taken
    // first.
    Dialogs.Answers.push_back(path);
    if (withScale) {
      W->LoadWithScale();
    } else {
      W->LoadWithoutScale();
    }
  }
  [[nodiscard]] int Count() const { return W->lbDataSets->count(); }
  [[nodiscard]] TDataSet* Set(int i) const { return W->lbDataSets->DataSet(i); }

  QTemporaryDir Home;
  TQueuedMessages Messages;
  TQueuedFileDialogs Dialogs;
  std::unique_ptr<TfrmMain> W;
};

}  // namespace grendalux::test
