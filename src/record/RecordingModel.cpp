/*
 * Turns raw readings into the samples of a new data set. Start makes the set and hands its
 * ownership to the caller while the model keeps a plain pointer to it; Record then stamps, stores
 * and folds in one sample after another until Stop or a failed append clears that pointer. The
 * free functions pick names and colours that do not clash with the listed ones.
 */
#include "record/RecordingModel.h"

#include "core/NumberFormat.h"

#include <algorithm>

namespace grendalux {

std::uint32_t SampleIntervalMs(TConnectionKind kind) {
  return kind == ckComPort ? kSerialSampleIntervalMs : kUsbSampleIntervalMs;
}

QString DefaultRecordingName(const QDateTime& start) {
  return QStringLiteral("New Graph ") + start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString UniqueDataSetName(const QString& name, const QStringList& listed) {
  QString unique = name;
  // The suffix goes on the original name, so a taken "A" and "A [2]" give "A [3]", not "A [2]
  // [3]".
  for (int n = 2; listed.contains(unique); ++n) unique = name + QStringLiteral(" [%1]").arg(n);
  return unique;
}

std::uint32_t FreeRecordingColor(std::span<const std::uint32_t> used, int count) {
  // Counting from 1 and wrapping with the modulo tries entries 1 to 5 first and entry 0 last.
  for (std::size_t i = 1; i <= kRecordingColors.size(); ++i) {
    const std::uint32_t color = kRecordingColors[i % kRecordingColors.size()];
    if (std::find(used.begin(), used.end(), color) == used.end()) return color;
  }
  return kRecordingColors[static_cast<std::size_t>(count) % kRecordingColors.size()];
}

std::uint32_t ShownColor(std::uint32_t own, std::span<const std::uint32_t> used) {
  if (std::find(used.begin(), used.end(), own) == used.end()) return own;
  for (std::size_t i = 1; i <= kRecordingColors.size(); ++i) {
    const std::uint32_t color = kRecordingColors[i % kRecordingColors.size()];
    if (std::find(used.begin(), used.end(), color) == used.end()) return color;
  }
  return own;
}

std::unique_ptr<TDataSet> TRecordingModel::Start(TConnectionKind kind, const QDateTime& now) {
  ++FNewGraphCount;
  auto ds = std::make_unique<TDataSet>();
  ds->Rec.PointCount = 0;
  ds->Rec.LastTime = 0;
  ds->SetName(DefaultRecordingName(now));
  ds->Rec.Created = ToSystemTime(now);
  // Color() depends on the count raised above: the first recording has count 1 and takes entry 1,
  // the seventh takes it again.
  ds->Rec.LineColors[0] = Color();
  ds->Rec.LineStyles[0] = kLineRecording;
  ds->Modified = true;
  FKind = kind;
  FSet = ds.get();
  FLastTime = 0;
  FLastCount = 0;
  FRecording = true;
  return ds;
}

bool TRecordingModel::Record(TSample& sample, std::uint32_t afterMs) {
  if (!FRecording || FSet == nullptr) return false;
  TDataSetRecord& rec = FSet->Rec;
  const bool first = rec.PointCount == 0;
  const std::uint32_t before = sample.Time;
  // The longer one wins: on a serial link, 5000 ms after a gap gives a step of 5000, while 100 ms
  // still gives 320.
  const std::uint32_t step = std::max(SampleIntervalMs(FKind), afterMs);
  sample.Time = first ? 0u : static_cast<std::uint32_t>(rec.LastTime) + step;
  if (!FSet->AppendSample(sample)) {
    // The caller's sample gets its old time back, as the stamp was never stored.
    sample.Time = before;
    Stop();
    return false;
  }
  rec.LastTime = static_cast<std::int32_t>(sample.Time);
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const float v = SampleChannel(sample, ch);
    if (first) rec.Stats[ch].Min = v;
    if (v < rec.Stats[ch].Min) rec.Stats[ch].Min = v;
    if (v > rec.Stats[ch].Max) rec.Stats[ch].Max = v;
  }
  // These copies outlive Stop, which clears FSet, so the status texts can still show the last
  // recording's time and count.
  FLastTime = rec.LastTime;
  FLastCount = rec.PointCount;
  return true;
}

std::uint32_t TRecordingModel::Color() const {
  return kRecordingColors[static_cast<std::size_t>(FNewGraphCount % 6)];
}

float TRecordingModel::ElapsedSeconds() const { return static_cast<float>(FLastTime) / 1000.0f; }

QString TRecordingModel::StatusText() const {
  return QStringLiteral("Recording Data...  ") + FormatFixed(ElapsedSeconds(), 3) +
         QStringLiteral(" Seconds");
}

QString TRecordingModel::StatusHint() const { return StatusHintAt(ElapsedSeconds()); }

QString TRecordingModel::StatusHintAt(float seconds) const {
  return QStringLiteral("Recording Time: ") + FormatFixed(seconds, 3) +
         QStringLiteral("         Points Stored: ") + QString::number(FLastCount);
}

}  // namespace grendalux
