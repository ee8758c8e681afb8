#include "record/RecordingJournal.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace grendalux {
namespace {

// Header: magic, record size, connection kind, the record.
constexpr std::size_t kHeaderSize = sizeof kJournalMagic + 4 + 4 + sizeof(TDataSetRecord);

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t size, std::size_t* got) {
  auto* p = static_cast<char*>(data);
  *got = 0;
  while (*got < size) {
    const ssize_t n = ::read(fd, p + *got, size - *got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  return true;
}

// Opens a journal and reads its header; -1 when it is none.
int OpenJournal(const QString& path, TDataSetRecord& rec, std::int64_t* samples, QString* error) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = ErrnoText(errno);
    return -1;
  }
  char header[kHeaderSize];
  std::size_t got = 0;
  struct stat st {};
  if (!ReadAll(fd, header, sizeof header, &got) || ::fstat(fd, &st) != 0) {
    if (error) *error = ErrnoText(errno);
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
  *samples = (static_cast<std::int64_t>(st.st_size) - static_cast<std::int64_t>(kHeaderSize)) /
             static_cast<std::int64_t>(sizeof(TSample));
  return fd;
}

}  // namespace

TRecordingJournal::TRecordingJournal() : FClock(SteadyMs) {}

TRecordingJournal::~TRecordingJournal() {
  if (FFd >= 0) {
    ::fdatasync(FFd);
    ::close(FFd);
  }
}

QString TRecordingJournal::DefaultFolder() { return StateFolderPath(); }

void TRecordingJournal::SetClock(std::function<std::int64_t()> nowMs) {
  FClock = nowMs ? std::move(nowMs) : std::function<std::int64_t()>(SteadyMs);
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
    FError = ErrnoText(errno);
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
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteAll(fd, header, sizeof header) ||
      ::fdatasync(fd) != 0 || ::rename(temp.constData(), finalName.constData()) != 0) {
    FError = ErrnoText(errno);
    ::unlink(temp.constData());
    ::close(fd);
    return false;
  }
  FFd = fd;
  FPath = QFile::decodeName(finalName);
  FDirty = false;
  FLastSyncMs = FClock();
  return true;
}

bool TRecordingJournal::Append(const TSample& sample) {
  if (FFd < 0) return false;
  if (!WriteAll(FFd, &sample, sizeof sample)) {
    Fail(errno);
    return false;
  }
  ++FCount;
  FDirty = true;
  if (FClock() - FLastSyncMs >= kJournalSyncMs) Flush();
  return FFd >= 0;
}

void TRecordingJournal::Flush() {
  if (FFd < 0) return;
  FLastSyncMs = FClock();
  if (!FDirty) return;
  FDirty = false;
  if (::fdatasync(FFd) != 0 && errno != EINVAL) Fail(errno);
}

void TRecordingJournal::Fail(int err) {
  FError = ErrnoText(err);
  // Keep what is on disk: it is still recoverable up to the last whole sample.
  ::close(FFd);
  FFd = -1;
}

void TRecordingJournal::Finish() {
  if (!FPath.isEmpty()) ::unlink(QFile::encodeName(FPath).constData());
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  FPath.clear();
  FDirty = false;
}

std::vector<TJournalInfo> FindInterruptedJournals(const QString& folder) {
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
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    if (held) continue;
    TDataSet named;
    named.Rec = rec;
    found.push_back(
        {info.filePath(), named.Name(), samples, FromSystemTime(rec.Created), info.lastModified()});
  }
  return found;
}

bool RecoverJournal(const QString& path, TDataSet& set, QString* error) {
  TDataSetRecord rec{};
  std::int64_t samples = 0;
  const int fd = OpenJournal(path, rec, &samples, error);
  if (fd < 0) return false;
  set.FreeSamples();
  set.Rec = rec;
  set.Rec.PointCount = 0;
  set.Rec.LastTime = 0;
  set.Rec.SampleListSlot = 0;
  for (TChannelStats& s : set.Rec.Stats) s = {};
  TSample batch[256];
  bool ok = true;
  while (ok) {
    std::size_t got = 0;
    if (!ReadAll(fd, batch, sizeof batch, &got)) {
      if (error) *error = ErrnoText(errno);
      ok = false;
      break;
    }
    const std::size_t whole = got / sizeof(TSample);  // a cut-short last sample is dropped
    for (std::size_t i = 0; i < whole; ++i) {
      const TSample& sample = batch[i];
      const bool first = set.Rec.PointCount == 0;
      if (!set.AppendSample(sample)) {
        if (error) *error = ErrnoText(ENOMEM);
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
    if (got < sizeof batch) break;
  }
  ::close(fd);
  set.Modified = true;
  return ok;
}

bool RemoveJournal(const QString& path) {
  return ::unlink(QFile::encodeName(path).constData()) == 0;
}

}  // namespace grendalux
