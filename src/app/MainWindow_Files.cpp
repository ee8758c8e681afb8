// Open, save, remove, text export and the data set list.

#include "app/DataSetList.h"
#include "app/DataSetListLook.h"
#include "app/DetailsDialog.h"
#include "app/FileOutputs.h"
#include "app/MainWindow.h"
#include "app/SaveAsTextDialog.h"
#include "app/StepTablePanel.h"
#include "files/DataFile.h"
#include "files/DataFileDialogs.h"
#include "files/Templates.h"
#include "model/DataSet.h"
#include "platform/SettingsStore.h"
#include "record/RecordingModel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <vector>

static void InitFilesResources() { Q_INIT_RESOURCE(files); }

namespace grendalux {

namespace {

QString ActiveCaption(const QString& entryText) {
  return QLatin1String(kMainCaption) + QLatin1String(":  ") + entryText;
}

// The line styles that show a data set's state in the list (recording, selected).
bool IsStateLineStyle(int style) { return style == kLineRecording || style == kLineSelected; }

}  // namespace

bool TfrmMain::IsColorLight(unsigned color) { return grendalux::IsColorLight(color); }

void TfrmMain::CreateDetailsDialog() {
  InitFilesResources();
  StyleDataSetList(lbDataSets);
  if (!ExecDialog) ExecDialog = [](QDialog& dialog) { return dialog.exec(); };

  // A first start gets the templates that ship with the program; the user's own file is
  // never replaced.
  QFile shipped(QStringLiteral(":/files/template.txt"));
  if (shipped.open(QIODevice::ReadOnly)) EnsureTemplateFile(FExePath, shipped.readAll());

  frmDetailsDialog = new TfrmDetailsDialog(*FMessages, FExePath, this);
  frmDetailsDialog->RunModal = [this] { return ExecDialog(*frmDetailsDialog); };
}

int TfrmMain::SelectedDataSetIndex() const { return FDataSets->Current(); }

// ---- Open ----

void TfrmMain::LoadWithoutScale() { LoadDataClick(false); }

void TfrmMain::LoadWithScale() { LoadDataClick(true); }

// Lists an opened data set and shows it on the graphs.
void TfrmMain::AddOpenedDataSet(std::unique_ptr<TDataSet> dataSet, bool withScale, bool keepScale) {
  TDataSet& d = *dataSet;
  d.Modified = false;
  // Files saved while selected or recording kept that heavier line; an opened data set is
  // neither.
  for (std::int32_t& style : d.Rec.LineStyles) {
    if (IsStateLineStyle(style)) style = kLineNormal;
  }
  // Files recorded alike share a colour; on screen each is told apart from those listed. The
  // file keeps its own until it is saved.
  std::vector<std::uint32_t> listed;
  for (int i = 0; i < lbDataSets->count(); ++i)
    if (const TDataSet* other = lbDataSets->DataSet(i)) listed.push_back(other->Rec.LineColors[0]);
  d.Rec.LineColors[0] = ShownColor(d.Rec.LineColors[0], listed);
  const QString name = d.Name();
  const int points = std::max<int>(d.Rec.PointCount, GraphPoints());
  const int index = lbDataSets->AddDataSet(name, std::move(dataSet));
  InitGraph(lbDataSets->count(), points, 1.0f, keepScale);
  SetDataSetCurves(index, d.Rec.LineColors[0], kLineNormal, name);
  ReloadGraphData();
  if (withScale) ApplyDataSetScale(d.Rec);
  RedrawVisibleGraph();
}

void TfrmMain::LoadDataClick(bool withScale) {
  TFileDialogRequest request;
  request.Filter = QLatin1String(kDataFileFilter);
  request.InitialFolder = TRegistryStore(FSettingsFile).ReadString(QLatin1String(kLastFilePath));
  const std::optional<QStringList> chosen = FFileDialogs->GetOpenFileNames(request);
  if (!chosen || chosen->isEmpty()) return;
  const QString folder = ExtractFilePath(chosen->first());
  if (!folder.trimmed().isEmpty()) {
    TRegistryStore store(FSettingsFile);
    store.WriteString(QLatin1String(kLastFilePath), folder);
    store.Flush();
  }
  // The first as asked; the others as "Add" adds them, keeping that scale.
  bool first = true;
  ReadDataFiles(*chosen, [&](std::unique_ptr<TDataSet> dataSet, const QString& path) {
    AddOpenedDataSet(std::move(dataSet), first && withScale, true);
    NoteRecentFile(path);
    first = false;
  });
}

void TfrmMain::ReadDataFiles(
    const QStringList& paths,
    const std::function<void(std::unique_ptr<TDataSet>, const QString&)>& opened) {
  if (paths.isEmpty()) return;
  // Each file's share of the bar is its share of the bytes.
  std::vector<double> sizes;
  double total = 0;
  for (const QString& path : paths) {
    sizes.push_back(static_cast<double>(std::max<qint64>(QFileInfo(path).size(), 1)));
    total += sizes.back();
  }
  const QString label =
      paths.size() == 1 ? QStringLiteral("Opening \"%1\"...").arg(QFileInfo(paths[0]).fileName())
                        : QStringLiteral("Opening %1 files...").arg(paths.size());
  TLongWork work(this, label, true, FLongWorkDelayMs);
  double before = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const QString& path = paths[static_cast<qsizetype>(i)];
    auto dataSet = std::make_unique<TDataSet>();
    const int result = FFileRoutines->ReadDataFile(
        path, *dataSet, nullptr, work.Part(before / total, (before + sizes[i]) / total));
    before += sizes[i];
    if (result == frCancelled || work.Cancelled()) return;  // this one and those after it
    if (result != frDone) {
      dataSet->FreeSamples();
      continue;
    }
    dataSet->FilePath = path;
    opened(std::move(dataSet), path);
  }
}

