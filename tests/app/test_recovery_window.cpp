// Recordings in the window survive until they are saved or discarded: their journal stays
// on disk meanwhile, and a window that starts after one went away offers it for recovery.
// Real pseudo-terminal meter, real journal files.

#include "AppTestSupport.h"
#include "files/DataFile.h"
#include "link/MeterFrames.h"
#include "link/PtyPair.h"
#include "link/SerialMeterLink.h"
#include "model/DataSet.h"
#include "record/RecordingJournal.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace grendalux::test {
namespace {

using Bytes = grendalux::testing::Bytes;

// A version "A" frame with these raw voltage and current readings.
Bytes FrameA(std::uint16_t volts, std::uint16_t amps) {
  return grendalux::testing::Frame('A', volts, amps);
}

class RecoveryWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Pty.Ok());
    Home.Serial.Ports = {{Pty.Path(), TPortProbe::ppAvailable}};
  }

  [[nodiscard]] QString JournalFolder() const {
    return Home.Dir.filePath(QStringLiteral("state")) + '/';
  }
  [[nodiscard]] QStringList JournalFiles() const {
    return QDir(JournalFolder()).entryList({QStringLiteral("*.grj")}, QDir::Files);
  }

  std::unique_ptr<TfrmMain> OpenWindow() {
    TMainWindowOptions o = Home.Options();
    o.JournalFolder = JournalFolder();
    auto w = std::make_unique<TfrmMain>(o);
    QCoreApplication::processEvents();  // the start-up offer is queued
    return w;
  }

  [[nodiscard]] const TQM_RS232& Link(const TfrmMain& w) const {
    return *Child<TQM_RS232>(w, "QMLink");
  }

  void Burst(const TfrmMain& w) {
    const int before = Link(w).BurstsEvaluated();
    ASSERT_TRUE(Pty.Write(FrameA(1200, 500)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Link(w).BurstsEvaluated() > before; }, 5000));
  }

  void Connect(TfrmMain& w) {
    for (QAction* a : PortItems(w))
      if (TfrmMain::Tag(a) == 1) a->trigger();  // the pseudo-terminal, COM 1
    Child<QAction>(w, "btnConnect")->trigger();
    for (int i = 0; i < 3; ++i) Burst(w);
    ASSERT_EQ(Link(w).State(), lsReceiving);
  }

  // Records `samples` readings into a new data set and stops.
  void Record(TfrmMain& w, int samples) {
    Child<QAction>(w, "btnStartRecord")->trigger();
    const TDataSet* set = DataSets(w)->DataSet(DataSets(w)->count() - 1);
    ASSERT_NE(set, nullptr);
    for (int i = 0; i < samples; ++i) {
      const std::size_t before = set->Samples.size();
      ASSERT_TRUE(Pty.Write(FrameA(static_cast<std::uint16_t>(1100 + 10 * i), 500)));
      ASSERT_TRUE(QTest::qWaitFor([&] { return set->Samples.size() > before; }, 5000));
    }
    Child<QAction>(w, "btnStopRecord")->trigger();
  }

  testing::TPtyPair Pty;
  TTestHome Home;
};

