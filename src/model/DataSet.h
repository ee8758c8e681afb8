#pragma once
// One recording or opened file: the persistent record block and the samples.

#include "core/Channels.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace grendalux {

// Windows SYSTEMTIME, local time.
struct TSystemTime {
  std::uint16_t wYear;
  std::uint16_t wMonth;
  std::uint16_t wDayOfWeek;
  std::uint16_t wDay;
  std::uint16_t wHour;
  std::uint16_t wMinute;
  std::uint16_t wSecond;
  std::uint16_t wMilliseconds;
};
static_assert(sizeof(TSystemTime) == 16);

TSystemTime ToSystemTime(const QDateTime& localTime);
// An invalid QDateTime when the fields do not form a date and time.
QDateTime FromSystemTime(const TSystemTime& st);

inline constexpr int kAnnotationTextSize = 48;
inline constexpr int kAnnotationMarkCross = 14;

// Curve line-style codes a data set keeps: normal, the one being recorded (a heavier line)
// and the selected one (the heaviest).
inline constexpr int kLineNormal = 0;
inline constexpr int kLineRecording = 5;
inline constexpr int kLineSelected = 10;

struct TAnnotationSlot {
  std::uint8_t Reserved0[4];
  char Text[kAnnotationTextSize];  // 8-bit, zero-terminated when shorter
  std::uint8_t Reserved1[4];
  float X;            // seconds
  float Y;            // graph units
  std::int32_t Mark;  // 0 text only, 14 with a cross
  std::uint8_t Used;
  std::uint8_t Padding[3];
};
static_assert(sizeof(TAnnotationSlot) == 72);
static_assert(offsetof(TAnnotationSlot, Text) == 4);
static_assert(offsetof(TAnnotationSlot, X) == 56);
static_assert(offsetof(TAnnotationSlot, Y) == 60);
static_assert(offsetof(TAnnotationSlot, Mark) == 64);
static_assert(offsetof(TAnnotationSlot, Used) == 68);

inline constexpr int kNameSize = 256;
inline constexpr int kDescriptionSize = 1025;
inline constexpr int kAnnotationGroups = 6;
inline constexpr int kAnnotationsPerGroup = 20;

// The persistent block, stored byte for byte in data files (10112 bytes).
struct TDataSetRecord {
  char Name[kNameSize];
  char Description[kDescriptionSize];  // lines separated by CR LF
  std::uint8_t Reserved;
  TSystemTime Created;
  std::uint8_t Padding[2];
  std::int32_t PointCount;
  std::int32_t LastTime;  // ms of the last sample
  TAnnotationSlot Annotations[kAnnotationGroups][kAnnotationsPerGroup];
  std::uint32_t LineColors[kBasicGraphCount];  // 0x00BBGGRR
  std::int32_t LineStyles[kBasicGraphCount];
  TChannelStats Stats[kChannelCount];
  float SavedScale[kSavedScaleCount];
  // A reference slot of the in-memory record; its bytes in files mean nothing.
  std::uint32_t SampleListSlot;
};
static_assert(sizeof(TDataSetRecord) == 10112);
static_assert(offsetof(TDataSetRecord, Name) == 0);
static_assert(offsetof(TDataSetRecord, Description) == 256);
static_assert(offsetof(TDataSetRecord, Reserved) == 1281);
static_assert(offsetof(TDataSetRecord, Created) == 1282);
static_assert(offsetof(TDataSetRecord, Padding) == 1298);
static_assert(offsetof(TDataSetRecord, PointCount) == 1300);
static_assert(offsetof(TDataSetRecord, LastTime) == 1304);
static_assert(offsetof(TDataSetRecord, Annotations) == 1308);
static_assert(offsetof(TDataSetRecord, LineColors) == 9948);
static_assert(offsetof(TDataSetRecord, LineStyles) == 9968);
static_assert(offsetof(TDataSetRecord, Stats) == 9988);
static_assert(offsetof(TDataSetRecord, SavedScale) == 10060);
static_assert(offsetof(TDataSetRecord, SampleListSlot) == 10108);
static_assert(std::is_trivially_copyable_v<TDataSetRecord>);

// Samples in chunks that double in size (4096 samples, then 8192, 16384, ...): a
// stored sample never moves and is never copied again, whole chunks are read from and
// written to files in one call, and large chunks can use huge pages.
class TSampleStore {
 public:
  static constexpr std::size_t kBaseShift = 12;
  static constexpr std::size_t kBaseSize = std::size_t{1} << kBaseShift;  // samples in chunk 0

  TSampleStore() = default;
  TSampleStore(const TSampleStore&) = delete;
  TSampleStore& operator=(const TSampleStore&) = delete;

  [[nodiscard]] std::size_t size() const { return FCount; }
  [[nodiscard]] bool empty() const { return FCount == 0; }
  const TSample& operator[](std::size_t i) const {
    const std::size_t c = ChunkOf(i);
    return FChunks[c].get()[i - ChunkStart(c)];
  }
  [[nodiscard]] const TSample& back() const { return (*this)[FCount - 1]; }

  // False, with nothing stored, when memory runs out (or the test limit is reached).
  [[nodiscard]] bool Append(const TSample& sample) noexcept;

  // Room for up to `wanted` samples at the end, contiguous; empty when memory runs out.
  // Commit(n) then stores the first n of them.
  [[nodiscard]] std::span<TSample> Reserve(std::size_t wanted) noexcept;
  void Commit(std::size_t n) noexcept { FCount += n; }

  // The stored samples as contiguous runs, in order.
  template <typename F>
  void ForEachRun(F&& f) const {
    for (std::size_t c = 0; c < FChunks.size() && ChunkStart(c) < FCount; ++c) {
      const std::size_t n = std::min(ChunkSize(c), FCount - ChunkStart(c));
      f(std::span<const TSample>(FChunks[c].get(), n));
    }
  }

  // Releases every sample.
  void Clear() noexcept;

  // Test hook: at most this many samples can be stored, as if memory ran out.
  void SetLimitForTesting(std::size_t maxSamples) { FLimit = maxSamples; }

  static constexpr std::size_t ChunkSize(std::size_t c) { return kBaseSize << c; }
  static constexpr std::size_t ChunkStart(std::size_t c) {
    return ((std::size_t{1} << c) - 1) << kBaseShift;
  }
  static constexpr std::size_t ChunkOf(std::size_t i) {
    return static_cast<std::size_t>(std::bit_width((i >> kBaseShift) + 1)) - 1;
  }

 private:
  struct TFree {
    void operator()(TSample* p) const noexcept;
  };
  bool EnsureChunkFor(std::size_t index) noexcept;

  std::vector<std::unique_ptr<TSample, TFree>> FChunks;
  std::size_t FCount = 0;
  std::size_t FLimit = static_cast<std::size_t>(-1);
};

class TDataSet {
 public:
  TDataSet() : Rec{} {}
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  TDataSetRecord Rec;
  bool Modified = false;
  TSampleStore Samples;
  // The file the data set was opened from or last saved to, empty when it has none yet;
  // kept in memory only (a data file does not hold its own path).
  QString FilePath;

  // Stores a copy of the sample and counts it; false (nothing stored) when memory ran out.
  [[nodiscard]] bool AppendSample(const TSample& sample) noexcept;
  // Releases every sample; PointCount is left to the caller.
  void FreeSamples() noexcept { Samples.Clear(); }

  [[nodiscard]] QString Name() const;
  void SetName(const QString& name);
  [[nodiscard]] QString Description() const;
  void SetDescription(const QString& description);
};

}  // namespace grendalux
