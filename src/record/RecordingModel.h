#pragma once
// The data side of recording, shared by the main window and the command-line tool:
// one new data set per recording, fixed-interval time stamps, running minima and maxima.

#include "core/Channels.h"
#include "model/DataSet.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace grendalux {

// Curve colours of new recordings (0x00BBGGRR), picked by the recording count modulo 6
// after the count was increased: the first recording of a run is blue.
inline constexpr std::array<std::uint32_t, 6> kRecordingColors = {
    0x00FF00,  // lime
    0xFF0000,  // blue
    0x808000,  // teal
    0x800000,  // navy
    0x0000FF,  // red
    0x008080,  // olive
};

// A new recording's default name, "New Graph " and the date and time it started: recordings
// of different runs and days are told apart in a list and in files.
[[nodiscard]] QString DefaultRecordingName(const QDateTime& start);
// `name`, or when a listed data set already has it, `name` followed by " [2]", " [3]" ...:
// the first that none has.
[[nodiscard]] QString UniqueDataSetName(const QString& name, const QStringList& listed);
// The first recording colour, in the order blue, teal, navy, red, olive, lime, that no listed
// data set uses; when all are used, the colour of the `count`-th recording of the cycle.
[[nodiscard]] std::uint32_t FreeRecordingColor(std::span<const std::uint32_t> used, int count);
// The colour an opened data set is shown in beside the listed ones: its own, unless one of
// them uses it; then the first recording colour none uses (its own when all are used).
[[nodiscard]] std::uint32_t ShownColor(std::uint32_t own, std::span<const std::uint32_t> used);

// Samples are not timed by the meters; each one is stamped this long after the previous.
inline constexpr std::uint32_t kSerialSampleIntervalMs = 320;
inline constexpr std::uint32_t kUsbSampleIntervalMs = 229;
[[nodiscard]] std::uint32_t SampleIntervalMs(TConnectionKind kind);

class TRecordingModel {
 public:
  TRecordingModel() = default;
  TRecordingModel(const TRecordingModel&) = delete;
  TRecordingModel& operator=(const TRecordingModel&) = delete;

  // Counts a new recording and makes its data set: DefaultRecordingName, no description,
  // Created = now, the recording colour and line style in entry 0, Modified. The caller
  // owns the data set (the window's list does); it must outlive the recording.
  [[nodiscard]] std::unique_ptr<TDataSet> Start(
      TConnectionKind kind, const QDateTime& now = QDateTime::currentDateTime());

  // Stamps the sample (0 for the first, then the previous time plus the interval of the
  // connection kind), stores a copy and folds it into the statistics: the first sample
  // sets every minimum, maxima start at zero. False when memory ran out: the sample is
  // dropped, nothing else changes, and the recording is stopped. A sample after a gap in the
  // readings is stamped `afterMs` after the previous one when that is longer than the interval.
  [[nodiscard]] bool Record(TSample& sample, std::uint32_t afterMs = 0);

  void Stop() {
    FRecording = false;
    FSet = nullptr;
  }

  [[nodiscard]] bool Recording() const { return FRecording; }
  // The data set being recorded; null when no recording runs.
  [[nodiscard]] TDataSet* RecordingSet() const { return FSet; }
  // Recordings started since the model was made (numbers and colours new data sets).
  [[nodiscard]] int NewGraphCount() const { return FNewGraphCount; }
  // The colour of the recording that runs or ran last.
  [[nodiscard]] std::uint32_t Color() const;
  [[nodiscard]] TConnectionKind Kind() const { return FKind; }

  // LastTime of the recording in seconds, in single precision as the status bar shows it.
  [[nodiscard]] float ElapsedSeconds() const;
  // "Recording Data...  12.340 Seconds" for status panel 0.
  [[nodiscard]] QString StatusText() const;
  // "Recording Time: 12.340         Points Stored: 39" for the status bar's hint.
  [[nodiscard]] QString StatusHint() const;
  // The same hint with the recording time given (a wait for the meter counts on).
  [[nodiscard]] QString StatusHintAt(float seconds) const;

 private:
  bool FRecording = false;
  TDataSet* FSet = nullptr;
  int FNewGraphCount = 0;
  TConnectionKind FKind = ckComPort;
  std::int32_t FLastTime = 0;
  std::int32_t FLastCount = 0;
};

}  // namespace grendalux
