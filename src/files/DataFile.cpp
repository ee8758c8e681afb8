#include "files/DataFile.h"

#include "platform/OutputFile.h"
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

// Samples between two progress reports: a few megabytes of file.
constexpr std::size_t kProgressStep = std::size_t{1} << 16;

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

// Reads a file's record block of `layout` into `rec`; false with errno set.
bool ReadRecord(int fd, const TDataFileLayout& layout, TDataSetRecord& rec) {
  if (layout.Number == 3) {
    // The file's sample list slot is skipped; the record keeps its own. The rest of the
    // block is read past rather than seeked over, so a pipe reads as a file does; a block
    // that ended early leaves nothing to skip, and the sample reads then come up short.
    return ReadFull(fd, &rec, offsetof(TDataSetRecord, SampleListSlot)) >= 0 &&
           SkipFull(fd, layout.RecordSize - offsetof(TDataSetRecord, SampleListSlot)) >= 0;
  }
  std::vector<char> buf(layout.RecordSize, 0);
  if (ReadFull(fd, buf.data(), buf.size()) < 0) return false;
  CopyOldRecord(buf.data(), layout.Number == 1 ? kLayout1 : kLayout2, rec);
  return true;
}

// Older samples are converted in batches.
constexpr std::size_t kOldBatch = 4096;

// Reads samples of the file's layout into `room` (older ones through `oldBuf`, room for
// kOldBatch); the count of whole samples read, or -1 (errno set). `cut` is set when the
// file ended first.
long long ReadSamples(int fd, int layout, std::span<TSample> room, std::vector<char>& oldBuf,
                      bool& cut) {
  const std::size_t sampleSize = layout == 3 ? sizeof(TSample) : kOldSampleSize;
  const std::size_t bytes = room.size() * sampleSize;
  const long long got =
      ReadFull(fd, layout == 3 ? static_cast<void*>(room.data()) : oldBuf.data(), bytes);
  if (got < 0) return -1;
  const std::size_t whole = static_cast<std::size_t>(got) / sampleSize;
  if (static_cast<std::size_t>(got) < bytes) cut = true;
  if (layout == 3) return static_cast<long long>(whole);
  for (std::size_t i = 0; i < whole; ++i) {
    const char* src = oldBuf.data() + i * kOldSampleSize;
    TSample& s = room[i];
    s = TSample{};
    // Voltage, current, amp-hours, power, watt-hours: the TSample order already.
    std::memcpy(&s, src, 20);
    std::memcpy(&s.Time, src + 20, 4);
  }
  return static_cast<long long>(whole);
}

}  // namespace

void TFileRoutines::Error(const QString& caption, const QString& text) {
  FMessages.Show({caption, text, TMsgIcon::Error, TMsgButtons::Ok, false});
}

bool TFileRoutines::ReadDataFileRecord(const QString& fileName, TDataSetRecord& rec) {
  const QByteArray path = QFile::encodeName(fileName);
  TFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char header[kHeaderSize + 1] = {};
  if (ReadFull(fd.get(), header, kHeaderSize) != static_cast<long long>(kHeaderSize)) return false;
  if (std::strlen(header) != kHeaderSize ||
      std::memcmp(header, kHeaderPrefix, sizeof(kHeaderPrefix) - 1) != 0)
    return false;
  const TDataFileLayout layout = LayoutOfVersion(header + sizeof(kHeaderPrefix) - 1);
  return layout.Number != 0 && ReadRecord(fd.get(), layout, rec);
}

