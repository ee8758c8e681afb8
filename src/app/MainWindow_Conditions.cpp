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
  // The new button goes before the action that follows Stop. If Stop is last, say index 3 of 4
  // actions, then 4 < 4 fails and the null pointer makes insertAction append. If Stop is not on
  // the bar, indexOf gives -1 and the button goes first.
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
  // The meter gets its own set of conditions here and again after the dialog; changing FConditions
  // alone would not reach it.
  FMeter->SetConditions(FConditions.Conditions);
  connect(FMeter.get(), &TLiveMeter::AlarmsRaised, this,
          [this](const std::vector<TAlarm>& raised) { AlarmsRaised(raised); });
  connect(FMeter.get(), &TLiveMeter::AlarmsEnded, this, [this] {
    FAlarmText.clear();
    ShowConditionsStatus();
  });
  // Comes when a wait begun by StartRecordingClick is over; recording then starts by the same call
  // as an unconditional start.
  connect(FMeter.get(), &TLiveMeter::StartTriggered, this, [this] {
    StartRecordData();
    ShowConditionsStatus();
  });
  connect(FMeter.get(), &TLiveMeter::ConditionMet, this,
          [this](const TConditionalStop& met) { StopByCondition(met); });
  ShowConditionsStatus();
}

void TfrmMain::RecordingConditionsClick() {
  frmRecordingConditions->SetConditions(FConditions);
  // ExecDialog is a replaceable function and may be empty; the dialog then runs its own modal
  // loop.
  const int result =
      ExecDialog ? ExecDialog(*frmRecordingConditions) : frmRecordingConditions->exec();
  if (result != QDialog::Accepted) return;
  FConditions = frmRecordingConditions->Conditions();
  SaveRecordingConditions(FSettingsFile, FConditions);
  FMeter->SetConditions(FConditions.Conditions);
  // The alarm shown was raised under the former conditions, so its text goes with them.
  FAlarmText.clear();
  // A recording running or waiting goes on by the conditions it started with.
  ShowConditionsStatus();
}

void TfrmMain::StartRecordingClick() {
  if (FMeter->Session().Recording() || FMeter->WaitingForStart()) return;
  FStopReason.clear();
  // False means that there is nothing to wait for and recording starts at once. Otherwise the
  // meter waits, and StartTriggered begins the recording later.
  if (!FMeter->ArmRecording()) {
    StartRecordData();
    ShowConditionsStatus();
    return;
  }
  btnStartRecord->setEnabled(false);
  // Stop is enabled although nothing is being recorded yet, because it is the way to call off the
  // wait.
  btnStopRecord->setEnabled(true);
  ShowConditionsStatus();
}

void TfrmMain::StopRecordingClick() {
  if (FMeter->WaitingForStart()) {
    CancelStartWait();
    return;
  }
  StopDataRecording();
}

void TfrmMain::CancelStartWait() {
  // Without a wait the buttons are left alone, so WatchLinkState can call this on every stopped or
  // failed link.
  if (!FMeter->CancelStartWait()) return;
  btnStopRecord->setEnabled(false);
  btnStartRecord->setEnabled(ActiveLink() &&
                             ActiveLink()->LinkStatus().Activity == TLinkActivity::laStreaming);
  ShowConditionsStatus();
}

void TfrmMain::AlarmsRaised(const std::vector<TAlarm>& raised) {
  // The panel has room for one alarm and shows the last; the list must not be empty. All of them
  // go into FAlarmLines while recording.
  FAlarmText = raised.back().Text();
  // Once per crossing: the watch raises an alarm again only after it went back.
  QApplication::beep();
  // Marked at this reading's own time, once the session has recorded it, and kept in the
  // recording's description (a marker is not stored with the file).
  FMarkAlarm = FMeter->Session().Recording();
  FAlarmLines.clear();
  if (FMarkAlarm)
    for (const TAlarm& alarm : raised) FAlarmLines << alarm.Text();
  ShowConditionsStatus();
}