void TfrmMain::LoadDataFile(bool withScale, const QString& fileName) {
  ReadDataFiles({fileName}, [&](std::unique_ptr<TDataSet> dataSet, const QString& path) {
    AddOpenedDataSet(std::move(dataSet), withScale, false);
    NoteRecentFile(path);
  });
}

void TfrmMain::AddDataFile(const QString& fileName) {
  ReadDataFiles({fileName}, [&](std::unique_ptr<TDataSet> dataSet, const QString& path) {
    AddOpenedDataSet(std::move(dataSet), false, true);
    NoteRecentFile(path);
  });
}

// ---- Recently opened files ----

QStringList TfrmMain::RecentFiles() const {
  const TRegistryStore store(FSettingsFile);
  QStringList files;
  for (int i = 1; i <= kRecentFileCount; ++i) {
    const QString path = store.ReadString(QStringLiteral("RecentFile%1").arg(i));
    if (!path.isEmpty()) files << path;
  }
  return files;
}

void TfrmMain::NoteRecentFile(const QString& path) {
  QStringList files = RecentFiles();
  const QString full = QFileInfo(path).absoluteFilePath();
  files.removeAll(full);
  files.prepend(full);
  TRegistryStore store(FSettingsFile);
  for (int i = 1; i <= kRecentFileCount; ++i) {
    store.WriteString(QStringLiteral("RecentFile%1").arg(i),
                      i <= files.size() ? files[i - 1] : QString());
  }
  store.Flush();
}

void TfrmMain::FillRecentMenu() {
  mnuRecent->clear();
  const QStringList files = RecentFiles();
  for (int i = 0; i < files.size(); ++i) {
    // "&1 run.qmd", the whole path as its tip.
    QAction* a = mnuRecent->addAction(
        QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(files[i]).fileName()));
    a->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
    a->setToolTip(files[i]);
    a->setStatusTip(files[i]);
    connect(a, &QAction::triggered, this, [this, path = files[i]] { AddDataFile(path); });
  }
  if (files.isEmpty()) mnuRecent->addAction(QStringLiteral("(none)"))->setEnabled(false);
}

// ---- Dropped files ----

namespace {

bool IsDataFileName(const QString& path) {
  return QFileInfo(path).suffix().compare(QLatin1String("qmd"), Qt::CaseInsensitive) == 0;
}

}  // namespace

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
  QStringList opened, refused;
  for (const QUrl& url : event->mimeData()->urls()) {
    const QString path = url.toLocalFile();
    if (!path.isEmpty() && IsDataFileName(path) && QFileInfo(path).isFile()) {
      opened << path;
    } else {
      refused << (path.isEmpty() ? url.toDisplayString() : QFileInfo(path).fileName());
    }
  }
  event->acceptProposedAction();
  // A file that cannot be read has been reported by the file routines.
  ReadDataFiles(opened, [&](std::unique_ptr<TDataSet> dataSet, const QString& path) {
    AddOpenedDataSet(std::move(dataSet), true, true);
    NoteRecentFile(path);
  });
  if (!refused.isEmpty()) {
    TMessage box;
    box.Caption = QStringLiteral("Not a data file");
    box.Text = QStringLiteral(
                   "Only Grendalux data files (.qmd) can be opened by dropping them "
                   "on the window. Not opened:\n") +
               refused.join(QLatin1Char('\n'));
    box.Icon = TMsgIcon::Warning;
    box.Buttons = TMsgButtons::Ok;
    box.Owned = true;
    FMessages->Show(box);
  }
}