int TFileRoutines::ReadDataFile(const QString& fileName, TDataSet& dataSet, QString* version,
                                const TProgress& progress) {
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
  if (!ReadRecord(fd.get(), layout, rec)) {
    Error(QStringLiteral("Read Error"), SystemErrorText(errno));
    return frFailed;
  }

  // Samples are read chunk by chunk as they arrive, so a PointCount larger than the file
  // never makes us reserve memory for it.
  const std::size_t wanted = rec.PointCount > 0 ? static_cast<std::size_t>(rec.PointCount) : 0;
  TSampleStore& store = dataSet.Samples;
  std::vector<char> oldBuf;
  if (layout.Number != 3) oldBuf.resize(kOldBatch * kOldSampleSize);
  bool cut = false;
  const auto total = static_cast<std::int64_t>(wanted);
  while (store.size() < wanted) {
    if (!ReportProgress(progress, static_cast<std::int64_t>(store.size()), total)) {
      return frCancelled;
    }
    const std::size_t left = wanted - store.size();
    const std::span<TSample> room =
        store.Reserve(std::min(left, layout.Number == 3 ? kProgressStep : kOldBatch));
    if (room.empty()) {
      Error(QStringLiteral("Read Error"), SystemErrorText(ENOMEM));
      return frFailed;
    }
    const long long whole = ReadSamples(fd.get(), layout.Number, room, oldBuf, cut);
    if (whole < 0) {
      Error(QStringLiteral("Read Error"), SystemErrorText(errno));
      return frFailed;
    }
    store.Commit(static_cast<std::size_t>(whole));
    if (cut) {
      Error(QStringLiteral("Read Error"), QStringLiteral("Read error, file may be corrupted"));
      return frFailed;
    }
  }
  if (!ReportProgress(progress, total, total)) return frCancelled;
  // A negative count in the file stands for no samples.
  rec.PointCount = static_cast<std::int32_t>(store.size());

  if (rec.Name[0] == '\0') {
    const QByteArray name = ToAnsi(QFileInfo(fileName).fileName()).left(kNameSize - 1);
    std::memset(rec.Name, 0, sizeof rec.Name);
    std::memcpy(rec.Name, name.constData(), static_cast<std::size_t>(name.size()));
  }
  return frDone;
}

int TFileRoutines::WriteDataFile(const TDataSet& dataSet, const QString& fileName,
                                 const TProgress& progress) {
  IgnoreFileSizeSignal();
  TOutputFile file;
  // A data file is only ever replaced whole: a device or FIFO is refused.
  if (!file.Open(fileName, true)) {
    Error(QStringLiteral("Unable to open file for writing"),
          file.Direct()
              ? QStringLiteral("Not a regular file, choose another file name and try again")
              : QStringLiteral("File Error: ") + file.ErrorText());
    return frFailed;
  }
  const auto systemFailure = [this, &file]() {
    Error(QStringLiteral("Write Error"), file.ErrorText());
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
  const std::size_t count = dataSet.Samples.size();
  rec.PointCount = static_cast<std::int32_t>(count);
  rec.SampleListSlot = 0;
  std::memcpy(head.data() + kHeaderSize, &rec, sizeof rec);
  if (!file.Write(head.data(), head.size())) return systemFailure();

  // Whole runs in pieces of kProgressStep samples, only the `count` the header names.
  bool ok = true;
  bool cancelled = false;
  std::size_t written = 0;
  dataSet.Samples.ForEachRun([&](std::span<const TSample> run) {
    for (std::size_t at = 0; at < run.size() && ok && !cancelled && written < count;) {
      if (!ReportProgress(progress, static_cast<std::int64_t>(written),
                          static_cast<std::int64_t>(count))) {
        cancelled = true;
        break;
      }
      const std::size_t n = std::min({kProgressStep, run.size() - at, count - written});
      ok = file.Write(run.data() + at, n * sizeof(TSample));
      at += n;
      written += n;
    }
  });
  if (cancelled) return frCancelled;
  if (!ok) {
    Error(QStringLiteral("Write Error"),
          QStringLiteral("Write Error, make sure disk is not full and try again"));
    return frFailed;
  }
  if (!ReportProgress(progress, static_cast<std::int64_t>(count),
                      static_cast<std::int64_t>(count))) {
    return frCancelled;
  }
  if (!file.Commit()) return systemFailure();
  return frDone;
}

}  // namespace grendalux