// Finishes what AlarmsRaised began, and has to run after the session has stored the reading, since
// the marker and the text both take their time from LastTime. The flag makes it act once per
// batch.
void TfrmMain::MarkAlarm() {
  if (FMarkAlarm) {
    FMarkAlarm = false;
    // With all ten markers in use none is dropped, but the description still gets its lines.
    DropTimeMarker();
    TDataSet* dataSet = lbDataSets->DataSet(lbDataSets->IndexOf(FMeter->Session().RecordingSet()));
    if (dataSet && !FAlarmLines.isEmpty()) {
      // LastTime is in milliseconds: 12340 becomes 12.3 s, with the decimal sign of the user's
      // locale.
      const QString at = QLocale().toString(dataSet->Rec.LastTime / 1000.0, 'f', 1);
      for (const QString& line : std::as_const(FAlarmLines))
        AppendDescriptionLine(*dataSet, QStringLiteral("%1 at %2 s").arg(line, at));
      FDataSets->SetModified(dataSet);
      FMeter->Session().UpdateJournal(dataSet);
    }
    FAlarmLines.clear();
  }
}

void TfrmMain::WatchLinkState(const TLinkStatus& status) {
  if (status.Activity == TLinkActivity::laStopped || status.Activity == TLinkActivity::laFailed) {
    CancelStartWait();
    // Alarms are for a connected meter; the next connection starts afresh.
    FMeter->ResetAlarms();
    if (!FAlarmText.isEmpty()) {
      FAlarmText.clear();
      ShowConditionsStatus();
    }
  } else if (status.Activity == TLinkActivity::laStreaming && FMeter->WaitingForStart()) {
    // A recording is already armed, so Start stays off even though the link is streaming.
    btnStartRecord->setEnabled(false);
  }
}

void TfrmMain::StopByCondition(const TConditionalStop& stop) {
  // Looked up before the recording is stopped, while the session still names its recording set;
  // the steps below need the pointer.
  TDataSet* dataSet = lbDataSets->DataSet(lbDataSets->IndexOf(FMeter->Session().RecordingSet()));
  StopDataRecording();
  FMeter->Disarm();
  FStopReason = stop.Text();
  if (dataSet) {
    AppendDescriptionLine(*dataSet, FStopReason);
    FDataSets->SetModified(dataSet);
    FMeter->Session().UpdateJournal(dataSet);
  }
  ShowConditionsStatus();
  // A discharge ended at its cut-off: its summary, once the reading that stopped it is done.
  if (stop.Cause == TStopCause::VoltsBelow && dataSet) {
    // A zero timer fires only when control is back in the event loop. The data set may have been
    // removed by then, so the list is asked before the pointer is used.
    QTimer::singleShot(0, this, [this, dataSet] {
      if (lbDataSets->IndexOf(dataSet) >= 0) FResults->ShowBatterySummary(dataSet);
    });
  }
}

// One text wins, in this order: a current alarm, the wait for the start, the reason of the last
// stop, then the armed conditions. StartRecordingClick clears the stop reason, or it would go on
// hiding the armed conditions.
void TfrmMain::ShowConditionsStatus() {
  if (!sbConditions) return;
  const TRecordingConditions& c = FConditions.Conditions;
  QString text;
  bool red = false;
  if (!FAlarmText.isEmpty()) {
    text = FAlarmText;
    red = true;
  } else if (FMeter->WaitingForStart()) {
    text = QStringLiteral("Waiting for the current to rise above %1 A")
               .arg(QLocale().toString(c.Start.AboveAmps.Value, 'f', 2));
  } else if (!FStopReason.isEmpty()) {
    text = FStopReason;
  } else {
    text = ArmedText(c);
  }
  sbConditions->setText(text);
  // The tooltip keeps showing the armed conditions while an alarm or another text covers them in
  // the panel.
  sbConditions->setToolTip(ArmedText(c));
  sbConditions->setStyleSheet(red ? QStringLiteral("QLabel { color: red; font-weight: bold; }")
                                  : QString());
  sbConditions->setVisible(!text.isEmpty());
}

}  // namespace grendalux