TEST_F(RecoveryWindow, ARecordingKeepsItsJournalUntilSavedOrDiscarded) {
  auto w = OpenWindow();
  Connect(*w);
  const QString saved = Home.Dir.filePath(QStringLiteral("saved.qmd"));
  const struct {
    const char* Ending;
    std::function<void()> Do;
    bool JournalStays;
  } cases[] = {
      {"Remove, then Cancel",
       [&] {
         Home.Messages.Answers = {TMsgResult::Cancel};
         Child<QPushButton>(*w, "btnRemove")->click();
       },
       true},
      {"Save",
       [&] {
         Home.FileDialogs.Answer = saved;
         Child<QAction>(*w, "btnSave")->trigger();
       },
       false},
      {"Remove, then No",
       [&] {
         Home.Messages.Answers = {TMsgResult::No};
         Child<QPushButton>(*w, "btnRemove")->click();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ending);
    if (!JournalFiles().isEmpty()) {  // the one kept by the previous case goes first
      Home.Messages.Answers = {TMsgResult::No};
      DataSets(*w)->setCurrentRow(0);
      Child<QPushButton>(*w, "btnRemove")->click();
    }
    ASSERT_TRUE(JournalFiles().isEmpty());
    Record(*w, 3);
    // Stopped but not saved: the journal stays, held by this window.
    ASSERT_EQ(JournalFiles().size(), 1);
    EXPECT_TRUE(FindInterruptedJournals(JournalFolder()).empty());
    DataSets(*w)->setCurrentRow(DataSets(*w)->count() - 1);
    c.Do();
    EXPECT_EQ(JournalFiles().size(), c.JournalStays ? 1 : 0);
  }
  TDataSet file;
  ASSERT_EQ(TFileRoutines(Home.Messages).ReadDataFile(saved, file), frDone);
  EXPECT_EQ(file.Rec.PointCount, 3);

  // Closing: "No" discards the recording, so nothing is left to recover.
  Record(*w, 2);
  ASSERT_EQ(JournalFiles().size(), 1);
  Home.Messages.Answers = {TMsgResult::No};
  w->close();
  EXPECT_TRUE(JournalFiles().isEmpty());
}

TEST_F(RecoveryWindow, AWindowThatWentAwayLeavesItsRecordingToTheNextStart) {
  QString name;
  {
    auto w = OpenWindow();
    Connect(*w);
    Record(*w, 5);
    name = DataSets(*w)->Text(0);
    // The window goes without being closed, as when the program is killed: nothing asked.
  }
  ASSERT_EQ(JournalFiles().size(), 1);
  const QString journal = JournalFolder() + JournalFiles().front();

  // "No" keeps it for the next start.
  Home.Messages.Answers = {TMsgResult::No};
  auto kept = OpenWindow();
  ASSERT_EQ(Home.Messages.Shown.size(), 1u);
  const TMessage& offer = Home.Messages.Shown[0];
  EXPECT_EQ(offer.Caption, QStringLiteral("Interrupted recording"));
  EXPECT_TRUE(offer.Text.startsWith(QStringLiteral("A recording was interrupted")))
      << offer.Text.toStdString();
  EXPECT_TRUE(offer.Text.contains(QLatin1Char('"') + name + QLatin1Char('"')));
  EXPECT_TRUE(offer.Text.contains(QStringLiteral("5 samples")));
  EXPECT_EQ(offer.Buttons, TMsgButtons::YesNoDiscard);
  EXPECT_EQ(offer.Icon, TMsgIcon::Question);
  EXPECT_EQ(DataSets(*kept)->count(), 0);
  EXPECT_TRUE(QFile::exists(journal));
  kept.reset();

  // "Yes": an unsaved data set in the list, the journal held until it is saved.
  Home.Messages.Shown.clear();
  Home.Messages.Answers = {TMsgResult::Yes};
  auto recovered = OpenWindow();
  ASSERT_EQ(Home.Messages.Shown.size(), 1u);
  ASSERT_EQ(DataSets(*recovered)->count(), 1);
  const TDataSet* set = DataSets(*recovered)->DataSet(0);
  EXPECT_EQ(set->Rec.PointCount, 5);
  EXPECT_EQ(set->Rec.LastTime, 4 * 320);
  EXPECT_FLOAT_EQ(set->Rec.Stats[chVoltage].Min, 11.0f);
  EXPECT_FLOAT_EQ(set->Rec.Stats[chVoltage].Max, 11.4f);
  EXPECT_TRUE(set->Modified);
  EXPECT_EQ(DataSets(*recovered)->Text(0), name);
  EXPECT_TRUE(QFile::exists(journal));
  EXPECT_TRUE(FindInterruptedJournals(JournalFolder()).empty());  // held: not offered twice

  // The recovered data set stays recoverable until the user decides.
  Home.Messages.Shown.clear();
  Home.Messages.Answers = {TMsgResult::Cancel};
  EXPECT_FALSE(recovered->close());
  ASSERT_EQ(Home.Messages.Shown.size(), 1u);
  EXPECT_EQ(Home.Messages.Shown[0].Caption, QStringLiteral("Unsaved graph"));
  recovered.reset();
  ASSERT_TRUE(QFile::exists(journal));

  // "Discard" deletes it without a further question.
  Home.Messages.Shown.clear();
  Home.Messages.Answers = {TMsgResult::Discard};
  auto discarded = OpenWindow();
  EXPECT_EQ(Home.Messages.Shown.size(), 1u);
  EXPECT_EQ(DataSets(*discarded)->count(), 0);
  EXPECT_FALSE(QFile::exists(journal));
  discarded.reset();
  Home.Messages.Shown.clear();
  auto quiet = OpenWindow();
  EXPECT_TRUE(Home.Messages.Shown.empty());
}

TEST_F(RecoveryWindow, AZeroFilledTailIsLeftOutAndTheUserIsTold) {
  // 25 readings, then the zeros a file system can leave after a power cut.
  QString journal;
  {
    TDataSet set;
    set.SetName(QStringLiteral("Cut run"));
    TRecordingJournal writer;
    ASSERT_TRUE(writer.Start(set, ckComPort, JournalFolder()));
    for (std::uint32_t i = 0; i < 25; ++i) {
      TSample s{};
      s.Volts = 12.0f;
      s.Time = i * 320;
      ASSERT_TRUE(writer.Append(s));
    }
    journal = writer.Path();
  }
  {
    QFile f(journal);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray(static_cast<qsizetype>(93 * sizeof(TSample)), '\0'));
  }
  Home.Messages.Answers = {TMsgResult::Yes};
  auto w = OpenWindow();
  ASSERT_EQ(Home.Messages.Shown.size(), 2u);
  const TMessage& told = Home.Messages.Shown[1];
  EXPECT_EQ(told.Caption, QStringLiteral("Interrupted recording"));
  EXPECT_EQ(told.Icon, TMsgIcon::Warning);
  EXPECT_TRUE(told.Text.contains(QStringLiteral("recovered with 25 samples. The 93 samples")))
      << told.Text.toStdString();
  EXPECT_TRUE(told.Text.endsWith(QStringLiteral("The journal %1 is kept.").arg(journal)))
      << told.Text.toStdString();
  ASSERT_EQ(DataSets(*w)->count(), 1);
  const TDataSet* set = DataSets(*w)->DataSet(0);
  EXPECT_EQ(set->Samples.size(), 25u);
  EXPECT_EQ(set->Rec.LastTime, 24 * 320);
  EXPECT_FLOAT_EQ(set->Rec.Stats[chVoltage].Min, 12.0f);
  // Not all of it came back: the journal is not taken over, so saving or discarding the
  // data set leaves it, and the next start offers it again.
  const std::vector<TJournalInfo> left = FindInterruptedJournals(JournalFolder());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Path, journal);
  Home.FileDialogs.Answer = Home.Dir.filePath(QStringLiteral("cut.qmd"));
  DataSets(*w)->setCurrentRow(0);
  Child<QAction>(*w, "btnSave")->trigger();
  EXPECT_FALSE(DataSets(*w)->DataSet(0)->Modified);
  EXPECT_TRUE(QFile::exists(journal));
}

