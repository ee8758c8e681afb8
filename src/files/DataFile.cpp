#include "files/DataFile.h"

#include "platform/PosixFile.h"
#include "platform/Win1252.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace grendalux {

const std::array<const char*, 12> kDataFileVersions = {
    "1.00", "1.01", "1.02", "1.03", "2.00", "2.01", "2.02", "2.03", "2.04", "2.50", "2.51", "2.52"};

TDataFileLayout LayoutOfVersion(const char* version) {
  for (std::size_t i = 0; i < kDataFileVersions.size(); ++i) {
    if (std::strcmp(version, kDataFileVersions[i]) != 0) continue;
    if (i < 4) return {1, 8640, 24};
    if (i < 8) return {2, 10080, 24};
    return {3, 10112, 44};
  }
  return {0, 0, 0};
}

namespace {

static_assert(sizeof(kHeaderPrefix) - 1 == 37);

// Where the fields after the common part sit in the older record layouts.
struct TOldOffsets {
  int AnnotationGroups;
  std::size_t LineColors;
  std::size_t LineStyles;
  std::size_t Stats;
  std::size_t SavedScale;
};
constexpr TOldOffsets kLayout1{5, 8508, 8528, 8548, 8588};
constexpr TOldOffsets kLayout2{6, 9948, 9968, 9988, 10028};
constexpr std::size_t kOldStatsEntries = 5;
constexpr std::size_t kOldSampleSize = 24;

void CopyOldRecord(const char* buf, const TOldOffsets& at, TDataSetRecord& rec) {
  std::memcpy(rec.Name, buf + offsetof(TDataSetRecord, Name), sizeof rec.Name);
  std::memcpy(rec.Description, buf + offsetof(TDataSetRecord, Description), sizeof rec.Description);
  rec.Reserved = static_cast<std::uint8_t>(buf[offsetof(TDataSetRecord, Reserved)]);
  std::memcpy(&rec.Created, buf + offsetof(TDataSetRecord, Created), sizeof rec.Created);
  std::memcpy(&rec.PointCount, buf + offsetof(TDataSetRecord, PointCount), 4);
  std::memcpy(&rec.LastTime, buf + offsetof(TDataSetRecord, LastTime), 4);
  std::memcpy(rec.Annotations, buf + offsetof(TDataSetRecord, Annotations),
              static_cast<std::size_t>(at.AnnotationGroups) * sizeof rec.Annotations[0]);
  std::memcpy(rec.LineColors, buf + at.LineColors, sizeof rec.LineColors);
  std::memcpy(rec.LineStyles, buf + at.LineStyles, sizeof rec.LineStyles);
  std::memcpy(rec.Stats, buf + at.Stats, kOldStatsEntries * sizeof(TChannelStats));
  std::memcpy(rec.SavedScale, buf + at.SavedScale, sizeof rec.SavedScale);
}

// The umask, without changing it (umask() would, for a moment, for every thread).
mode_t CurrentUmask() {
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned int m = 0;
      if (std::sscanf(line, "Umask: %o", &m) == 1) {
        mask = static_cast<mode_t>(m);
        break;
      }
    }
    std::fclose(f);
  }
  return mask;
}

// Reads and drops `count` bytes; a pipe or FIFO cannot seek past a gap. Returns the count
// dropped (short at end of file) or -1 (errno set).
long long SkipFull(int fd, std::size_t count) {
  char scratch[512];
  std::size_t skipped = 0;
  while (skipped < count) {
    const long long n = ReadFull(fd, scratch, std::min(count - skipped, sizeof scratch));
    if (n < 0) return -1;
    skipped += static_cast<std::size_t>(n);
    if (n == 0) break;
  }
  return static_cast<long long>(skipped);
}

}  // namespace

void TFileRoutines::Error(const QString& caption, const QString& text) {
  FMessages.Show({caption, text, TMsgIcon::Error, TMsgButtons::Ok, false});
}

