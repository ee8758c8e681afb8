// Long work in the window: the progress dialog of a long text export and of opening a
// large file, its Cancel, and the window answering while the work runs.

#include "FilesTestSupport.h"

#include "app/SaveAsTextDialog.h"
#include "files/DataFile.h"
#include "support/Fakes.h"

#include <QDir>
#include <QEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace grendalux::test {
namespace {

constexpr std::uint32_t kLongRun = 200000;  // samples: several progress steps

// Watches the progress dialogs the window shows. Once one is up, a zero timer answers it
// (presses Cancel when asked): the timer fires only if the window keeps handling events
// while the work runs.
class TProgressWatcher : public QObject {
 public:
  explicit TProgressWatcher(bool cancel) : FCancel(cancel) { qApp->installEventFilter(this); }
  ~TProgressWatcher() override { qApp->removeEventFilter(this); }
  TProgressWatcher(const TProgressWatcher&) = delete;
  TProgressWatcher& operator=(const TProgressWatcher&) = delete;

  QStringList Labels;  // of each dialog shown
  int Answered = 0;    // dialogs answered while their work was still running

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* dialog = qobject_cast<QProgressDialog*>(object);
    if (dialog && event->type() == QEvent::Show) {
      Labels << dialog->labelText();
      // Parented to the dialog: it never fires once the work is over and the dialog gone.
      QTimer::singleShot(0, dialog, [this, dialog] {
        ++Answered;
        if (FCancel) QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
      });
    }
    return false;
  }

 private:
  bool FCancel;
};

class LongWorkWindowTest : public FilesWindowTest {
 protected:
  LongWorkWindowTest() { LongWorkDelayMs = 0; }  // at once: no test waits for the delay

  // A data file of kLongRun samples.
  QString WriteLongFile() {
    TDataSet ds;
    ds.SetName(QStringLiteral("Long run"));
    for (std::uint32_t i = 0; i < kLongRun; ++i) {
      TSample s{};
      s.Time = i * 320;
      s.Volts = 12.0f;
      EXPECT_TRUE(ds.AppendSample(s));
    }
    testing::TRecordingMessages messages;
    TFileRoutines files(messages);
    QString path = Home.filePath(QStringLiteral("long.qmd"));
    EXPECT_EQ(files.WriteDataFile(ds, path), frDone);
    return path;
  }
  // Exports the selected data set as tab-separated text to out/run.txt.
  void ExportAsText() {
    DialogAnswer = [this](QDialog& d) {
      auto& dlg = static_cast<TfrmSaveAsText&>(d);
      dlg.FormShow();
      Dialogs.Answers.push_back(Home.filePath(QStringLiteral("out/run.txt")));
      dlg.btnSaveAsClick();
      dlg.accept();
      return dlg.result();
    };
    Action(*W, "SaveAsText1")->trigger();
    DialogAnswer = nullptr;
  }
  [[nodiscard]] QStringList OutFiles() const {
    return QDir(Home.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
  }
};

TEST_F(LongWorkWindowTest, OpeningALargeFileShowsProgressAndCancelOpensNothing) {
  const QString path = WriteLongFile();
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "opened");
    TProgressWatcher watcher(cancel);
    Open(path);
    EXPECT_EQ(watcher.Labels, QStringList{QStringLiteral("Opening \"long.qmd\"...")});
    EXPECT_EQ(watcher.Answered, 1);
    EXPECT_EQ(Count(), cancel ? 0 : 1);
    EXPECT_TRUE(Messages.Shown.empty());
  }
  EXPECT_EQ(Set(0)->Samples.size(), kLongRun);
  EXPECT_EQ(W->findChildren<QProgressDialog*>().size(), 0);  // gone with its work
}

TEST_F(LongWorkWindowTest, ALongExportShowsProgressAndCancelLeavesTheOldFile) {
  Open(WriteLongFile());
  ClickDataSet(*W, 0);
  ASSERT_TRUE(QDir(Home.path()).mkpath(QStringLiteral("out")));
  const QString out = Home.filePath(QStringLiteral("out/run.txt"));
  {
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old export");
  }
  const QString label = QStringLiteral("Exporting \"Long run\" as text...");
  {
    TProgressWatcher watcher(true);
    ExportAsText();
    EXPECT_EQ(watcher.Labels, QStringList{label});
    EXPECT_EQ(watcher.Answered, 1);
    EXPECT_EQ(OutFiles(), QStringList{QStringLiteral("run.txt")});  // no half-written file
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the old export"));
  }
  {
    TProgressWatcher watcher(false);
    ExportAsText();
    EXPECT_EQ(watcher.Labels, QStringList{label});
    EXPECT_EQ(watcher.Answered, 1);
    EXPECT_EQ(OutFiles(), QStringList{QStringLiteral("run.txt")});
    QFile done(out);
    ASSERT_TRUE(done.open(QIODevice::ReadOnly));
    const QByteArray text = done.readAll();
    // The title block's ten lines, then a line per sample.
    EXPECT_EQ(text.count('\n'), 10 + static_cast<qsizetype>(kLongRun));
    EXPECT_TRUE(text.endsWith("\r\n"));
  }
  EXPECT_TRUE(Messages.Shown.empty());
  EXPECT_EQ(W->findChildren<QProgressDialog*>().size(), 0);
}

}  // namespace
}  // namespace grendalux::test
