// Recording. Empty until recording is built; the Record buttons are already wired.

#include "app/fMain.h"

namespace grendalux {

void TfrmMain::StartRecordData() {}

void TfrmMain::StopDataRecording() {}

}  // namespace grendalux