int TFileRoutines::ReadDataFile(const QString& fileName, TDataSet& dataSet, QString* version) {
  const QByteArray path = QFile::encodeName(fileName);
  TFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
    Error(QStringLiteral("File Error"), QStringLiteral("File Not Found"));
    return frFailed;
  }
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  char header[kHeaderSize + 1] = {};
  if (ReadFull(fd.get(), header, kHeaderSize) < 0) {
    Error(QStringLiteral("Read Error"), SystemErrorText(errno));
    return frFailed;
  }
  // The text up to the first zero byte must be one of the twelve headers exactly.
  TDataFileLayout layout{0, 0, 0};
  if (std::strlen(header) == kHeaderSize &&
      std::memcmp(header, kHeaderPrefix, sizeof(kHeaderPrefix) - 1) == 0) {
    layout = LayoutOfVersion(header + sizeof(kHeaderPrefix) - 1);
  }
  if (layout.Number == 0) {
    Error(QStringLiteral("File Error"),
          QStringLiteral("This file is not a Tolvandrimeter Data file"));
    return frFailed;
  }
  if (version) *version = QString::fromLatin1(header + sizeof(kHeaderPrefix) - 1, 4);

  TDataSetRecord& rec = dataSet.Rec;
  if (layout.Number == 3) {
    // The file's sample list slot is skipped; the record keeps its own.
    if (ReadFull(fd.get(), &rec, offsetof(TDataSetRecord, SampleListSlot)) < 0) {
      Error(QStringLiteral("Read Error"), SystemErrorText(errno));
      return frFailed;
    }
  } else {
    std::vector<char> buf(layout.RecordSize, 0);
    if (ReadFull(fd.get(), buf.data(), buf.size()) < 0) {
      Error(QStringLiteral("Read Error"), SystemErrorText(errno));
      return frFailed;
    }
    CopyOldRecord(buf.data(), layout.Number == 1 ? kLayout1 : kLayout2, rec);
  }
  // Read past the rest of the record block rather than seek, so a pipe reads as a file does.
  // A block that ended early leaves nothing to skip; the sample reads then come up short.
  if (layout.Number == 3 &&
      SkipFull(fd.get(), layout.RecordSize - offsetof(TDataSetRecord, SampleListSlot)) < 0) {
    Error(QStringLiteral("Read Error"), SystemErrorText(errno));
    return frFailed;
  }

  // Samples are read chunk by chunk as they arrive, so a PointCount larger than the file
  // never makes us reserve memory for it.
  const std::size_t wanted = rec.PointCount > 0 ? static_cast<std::size_t>(rec.PointCount) : 0;
  TSampleStore& store = dataSet.Samples;
  std::vector<char> oldBuf;
  constexpr std::size_t kOldBatch = 4096;  // older samples are converted in batches
  if (layout.Number != 3) oldBuf.resize(kOldBatch * kOldSampleSize);
  bool cut = false;
  while (store.size() < wanted) {
    const std::size_t left = wanted - store.size();
    const std::span<TSample> room =
        store.Reserve(layout.Number == 3 ? left : std::min(left, kOldBatch));
    if (room.empty()) {
      Error(QStringLiteral("Read Error"), SystemErrorText(ENOMEM));
      return frFailed;
    }
    if (layout.Number == 3) {
      const std::size_t bytes = room.size() * sizeof(TSample);
      const long long got = ReadFull(fd.get(), room.data(), bytes);
      if (got < 0) {
        Error(QStringLiteral("Read Error"), SystemErrorText(errno));
        return frFailed;
      }
      store.Commit(static_cast<std::size_t>(got) / sizeof(TSample));
      if (static_cast<std::size_t>(got) < bytes) cut = true;
    } else {
      const std::size_t bytes = room.size() * kOldSampleSize;
      const long long got = ReadFull(fd.get(), oldBuf.data(), bytes);
      if (got < 0) {
        Error(QStringLiteral("Read Error"), SystemErrorText(errno));
        return frFailed;
      }
      const std::size_t whole = static_cast<std::size_t>(got) / kOldSampleSize;
      for (std::size_t i = 0; i < whole; ++i) {
        const char* src = oldBuf.data() + i * kOldSampleSize;
        TSample& s = room[i];
        s = TSample{};
        // Voltage, current, amp-hours, power, watt-hours: the TSample order already.
        std::memcpy(&s, src, 20);
        std::memcpy(&s.Time, src + 20, 4);
      }
      store.Commit(whole);
      if (static_cast<std::size_t>(got) < bytes) cut = true;
    }
    if (cut) {
      Error(QStringLiteral("Read Error"), QStringLiteral("Read error, file may be corrupted"));
      return frFailed;
    }
  }
  // A negative count in the file stands for no samples.
  rec.PointCount = static_cast<std::int32_t>(store.size());

  if (rec.Name[0] == '\0') {
    const QByteArray name = ToAnsi(QFileInfo(fileName).fileName()).left(kNameSize - 1);
    std::memset(rec.Name, 0, sizeof rec.Name);
    std::memcpy(rec.Name, name.constData(), static_cast<std::size_t>(name.size()));
  }
  return frDone;
}