// ---- Save ----

void TfrmMain::SaveBinaryDataClick(bool askName) {
  int index = SelectedDataSetIndex();
  if (index < 0) {
    if (lbDataSets->count() != 1) {
      FMessages->Show(NoGraphSelected());
      return;
    }
    index = 0;
    lbDataSets->setCurrentRow(0);
    if (DoSimpleDataSave(0, !askName) != frDone) return;
  } else {
    if (!lbDataSets->DataSet(index)) return;
    if (DoSimpleDataSave(index, !askName) != frDone) return;
  }
  TDataSet* d = lbDataSets->DataSet(index);
  FDataSets->SetText(index, d->Name());
  setWindowTitle(ActiveCaption(lbDataSets->Text(index)));
}

int TfrmMain::DoSimpleDataSave(int index, bool toOwnFile) {
  TDataSet* d = lbDataSets->DataSet(index);
  if (index == -1 || !d) return frNothingToDo;
  TDataSetRecord& rec = d->Rec;
  StoreSavedScale(FChannelGraphs.Scale(), rec.LastTime, rec.SavedScale);
  for (int g = 0; g < kBasicGraphCount; ++g) {
    rec.LineColors[g] = DataSetCurveColor(g, index);
    // The data set's own style: the heavier lines of the recording and of the selection
    // say what the list does now, not how the curve looks when opened again.
    const int style = DataSetCurveStyle(g, index);
    if (!IsStateLineStyle(style)) rec.LineStyles[g] = style;
    if (IsStateLineStyle(rec.LineStyles[g])) rec.LineStyles[g] = kLineNormal;
  }
  // Into its own file when asked to and it has one; where that fails (said so), or for a new
  // name, the save dialog.
  QString path = toOwnFile ? d->FilePath : QString();
  int result = path.isEmpty() ? frFailed : FFileRoutines->WriteDataFile(*d, path);
  if (result != frDone) result = FDataFileDialogs->SaveDataFileAs(*d, &path);
  if (result == frDone) {
    d->FilePath = path;
    NoteRecentFile(path);
    FDataSets->SetModified(d, false);
    // The data set is safe in its file now, so its recording journal goes.
    FMeter->Session().FinishJournal(d);
  }
  return result;
}

// ---- Remove ----

