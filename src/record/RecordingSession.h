#pragma once
// TRecordingSession: one recording road for every meter link and every front end. It takes
// the readings and states of a meter link, records while asked to, and stops the recording by
// itself when the link stops or fails or memory runs out. The window and `grendalux-cli record` own
// one each and listen to its events; everything runs on the owner's thread.
//
// With a journal folder set, every recording also goes to a journal file (see
// TRecordingJournal). A recorded data set lives only in memory until it is saved, so its
// journal outlives the recording: the owner ends it with FinishJournal once the data set
// is saved or the user discarded it. Journals not finished stay on disk for recovery.

#include "core/Channels.h"
#include "link/MeterLink.h"
#include "model/DataSet.h"
#include "record/RecordingJournal.h"
#include "record/RecordingModel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace grendalux {

// Why a recording ended without the owner asking.
enum class TStopReason {
  srLinkEnded,    // the link stopped or failed; its state, forwarded next, says which
  srOutOfMemory,  // a sample could not be stored; it was dropped
};

class TRecordingSession {
 public:
  using TReadingEvent = std::function<void(const TSample& reading)>;
  // The stored sample, its time stamped.
  using TRecordedEvent = std::function<void(const TSample& sample)>;
  using TStoppedEvent = std::function<void(TStopReason reason)>;

  TRecordingSession() = default;
  ~TRecordingSession();
  TRecordingSession(const TRecordingSession&) = delete;
  TRecordingSession& operator=(const TRecordingSession&) = delete;

  // Takes over the link's reading and state events (null: none); the previous link's are
  // released. The link must outlive the session or be detached first.
  void Attach(IMeterLink* link);
  [[nodiscard]] IMeterLink* Link() const { return FLink; }

  // Starts a recording with the sample interval of `kind` (see TRecordingModel::Start); the
  // caller owns the data set.
  [[nodiscard]] std::unique_ptr<TDataSet> Start(
      TConnectionKind kind, const QDateTime& now = QDateTime::currentDateTime());
  // Stops by the owner's wish; raises nothing. The data set keeps its samples and its
  // journal, synced. A link still looking for a lost meter gives up (and says so).
  void Stop();

  // Riding through a lost meter: while on (off by default), a recording asks its link to look
  // for a lost meter again; the recording then waits (WaitingForMeter) and goes on with the
  // same data set when readings come back. The first sample after the wait is stamped the
  // real time after the last one before it, so the gap shows in the times, and the gap is
  // noted in the description. Off: a lost meter ends the recording. Turned off during a wait,
  // the wait ends as a lost meter does.
  void SetKeepThroughReconnects(bool keep);
  [[nodiscard]] bool KeepThroughReconnects() const { return FKeepThroughReconnects; }
  [[nodiscard]] bool WaitingForMeter() const { return FWaiting; }
  // The recording time that counts on during a wait: LastTime plus the time since the last
  // sample; LastTime otherwise. In seconds.
  [[nodiscard]] float RunningSeconds() const;
  // The description's line for a gap from `lostMs` (the last sample before it) to `backMs`
  // (the first after it); `backMs` negative: the recording ended during the wait.
  [[nodiscard]] static QString GapLine(std::int32_t lostMs, std::int64_t backMs);

  // Where recordings journal their samples; empty (the default): no journal.
  void SetJournalFolder(const QString& folder) { FJournalFolder = folder; }
  [[nodiscard]] QString JournalFolder() const { return FJournalFolder; }
  // The data set's name or description changed: its journal keeps the new ones.
  void UpdateJournal(const TDataSet* dataSet);
  // The data set was saved or deliberately discarded: its journal is removed.
  void FinishJournal(const TDataSet* dataSet);
  // A data set recovered from an interrupted journal keeps that journal, held, until
  // FinishJournal. False (the file stays where it is) when it cannot be taken over.
  bool AdoptJournal(const TDataSet* dataSet, const QString& path);
  // The journal of a data set; null when it has none (any more).
  [[nodiscard]] const TRecordingJournal* JournalOf(const TDataSet* dataSet) const;
  // Why the last recording's journal could not be written; empty when it was.
  [[nodiscard]] QString JournalError() const { return FJournalError; }

  // What the attached link raises; owners without a link may feed readings and states here.
  // Every reading goes to OnLiveReading; while recording it is stamped, stored and
  // raised as OnSampleRecorded. A state that ends recordings stops a running one first
  // (OnRecordingStopped), then every state goes to OnLinkState.
  void HandleReading(const TSample& reading);
  void HandleLinkState(const TLinkStatus& status);
  // Records readings that came before the recording started (those a start trigger kept),
  // each as HandleReading records one, without raising OnLiveReading again.
  void RecordEarlier(std::span<const TSample> readings);

  [[nodiscard]] bool Recording() const { return FModel.Recording(); }
  [[nodiscard]] TDataSet* RecordingSet() const { return FModel.RecordingSet(); }
  [[nodiscard]] std::uint32_t Color() const { return FModel.Color(); }
  [[nodiscard]] int NewGraphCount() const { return FModel.NewGraphCount(); }
  [[nodiscard]] float ElapsedSeconds() const { return FModel.ElapsedSeconds(); }
  // "Recording Data...  12.340 Seconds" and the hint with the points stored.
  [[nodiscard]] QString StatusText() const { return FModel.StatusText(); }
  [[nodiscard]] QString StatusHint() const { return FModel.StatusHint(); }
  // The hint during a wait for the meter, its time counting on.
  [[nodiscard]] QString WaitingHint() const { return FModel.StatusHintAt(RunningSeconds()); }

  TReadingEvent OnLiveReading;
  TRecordedEvent OnSampleRecorded;
  TStoppedEvent OnRecordingStopped;
  IMeterLink::TStatusEvent OnLinkState;

 private:
  void StopBySelf(TStopReason reason);
  void RecordOne(const TSample& reading);
  void NoteGap(std::int64_t backMs);
  void ApplyRetry();

  IMeterLink* FLink = nullptr;
  TRecordingModel FModel;
  bool FKeepThroughReconnects = false;
  bool FWaiting = false;       // the link looks for the lost meter
  std::int32_t FLostAtMs = 0;  // LastTime when it was lost
  QElapsedTimer FSinceSample;  // since the last sample recorded
  QString FJournalFolder;
  QString FJournalError;
  TRecordingJournal* FActiveJournal = nullptr;  // the running recording's, in FJournals
  std::map<const TDataSet*, std::unique_ptr<TRecordingJournal>> FJournals;
  std::vector<std::unique_ptr<TRecordingJournal>> FRetired;  // finished, worker still busy
};

}  // namespace grendalux
