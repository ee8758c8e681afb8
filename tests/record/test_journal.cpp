#include "record/RecordingJournal.h"
#include "record/RecordingModel.h"
#include "record/RecordingSession.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace grendalux {
namespace {

constexpr qint64 kHeader = 16 + sizeof(TDataSetRecord);
constexpr qint64 kSampleBytes = 44;

// The i-th sample a first-generation recording writes.
TSample SampleNo(std::uint32_t i) {
  TSample s{};
  s.Volts = 12.0f + static_cast<float>(i % 7);
  s.Amps = static_cast<float>(i % 5) * 0.5f;
  s.Watts = s.Volts * s.Amps;
  s.Time = i * 320;
  return s;
}

class JournalTest : public ::testing::Test {
 protected:
  QString Folder() const { return FDir.path() + QStringLiteral("/state/Grendalux/"); }
  // A recording started as the window and the tool start one.
  std::unique_ptr<TDataSet> NewRecording() { return FModel.Start(ckComPort); }
  QTemporaryDir FDir;
  TRecordingModel FModel;
};

TEST_F(JournalTest, WritesEachSampleAtOnceAndACleanFinishRemovesIt) {
  auto set = NewRecording();
  TRecordingJournal journal;
  ASSERT_TRUE(journal.Start(*set, ckComPort, Folder())) << journal.Error().toStdString();
  ASSERT_TRUE(journal.Active());
  EXPECT_TRUE(journal.Path().startsWith(Folder()));
  for (std::uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(journal.Append(SampleNo(i)));
  EXPECT_EQ(QFileInfo(journal.Path()).size(),
            kHeader + 5 * kSampleBytes);  // no buffering in the process
  // The running recording holds its journal: nobody else recovers it.
  EXPECT_TRUE(FindInterruptedJournals(Folder()).empty());
  const QString path = journal.Path();
  journal.Finish();
  EXPECT_FALSE(journal.Active());
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(JournalTest, KilledRecorderLeavesEveryWrittenSampleRecoverable) {
  auto set = NewRecording();
  set->SetName(QStringLiteral("Bench run"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TRecordingJournal journal;
    if (!journal.Start(*set, ckComPort, Folder())) ::_exit(3);
    for (std::uint32_t i = 0;; ++i) {
      (void)journal.Append(SampleNo(i));
      if (i % 64 == 0) ::usleep(1000);
    }
  }
  // Wait for a few hundred samples, then kill -9 in the middle of the stream.
  QString path;
  for (int tries = 0; tries < 5000; ++tries) {
    const QStringList files = QDir(Folder()).entryList({QStringLiteral("*.grj")}, QDir::Files);
    if (!files.isEmpty() && QFileInfo(Folder() + files[0]).size() > kHeader + 300 * kSampleBytes) {
      path = Folder() + files[0];
      break;
    }
    ::usleep(1000);
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_FALSE(path.isEmpty());

  const std::vector<TJournalInfo> found = FindInterruptedJournals(Folder());
  ASSERT_EQ(found.size(), 1u);
  const qint64 size = QFileInfo(path).size();
  EXPECT_EQ(found[0].Path, path);
  EXPECT_EQ(found[0].Name, QStringLiteral("Bench run"));
  EXPECT_EQ(found[0].Samples, (size - kHeader) / 44);
  EXPECT_EQ(found[0].Created, FromSystemTime(set->Rec.Created));

  TDataSet recovered;
  QString error;
  ASSERT_TRUE(RecoverJournal(path, recovered, &error)) << error.toStdString();
  ASSERT_EQ(static_cast<qint64>(recovered.Samples.size()), found[0].Samples);
  EXPECT_EQ(recovered.Rec.PointCount, found[0].Samples);
  EXPECT_TRUE(recovered.Modified);
  EXPECT_EQ(recovered.Name(), QStringLiteral("Bench run"));
  EXPECT_EQ(recovered.Rec.LineStyles[0], set->Rec.LineStyles[0]);
  std::size_t i = 0;
  bool same = true;
  recovered.Samples.ForEachRun([&](std::span<const TSample> run) {
    for (const TSample& s : run) {
      const TSample want = SampleNo(static_cast<std::uint32_t>(i++));
      same = same && s.Volts == want.Volts && s.Amps == want.Amps && s.Watts == want.Watts &&
             s.Time == want.Time;
    }
  });
  EXPECT_TRUE(same);
  EXPECT_EQ(recovered.Rec.LastTime, static_cast<std::int32_t>((i - 1) * 320));
  EXPECT_FLOAT_EQ(recovered.Rec.Stats[0].Max, 18.0f);
  EXPECT_FLOAT_EQ(recovered.Rec.Stats[0].Min, 12.0f);
  EXPECT_FLOAT_EQ(recovered.Rec.Stats[1].Min, 0.0f);
  EXPECT_FLOAT_EQ(recovered.Rec.Stats[1].Max, 2.0f);
  EXPECT_TRUE(RemoveJournal(path));
  EXPECT_TRUE(FindInterruptedJournals(Folder()).empty());
}

TEST_F(JournalTest, CutShortJournalRecoversEveryWholeSample) {
  auto set = NewRecording();
  QString path;
  {
    TRecordingJournal journal;
    ASSERT_TRUE(journal.Start(*set, ckComPort, Folder()));
    for (std::uint32_t i = 0; i < 10; ++i) ASSERT_TRUE(journal.Append(SampleNo(i)));
    path = journal.Path();
  }  // destroyed without Finish, as by a crash
  for (const qint64 cut : {kHeader + 3 * kSampleBytes + 20, kHeader + 3 * kSampleBytes}) {
    SCOPED_TRACE(cut);
    ASSERT_TRUE(QFile::resize(path, cut));
    TDataSet recovered;
    std::int64_t dropped = -1;
    ASSERT_TRUE(RecoverJournal(path, recovered, nullptr, &dropped));
    EXPECT_EQ(recovered.Samples.size(), 3u);
    EXPECT_EQ(dropped, 0);
  }
  ASSERT_TRUE(QFile::resize(path, kHeader));  // not one sample: nothing to recover
  TDataSet empty;
  QString why;
  EXPECT_FALSE(RecoverJournal(path, empty, &why));
  EXPECT_EQ(why, QStringLiteral("It holds no samples"));
  ASSERT_TRUE(QFile::resize(path, kHeader - 1));  // no whole header: not offered
  EXPECT_TRUE(FindInterruptedJournals(Folder()).empty());
  TDataSet none;
  QString error;
  EXPECT_FALSE(RecoverJournal(path, none, &error));
  EXPECT_EQ(error, QStringLiteral("Not a recording journal"));
}

// Only what a recording could have written is kept: times from 0 on, each past the one
// before, values the journal's meter can deliver. The first sample that is not ends them.
TEST_F(JournalTest, RecoveryKeepsOnlyWhatTheRecordingCouldHaveWritten) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const auto at = [](std::uint32_t t, void (*change)(TSample&) = nullptr) {
    TSample s = SampleNo(t / 320);
    s.Time = t;
    if (change) change(s);
    return s;
  };
  const auto zeros = [](std::uint32_t n) { return std::vector<TSample>(n, TSample{}); };
  const auto random = [](std::uint32_t n, std::uint32_t seed) {
    std::vector<TSample> v(n);
    std::uint32_t x = seed;
    for (TSample& s : v) {
      auto* bytes = reinterpret_cast<unsigned char*>(&s);
      for (std::size_t b = 0; b < sizeof s; ++b) {
        x = x * 1664525u + 1013904223u;
        bytes[b] = static_cast<unsigned char>(x >> 24);
      }
    }
    return v;
  };
  const auto join = [](std::vector<TSample> a, const std::vector<TSample>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct TCase {
    const char* Name;
    TConnectionKind Kind;
    std::vector<TSample> Samples;  // in the journal
    std::size_t Kept;              // 0: refused
  };
  const TCase cases[] = {
      {"in order", ckComPort, {at(0), at(320), at(640), at(5000)}, 4},
      {"a time that stands still", ckComPort, {at(0), at(320), at(320), at(640)}, 2},
      {"a zero-filled tail", ckComPort, join({at(0), at(320), at(640)}, zeros(4)), 3},
      {"one sample back in the middle", ckComPort, {at(0), at(320), at(100), at(960)}, 2},
      {"zeros only: a first sample at 0 and no more", ckComPort, zeros(10), 1},
      {"not starting at 0", ckComPort, {at(320), at(640)}, 0},
      {"past 2^31 ms", ckComPort, {at(0), at(0x80000000u)}, 1},
      {"NaN", ckComPort, {at(0), at(320, [](TSample& s) { s.Amps = kNaN; })}, 1},
      {"infinity", ckProMeter, {at(0), at(229, [](TSample& s) { s.Thrust = -kInf; })}, 1},
      {"above the meter's range",
       ckComPort,
       {at(0), at(320, [](TSample& s) { s.Volts = 1e6f; })},
       1},
      {"negative where the meter has no sign",
       ckComPort,
       {at(0), at(320, [](TSample& s) { s.Amps = -1; })},
       1},
      {"negative current from a second-generation meter",
       ckUsbCable,
       {at(0), at(229, [](TSample& s) { s.Amps = -1; })},
       2},
      {"RPM from a meter without it",
       ckUsbCable,
       {at(0), at(229, [](TSample& s) { s.RPM = 100; })},
       1},
      {"RPM from the Pro", ckProMeter, {at(0), at(229, [](TSample& s) { s.RPM = 100; })}, 2},
      {"random bytes", ckComPort, random(10, 7), 0},
      {"random bytes from the Pro", ckProMeter, random(10, 11), 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDataSet set;
    QString path;
    {
      TRecordingJournal journal;
      ASSERT_TRUE(journal.Start(set, c.Kind, Folder()));
      for (const TSample& s : c.Samples) ASSERT_TRUE(journal.Append(s));
      path = journal.Path();
    }
    TDataSet recovered;
    std::int64_t dropped = -1;
    QString error;
    const bool ok = RecoverJournal(path, recovered, &error, &dropped);
    if (c.Kept == 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, QStringLiteral("None of its %1 samples was written by a recording")
                           .arg(c.Samples.size()));
    } else {
      ASSERT_TRUE(ok) << error.toStdString();
      ASSERT_EQ(recovered.Samples.size(), c.Kept);
      EXPECT_EQ(dropped, static_cast<std::int64_t>(c.Samples.size() - c.Kept));
      EXPECT_EQ(recovered.Rec.LastTime, static_cast<std::int32_t>(c.Samples[c.Kept - 1].Time));
      EXPECT_EQ(recovered.Rec.PointCount, static_cast<std::int32_t>(c.Kept));
    }
    ASSERT_TRUE(RemoveJournal(path));
  }
}

// A disk that syncs only when the test lets it: the recorder must go on writing meanwhile.
class TGatedDisk {
 public:
  int Sync(int fd) {
    std::unique_lock lock(FMutex);
    FSyncThreads.push_back(std::this_thread::get_id());
    ++FWaiting;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return FOpen; });
    --FWaiting;
    if (FFail != 0) {
      errno = FFail;
      return -1;
    }
    return ::fdatasync(fd);
  }
  void WaitForSyncCall() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FWaiting > 0; });
  }
  void Open(int failWith = 0) {
    std::lock_guard lock(FMutex);
    FOpen = true;
    FFail = failWith;
    FChanged.notify_all();
  }
  std::vector<std::thread::id> SyncThreads() {
    std::lock_guard lock(FMutex);
    return FSyncThreads;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FOpen = false;
  int FFail = 0;
  int FWaiting = 0;
  std::vector<std::thread::id> FSyncThreads;
};

TEST_F(JournalTest, AStalledDiskNeverStallsTheRecorder) {
  auto set = NewRecording();
  // Every sync after the header's blocks until the test opens the gate.
  TGatedDisk gate;
  TRecordingJournal recorder;
  recorder.SetSyncFunction([&gate, first = true](int fd) mutable {
    if (first) {  // the header's sync, on the caller's thread
      first = false;
      return ::fdatasync(fd);
    }
    return gate.Sync(fd);
  });
  ASSERT_TRUE(recorder.Start(*set, ckComPort, Folder()));
  ASSERT_TRUE(recorder.Append(SampleNo(0)));
  gate.WaitForSyncCall();  // the worker is now stuck in the disk
  for (std::uint32_t i = 1; i < 200; ++i) ASSERT_TRUE(recorder.Append(SampleNo(i)));
  EXPECT_EQ(QFileInfo(recorder.Path()).size(), kHeader + 200 * kSampleBytes);
  const QString path = recorder.Path();
  recorder.Finish();  // does not wait for the stuck sync either
  EXPECT_FALSE(QFile::exists(path));
  gate.Open();
  const std::vector<std::thread::id> threads = gate.SyncThreads();
  ASSERT_FALSE(threads.empty());
  for (const std::thread::id& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(JournalTest, WrittenSamplesAreSyncedWithoutFurtherWritesAndAFailedSyncStopsTheJournal) {
  auto set = NewRecording();
  TGatedDisk disk;
  disk.Open();
  TRecordingJournal journal;
  std::atomic<int> failWith{0};
  journal.SetSyncFunction([&](int fd) {
    if (const int e = failWith.load()) {
      errno = e;
      return -1;
    }
    return disk.Sync(fd);
  });
  ASSERT_TRUE(journal.Start(*set, ckComPort, Folder()));
  const std::int64_t before = journal.SyncCount();
  ASSERT_TRUE(journal.Append(SampleNo(0)));
  // The meter may go quiet after this sample: it is synced all the same.
  for (int i = 0; i < 500 && journal.SyncCount() == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(journal.SyncCount(), before);

  failWith = EIO;
  const std::int64_t synced = journal.SyncCount();
  ASSERT_TRUE(journal.Append(SampleNo(1)));
  for (int i = 0; i < 500 && journal.SyncCount() == synced; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The failure surfaces at the next sample; what is on disk stays recoverable.
  EXPECT_FALSE(journal.Append(SampleNo(2)));
  EXPECT_FALSE(journal.Active());
  EXPECT_FALSE(journal.Error().isEmpty());
  const std::vector<TJournalInfo> found = FindInterruptedJournals(Folder());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Samples, 2);
}

// A state folder that cannot be made (a file sits where its parent should be; chmod would not
// stop root): the recording starts and goes on in memory, and the reason is there to tell.
TEST_F(JournalTest, AJournalThatCannotBeMadeLeavesTheRecordingInMemory) {
  QFile blocker(FDir.path() + QStringLiteral("/state"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TRecordingSession session;
  session.SetJournalFolder(Folder());
  const std::unique_ptr<TDataSet> set = session.Start(ckComPort);
  EXPECT_FALSE(session.JournalError().isEmpty());
  EXPECT_EQ(session.JournalOf(set.get()), nullptr);
  for (std::uint32_t i = 0; i < 5; ++i) session.HandleReading(SampleNo(i));
  EXPECT_TRUE(session.Recording());
  EXPECT_EQ(set->Samples.size(), 5u);
}

// A disk that fills up during the recording, played by a file size limit in a child process
// (with SIGXFSZ ignored, a write past the limit fails with EFBIG as on a full disk): the
// journal stops at the last whole sample that fitted, the recording keeps every sample in
// memory, and the session says why.
TEST_F(JournalTest, AFullDiskStopsTheJournalButNotTheRecording) {
  constexpr int kFit = 10;  // samples that fit below the limit, the 11th only in part
  constexpr int kRecorded = 30;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = static_cast<rlim_t>(kHeader + kFit * kSampleBytes + 20);
    const rlimit fsize{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0) ::_exit(2);
    TRecordingSession session;
    session.SetJournalFolder(Folder());
    const std::unique_ptr<TDataSet> set = session.Start(ckComPort);
    if (!session.JournalError().isEmpty()) ::_exit(3);
    for (std::uint32_t i = 0; i < kRecorded; ++i) {
      session.HandleReading(SampleNo(i));
      // Said from the sample that no longer fitted on.
      const bool told = !session.JournalError().isEmpty();
      if (told != (i >= kFit)) ::_exit(4);
    }
    if (session.JournalError() != QString::fromLocal8Bit(std::strerror(EFBIG))) ::_exit(5);
    if (!session.Recording() || set->Samples.size() != kRecorded) ::_exit(6);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the child's check that failed (see its _exit codes)";
  // What fitted is recoverable: every whole sample, in order.
  const std::vector<TJournalInfo> found = FindInterruptedJournals(Folder());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Samples, kFit);
  TDataSet recovered;
  ASSERT_TRUE(RecoverJournal(found[0].Path, recovered));
  ASSERT_EQ(recovered.Samples.size(), static_cast<std::size_t>(kFit));
  EXPECT_EQ(recovered.Samples.back().Time, SampleNo(kFit - 1).Time);
}

TEST_F(JournalTest, AnAdoptedJournalIsHeldUntilFinished) {
  auto set = NewRecording();
  QString path;
  {
    TRecordingJournal journal;
    ASSERT_TRUE(journal.Start(*set, ckComPort, Folder()));
    for (std::uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(journal.Append(SampleNo(i)));
    path = journal.Path();
  }
  ASSERT_EQ(FindInterruptedJournals(Folder()).size(), 1u);
  TRecordingJournal held;
  ASSERT_TRUE(held.Adopt(path)) << held.Error().toStdString();
  EXPECT_EQ(held.SampleCount(), 3);
  EXPECT_TRUE(FindInterruptedJournals(Folder()).empty());  // not offered twice
  TRecordingJournal other;
  EXPECT_FALSE(other.Adopt(path));
  held.Close();  // e.g. the window went away without an answer: offered again
  EXPECT_EQ(FindInterruptedJournals(Folder()).size(), 1u);
  ASSERT_TRUE(other.Adopt(path));
  other.Finish();
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_FALSE(other.Adopt(Folder() + QStringLiteral("missing.grj")));
}

}  // namespace
}  // namespace grendalux
