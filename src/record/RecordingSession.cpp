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
  FScale = TGraphScale{};
  return FModel.Start(kind, now);
}

void TRecordingSession::Stop() { FModel.Stop(); }

void TRecordingSession::StoreSavedScale(TDataSet& dataSet) const {
  grendalux::StoreSavedScale(FScale, dataSet.Rec.LastTime, dataSet.Rec.SavedScale);
}

void TRecordingSession::HandleReading(const TSample& reading) {
  if (OnLiveReading) OnLiveReading(reading);
  if (!FModel.Recording()) return;
  TSample sample = reading;
  if (!FModel.Record(sample)) {
    StopBySelf(TStopReason::srOutOfMemory);
    return;
  }
  const TDataSetRecord& rec = FModel.RecordingSet()->Rec;
  bool changed = FScale.FitData(rec.Stats, kRecordingFitThreshold, kRecordingFitMargin);
  changed |= FScale.FitTime(sample.Time / 1000.0, kRecordingFitThreshold, kRecordingFitMargin);
  if (OnSampleRecorded) OnSampleRecorded(sample, changed);
}

void TRecordingSession::HandleLinkState(const TLinkStatus& status) {
  if (FModel.Recording() && EndsRecording(status.Activity)) StopBySelf(TStopReason::srLinkEnded);
  if (OnLinkState) OnLinkState(status);
}

void TRecordingSession::StopBySelf(TStopReason reason) {
  FModel.Stop();
  if (OnRecordingStopped) OnRecordingStopped(reason);
}

}  // namespace grendalux
