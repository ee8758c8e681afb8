// The visible graph on paper, in picture files, on the clipboard and full screen, and the
// customization of a graph's look.

#include "app/CustomGraphDialogs.h"
#include "app/DataSetList.h"
#include "app/MainWindow.h"
#include "graph/GraphDialogs.h"
#include "graph/GraphPictures.h"
#include "model/DataSet.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTabWidget>

namespace grendalux {

// Sends the visible graph to a print preview, a picture file, the clipboard or a full-screen view,
// and opens the dialog that changes a graph's look. The export, customize and full-screen windows
// are created once here and reused, so each command hands over its graph before showing one. A
// graph's CustomizeDlg signal leads to CustomizeDialogEvent, which saves the look, marks the
// listed data sets modified and redraws. This has to run after the graphs exist, and after the
// custom graph's set-up window if there is to be one.
void TfrmMain::CreateOutputDialogs() {
  frmGraphExport = new TfrmGraphExport(this);
  frmGraphCustomize = new TfrmGraphCustomize(this);
  frmGraphFullScreen = new TfrmGraphFullScreen(this);
  // The graphs whose look the Graph menu and the custom graph's set-up can change.
  for (int page : {0, 1, 2, 3, 4, kCustomGraph}) {
    connect(FGraphs[static_cast<std::size_t>(page)], &PESGraph::CustomizeDlg, this,
            [this] { CustomizeDialogEvent(); });
  }
  if (frmCustomGraphSetup) {
    // Customizing from the set-up window puts another dialog in front, so the set-up window is
    // raised and activated again when that call returns.
    frmCustomGraphSetup->OnCustomize = [this](PESGraph& graph) {
      OpenCustomizeDialog(&graph);
      frmCustomGraphSetup->raise();
      frmCustomGraphSetup->activateWindow();
    };
  }
}

void TfrmMain::Print1Click() {
  PESGraph* graph = VisibleGraph();
  // Declared before the preview, which holds a pointer to it, so the printer is destroyed last.
  // The preview can emit paintRequested repeatedly, for instance after a page setup change, and
  // the graph is drawn anew each time.
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  printer.setDocName(graph->MainTitle());
  QPrintPreviewDialog preview(&printer, this);
  preview.setObjectName(QStringLiteral("dlgPrintPreview"));
  connect(&preview, &QPrintPreviewDialog::paintRequested, this,
          [graph](QPrinter* target) { PrintGraph(*graph, *target); });
  ExecDialog(preview);
}

void TfrmMain::Export1Click() {
  PESGraph* graph = VisibleGraph();
  frmGraphExport->SetJpegAllowed(graph->Options().AllowJpegOutput);
  if (ExecDialog(*frmGraphExport) != QDialog::Accepted) return;
  const TGraphPictureFormat format = frmGraphExport->Format();
  const QString suffix = GraphPictureSuffix(format);
  TFileDialogRequest request;
  request.Caption = QStringLiteral("Export Graph");
  request.InitialFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  request.FileName = graph->MainTitle() + QLatin1Char('.') + suffix;
  request.Filter = frmGraphExport->FileFilter();
  const std::optional<QString> chosen = FileDialogs().GetSaveFileName(request);
  if (!chosen || chosen->isEmpty()) return;
  QString fileName = *chosen;
  // Only a name without a suffix gets one. A typed suffix of another kind stays, and the format
  // passed on is still the one picked in the export dialog, not one read from the name.
  if (QFileInfo(fileName).suffix().isEmpty()) fileName += QLatin1Char('.') + suffix;
  QString failure;
  if (!WriteGraphPicture(*graph, fileName, format, frmGraphExport->PictureWidth(),
                         frmGraphExport->PictureHeight(), &failure)) {
    Messages().Show({QStringLiteral("Export Graph"), failure.left(1).toUpper() + failure.mid(1),
                     TMsgIcon::Error, TMsgButtons::Ok, true});
  }
}

void TfrmMain::btnCopyToClipboardClick() {
  PESGraph* graph = VisibleGraph();
  QApplication::clipboard()->setImage(GraphBitmap(*graph, graph->width(), graph->height()));
  // Nothing else shows that it worked.
  FStatusBar->SetText(1, QStringLiteral("Graph copied to the clipboard"));
}

void TfrmMain::btnToolBarFullScreenClick() {
  // Noted before the graph is handed to the full-screen view, because SetGraphPageWidget needs the
  // page it came from. With no current tab the index is -1, which becomes page 0.
  const int page = std::max(0, onbGraph->currentIndex());
  PESGraph* graph = VisibleGraph();
  frmGraphFullScreen->Hold(graph);
  ExecDialog(*frmGraphFullScreen);
  // Back on its page, whatever closed the view.
  if (PESGraph* back = frmGraphFullScreen->Release()) {
    SetGraphPageWidget(page, back);
    back->show();
  }
  RedrawVisibleGraph();
}

void TfrmMain::OpenCustomizeDialog(PESGraph* graph) {
  if (!graph) return;
  // One dialog serves every graph, so it must be pointed at this one before it is shown.
  frmGraphCustomize->SetGraph(graph);
  ExecDialog(*frmGraphCustomize);
}

// These five menu handlers each name a fixed graph, so the one customized need not be the one on
// screen.
void TfrmMain::Voltage1Click() { OpenCustomizeDialog(pesVoltage); }
void TfrmMain::Current1Click() { OpenCustomizeDialog(pesCurrent); }
void TfrmMain::Watts1Click() { OpenCustomizeDialog(pesWatts); }
void TfrmMain::AmpHours1Click() { OpenCustomizeDialog(pesAmpHours); }
void TfrmMain::WattHours1Click() { OpenCustomizeDialog(pesWattHours); }

void TfrmMain::CustomizeDialogEvent() {
  SaveGraphState();
  // Saving reads the curves' colours and styles back from the graphs.
  for (int i = 0; i < lbDataSets->count(); ++i) {
    FDataSets->SetModified(lbDataSets->DataSet(i));
  }
  // Annotations follow each graph's foreground colour.
  for (int g = 0; g < kChannelGraphCount; ++g) {
    PESGraph* graph = FGraphs[static_cast<std::size_t>(g)];
    graph->SetAllGraphAnnotationColors(graph->GraphForeColor());
  }
  RedrawVisibleGraph();
}

}  // namespace grendalux