// A journal with a good header but nothing a recording wrote after it (noise, or a sample
// time that does not start at 0) is not made into a data set: the user is told and the
// journal stays.
TEST_F(RecoveryWindow, AJournalWithNothingRecordedIsRefusedAndKept) {
  QString journal;
  {
    TDataSet set;
    set.SetName(QStringLiteral("Noise"));
    TRecordingJournal writer;
    ASSERT_TRUE(writer.Start(set, ckComPort, JournalFolder()));
    TSample s{};
    s.Volts = 12.0f;
    s.Time = 5000;  // a recording's first sample is at 0
    ASSERT_TRUE(writer.Append(s));
    journal = writer.Path();
  }
  Home.Messages.Answers = {TMsgResult::Yes};
  auto w = OpenWindow();
  ASSERT_EQ(Home.Messages.Shown.size(), 2u);
  const TMessage& told = Home.Messages.Shown[1];
  EXPECT_EQ(told.Icon, TMsgIcon::Error);
  EXPECT_EQ(told.Text, QStringLiteral("The recording \"Noise\" could not be recovered: None of "
                                      "its 1 samples was written by a recording\n\nIts journal "
                                      "%1 is kept.")
                           .arg(journal));
  EXPECT_EQ(DataSets(*w)->count(), 0);
  EXPECT_TRUE(QFile::exists(journal));
}

