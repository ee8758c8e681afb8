#include "record/RecordingJournal.h"

#include "platform/AppPaths.h"
#include "platform/PosixFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace grendalux {
namespace {

// Header: magic, record size, connection kind, the record.
constexpr std::size_t kHeaderSize = sizeof kJournalMagic + 4 + 4 + sizeof(TDataSetRecord);

// Opens a journal and reads its header; -1 when it is none.
int OpenJournal(const QString& path, TDataSetRecord& rec, std::int64_t* samples, QString* error,
                std::uint32_t* kind = nullptr) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = SystemErrorText(errno);
    return -1;
  }
  char header[kHeaderSize];
  const long long read = ReadFull(fd, header, sizeof header);
  const auto got = static_cast<std::size_t>(std::max(read, 0LL));
  struct stat st {};
  if (read < 0 || ::fstat(fd, &st) != 0) {
    if (error) *error = SystemErrorText(errno);
    ::close(fd);
    return -1;
  }
  std::uint32_t recordSize = 0;
  if (got >= 16) std::memcpy(&recordSize, header + sizeof kJournalMagic, 4);
  if (got < sizeof header || std::memcmp(header, kJournalMagic, sizeof kJournalMagic) != 0 ||
      recordSize != sizeof(TDataSetRecord)) {
    if (error) *error = QStringLiteral("Not a recording journal");
    ::close(fd);
    return -1;
  }
  std::memcpy(&rec, header + 16, sizeof rec);
  if (kind) std::memcpy(kind, header + 12, 4);
  *samples = (static_cast<std::int64_t>(st.st_size) - static_cast<std::int64_t>(kHeaderSize)) /
             static_cast<std::int64_t>(sizeof(TSample));
  return fd;
}

// The least and greatest value of each sample field Volts to Thrust a link can deliver, by the
// width of the meter's own fields: the first generation's unsigned 16- and 24-bit counts
// (Volts and Amps rounded up to the next step), the second's 16-bit and signed 32-bit ones.
// The first generation and the cable measure no RPM, temperatures or thrust: those stay 0.
struct TFieldRange {
  float Lo;
  float Hi;
};
using TSampleRanges = std::array<TFieldRange, 9>;  // in the sample's field order

constexpr float kSigned32 = 2147483648.0f;
constexpr TSampleRanges kSerialRanges = {{{0, 655.4f},
                                          {0, 655.4f},
                                          {0, 16777.215f},
                                          {0, 65535},
                                          {0, 1677721.5f},
                                          {0, 0},
                                          {0, 0},
                                          {0, 0},
                                          {0, 0}}};
constexpr TSampleRanges kProRanges = {{{0, 65.535f},
                                       {-kSigned32 / 100, kSigned32 / 100},
                                       {-kSigned32 / 1000, kSigned32 / 1000},
                                       {-32768, 32767},
                                       {-kSigned32 / 10, kSigned32 / 10},
                                       {0, 65535},
                                       {0, 6553.5f},
                                       {0, 6553.5f},
                                       {-kSigned32 / 10, kSigned32 / 10}}};

TSampleRanges RangesOf(std::uint32_t kind) {
  switch (kind) {
    case ckComPort:
      return kSerialRanges;
    case ckUsbCable: {
      TSampleRanges cable = kProRanges;
      for (std::size_t f = 5; f < cable.size(); ++f) cable[f] = {0, 0};
      return cable;
    }
    default:
      return kProRanges;
  }
}

// Whether a recording of this kind could have written `sample` after one stamped `before`
// (none for the first): times start at 0 and every later one is past the one before (the
// recording adds at least the sample interval), and every value is a number the meter's
// fields can carry. Anything else is what a crash left in the file, not a reading.
bool Recordable(const TSample& sample, const TSample* before, const TSampleRanges& ranges) {
  if (before == nullptr ? sample.Time != 0
                        : sample.Time <= before->Time || sample.Time > 0x7FFFFFFFu) {
    return false;
  }
  float v[9];
  std::memcpy(v, &sample.Volts, sizeof v);
  for (std::size_t f = 0; f < ranges.size(); ++f) {
    // Written so that a NaN fails too.
    if (!(v[f] >= ranges[f].Lo && v[f] <= ranges[f].Hi)) return false;
  }
  return true;
}

}  // namespace

