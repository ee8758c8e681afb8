/*
 * Converts record timestamps and text fields, and stores samples in chunks that are allocated on
 * demand. Appending and reserving both ask for the chunk that holds index FCount before they touch
 * memory, so a failed allocation leaves the stored samples and the count as they were. Space
 * handed out by Reserve counts only after Commit.
 */
#include "model/DataSet.h"

#include "platform/Win1252.h"

#include <sys/mman.h>
#include <cstdlib>
#include <new>

namespace grendalux {

TSystemTime ToSystemTime(const QDateTime& t) {
  const QDate d = t.date();
  const QTime tm = t.time();
  TSystemTime st{};
  st.wYear = static_cast<std::uint16_t>(d.year());
  st.wMonth = static_cast<std::uint16_t>(d.month());
  st.wDayOfWeek = static_cast<std::uint16_t>(d.dayOfWeek() % 7);  // Sunday is 0
  st.wDay = static_cast<std::uint16_t>(d.day());
  st.wHour = static_cast<std::uint16_t>(tm.hour());
  st.wMinute = static_cast<std::uint16_t>(tm.minute());
  st.wSecond = static_cast<std::uint16_t>(tm.second());
  st.wMilliseconds = static_cast<std::uint16_t>(tm.msec());
  return st;
}

// The stored weekday is ignored. A zeroed record gives an invalid result, since month 0 is no
// date.
QDateTime FromSystemTime(const TSystemTime& st) {
  const QDate d(st.wYear, st.wMonth, st.wDay);
  const QTime t(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
  if (!d.isValid() || !t.isValid()) return {};
  return QDateTime(d, t);
}

// Chunks come from malloc or aligned_alloc, and free releases both.
void TSampleStore::TFree::operator()(TSample* p) const noexcept { std::free(p); }

// Adds at most one chunk, so index must not lie beyond the next one; callers pass FCount.
bool TSampleStore::EnsureChunkFor(std::size_t index) noexcept {
  const std::size_t chunk = ChunkOf(index);
  if (chunk < FChunks.size()) return true;
  try {
    // Growing the vector first means emplace_back cannot throw once the block is allocated.
    FChunks.reserve(FChunks.size() + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const std::size_t bytes = ChunkSize(chunk) * sizeof(TSample);
  void* block = nullptr;
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (bytes >= kHugePage) {
    // Huge pages make filling a large chunk (reading a long recording) far cheaper.
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    // aligned_alloc gets a multiple of the alignment: 3 MiB is rounded up to 4 MiB.
    block = std::aligned_alloc(kHugePage, rounded);
    if (block != nullptr) ::madvise(block, rounded, MADV_HUGEPAGE);
  } else {
    block = std::malloc(bytes);
  }
  if (block == nullptr) return false;
  FChunks.emplace_back(static_cast<TSample*>(block));
  return true;
}

bool TSampleStore::Append(const TSample& sample) noexcept {
  if (FCount >= FLimit || !EnsureChunkFor(FCount)) return false;
  const std::size_t c = ChunkOf(FCount);
  FChunks[c].get()[FCount - ChunkStart(c)] = sample;
  ++FCount;
  return true;
}

std::span<TSample> TSampleStore::Reserve(std::size_t wanted) noexcept {
  if (wanted == 0 || FCount >= FLimit || !EnsureChunkFor(FCount)) return {};
  const std::size_t c = ChunkOf(FCount);
  const std::size_t offset = FCount - ChunkStart(c);
  // A run stops at its chunk's end: with 4000 stored and 200 wanted, 96 fit, so callers must ask
  // again for the rest.
  std::size_t n = std::min(wanted, ChunkSize(c) - offset);
  n = std::min(n, FLimit - FCount);
  return {FChunks[c].get() + offset, n};
}

void TSampleStore::Clear() noexcept {
  while (!FChunks.empty()) FChunks.pop_back();  // last first
  FChunks.shrink_to_fit();
  FCount = 0;
}

bool TDataSet::AppendSample(const TSample& sample) noexcept {
  if (!Samples.Append(sample)) return false;
  // Samples stored through Reserve and Commit bypass this count.
  ++Rec.PointCount;
  return true;
}

QString TDataSet::Name() const { return FromAnsi(Rec.Name, kNameSize); }
void TDataSet::SetName(const QString& name) { ToAnsiField(name, Rec.Name, kNameSize); }
QString TDataSet::Description() const { return FromAnsi(Rec.Description, kDescriptionSize); }
void TDataSet::SetDescription(const QString& description) {
  ToAnsiField(description, Rec.Description, kDescriptionSize);
}

}  // namespace grendalux
