#pragma once
// TRecordingJournal: a recording's samples on disk while it runs, so that a crash, kill -9
// or power cut loses at most the last second of it.
//
// A journal file is a fixed header (a magic text, the record size, the connection kind,
// then the data set's record as it was when recording started) followed by the samples,
// 44 bytes each, appended as they are recorded. Each sample is written to the file at
// once (a killed process loses nothing); the file is synced to the disk at most once a
// second (Append, Flush), so a power cut loses at most the last second. A clean stop or
// save removes the file (Finish). While a journal is open its file is locked, so another
// instance looking for interrupted recordings leaves it alone.

#include "core/Channels.h"
#include "record/uDataSet.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace grendalux {

inline constexpr char kJournalMagic[8] = {'G', 'R', 'X', 'J', 'R', 'N', 'L', '1'};
inline constexpr char kJournalSuffix[] = ".grj";
inline constexpr std::int64_t kJournalSyncMs = 1000;

class TRecordingJournal {
 public:
  TRecordingJournal();
  ~TRecordingJournal();  // closes without removing: an unfinished journal stays recoverable
  TRecordingJournal(const TRecordingJournal&) = delete;
  TRecordingJournal& operator=(const TRecordingJournal&) = delete;

  // The folder journals go to: StateFolderPath().
  [[nodiscard]] static QString DefaultFolder();

  // Opens a new journal in `folder` (created when missing) for the recording of `set`;
  // any journal still open is finished first. False, with the reason in Error(), when the
  // file cannot be made; recording goes on without a journal then.
  bool Start(const TDataSet& set, TConnectionKind kind, const QString& folder = DefaultFolder());
  // Writes one recorded sample; syncs when the last sync is a second old. False after a
  // write error (the journal then stops taking samples; Error() says why).
  bool Append(const TSample& sample);
  // Syncs what was written since the last sync (for a once-a-second timer).
  void Flush();
  // A clean end (stop, save, discard): closes and removes the file.
  void Finish();

  [[nodiscard]] bool Active() const { return FFd >= 0; }
  [[nodiscard]] QString Path() const { return FPath; }
  [[nodiscard]] QString Error() const { return FError; }
  [[nodiscard]] std::int64_t SampleCount() const { return FCount; }

  // Milliseconds of a steady clock; tests move it.
  void SetClock(std::function<std::int64_t()> nowMs);

 private:
  void Fail(int err);

  int FFd = -1;
  QString FPath;
  QString FError;
  std::int64_t FCount = 0;
  bool FDirty = false;
  std::int64_t FLastSyncMs = 0;
  std::function<std::int64_t()> FClock;
};

struct TJournalInfo {
  QString Path;
  QString Name;           // the data set's name
  std::int64_t Samples;   // whole samples in the file
  QDateTime Created;      // when the recording started
  QDateTime LastWritten;  // the file's modification time
};

// Journals in `folder` that no running recording holds (interrupted ones), oldest first.
// Files that are not journals are skipped.
[[nodiscard]] std::vector<TJournalInfo> FindInterruptedJournals(
    const QString& folder = TRecordingJournal::DefaultFolder());

// Reads a journal into `set` (a fresh data set): its record, every whole sample (a sample
// cut short at the end is dropped), point count, last time and statistics as recording
// would have left them; Modified. False with the reason in `error` when it is no journal.
bool RecoverJournal(const QString& path, TDataSet& set, QString* error = nullptr);

// Removes a journal file (after it was recovered or the user declined it).
bool RemoveJournal(const QString& path);

}  // namespace grendalux