// Syncs a journal's file on a thread of its own: once a write marked it dirty, the next
// sync comes at most a second after the previous one, so a burst of samples costs one sync
// and a stalled disk stalls only this thread. The worker syncs a duplicate of the journal's
// descriptor and closes it itself, so the journal can close or finish without waiting.
class TJournalSyncer {
 public:
  explicit TJournalSyncer(TRecordingJournal::TSyncFunction sync)
      : FSync(std::move(sync)), FThread([this] { Run(); }) {}
  ~TJournalSyncer() {
    {
      std::lock_guard lock(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  TJournalSyncer(const TJournalSyncer&) = delete;
  TJournalSyncer& operator=(const TJournalSyncer&) = delete;

  // Syncs `fd` (a duplicate the worker now owns) from here on.
  void Attach(int fd) {
    {
      std::lock_guard lock(FMutex);
      if (FFd >= 0) FToClose.push_back({FFd, FDirty});
      FFd = fd;
      FDirty = false;
    }
    FWake.notify_all();
  }
  // Stops syncing the current file: a sync under way completes, and unless `discard`, what
  // was written since the last sync is synced before the worker closes it.
  void Release(bool discard) {
    {
      std::lock_guard lock(FMutex);
      if (FFd >= 0) FToClose.push_back({FFd, FDirty && !discard});
      FFd = -1;
      FDirty = false;
    }
    FWake.notify_all();
  }
  void MarkDirty() {
    {
      std::lock_guard lock(FMutex);
      if (FDirty || FFd < 0) return;
      FDirty = true;
    }
    FWake.notify_all();
  }
  // A sync is under way or a released file still waits to be closed: destroying the
  // syncer now would wait for the disk.
  [[nodiscard]] bool Busy() {
    std::lock_guard lock(FMutex);
    return FInFlight || !FToClose.empty();
  }
  // The errno of a failed sync, once; 0 when none.
  int TakeError() { return FError.exchange(0); }
  [[nodiscard]] std::int64_t Syncs() const { return FSyncs.load(); }

 private:
  void Run() {
    std::unique_lock lock(FMutex);
    auto lastSync = std::chrono::steady_clock::now() - std::chrono::milliseconds(kJournalSyncMs);
    for (;;) {
      FWake.wait(lock, [this] { return FStop || FDirty || !FToClose.empty(); });
      CloseReleased(lock);
      if (FDirty) {
        // Coalesce: at most one sync a second.
        FWake.wait_until(lock, lastSync + std::chrono::milliseconds(kJournalSyncMs),
                         [this] { return FStop || !FDirty; });
      }
      if (FDirty && FFd >= 0) {
        FDirty = false;
        const int fd = FFd;
        FInFlight = true;
        lock.unlock();
        const int rc = FSync(fd);
        const int err = rc == 0 ? 0 : errno;
        lock.lock();
        FInFlight = false;
        lastSync = std::chrono::steady_clock::now();
        ++FSyncs;
        // Files that cannot be synced (EINVAL) are still written; only real failures count.
        if (err != 0 && err != EINVAL) FError.store(err);
      }
      if (FStop) break;
    }
    CloseReleased(lock);
    if (FFd >= 0) {
      if (FDirty) (void)FSync(FFd);
      ::close(FFd);
    }
    FFd = -1;
  }
  void CloseReleased(std::unique_lock<std::mutex>& lock) {
    if (FToClose.empty()) return;
    std::vector<TReleased> released;
    released.swap(FToClose);
    FInFlight = true;
    lock.unlock();
    for (const TReleased& r : released) {
      if (r.SyncFirst) (void)FSync(r.Fd);
      ::close(r.Fd);
    }
    lock.lock();
    FInFlight = false;
  }

  struct TReleased {
    int Fd;
    bool SyncFirst;
  };

  TRecordingJournal::TSyncFunction FSync;
  std::mutex FMutex;
  std::condition_variable FWake;
  int FFd = -1;
  bool FDirty = false;
  bool FStop = false;
  bool FInFlight = false;
  std::vector<TReleased> FToClose;
  std::atomic<int> FError{0};
  std::atomic<std::int64_t> FSyncs{0};
  std::thread FThread;  // last: starts when everything above is ready
};

TRecordingJournal::TRecordingJournal() : FSync(::fdatasync) {}

TRecordingJournal::~TRecordingJournal() {
  // Whatever was written stays recoverable: the worker's last sync runs as it stops.
  Close();
  FSyncer.reset();
}

QString TRecordingJournal::DefaultFolder() { return StateFolderPath(); }

void TRecordingJournal::SetSyncFunction(TSyncFunction sync) {
  FSync = sync ? std::move(sync) : TSyncFunction(::fdatasync);
  FSyncer.reset();
}

bool TRecordingJournal::SyncBusy() const { return FSyncer && FSyncer->Busy(); }

std::int64_t TRecordingJournal::SyncCount() const { return FSyncer ? FSyncer->Syncs() : 0; }

void TRecordingJournal::Hold(int fd, const QString& path) {
  FFd = fd;
  FPath = path;
  if (!FSyncer) FSyncer = std::make_unique<TJournalSyncer>(FSync);
  const int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup >= 0) FSyncer->Attach(dup);
}

bool TRecordingJournal::Start(const TDataSet& set, TConnectionKind kind, const QString& folder) {
  Finish();
  FError.clear();
  FCount = 0;
  if (!QDir().mkpath(folder)) {
    FError = QStringLiteral("Cannot create the folder ") + folder;
    return false;
  }
  // Written under a hidden name and renamed once the header is whole, so that every
  // journal found has a complete header.
  const QString stamp =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
  const QString base = QDir(folder).filePath(QStringLiteral("recording-") + stamp +
                                             QLatin1Char('-') + QString::number(::getpid()));
  const QByteArray finalName = QFile::encodeName(base + QLatin1String(kJournalSuffix));
  QByteArray temp = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".journal.XXXXXX")));
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    FError = SystemErrorText(errno);
    return false;
  }
  char header[kHeaderSize];
  std::memcpy(header, kJournalMagic, sizeof kJournalMagic);
  const std::uint32_t recordSize = sizeof(TDataSetRecord);
  const std::uint32_t kindValue = static_cast<std::uint32_t>(kind);
  std::memcpy(header + 8, &recordSize, 4);
  std::memcpy(header + 12, &kindValue, 4);
  TDataSetRecord rec = set.Rec;
  rec.SampleListSlot = 0;
  std::memcpy(header + 16, &rec, sizeof rec);
  // The header is synced here, once: a journal that exists has a whole header on disk.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteFull(fd, header, sizeof header) ||
      (FSync(fd) != 0 && errno != EINVAL) ||
      ::rename(temp.constData(), finalName.constData()) != 0) {
    FError = SystemErrorText(errno);
    ::unlink(temp.constData());
    ::close(fd);
    return false;
  }
  Hold(fd, QFile::decodeName(finalName));
  return true;
}