TEST_F(RecoveryWindow, ARecordingWithoutAJournalSaysSo) {
  // A file where the journal folder should be: no journal can be made there.
  QFile blocker(JournalFolder().chopped(1));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto w = OpenWindow();
  Connect(*w);
  Record(*w, 2);
  // The recording itself goes on in memory.
  EXPECT_EQ(DataSets(*w)->DataSet(DataSets(*w)->count() - 1)->Samples.size(), 2U);
  EXPECT_TRUE(
      Child<QLabel>(*w, "sbPanel1")->text().startsWith(QStringLiteral("No crash journal: ")))
      << Child<QLabel>(*w, "sbPanel1")->text().toStdString();
  // Said once, by a notice that does not wait for an answer, and no box waits for one.
  ASSERT_EQ(Home.Messages.Noticed.size(), 1U);
  const TMessage& notice = Home.Messages.Noticed[0];
  EXPECT_EQ(notice.Caption, QStringLiteral("Warning"));
  EXPECT_EQ(notice.Icon, TMsgIcon::Warning);
  // The reason names the folder already.
  EXPECT_EQ(notice.Text,
            QStringLiteral("The recording journal cannot be written: Cannot create the "
                           "folder %1.\n\nThe recording goes on in memory only, so a "
                           "crash would lose it. Save it when it ends.")
                .arg(QDir::toNativeSeparators(JournalFolder())))
      << notice.Text.toStdString();
  EXPECT_TRUE(Home.Messages.Shown.empty());
  // The next recording that has no journal either says so again, once.
  Record(*w, 3);
  EXPECT_EQ(Home.Messages.Noticed.size(), 2U);
}

// The disk fills up halfway through a recording, played by a file size limit just above the
// journal's size (with SIGXFSZ ignored a write past it fails with EFBIG, as on a full disk):
// the same warning, once, and the recording keeps every sample; the journal keeps what fitted.
TEST_F(RecoveryWindow, AJournalThatStopsBeingWrittenSaysSoOnce) {
  auto w = OpenWindow();
  Connect(*w);
  Child<QAction>(*w, "btnStartRecord")->trigger();
  const TDataSet* set = DataSets(*w)->DataSet(DataSets(*w)->count() - 1);
  ASSERT_NE(set, nullptr);
  const auto record = [&](int samples) {
    for (int i = 0; i < samples; ++i) {
      const std::size_t before = set->Samples.size();
      ASSERT_TRUE(Pty.Write(FrameA(static_cast<std::uint16_t>(1100 + 10 * i), 500)));
      ASSERT_TRUE(QTest::qWaitFor([&] { return set->Samples.size() > before; }, 5000));
    }
  };
  record(2);
  ASSERT_EQ(JournalFiles().size(), 1);
  const QString journal = JournalFolder() + JournalFiles()[0];
  const qint64 sizeBefore = QFileInfo(journal).size();
  EXPECT_TRUE(Home.Messages.Noticed.empty());

  // One more sample fits, the second only in part.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit full = old;
  full.rlim_cur = static_cast<rlim_t>(sizeBefore + sizeof(TSample) + 10);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
  record(4);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  Child<QAction>(*w, "btnStopRecord")->trigger();

  EXPECT_EQ(set->Samples.size(), 6U);
  ASSERT_EQ(Home.Messages.Noticed.size(), 1U);
  const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
  // A reason that does not name the folder comes with it.
  EXPECT_TRUE(Home.Messages.Noticed[0].Text.startsWith(
      QStringLiteral("The recording journal in %1 cannot be written: %2.")
          .arg(QDir::toNativeSeparators(JournalFolder()), reason)))
      << Home.Messages.Noticed[0].Text.toStdString();
  EXPECT_EQ(Child<QLabel>(*w, "sbPanel1")->text(), QStringLiteral("No crash journal: ") + reason);
  TDataSet recovered;
  ASSERT_TRUE(RecoverJournal(journal, recovered));
  EXPECT_EQ(recovered.Samples.size(), 3U);
  DataSets(*w)->DataSet(DataSets(*w)->count() - 1)->Modified = false;  // closes without asking
}

}  // namespace
}  // namespace grendalux::test
