#pragma once
// Data files (".qmd"): reading all twelve versions, writing version 2.52; text export.

#include "model/DataSet.h"
#include "platform/MessageSeam.h"
#include "platform/ProgressSeam.h"

#include <QString>

#include <array>
#include <cstddef>

namespace grendalux {

inline constexpr std::size_t kHeaderSize = 41;
inline constexpr const char kHeaderPrefix[] = "Quillonbergwerk Tolvandrimeter PLUS \r";
inline constexpr const char kWrittenVersion[] = "2.52";
extern const std::array<const char*, 12> kDataFileVersions;

// File results shared by the file commands.
inline constexpr int frDone = 0;
inline constexpr int frCancelled = 1;
inline constexpr int frFailed = -1;
inline constexpr int frNothingToDo = -2;

struct TDataFileLayout {
  int Number;              // 1, 2 or 3
  std::size_t RecordSize;  // R
  std::size_t SampleSize;  // S
};
// The layout of a version text ("1.00" ... "2.52"); Number 0 when unknown.
TDataFileLayout LayoutOfVersion(const char* version);

// The samples of a data set with from <= t <= to (seconds) as a data set of their own, under
// the same title, description and look (a range's text export); false when memory ran out.
[[nodiscard]] bool CopyTimeRange(const TDataSet& dataSet, double from, double to, TDataSet& part);

class TFileRoutines {
 public:
  explicit TFileRoutines(IMessageService& messages) : FMessages(messages) {}

  // Reads a file of any version into a new (all zero) data set. 0 done, -1 failed after a
  // message, 1 cancelled by `progress` (told in samples); on failure or cancel the caller
  // discards the data set. `version` receives the file's version text when the header was
  // recognised.
  int ReadDataFile(const QString& fileName, TDataSet& dataSet, QString* version = nullptr,
                   const TProgress& progress = {});

  // Reads only the header and the record block of a file of any version, without a message:
  // false when it is not a data file or cannot be read.
  [[nodiscard]] static bool ReadDataFileRecord(const QString& fileName, TDataSetRecord& rec);

  // Writes a version 2.52 file. The file is written beside the target and renamed over it
  // only when complete, so a failed or cancelled save leaves an existing file as it was.
  // 0 done, -1 failed after a message, 1 cancelled by `progress` (told in samples).
  int WriteDataFile(const TDataSet& dataSet, const QString& fileName,
                    const TProgress& progress = {});

  // The delimited text export, numbers with the decimal separator of the user's locale.
  // Written beside the target and renamed over it when complete, like a data file (a
  // device or FIFO is written directly). False after a message when the file could not be
  // written, false without one when `progress` (told in samples) cancelled it.
  bool WriteTextFile(const TDataSet& dataSet, const QString& fileName, char delimiter,
                     const TProgress& progress = {});

 private:
  void Error(const QString& caption, const QString& text);

  IMessageService& FMessages;
};

}  // namespace grendalux
