// Recordings that start and stop themselves, and alarms while connected: the conditions'
// dialog and status bar panel, and the watches fed from the recording session.

#include "app/DataSetList.h"
#include "app/MainWindow.h"
#include "app/RecordingConditionsDialog.h"
#include "app/ResultsController.h"
#include "model/DataSet.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <utility>

namespace grendalux {

void TfrmMain::CreateConditionControls() {
  btnRecordingConditions = new QAction(QStringLiteral("Recording conditions..."), this);
  btnRecordingConditions->setObjectName(QStringLiteral("btnRecordingConditions"));
  btnRecordingConditions->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  btnRecordingConditions->setToolTip(
      QStringLiteral("When recordings start and stop by themselves, and the alarms"));
  btnRecordingConditions->setStatusTip(btnRecordingConditions->toolTip());
  // Beside the recording buttons.
  const QList<QAction*> actions = ToolBar1->actions();
  const qsizetype stop = actions.indexOf(btnStopRecord);
  ToolBar1->insertAction(stop + 1 < actions.size() ? actions[stop + 1] : nullptr,
                         btnRecordingConditions);
  connect(btnRecordingConditions, &QAction::triggered, this,
          [this] { RecordingConditionsClick(); });

  sbConditions = new QLabel(statusBar());
  sbConditions->setObjectName(QStringLiteral("sbConditions"));
  sbConditions->setFrameShape(QFrame::StyledPanel);
  sbConditions->setFrameShadow(QFrame::Sunken);
  sbConditions->setMinimumWidth(120);
  statusBar()->insertPermanentWidget(2, sbConditions, 3);

  frmRecordingConditions = new TfrmRecordingConditions(this);
  FConditions = LoadRecordingConditions(FSettingsFile);
  FAlarmWatch = std::make_unique<TAlarmWatch>(FConditions.Conditions.Alarms);
  ShowConditionsStatus();
}

void TfrmMain::RecordingConditionsClick() {
  frmRecordingConditions->SetConditions(FConditions);
  const int result =
      ExecDialog ? ExecDialog(*frmRecordingConditions) : frmRecordingConditions->exec();
  if (result != QDialog::Accepted) return;
  FConditions = frmRecordingConditions->Conditions();
  SaveRecordingConditions(FSettingsFile, FConditions);
  FAlarmWatch = std::make_unique<TAlarmWatch>(FConditions.Conditions.Alarms);
  FAlarmText.clear();
  // A recording running or waiting goes on by the conditions it started with.
  ShowConditionsStatus();
}

void TfrmMain::StartRecordingClick() {
  if (FMeter->Session().Recording() || FWaitingForStart) return;
  const TRecordingConditions& c = FConditions.Conditions;
  FTrigger = std::make_unique<TRecordingTrigger>(c.Start, c.Stop, SampleIntervalMs(FMeter->Kind()));
  FStopReason.clear();
  if (!FTrigger->WaitsForStart()) {
    StartRecordData();
    ShowConditionsStatus();
    return;
  }
  FWaitingForStart = true;
  btnStartRecord->setEnabled(false);
  btnStopRecord->setEnabled(true);
  ShowConditionsStatus();
}

void TfrmMain::StopRecordingClick() {
  if (FWaitingForStart) {
    CancelStartWait();
    return;
  }
  StopDataRecording();
}

void TfrmMain::CancelStartWait() {
  if (!FWaitingForStart) return;
  FWaitingForStart = false;
  FTrigger.reset();
  btnStopRecord->setEnabled(false);
  btnStartRecord->setEnabled(ActiveLink() &&
                             ActiveLink()->LinkStatus().Activity == TLinkActivity::laStreaming);
  ShowConditionsStatus();
}

void TfrmMain::WatchLiveReading(const TSample& reading) {
  if (FAlarmWatch) {
    const std::vector<TAlarm> raised = FAlarmWatch->Feed(reading);
    bool active = false;
    for (TAlarmCause cause :
         {TAlarmCause::TempAbove, TAlarmCause::AmpsAbove, TAlarmCause::VoltsBelow})
      active = active || FAlarmWatch->Active(cause);
    if (!raised.empty()) {
      FAlarmText = raised.back().Text();
      // Once per crossing: the watch raises an alarm again only after it went back.
      QApplication::beep();
      // Marked at this reading's own time, once the session has recorded it, and kept in
      // the recording's description (a marker is not stored with the file).
      FMarkAlarm = FMeter->Session().Recording();
      FAlarmLines.clear();
      if (FMarkAlarm)
        for (const TAlarm& alarm : raised) FAlarmLines << alarm.Text();
      ShowConditionsStatus();
    } else if (!active && !FAlarmText.isEmpty()) {
      FAlarmText.clear();
      ShowConditionsStatus();
    }
  }
  if (!FWaitingForStart || !FTrigger->FeedLive(reading)) return;
  FWaitingForStart = false;
  StartRecordData();
  // The session records this reading after the kept ones.
  FMeter->Session().RecordEarlier(FTrigger->Earlier());
  ShowConditionsStatus();
}

void TfrmMain::WatchRecordedSample(const TSample& sample) {
  if (FMarkAlarm) {
    FMarkAlarm = false;
    DropTimeMarker();
    TDataSet* dataSet = lbDataSets->DataSet(lbDataSets->IndexOf(FMeter->Session().RecordingSet()));
    if (dataSet && !FAlarmLines.isEmpty()) {
      const QString at = QLocale().toString(dataSet->Rec.LastTime / 1000.0, 'f', 1);
      for (const QString& line : std::as_const(FAlarmLines))
        AppendDescriptionLine(*dataSet, QStringLiteral("%1 at %2 s").arg(line, at));
      FDataSets->SetModified(dataSet);
      FMeter->Session().UpdateJournal(dataSet);
    }
    FAlarmLines.clear();
  }
  if (!FTrigger) return;
  if (const std::optional<TConditionalStop> stop = FTrigger->FeedRecorded(sample))
    StopByCondition(*stop);
}

void TfrmMain::WatchLinkState(const TLinkStatus& status) {
  if (status.Activity == TLinkActivity::laStopped || status.Activity == TLinkActivity::laFailed) {
    CancelStartWait();
    // Alarms are for a connected meter; the next connection starts afresh.
    FAlarmWatch = std::make_unique<TAlarmWatch>(FConditions.Conditions.Alarms);
    if (!FAlarmText.isEmpty()) {
      FAlarmText.clear();
      ShowConditionsStatus();
    }
  } else if (status.Activity == TLinkActivity::laStreaming && FWaitingForStart) {
    btnStartRecord->setEnabled(false);
  }
}

void TfrmMain::StopByCondition(const TConditionalStop& stop) {
  TDataSet* dataSet = lbDataSets->DataSet(lbDataSets->IndexOf(FMeter->Session().RecordingSet()));
  StopDataRecording();
  FTrigger.reset();
  FStopReason = stop.Text();
  if (dataSet) {
    AppendDescriptionLine(*dataSet, FStopReason);
    FDataSets->SetModified(dataSet);
    FMeter->Session().UpdateJournal(dataSet);
  }
  ShowConditionsStatus();
  // A discharge ended at its cut-off: its summary, once the reading that stopped it is done.
  if (stop.Cause == TStopCause::VoltsBelow && dataSet) {
    QTimer::singleShot(0, this, [this, dataSet] {
      if (lbDataSets->IndexOf(dataSet) >= 0) FResults->ShowBatterySummary(dataSet);
    });
  }
}

void TfrmMain::ShowConditionsStatus() {
  if (!sbConditions) return;
  const TRecordingConditions& c = FConditions.Conditions;
  QString text;
  bool red = false;
  if (!FAlarmText.isEmpty()) {
    text = FAlarmText;
    red = true;
  } else if (FWaitingForStart) {
    text = QStringLiteral("Waiting for the current to rise above %1 A")
               .arg(QLocale().toString(c.Start.AboveAmps.Value, 'f', 2));
  } else if (!FStopReason.isEmpty()) {
    text = FStopReason;
  } else {
    text = ArmedText(c);
  }
  sbConditions->setText(text);
  sbConditions->setToolTip(ArmedText(c));
  sbConditions->setStyleSheet(red ? QStringLiteral("QLabel { color: red; font-weight: bold; }")
                                  : QString());
  sbConditions->setVisible(!text.isEmpty());
}

}  // namespace grendalux