bool TRecordingJournal::Adopt(const QString& path) {
  Finish();
  FError.clear();
  TDataSetRecord rec{};
  std::int64_t samples = 0;
  const int probe = OpenJournal(path, rec, &samples, &FError);
  if (probe < 0) return false;
  ::close(probe);
  // Not O_APPEND: the header's record is rewritten in place (UpdateRecord).
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    FError = SystemErrorText(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    FError = QStringLiteral("The journal is in use");
    ::close(fd);
    return false;
  }
  FCount = samples;
  Hold(fd, path);
  return true;
}

bool TRecordingJournal::UpdateRecord(const TDataSet& set) {
  if (FFd < 0) return false;
  TDataSetRecord rec = set.Rec;
  rec.SampleListSlot = 0;
  // In place: the samples that follow the header are left as they are.
  const ssize_t n = ::pwrite(FFd, &rec, sizeof rec, 16);
  if (n != static_cast<ssize_t>(sizeof rec)) {
    Fail(n < 0 ? errno : EIO);
    return false;
  }
  FSyncer->MarkDirty();
  return true;
}

bool TRecordingJournal::Append(const TSample& sample) {
  if (FFd < 0) return false;
  if (const int err = FSyncer->TakeError()) {
    Fail(err);
    return false;
  }
  if (!WriteFull(FFd, &sample, sizeof sample)) {
    Fail(errno);
    return false;
  }
  ++FCount;
  FSyncer->MarkDirty();
  return true;
}

void TRecordingJournal::Flush() {
  if (FFd < 0) return;
  if (FSync(FFd) != 0 && errno != EINVAL) Fail(errno);
}

void TRecordingJournal::Fail(int err) {
  FError = SystemErrorText(err);
  // Keep what is on disk: it is still recoverable up to the last whole sample.
  Close();
}

void TRecordingJournal::Close() { Release(false); }

void TRecordingJournal::Release(bool discard) {
  if (FFd >= 0) {
    // The worker's duplicate shares the lock: unlock now, not when the worker closes it.
    ::flock(FFd, LOCK_UN);
    ::close(FFd);
  }
  FFd = -1;
  if (FSyncer) FSyncer->Release(discard);
}

void TRecordingJournal::Finish() {
  if (!FPath.isEmpty()) ::unlink(QFile::encodeName(FPath).constData());
  Release(true);
  FPath.clear();
}

