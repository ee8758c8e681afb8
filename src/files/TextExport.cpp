/*
 * Copies a time slice of a data set and writes a whole data set as delimited text. The export puts
 * title, description and column names first, then one line per sample, all through a memory buffer
 * into the output file. Nothing checks the single writes: errors surface at Commit, which is
 * reached only when the export was not cancelled.
 */
#include "core/ChannelTable.h"
#include "core/NumberFormat.h"
#include "files/DataFile.h"
#include "platform/OutputFile.h"
#include "platform/PosixFile.h"
#include "platform/Win1252.h"

#include <cstring>
#include <memory>

namespace grendalux {
namespace {

// Collects output and writes it in large blocks; the output keeps the first error.
class TOutBuffer {
 public:
  explicit TOutBuffer(TOutputFile& out) : FOut(out), FData(std::make_unique<char[]>(kCapacity)) {}

  // Flushing before the size test keeps the output in order: a block larger than the whole buffer
  // goes straight to the file, after everything collected earlier.
  void Append(const char* s, std::size_t n) {
    if (FUsed + n > kCapacity) Flush();
    if (n > kCapacity) {
      FOut.Write(s, n);
      return;
    }
    std::memcpy(FData.get() + FUsed, s, n);
    FUsed += n;
  }
  void Append(const char* s) { Append(s, std::strlen(s)); }
  void Append(char c) {
    if (FUsed == kCapacity) Flush();
    FData[FUsed++] = c;
  }
  // Room for `n` bytes at the end; the caller then calls Advance.
  char* Room(std::size_t n) {
    // `n` must not exceed kCapacity, as nothing here enlarges the buffer. The pointer holds only
    // until the next call that adds or flushes.
    if (FUsed + n > kCapacity) Flush();
    return FData.get() + FUsed;
  }
  void Advance(std::size_t n) { FUsed += n; }

  // No destructor does this, so the writer must call it before Commit or the last block is lost.
  void Flush() {
    if (FUsed > 0) FOut.Write(FData.get(), FUsed);
    FUsed = 0;
  }

 private:
  static constexpr std::size_t kCapacity = std::size_t{1} << 20;

  TOutputFile& FOut;
  std::unique_ptr<char[]> FData;
  std::size_t FUsed = 0;
};

}  // namespace

// Both ends of the range are included and given in seconds: a sample with Time 1500 is at 1.5.
// `part` must be another object than `dataSet`, since its samples are freed first. On false it
// keeps the samples appended so far.
bool CopyTimeRange(const TDataSet& dataSet, double from, double to, TDataSet& part) {
  part.FreeSamples();
  part.Rec = dataSet.Rec;
  part.Rec.PointCount = 0;
  for (std::size_t i = 0; i < dataSet.Samples.size(); ++i) {
    const double t = dataSet.Samples[i].Time / 1000.0;
    if (t >= from && t <= to && !part.AppendSample(dataSet.Samples[i])) return false;
  }
  return true;
}

bool TFileRoutines::WriteTextFile(const TDataSet& dataSet, const QString& fileName, char delimiter,
                                  const TProgress& progress) {
  IgnoreFileSizeSignal();
  TOutputFile file;
  if (!file.Open(fileName)) {
    Error(QStringLiteral("Unable to save:") + QLatin1Char('\r') + fileName,
          QStringLiteral("File Error: ") + SystemErrorText(file.Error()));
    return false;
  }
  const char sep = ToAnsiChar(SystemDecimalSeparator());
  const TDataSetRecord& rec = dataSet.Rec;

  TOutBuffer out(file);
  out.Append("Quillonbergwerk Tolvandrimeter PLUS Data\r\n\r\n\r\nData Title:  ");
  // The fields are fixed arrays that may be filled to the last byte without a terminator, so the
  // length is bounded by the array size.
  out.Append(rec.Name, strnlen(rec.Name, sizeof rec.Name));
  out.Append("\r\nDescription:\r\n");
  out.Append(rec.Description, strnlen(rec.Description, sizeof rec.Description));
  out.Append("\r\n\r\n\r\n");
  out.Append("Time");
  for (const TChannelInfo& channel : kChannelTable) {
    out.Append(delimiter);
    out.Append(channel.ExportColumn);
  }
  out.Append("\r\n\r\n");

  // The time and each channel, of at most kFixedBufferSize characters each with its
  // delimiter, and CR LF.
  constexpr std::size_t kLineMax = (1 + kChannelCount) * (kFixedBufferSize + 1) + 2;
  // Samples between two progress reports: about a megabyte of text.
  constexpr std::size_t kProgressStep = 16384;
  const auto total = static_cast<std::int64_t>(dataSet.Samples.size());
  std::int64_t done = 0;
  bool cancelled = false;
  dataSet.Samples.ForEachRun([&](std::span<const TSample> run) {
    for (const TSample& s : run) {
      // A return leaves only the current run; the flag makes any later run end at once too.
      if (cancelled) return;
      // Reports before samples 0, 16384, 32768 and so on, so a cancel is noticed before the first
      // line is written.
      if (done % kProgressStep == 0 && !ReportProgress(progress, done, total)) {
        cancelled = true;
        return;
      }
      ++done;
      float values[1 + kChannelCount];
      values[0] = static_cast<float>(s.Time) / 1000.0f;
      for (int c = 0; c < kChannelCount; ++c) values[c + 1] = s.*ChannelInfo(c).Member;
      // Reserving the longest possible line once lets the loop below write without checking for
      // space at each value.
      char* const line = out.Room(kLineMax);
      char* p = line;
      for (const float v : values) {
        p += FormatFixedTo(p, v, 3, sep);
        *p++ = delimiter;
      }
      *p++ = '\r';
      *p++ = '\n';
      out.Advance(static_cast<std::size_t>(p - line));
    }
  });
  // The closing report can cancel as well. Either way the function leaves before Commit, and
  // without an error message.
  if (cancelled || !ReportProgress(progress, total, total)) return false;
  out.Flush();
  if (!file.Commit()) {
    Error(QStringLiteral("Write Error"), file.ErrorText());
    return false;
  }
  return true;
}

}  // namespace grendalux
