// Recording: starting and stopping, and storing and plotting each reading.

#include "app/DataSetList.h"
#include "app/MainWindow.h"

#include <QAction>
#include <QDir>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <vector>

namespace grendalux {

namespace {

constexpr const char kRecordingCaption[] = "Quillonbergwerk - Grendalux:  ";

}  // namespace

void TfrmMain::StartRecordData() {
  if (FMeter->Session().Recording()) return;
  // The custom graph cannot follow a recording.
  if (onbGraph->currentIndex() == kCustomGraph) onbGraph->setCurrentIndex(0);
  onbGraph->setTabEnabled(kCustomGraph, false);

  // Counted, named, dated, coloured and marked modified by the session's model.
  std::unique_ptr<TDataSet> created = FMeter->Session().Start(FMeter->Kind());
  FReportedJournalError.clear();
  ReportJournalTrouble();
  TDataSet* ds = created.get();
  FRecordedSet = ds;
  // Told apart from every listed data set: its own name and the first colour none uses.
  QStringList names;
  std::vector<std::uint32_t> colors;
  for (int i = 0; i < lbDataSets->count(); ++i) {
    names << lbDataSets->Text(i);
    if (const TDataSet* listed = lbDataSets->DataSet(i))
      colors.push_back(listed->Rec.LineColors[0]);
  }
  ds->SetName(UniqueDataSetName(ds->Name(), names));
  ds->Rec.LineColors[0] = FreeRecordingColor(colors, FMeter->Session().NewGraphCount());
  FMeter->Session().UpdateJournal(ds);
  const QString name = ds->Name();
  const int entry = lbDataSets->AddDataSet(name, std::move(created));
  lbDataSets->setCurrentRow(entry);
  setWindowTitle(QLatin1String(kRecordingCaption) + name);

  InitGraph(lbDataSets->count(), std::max(pesVoltage->Points(), 5), 1, true);
  ReloadGraphData();
  for (int i = 0; i < lbDataSets->count(); ++i) {
    const TDataSet* listed = lbDataSets->DataSet(i);
    if (!listed) continue;
    ScaleGraphToFitData(listed->Rec, kListedFitThreshold, kListedFitMargin);
    ScaleGraphToFitTime(listed->Rec.LastTime / 1000.0, kListedFitThreshold, kListedFitMargin);
  }
  // The recording widens the ranges from here on; RecordData applies what changed.
  FRecordingScale = FChannelGraphs.Scale();

  // Its own curves only: on the temperature graph subset `entry` belongs to another data set.
  SetDataSetCurves(entry, ds->Rec.LineColors[0], kLineRecording, name);

  btnStopRecord->setEnabled(true);
  btnDisconnect->setEnabled(false);
  btnSave->setEnabled(false);
  btnStartRecord->setEnabled(false);
  btnAdd->setEnabled(false);
  btnRemove->setEnabled(false);
  lbDataSets->setEnabled(false);
}

void TfrmMain::RecordData(const TSample& sample) {
  const TDataSet* recording = FMeter->Session().RecordingSet();
  const TDataSetRecord& rec = recording->Rec;
  // The recording's own entry, wherever files opened meanwhile put it; the sample is point
  // PointCount - 1 now.
  const int entry = lbDataSets->IndexOf(recording);
  if (entry >= 0) AddPointsToGraph(sample, entry, rec.PointCount - 1);

  // The basic channels while recording; the others show 0 until it stops.
  std::array<TChannelStats, kChannelCount> basic{};
  std::copy_n(rec.Stats, kBasicGraphCount, basic.begin());
  UpdateMinMax(basic);

  // Capacity doubles while small, then grows 2000 points at a time. The curves already hold
  // every recorded point: rebuilding and refilling them at each step would copy the whole
  // recording, a pause that grows with it (over half a second at a million samples).
  const int capacity = pesVoltage->Points();
  if (rec.PointCount >= capacity) FChannelGraphs.GrowCapacity(GrownCapacity(capacity));

  // Only the new end of the curve.
  PESGraph* visible = FGraphs[static_cast<std::size_t>(std::max(0, onbGraph->currentIndex()))];
  visible->PartialResetImage(std::max(rec.PointCount - 2, 0), 2);

  if (FRecordingScale.FollowRecording(rec.Stats, sample.Time / 1000.0))
    ApplyRecordingScale(FRecordingScale);

  RefreshRecordingStatistics();
  if (onbGraph->currentIndex() == kXYGraph && !tmrXYReload->isActive()) tmrXYReload->start();

  FStatusBar->SetText(0, FMeter->Session().StatusText(), FMeter->Session().WaitingForMeter());
  FStatusBar->SetHint(FMeter->Session().StatusHint());
  ReportJournalTrouble();
}

void TfrmMain::ReportJournalTrouble() {
  // The recording goes on in memory; the user should know a crash would now lose it.
  const QString error = FMeter->Session().JournalError();
  if (error.isEmpty() || error == FReportedJournalError) return;
  const bool first = FReportedJournalError.isEmpty();
  FReportedJournalError = error;
  const QString text = QStringLiteral("No crash journal: ") + error;
  FStatusBar->SetLongText(text);  // the panel is narrow
  if (!first) return;
  // Once per recording, and without stopping it: readings keep coming while the box is up.
  const QString folder = QDir::toNativeSeparators(FMeter->Session().JournalFolder());
  TMessage box;
  box.Caption = QStringLiteral("Warning");
  box.Text = QStringLiteral(
                 "The recording journal%1 cannot be written: %2.\n\nThe recording goes on in "
                 "memory only, so a crash would lose it. Save it when it ends.")
                 .arg(error.contains(folder) ? QString() : QStringLiteral(" in ") + folder, error);
  box.Icon = TMsgIcon::Warning;
  box.Owned = true;
  FMessages->Notice(box);
}

void TfrmMain::ApplyRecordingScale(const TGraphScale& scale) {
  // Recording only widens maxima; the graphs keep every other range. Hidden graphs are
  // redrawn when their page is shown, so only a change to the one on screen redraws now
  // (the amp-hours and watt-hours ranges widen every few readings).
  const int shown = onbGraph->currentIndex();
  const bool channelShown = shown >= 0 && shown < kChannelGraphCount;
  bool changed = false;
  for (int g = 0; g < kChannelGraphCount; ++g) {
    PESGraph* graph = FGraphs[static_cast<std::size_t>(g)];
    const bool counts = !channelShown || g == shown;
    if (graph->ManualMaxY() != scale.MaxY[static_cast<std::size_t>(g)]) {
      graph->SetManualMaxY(scale.MaxY[static_cast<std::size_t>(g)]);
      changed = changed || counts;
    }
    if (graph->ManualMaxX() != scale.MaxX) {
      graph->SetManualMaxX(scale.MaxX);
      changed = changed || counts;
    }
  }
  if (changed) RedrawVisibleGraph();
}

void TfrmMain::RecordingStoppedBySession(TStopReason reason) {
  StopDataRecording();
  if (reason != TStopReason::srOutOfMemory) return;
  // The sample is dropped; what was recorded so far stays in the data set.
  TMessage box;
  box.Caption = QStringLiteral("Uh-oh!");
  box.Text = QStringLiteral("Out of memory! Recording Stopped");
  box.Icon = TMsgIcon::Error;
  box.Owned = true;
  FMessages->Show(box);
}

void TfrmMain::StopDataRecording() {
  FMeter->Session().Stop();
  // The panels showed the recording's basic channels; now every channel it has.
  if (const TDataSet* stopped = lbDataSets->DataSet(lbDataSets->IndexOf(FRecordedSet))) {
    UpdateMinMax(stopped->Rec.Stats);
  }
  FRecordedSet = nullptr;
  onbGraph->setTabEnabled(kCustomGraph, true);

  btnStopRecord->setEnabled(false);
  btnSave->setEnabled(true);
  btnStartRecord->setEnabled(true);
  btnRemove->setEnabled(true);
  btnAdd->setEnabled(true);
  btnDisconnect->setEnabled(true);
  lbDataSets->setEnabled(true);

  // The link's own state replaces the recording text in the first panel.
  ReportLinkStatus();
}

// ---- Interrupted recordings ----

void TfrmMain::OfferInterruptedRecordings() {
  for (const TJournalInfo& journal : FindInterruptedJournals(FMeter->Session().JournalFolder())) {
    const QLocale locale;
    TMessage question;
    question.Caption = QStringLiteral("Interrupted recording");
    question.Text =
        QStringLiteral(
            "A recording was interrupted: \"%1\", %2 samples, started %3, last written %4.\n\n"
            "Recover it as an unsaved data set? \"No\" keeps it for the next start; "
            "\"Discard\" deletes it.")
            .arg(journal.Name)
            .arg(journal.Samples)
            .arg(locale.toString(journal.Created, QLocale::ShortFormat),
                 locale.toString(journal.LastWritten, QLocale::ShortFormat));
    question.Icon = TMsgIcon::Question;
    question.Buttons = TMsgButtons::YesNoDiscard;
    question.Owned = true;
    switch (FMessages->Show(question)) {
      case TMsgResult::Yes:
        RecoverInterruptedRecording(journal);
        break;
      case TMsgResult::Discard:
        RemoveJournal(journal.Path);
        break;
      default:
        break;  // kept: offered again at the next start
    }
  }
}

void TfrmMain::RecoverInterruptedRecording(const TJournalInfo& journal) {
  auto dataSet = std::make_unique<TDataSet>();
  QString error;
  std::int64_t dropped = 0;
  bool recovered = false;
  {
    // Cancel loses nothing: the journal stays and is offered again at the next start.
    TLongWork work(this, QStringLiteral("Recovering \"%1\"...").arg(journal.Name), true,
                   FLongWorkDelayMs);
    recovered = RecoverJournal(journal.Path, *dataSet, &error, &dropped, work.Hook());
    if (work.Cancelled()) return;
  }
  if (!recovered) {
    dataSet->FreeSamples();
    TMessage box;
    box.Caption = QStringLiteral("Interrupted recording");
    box.Text = QStringLiteral(
                   "The recording \"%1\" could not be recovered: %2\n\nIts journal %3 "
                   "is kept.")
                   .arg(journal.Name, error, journal.Path);
    box.Icon = TMsgIcon::Error;
    box.Owned = true;
    FMessages->Show(box);
    return;
  }
  TDataSet* set = dataSet.get();
  AddOpenedDataSet(std::move(dataSet), false, true);
  // The graphs widen to show it, as they did while it was recorded.
  ScaleGraphToFitData(set->Rec, kRecordingFitThreshold, kRecordingFitMargin);
  ScaleGraphToFitTime(set->Rec.LastTime / 1000.0, kRecordingFitThreshold, kRecordingFitMargin);
  RedrawVisibleGraph();
  FDataSets->SetModified(set);
  // Unsaved: the journal stays, held by this window, until the data set is saved or
  // discarded. One that held more than was recovered is not held: it stays on disk, offered
  // again at the next start, whatever becomes of the data set.
  if (dropped == 0) (void)FMeter->Session().AdoptJournal(set, journal.Path);
  if (dropped > 0) {
    TMessage box;
    box.Caption = QStringLiteral("Interrupted recording");
    box.Text = QStringLiteral(
                   "The recording \"%1\" was recovered with %2 samples. The %3 samples after "
                   "them were left out: the recording did not write them (their times do not "
                   "go on, or their values are none the meter gives; a file system can leave "
                   "such a tail after a power cut). The journal %4 is kept.")
                   .arg(journal.Name)
                   .arg(set->Samples.size())
                   .arg(dropped)
                   .arg(journal.Path);
    box.Icon = TMsgIcon::Warning;
    box.Owned = true;
    FMessages->Show(box);
  }
}

}  // namespace grendalux
