// Recording. Empty until recording is built; the Record buttons are already wired.

#include "app/fMain.h"

namespace grendalux {

void TfrmMain::StartRecordData() {}

void TfrmMain::StopDataRecording() {}

}  // namespace grendalux

namespace grendalux {

void TfrmMain::RecordData(TSample& sample) {
  if (!FRecorder.Record(sample)) {
    // The sample is dropped; what was recorded so far stays in the data set.
    StopDataRecording();
    TMessage box;
    box.Caption = QStringLiteral("Uh-oh!");
    box.Text = QStringLiteral("Out of memory! Recording Stopped");
    box.Icon = TMsgIcon::Error;
    box.Owned = true;
    FMessages->Show(box);
    return;
  }
  const TChannelStats* st = FRecorder.RecordingSet()->Rec.Stats;
  UpdateMinMax(st[chVoltage].Min, st[chCurrent].Min, st[chWatts].Min, st[chAmpHours].Min,
               st[chWattHours].Min, 0, 0, 0, 0, st[chVoltage].Max, st[chCurrent].Max,
               st[chWatts].Max, st[chAmpHours].Max, st[chWattHours].Max, 0, 0, 0, 0);
}

}  // namespace grendalux