void TfrmMain::btnRemoveClick() {
  const int index = SelectedDataSetIndex();
  TDataSet* d = lbDataSets->DataSet(index);
  if (index >= 0 && d) {
    bool remove = true;
    if (d->Modified) {
      TMessage question;
      question.Caption = QStringLiteral("Unsaved graph");
      question.Text = QStringLiteral("Do you wish to save \"%1\" ?").arg(lbDataSets->Text(index));
      question.Icon = TMsgIcon::Question;
      question.Buttons = TMsgButtons::YesNoCancel;
      question.Owned = true;
      switch (FMessages->Show(question)) {
        case TMsgResult::Yes:
          remove = DoSimpleDataSave(index) == frDone;
          break;
        case TMsgResult::No:
          remove = true;
          break;
        default:
          remove = false;
          break;
      }
    }
    if (remove) {
      // The step table lets go of the data set first; its bands go with it.
      if (dckStepTable && dckStepTable->DataSet() == d) dckStepTable->ShowDataSet(nullptr);
      const int points = GraphPoints();
      const bool shownOnCustomPage = d == FCustomGraphSource;
      FMeter->Session().FinishJournal(d);  // saved or discarded by the user's answer
      lbDataSets->DeleteEntry(index);
      if (shownOnCustomPage) ClearCustomGraph();
      lbDataSets->clearSelection();
      lbDataSets->setCurrentRow(-1);
      InitGraph(lbDataSets->count(), points, 0.0f, true);
      ReloadGraphData();
      setWindowTitle(QLatin1String(kMainCaption));
      UpdateMinMax(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
  }
  RedrawVisibleGraph();
}

// ---- Text export ----

void TfrmMain::SaveAsText1Click() {
  const int index = SelectedDataSetIndex();
  if (index < 0) {
    FMessages->Show(NoGraphSelected());
    return;
  }
  TDataSet* d = lbDataSets->DataSet(index);
  if (!d) return;
  TfrmSaveAsText dialog(*FFileDialogs, *FMessages, this);
  dialog.move(pos() + QPoint(100, 50));
  if (ExecDialog(dialog) == QDialog::Accepted) {
    const QString fileName = dialog.edtFN->text();
    // Cancel loses nothing: the text is written beside the file and renamed only when whole.
    TLongWork work(this, QStringLiteral("Exporting \"%1\" as text...").arg(d->Name()), true,
                   FLongWorkDelayMs);
    (void)FFileRoutines->WriteTextFile(*d, fileName, dialog.Delimiter, work.Hook());
  }
}

// ---- The data set list ----

void TfrmMain::SetActiveDataSet(int index, bool selectInList) {
  if (FMeter->Session().Recording()) return;
  SetAllCurveStyles(kLineNormal);
  TDataSet* d = lbDataSets->DataSet(index);
  if (!d) {
    setWindowTitle(QLatin1String(kMainCaption));
    UpdateMinMax(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (index >= 0 && index < lbDataSets->count()) {
      SetCustomPageCaption(QStringLiteral("No Graph Selected"));
    }
  } else {
    const QString text = lbDataSets->Text(index);
    SetCustomPageCaption(text);
    setWindowTitle(ActiveCaption(text));
    SetDataSetCurveStyle(index, kLineSelected);
    UpdateMinMax(d->Rec.Stats);
    LoadCustomGraphData(index);
  }
  if (selectInList) {
    if (index >= 0 && index < lbDataSets->count()) {
      lbDataSets->setCurrentRow(index);
    } else {
      lbDataSets->clearSelection();
      lbDataSets->setCurrentRow(-1);
    }
  }
  RedrawVisibleGraph();
}

void TfrmMain::EditDetailsClick() {
  const int index = SelectedDataSetIndex();
  TDataSet* d = lbDataSets->DataSet(index);
  if (index < 0 || !d) return;
  if (frmDetailsDialog->EditDetails(d->Rec) != QDialog::Accepted) return;
  FDataSets->SetModified(d);
  FMeter->Session().UpdateJournal(d);  // a recovered recording comes back under its new name
  const QString name = d->Name();
  FDataSets->SetText(index, name);
  setWindowTitle(ActiveCaption(name));
  // The entry is the active data set, so the Custom page carries its name.
  SetCustomPageCaption(name);
  SetDataSetCurveLook(index, d->Rec.LineColors[0], name);
  RedrawVisibleGraph();
}

void TfrmMain::lbDataSetsKeyDown(QKeyEvent* event) {
  const int selection = SelectedDataSetIndex();
  switch (event->key()) {
    case Qt::Key_Escape:
      if (VisibleGraphZoomed()) {
        UndoVisibleGraphZoom();
      } else {
        SetActiveDataSet(-1, true);
      }
      break;
    case Qt::Key_Up:
      SetActiveDataSet(std::max(selection - 1, 0), false);
      break;
    case Qt::Key_Down:
      SetActiveDataSet(std::min(selection + 1, lbDataSets->count() - 1), false);
      break;
    case Qt::Key_Delete:
      btnRemoveClick();
      break;
    default:
      break;
  }
}

void TfrmMain::lbDataSetsDrawItem(QPainter* canvas, int index, const QRect& rect,
                                  QStyle::State state) {
  const TDataSet* d = lbDataSets->DataSet(index);
  const unsigned color = d ? d->Rec.LineColors[0] : 0;
  const bool selected = state.testFlag(QStyle::State_Selected);
  const bool enabled = state.testFlag(QStyle::State_Enabled) && lbDataSets->isEnabled();
  const TItemLook look = DataSetItemLook(color, selected, enabled);
  canvas->fillRect(rect, look.Fill);
  canvas->setPen(look.Text);
  canvas->setFont(lbDataSets->font());
  canvas->drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   lbDataSets->Text(index));
  if (state.testFlag(QStyle::State_HasFocus) && lbDataSets->hasFocus()) {
    // Keyboard users need to see where they are.
    canvas->setPen(QPen(look.Text, 1, Qt::DotLine));
    canvas->drawRect(rect.adjusted(0, 0, -1, -1));
  }
}

void TfrmMain::lbDataSetsMouseDown(QMouseEvent* event) {
  const QModelIndex at = lbDataSets->indexAt(event->position().toPoint());
  const int index = at.isValid() ? at.row() : -1;
  if (index >= 0) {
    lbDataSets->setCurrentRow(index);
  } else {
    lbDataSets->clearSelection();
    lbDataSets->setCurrentRow(-1);
  }
  SetActiveDataSet(index, true);
}

}  // namespace grendalux
