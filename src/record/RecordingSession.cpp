#include "record/RecordingSession.h"

namespace grendalux {

TRecordingSession::~TRecordingSession() { Attach(nullptr); }

void TRecordingSession::Attach(IMeterLink* link) {
  if (FLink) {
    FLink->OnReading = nullptr;
    FLink->OnLinkState = nullptr;
  }
  FLink = link;
  if (!FLink) return;
  FLink->OnReading = [this](const TSample& reading) { HandleReading(reading); };
  FLink->OnLinkState = [this](const TLinkStatus& status) { HandleLinkState(status); };
}

std::unique_ptr<TDataSet> TRecordingSession::Start(TConnectionKind kind, const QDateTime& now) {
  FActiveJournal = nullptr;
  FJournalError.clear();
  std::unique_ptr<TDataSet> set = FModel.Start(kind, now);
  if (!FJournalFolder.isEmpty()) {
    auto journal = std::make_unique<TRecordingJournal>();
    if (journal->Start(*set, kind, FJournalFolder)) {
      FActiveJournal = journal.get();
      // A stale entry for a reused address belonged to a data set that went without being
      // finished: its file stays recoverable.
      FJournals[set.get()] = std::move(journal);
    } else {
      FJournalError = journal->Error();
    }
  }
  return set;
}

void TRecordingSession::Stop() {
  FModel.Stop();
  FActiveJournal = nullptr;
}

void TRecordingSession::UpdateJournal(const TDataSet* dataSet) {
  const auto it = FJournals.find(dataSet);
  if (it != FJournals.end() && dataSet) (void)it->second->UpdateRecord(*dataSet);
}

void TRecordingSession::FinishJournal(const TDataSet* dataSet) {
  const auto it = FJournals.find(dataSet);
  if (it == FJournals.end()) return;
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

void TRecordingSession::RecordEarlier(std::span<const TSample> readings) {
  for (const TSample& reading : readings) RecordOne(reading);
}

void TRecordingSession::RecordOne(const TSample& reading) {
  if (!FModel.Recording()) return;
  TSample sample = reading;
  if (!FModel.Record(sample)) {
    StopBySelf(TStopReason::srOutOfMemory);
    return;
  }
  if (FActiveJournal && !FActiveJournal->Append(sample)) {
    FJournalError = FActiveJournal->Error();
    FActiveJournal = nullptr;
  }
  if (OnSampleRecorded) OnSampleRecorded(sample);
}

void TRecordingSession::HandleLinkState(const TLinkStatus& status) {
  if (FModel.Recording() && EndsRecording(status.Activity)) StopBySelf(TStopReason::srLinkEnded);
  if (OnLinkState) OnLinkState(status);
}

void TRecordingSession::StopBySelf(TStopReason reason) {
  Stop();
  if (OnRecordingStopped) OnRecordingStopped(reason);
}

}  // namespace grendalux