int TFileRoutines::WriteDataFile(const TDataSet& dataSet, const QString& fileName) {
  const auto openFailed = [this] {
    Error(QStringLiteral("Unable to open file for writing"), QStringLiteral("File Error"));
    return frFailed;
  };
  QByteArray target = QFile::encodeName(fileName);
  if (target.isEmpty()) return openFailed();
  IgnoreFileSizeSignal();

  // Replace what a link points to, not the link itself.
  struct stat st {};
  bool exists = ::lstat(target.constData(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(target.constData(), resolved) != nullptr) {
      target = resolved;
      exists = ::stat(target.constData(), &st) == 0;
    } else {
      exists = false;  // a dangling link: the file is created beside the link's name
    }
  }
  if (exists && S_ISDIR(st.st_mode)) return openFailed();
  // A device, FIFO or socket would be replaced by a regular file by the rename below.
  if (exists && !S_ISREG(st.st_mode)) {
    Error(QStringLiteral("Unable to open file for writing"),
          QStringLiteral("Not a regular file, choose another file name and try again"));
    return frFailed;
  }
  if (exists && ::access(target.constData(), W_OK) != 0) return openFailed();

  const int slash = target.lastIndexOf('/');
  QByteArray temp = (slash >= 0 ? target.left(slash + 1) : QByteArray()) + '.' +
                    target.mid(slash + 1) + ".XXXXXX";
  TFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return openFailed();
  bool committed = false;
  struct TempGuard {
    const QByteArray& name;
    bool& committed;
    ~TempGuard() {
      if (!committed) ::unlink(name.constData());
    }
  } guard{temp, committed};
  ::fchmod(fd.get(), exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask()));

  const auto systemFailure = [this](int err) {
    Error(QStringLiteral("Write Error"), SystemErrorText(err));
    return frFailed;
  };

  // Header and record in one block; the file's count is the number of samples written.
  std::vector<char> head(kHeaderSize + sizeof(TDataSetRecord));
  // The file's header text and version have no terminator.
  // NOLINTBEGIN(bugprone-not-null-terminated-result)
  std::memcpy(head.data(), kHeaderPrefix, sizeof(kHeaderPrefix) - 1);
  std::memcpy(head.data() + sizeof(kHeaderPrefix) - 1, kWrittenVersion, 4);
  // NOLINTEND(bugprone-not-null-terminated-result)
  TDataSetRecord rec = dataSet.Rec;
  rec.PointCount = static_cast<std::int32_t>(dataSet.Samples.size());
  rec.SampleListSlot = 0;
  std::memcpy(head.data() + kHeaderSize, &rec, sizeof rec);
  if (!WriteFull(fd.get(), head.data(), head.size())) return systemFailure(errno);

  bool ok = true;
  dataSet.Samples.ForEachRun([&](std::span<const TSample> run) {
    if (ok && !WriteFull(fd.get(), run.data(), run.size_bytes())) ok = false;
  });
  if (!ok) {
    Error(QStringLiteral("Write Error"),
          QStringLiteral("Write Error, make sure disk is not full and try again"));
    return frFailed;
  }
  if (::fsync(fd.get()) != 0) return systemFailure(errno);
  if (!fd.Close()) return systemFailure(errno);
  if (::rename(temp.constData(), target.constData()) != 0) return systemFailure(errno);
  committed = true;
  // Make the rename itself durable.
  const QByteArray dir = slash >= 0 ? target.left(std::max(slash, 1)) : QByteArray(".");
  TFd dirFd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.valid()) ::fsync(dirFd.get());
  return frDone;
}

}  // namespace grendalux
