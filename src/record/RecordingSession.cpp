/*
 * Connects a meter link to the recording model and to the journals on disk. A reading goes to the
 * live listener, then the model stamps and stores it, the active journal appends it and the sample
 * listener hears of it. A lost link starts a wait, and the reading that ends it is stamped with
 * the real time passed and noted in the description. Journals are owned per data set and stay
 * after Stop until FinishJournal; FActiveJournal merely points at the one being written.
 */
#include "record/RecordingSession.h"

#include "core/NumberFormat.h"
#include "record/RecordingTrigger.h"

namespace grendalux {

// The link's callbacks capture this session, so they must be cleared before it goes.
TRecordingSession::~TRecordingSession() { Attach(nullptr); }

void TRecordingSession::Attach(IMeterLink* link) {
  if (FLink) {
    FLink->OnReading = nullptr;
    FLink->OnLinkState = nullptr;
    // Left behind, it no longer waits for a lost meter on this session's behalf.
    if (FLink != link) FLink->SetRetryWhenLost(false);
  }
  FLink = link;
  if (!FLink) return;
  FLink->OnReading = [this](const TSample& reading) { HandleReading(reading); };
  FLink->OnLinkState = [this](const TLinkStatus& status) { HandleLinkState(status); };
  ApplyRetry();
}

// The link retries only while both conditions hold, so this must run again after a change to the
// link, the setting or the recording state.
void TRecordingSession::ApplyRetry() {
  if (FLink) FLink->SetRetryWhenLost(FKeepThroughReconnects && FModel.Recording());
}

void TRecordingSession::SetKeepThroughReconnects(bool keep) {
  FKeepThroughReconnects = keep;
  ApplyRetry();
}

float TRecordingSession::RunningSeconds() const {
  const TDataSet* set = FModel.RecordingSet();
  if (!set) return FModel.ElapsedSeconds();
  std::int64_t ms = set->Rec.LastTime;
  // During a wait the time runs on past the last sample: 12340 ms recorded and 5000 ms waited show
  // as 17.34.
  if (FWaiting && FSinceSample.isValid()) ms += FSinceSample.elapsed();
  return static_cast<float>(static_cast<double>(ms) / 1000.0);
}

// A negative backMs means the meter did not return. Otherwise 12340 and 17340 give a loss after
// 12.340 s, a return at 17.340 s and a gap of 5.000 s.
QString TRecordingSession::GapLine(std::int32_t lostMs, std::int64_t backMs) {
  // Written into files: the same wherever the program runs.
  const auto seconds = [](double ms) { return FormatFixed(ms / 1000.0, 3, QLatin1Char('.')); };
  const QString lost = seconds(lostMs);
  if (backMs < 0) {
    return QStringLiteral("Meter lost after %1 s; the recording ended before it came back.")
        .arg(lost);
  }
  return QStringLiteral("Meter lost after %1 s; readings resumed at %2 s (a gap of %3 s).")
      .arg(lost, seconds(static_cast<double>(backMs)),
           seconds(static_cast<double>(backMs - lostMs)));
}

void TRecordingSession::NoteGap(std::int64_t backMs) {
  FWaiting = false;
  TDataSet* set = FModel.RecordingSet();
  if (!set) return;
  AppendDescriptionLine(*set, GapLine(FLostAtMs, backMs));
  set->Modified = true;
  // The journal's header holds the description too, so a recovered recording keeps the note.
  UpdateJournal(set);
}

std::unique_ptr<TDataSet> TRecordingSession::Start(TConnectionKind kind, const QDateTime& now) {
  FActiveJournal = nullptr;
  FJournalError.clear();
  std::unique_ptr<TDataSet> set = FModel.Start(kind, now);
  FWaiting = false;
  // A clock left from the previous recording would otherwise count into a wait in this one.
  FSinceSample.invalidate();
  if (!FJournalFolder.isEmpty()) {
    auto journal = std::make_unique<TRecordingJournal>();
    if (journal->Start(*set, kind, FJournalFolder)) {
      FActiveJournal = journal.get();
      // A stale entry for a reused address belonged to a data set that went without being
      // finished: its file stays recoverable.
      FJournals[set.get()] = std::move(journal);
    } else {
      // Without a journal the recording still runs; the reason is kept in FJournalError.
      FJournalError = journal->Error();
    }
  }
  ApplyRetry();
  return set;
}

void TRecordingSession::Stop() {
  // Must come before the model stops, because NoteGap needs the data set that FModel.Stop lets go.
  if (FWaiting) NoteGap(-1);
  FModel.Stop();
  FActiveJournal = nullptr;
  ApplyRetry();
}

void TRecordingSession::UpdateJournal(const TDataSet* dataSet) {
  const auto it = FJournals.find(dataSet);
  if (it != FJournals.end() && dataSet) (void)it->second->UpdateRecord(*dataSet);
}

void TRecordingSession::FinishJournal(const TDataSet* dataSet) {
  const auto it = FJournals.find(dataSet);
  if (it == FJournals.end()) return;
  // The erase below may destroy this journal, so the plain pointer to it has to go first.
  if (it->second.get() == FActiveJournal) FActiveJournal = nullptr;
  it->second->Finish();
  // A journal whose worker is still busy with the disk is let go later, so the owner's
  // thread never waits for a sync.
  std::erase_if(FRetired, [](const auto& j) { return !j->SyncBusy(); });
  if (it->second->SyncBusy()) FRetired.push_back(std::move(it->second));
  FJournals.erase(it);
}

bool TRecordingSession::AdoptJournal(const TDataSet* dataSet, const QString& path) {
  auto journal = std::make_unique<TRecordingJournal>();
  if (!journal->Adopt(path)) return false;
  // The journal is held but not made active, so new samples are not appended to it.
  FJournals[dataSet] = std::move(journal);
  return true;
}

const TRecordingJournal* TRecordingSession::JournalOf(const TDataSet* dataSet) const {
  const auto it = FJournals.find(dataSet);
  return it == FJournals.end() ? nullptr : it->second.get();
}

void TRecordingSession::HandleReading(const TSample& reading) {
  if (OnLiveReading) OnLiveReading(reading);
  RecordOne(reading);
}

// Unlike HandleReading, this bypasses the live listener.
void TRecordingSession::RecordEarlier(std::span<const TSample> readings) {
  for (const TSample& reading : readings) RecordOne(reading);
}

void TRecordingSession::RecordOne(const TSample& reading) {
  if (!FModel.Recording()) return;
  TSample sample = reading;
  // The first reading after a wait is stamped the real time since the last one.
  const std::uint32_t afterMs =
      FWaiting && FSinceSample.isValid() ? static_cast<std::uint32_t>(FSinceSample.elapsed()) : 0;
  if (!FModel.Record(sample, afterMs)) {
    StopBySelf(TStopReason::srOutOfMemory);
    return;
  }
  // Restarted after afterMs was read and before the next reading, so the clock measures from the
  // latest stored sample.
  FSinceSample.start();
  if (FWaiting) NoteGap(sample.Time);
  // A failed journal is dropped from use for the rest of this recording, while samples keep going
  // into the data set.
  if (FActiveJournal && !FActiveJournal->Append(sample)) {
    FJournalError = FActiveJournal->Error();
    FActiveJournal = nullptr;
  }
  if (OnSampleRecorded) OnSampleRecorded(sample);
}

void TRecordingSession::HandleLinkState(const TLinkStatus& status) {
  if (FModel.Recording() && EndsRecording(status.Activity)) StopBySelf(TStopReason::srLinkEnded);
  // An ended recording fails this test after StopBySelf. Repeated reconnecting reports are ignored
  // while waiting, so FLostAtMs keeps the time of the first loss.
  if (FModel.Recording() && status.Activity == TLinkActivity::laReconnecting && !FWaiting) {
    FWaiting = true;
    FLostAtMs = FModel.RecordingSet()->Rec.LastTime;
    if (!FSinceSample.isValid()) FSinceSample.start();
  }
  if (OnLinkState) OnLinkState(status);
}

void TRecordingSession::StopBySelf(TStopReason reason) {
  // Stopping first lets the listener find the recording already closed.
  Stop();
  if (OnRecordingStopped) OnRecordingStopped(reason);
}

}  // namespace grendalux
