#pragma once
// TRecordingJournal: a recording's samples on disk while it runs, so that a crash, kill -9
// or power cut loses at most the last second of it.
//
// A journal file is a fixed header (a magic text, the record size, the connection kind,
// then the data set's record as it was when recording started) followed by the samples,
// 44 bytes each, appended as they are recorded. Each sample is written to the file at
// once (a killed process loses nothing); a worker thread of the journal syncs the file to
// the disk within a second of each write, so a power cut loses at most the last second and
// the recording thread never waits for the disk. A clean end (the recorded data saved or
// discarded) removes the file (Finish). While a journal is open its file is locked, so
// another instance looking for interrupted recordings leaves it alone.

#include "core/Channels.h"
#include "model/DataSet.h"
#include "platform/ProgressSeam.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace grendalux {

inline constexpr char kJournalMagic[8] = {'G', 'R', 'X', 'J', 'R', 'N', 'L', '1'};
inline constexpr char kJournalSuffix[] = ".grj";
inline constexpr std::int64_t kJournalSyncMs = 1000;

class TJournalSyncer;

class TRecordingJournal {
 public:
  // fdatasync(2) or a stand-in: 0 or -1 with errno, as the system call.
  using TSyncFunction = std::function<int(int fd)>;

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
  // Takes over an interrupted journal that was recovered into an unsaved data set: the file
  // is held (no other instance offers it) until Finish removes it. False when it cannot be
  // opened or another process holds it.
  bool Adopt(const QString& path);
  // Rewrites the record in the header (a new name or description); false after an error.
  bool UpdateRecord(const TDataSet& set);
  // Writes one recorded sample and leaves the sync to the worker. False after a write or
  // sync error (the journal then stops taking samples; Error() says why).
  bool Append(const TSample& sample);
  // Syncs what was written, on the caller's thread, waiting for the disk.
  void Flush();
  // A clean end (saved or discarded): closes and removes the file.
  void Finish();
  // Closes without removing: the file stays recoverable.
  void Close();

  [[nodiscard]] bool Active() const { return FFd >= 0; }
  [[nodiscard]] QString Path() const { return FPath; }
  [[nodiscard]] QString Error() const { return FError; }
  [[nodiscard]] std::int64_t SampleCount() const { return FCount; }
  // The worker is syncing or closing a file: destroying the journal now would wait for it.
  [[nodiscard]] bool SyncBusy() const;
  // Syncs the worker has finished since the journal was made.
  [[nodiscard]] std::int64_t SyncCount() const;

  // Before Start: what the worker syncs with (tests slow it down or make it fail).
  void SetSyncFunction(TSyncFunction sync);

 private:
  void Fail(int err);
  void Release(bool discard);
  void Hold(int fd, const QString& path);

  int FFd = -1;
  QString FPath;
  QString FError;
  std::int64_t FCount = 0;
  TSyncFunction FSync;
  std::unique_ptr<TJournalSyncer> FSyncer;
};

struct TJournalInfo {
  QString Path;
  QString Name;           // the data set's name
  std::int64_t Samples;   // whole samples in the file
  QDateTime Created;      // when the recording started
  QDateTime LastWritten;  // the file's modification time
};

// Journals in `folder` that no running recording holds (interrupted ones), oldest first.
// Files that are not journals are skipped; `held` receives the paths of the journals a
// running recording (or a window that recovered one) holds.
[[nodiscard]] std::vector<TJournalInfo> FindInterruptedJournals(
    const QString& folder = TRecordingJournal::DefaultFolder(), QStringList* held = nullptr);

// Reads a journal into `set` (a fresh data set): its record, its samples, point count, last
// time and statistics as recording would have left them; Modified. Only samples the
// recording could have written are kept: the first at time 0, each later one past the one
// before, every value one the journal's meter can deliver. The first sample that is not
// (the zeros a file system can leave after a power cut, a damaged block) ends the samples:
// `dropped` receives how many whole samples were left out from there on. A sample cut short
// at the end is dropped too, without counting. False with the reason in `error` when it is
// no journal, when it holds no sample to keep, or when `progress` (told in samples)
// cancelled it. Only a journal recovered with nothing dropped may be removed afterwards.
bool RecoverJournal(const QString& path, TDataSet& set, QString* error = nullptr,
                    std::int64_t* dropped = nullptr, const TProgress& progress = {});

// Holds a journal's lock as a running recording does, so no recorder, window or other
// recovery takes the journal while it is recovered and removed. Held() is false when it
// could not be taken: another process holds it (a recording still running), or the file
// cannot be opened; Error() says which.
class TJournalLock {
 public:
  explicit TJournalLock(const QString& path);
  ~TJournalLock();
  TJournalLock(const TJournalLock&) = delete;
  TJournalLock& operator=(const TJournalLock&) = delete;
  [[nodiscard]] bool Held() const { return FFd >= 0; }
  [[nodiscard]] QString Error() const { return FError; }

 private:
  int FFd = -1;
  QString FError;
};

// Removes a journal file (after it was recovered or the user declined it).
bool RemoveJournal(const QString& path);

}  // namespace grendalux