std::vector<TJournalInfo> FindInterruptedJournals(const QString& folder, QStringList* held) {
  std::vector<TJournalInfo> found;
  const QFileInfoList files =
      QDir(folder).entryInfoList({QStringLiteral("*") + QLatin1String(kJournalSuffix)}, QDir::Files,
                                 QDir::Time | QDir::Reversed);
  for (const QFileInfo& info : files) {
    TDataSetRecord rec{};
    std::int64_t samples = 0;
    const int fd = OpenJournal(info.filePath(), rec, &samples, nullptr);
    if (fd < 0) continue;
    // A running recording holds its journal locked.
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    if (locked) {
      if (held) held->append(info.filePath());
      continue;
    }
    TDataSet named;
    named.Rec = rec;
    found.push_back(
        {info.filePath(), named.Name(), samples, FromSystemTime(rec.Created), info.lastModified()});
  }
  return found;
}

bool RecoverJournal(const QString& path, TDataSet& set, QString* error, std::int64_t* dropped,
                    const TProgress& progress) {
  TDataSetRecord rec{};
  std::int64_t samples = 0;
  if (dropped) *dropped = 0;
  std::uint32_t kind = 0;
  const int fd = OpenJournal(path, rec, &samples, error, &kind);
  if (fd < 0) return false;
  const TSampleRanges ranges = RangesOf(kind);
  set.FreeSamples();
  set.Rec = rec;
  set.Rec.PointCount = 0;
  set.Rec.LastTime = 0;
  set.Rec.SampleListSlot = 0;
  for (TChannelStats& s : set.Rec.Stats) s = {};
  TSample batch[256];
  std::int64_t seen = 0;  // whole samples read, kept or not
  bool ok = true;
  bool recordable = true;
  while (ok) {
    // Every 64 batches: about 700 kB of journal.
    if (seen % (64 * std::size(batch)) == 0 && !ReportProgress(progress, seen, samples)) {
      if (error) *error = QStringLiteral("Cancelled");
      ok = false;
      break;
    }
    const long long read = ReadFull(fd, batch, sizeof batch);
    if (read < 0) {
      if (error) *error = SystemErrorText(errno);
      ok = false;
      break;
    }
    const std::size_t got = static_cast<std::size_t>(read);
    const std::size_t whole = got / sizeof(TSample);  // a cut-short last sample is dropped
    seen += static_cast<std::int64_t>(whole);
    for (std::size_t i = 0; i < whole && recordable; ++i) {
      const TSample& sample = batch[i];
      const bool first = set.Rec.PointCount == 0;
      if (!Recordable(sample, first ? nullptr : &set.Samples.back(), ranges)) {
        recordable = false;
        break;
      }
      if (!set.AppendSample(sample)) {
        if (error) *error = SystemErrorText(ENOMEM);
        ok = false;
        break;
      }
      set.Rec.LastTime = static_cast<std::int32_t>(sample.Time);
      for (int ch = 0; ch < kChannelCount; ++ch) {
        const float v = SampleChannel(sample, ch);
        if (first) set.Rec.Stats[ch].Min = v;
        if (v < set.Rec.Stats[ch].Min) set.Rec.Stats[ch].Min = v;
        if (v > set.Rec.Stats[ch].Max) set.Rec.Stats[ch].Max = v;
      }
    }
    if (!recordable || got < sizeof batch) break;
  }
  ::close(fd);
  // Everything from the first sample a recording could not have written on is left out.
  const std::int64_t left = std::max(samples, seen) - static_cast<std::int64_t>(set.Samples.size());
  if (!recordable && dropped) *dropped = left;
  set.Modified = true;
  if (ok && set.Samples.empty()) {
    if (error) {
      *error = left > 0
                   ? QStringLiteral("None of its %1 samples was written by a recording").arg(left)
                   : QStringLiteral("It holds no samples");
    }
    return false;
  }
  return ok;
}

TJournalLock::TJournalLock(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    FError = SystemErrorText(errno);
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    FError = errno == EWOULDBLOCK
                 ? QStringLiteral("the recording is still running (its journal is in use)")
                 : SystemErrorText(errno);
    ::close(fd);
    return;
  }
  FFd = fd;
}

TJournalLock::~TJournalLock() {
  if (FFd >= 0) ::close(FFd);
}

bool RemoveJournal(const QString& path) {
  return ::unlink(QFile::encodeName(path).constData()) == 0;
}

}  // namespace grendalux
