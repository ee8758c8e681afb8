// Analysis over a time range: the range marked on the graphs (shared by every time graph
// and typed in the From/To fields), the statistics panel below the graphs, and the XY view.

#include "app/DataSetList.h"
#include "app/MainWindow.h"
#include "app/ResultsController.h"
#include "app/SaveAsTextDialog.h"
#include "app/StatisticsPanel.h"
#include "app/StepTablePanel.h"
#include "core/NumberFormat.h"
#include "files/DataFile.h"
#include "graph/PESGraph.h"
#include "model/DataSet.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace grendalux {
namespace {

// The XY view follows a recording at most this often.
constexpr int kXYFollowMs = 500;

// The channels the XY view offers, in the order of its lists.
constexpr TXYChannel kXYChannels[] = {
    TXYChannel::Volts,     TXYChannel::Amps,         TXYChannel::Watts, TXYChannel::AmpHours,
    TXYChannel::WattHours, TXYChannel::RPM,          TXYChannel::Temp1, TXYChannel::Temp2,
    TXYChannel::Thrust,    TXYChannel::GramsPerWatt, TXYChannel::Time};

// The graphs whose X is time: the eight channel graphs and the custom graph.
constexpr int kTimeGraphCount = kGraphPageCount;

// Both texts are set because these actions sit in the toolbar and in the Analysis menu: the button
// shows the tooltip, while the status tip goes to the status bar.
void Hint(QAction* action, const QString& text) {
  action->setToolTip(text);
  action->setStatusTip(text);
}

TMessage NoDataSetSelected() {
  TMessage m;
  m.Caption = QStringLiteral("No graph selected");
  m.Text = QStringLiteral("Highlight a graph to be exported,\rthen click \"Export range...\".");
  m.Icon = TMsgIcon::Information;
  m.Owned = false;
  return m;
}

// A number typed in the user's format (a point is taken too); nullopt when it is none.
std::optional<double> ParseSeconds(const QString& text) {
  // The user's locale is tried first and the C locale only when that fails. With a decimal comma,
  // "1,5" passes the first try and "1.5" the second; both give 1.5. The text "inf" or "nan" can
  // parse as a number, so the finite check turns it away before it can become a range.
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  double v = QLocale().toDouble(t, &ok);
  if (!ok) v = QLocale::c().toDouble(t, &ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

// The order matters. The statistics step puts its action on the toolbar and reuses btnRange and
// btnClearRange in the menu, and the wiring needs the boxes of the XY page. The time graphs, the
// tab widget, the Help menu and FTimeRange must exist before this runs.
void TfrmMain::BuildAnalysis() {
  BuildAnalysisToolBar();
  BuildStatisticsPanel();
  BuildXYPage();
  WireAnalysis();
  // Every change of the range arrives here, whether it was dragged on a graph, typed or cleared,
  // so the views are updated in one place.
  connect(FTimeRange, &TTimeRange::Changed, this, &TfrmMain::TimeRangeChanged);
}

void TfrmMain::BuildAnalysisToolBar() {
  addToolBarBreak(Qt::TopToolBarArea);
  tbAnalysis = new QToolBar(QStringLiteral("Analysis"), this);
  tbAnalysis->setObjectName(QStringLiteral("tbAnalysis"));
  tbAnalysis->setMovable(false);
  tbAnalysis->setFloatable(false);
  // With its toggle action disabled, the toolbar cannot be hidden from the main window's context
  // menu.
  tbAnalysis->toggleViewAction()->setEnabled(false);
  addToolBar(Qt::TopToolBarArea, tbAnalysis);
  auto* label = new QLabel(QStringLiteral("Analysis"), tbAnalysis);
  label->setContentsMargins(2, 0, 4, 0);
  tbAnalysis->addWidget(label);
  btnRange = tbAnalysis->addAction(QStringLiteral("Range"));
  btnRange->setObjectName(QStringLiteral("btnRange"));
  btnRange->setCheckable(true);
  Hint(btnRange, QStringLiteral("Drag on a graph to mark a time range (or drag with Shift held)"));
  tbAnalysis->addWidget(new QLabel(QStringLiteral(" From "), tbAnalysis));
  edtRangeFrom = new QLineEdit(tbAnalysis);
  edtRangeFrom->setObjectName(QStringLiteral("edtRangeFrom"));
  tbAnalysis->addWidget(edtRangeFrom);
  tbAnalysis->addWidget(new QLabel(QStringLiteral(" To "), tbAnalysis));
  edtRangeTo = new QLineEdit(tbAnalysis);
  edtRangeTo->setObjectName(QStringLiteral("edtRangeTo"));
  tbAnalysis->addWidget(edtRangeTo);
  tbAnalysis->addWidget(new QLabel(QStringLiteral(" s "), tbAnalysis));
  for (QLineEdit* edit : {edtRangeFrom, edtRangeTo}) {
    edit->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000.000")));
    edit->setToolTip(QStringLiteral("Seconds into the recordings; Enter sets the range"));
    // editingFinished comes on Enter and also when the field loses the focus, so RangeFieldsEdited
    // must cope with text that nobody changed.
    connect(edit, &QLineEdit::editingFinished, this, [this] { RangeFieldsEdited(); });
  }
  btnClearRange = tbAnalysis->addAction(QStringLiteral("Clear"));
  btnClearRange->setObjectName(QStringLiteral("btnClearRange"));
  Hint(btnClearRange, QStringLiteral("Clear the time range (Escape on a graph)"));
  btnClearRange->setEnabled(false);
  tbAnalysis->addSeparator();
}

void TfrmMain::BuildStatisticsPanel() {
  pnlStatistics = new TStatisticsPanel(this);
  pnlStatistics->setObjectName(QStringLiteral("pnlStatistics"));
  dckStatistics = new QDockWidget(QStringLiteral("Statistics"), this);
  dckStatistics->setObjectName(QStringLiteral("dckStatistics"));
  dckStatistics->setAllowedAreas(Qt::BottomDockWidgetArea);
  // Closable only: the panel can be neither dragged elsewhere nor floated.
  dckStatistics->setFeatures(QDockWidget::DockWidgetClosable);
  dckStatistics->setWidget(pnlStatistics);
  addDockWidget(Qt::BottomDockWidgetArea, dckStatistics);
  // Above one another, not side by side: together they would be wider than the graphs.
  if (dckStepTable) splitDockWidget(dckStatistics, dckStepTable, Qt::Vertical);
  dckStatistics->hide();
  // The dock's own toggle action serves as the button, so its check mark follows the dock even
  // when the dock is closed by its title bar.
  btnStatistics = dckStatistics->toggleViewAction();
  btnStatistics->setObjectName(QStringLiteral("btnStatistics"));
  btnStatistics->setText(QStringLiteral("Statistics"));
  Hint(btnStatistics,
       QStringLiteral("Show or hide the statistics of each data set over the range"));
  tbAnalysis->addAction(btnStatistics);
  // The panel takes its room from the graphs (the displays beside them keep the window's
  // height), never from the screen: the window keeps its size.
  connect(dckStatistics, &QDockWidget::visibilityChanged, this, [this](bool shown) {
    // Rows are not kept up while the dock is hidden, so they are filled in when it appears.
    if (shown) RefreshStatistics();
  });
  connect(pnlStatistics, &TStatisticsPanel::ExportRange, this, [this] { ExportRangeClick(); });

  // The Analysis menu.
  mnuAnalysis = new QMenu(QStringLiteral("&Analysis"), this);
  mnuAnalysis->setObjectName(QStringLiteral("Analysis1"));
  menuBar()->insertMenu(mnuHelp->menuAction(), mnuAnalysis);
  mnuAnalysis->addAction(btnRange);
  mnuAnalysis->addAction(btnClearRange);
  mnuAnalysis->addSeparator();
  mnuAnalysis->addAction(btnStatistics);
  XYView1 = mnuAnalysis->addAction(QStringLiteral("&XY View"));
  XYView1->setObjectName(QStringLiteral("XYView1"));
  connect(XYView1, &QAction::triggered, this, [this] { onbGraph->setCurrentIndex(kXYGraph); });
}

void TfrmMain::BuildXYPage() {
  // The channel choice above the graph.
  auto* page = new QWidget(onbGraph);
  page->setObjectName(QStringLiteral("tabGraphXY"));
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  pageLayout->setSpacing(2);
  auto* choice = new QHBoxLayout;
  choice->setContentsMargins(4, 2, 4, 0);
  cmbXYChannelX = new QComboBox(page);
  cmbXYChannelX->setObjectName(QStringLiteral("cmbXYChannelX"));
  cmbXYChannelY = new QComboBox(page);
  cmbXYChannelY->setObjectName(QStringLiteral("cmbXYChannelY"));
  for (QComboBox* box : {cmbXYChannelX, cmbXYChannelY}) {
    // Each entry carries the channel's key as its data. Choices are read, stored and found again
    // by that key, so the order and the labels of the list can change without upsetting saved
    // settings.
    for (const TXYChannel c : kXYChannels)
      box->addItem(XYChannelLabel(c), QString::fromLatin1(XYChannelKey(c)));
  }
  chkXYJoined = new QCheckBox(QStringLiteral("Join points"), page);
  chkXYJoined->setObjectName(QStringLiteral("chkXYJoined"));
  chkXYSteps = new QCheckBox(QStringLiteral("Steps"), page);
  chkXYSteps->setObjectName(QStringLiteral("chkXYSteps"));
  chkXYSteps->setToolTip(
      QStringLiteral("Each data set's steps (as in the step table), joined in step order"));
  btnXYCustomize = new QPushButton(QStringLiteral("Customize..."), page);
  btnXYCustomize->setObjectName(QStringLiteral("btnXYCustomize"));
  choice->addWidget(new QLabel(QStringLiteral("X"), page));
  choice->addWidget(cmbXYChannelX);
  choice->addSpacing(8);
  choice->addWidget(new QLabel(QStringLiteral("Y"), page));
  choice->addWidget(cmbXYChannelY);
  choice->addSpacing(8);
  choice->addWidget(chkXYJoined);
  choice->addWidget(chkXYSteps);
  choice->addStretch(1);
  choice->addWidget(btnXYCustomize);
  pageLayout->addLayout(choice);
  // The graph's own container, as the other pages have: full screen takes the graph from
  // it and gives it back.
  auto* holder = new QWidget(page);
  holder->setObjectName(QStringLiteral("tabGraph%1").arg(kXYGraph));
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  pageLayout->addWidget(holder, 1);
  FGraphPages[kXYGraph] = holder;
  // The tab index is also the graph index: other methods compare currentIndex() with kXYGraph.
  // This tab therefore has to land at that position, after the pages added before it.
  onbGraph->addTab(page, QStringLiteral("XY"));

  pesXYGraph = new PESGraph(holder);
  pesXYGraph->setObjectName(QStringLiteral("pesXYGraph"));
  // X is a channel here, not necessarily time, so no range can be marked on this graph. The shared
  // range still applies, as ReloadXYGraph hands its limits to LoadXYGraph.
  pesXYGraph->SetAllowTimeRange(false);
  pesXYGraph->SetAllowZooming(sgHorzPlusVertZooming);
  pesXYGraph->SetAllowDataHotSpots(false);
  pesXYGraph->SetGridLineControl(sgGridBoth);
  pesXYGraph->Options().AllowJpegOutput = true;
  SetGraphPageWidget(kXYGraph, pesXYGraph);
  FGraphs[kXYGraph] = pesXYGraph;
  // Needs the boxes above already filled, and has to come before the load below, which takes
  // FXYChoice.
  LoadXYChoice();
  LoadXYGraph(*pesXYGraph, {}, FXYChoice);
  // With no sources loaded there is nothing to fit, so the empty graph starts with both axes from
  // 0 to 1.
  pesXYGraph->SetManualMinX(0);
  pesXYGraph->SetManualMaxX(1);
  pesXYGraph->SetManualMinY(0);
  pesXYGraph->SetManualMaxY(1);

  tmrXYReload = new QTimer(this);
  tmrXYReload->setSingleShot(true);
  tmrXYReload->setInterval(kXYFollowMs);
  // Passing false asks for no new fit, so following a recording does not by itself rescale the
  // view.
  connect(tmrXYReload, &QTimer::timeout, this, [this] { ReloadXYGraph(false); });
}

// Runs after BuildXYPage on purpose. Adding the first entry to an empty combo box moves its index
// from -1 to 0, which would run XYChoiceChanged and save a half-built choice if the boxes were
// already connected. The time graphs are used without a null check, so all of them must exist.
void TfrmMain::WireAnalysis() {
  connect(btnRange, &QAction::toggled, this, [this](bool on) {
    for (int g = 0; g < kTimeGraphCount; ++g)
      FGraphs[static_cast<std::size_t>(g)]->SetRangeMarking(on);
  });
  connect(btnClearRange, &QAction::triggered, this, [this] { ClearTimeRange(); });
  for (int g = 0; g < kTimeGraphCount; ++g) {
    PESGraph* graph = FGraphs[static_cast<std::size_t>(g)];
    // The graph reports to the shared range rather than to the other graphs; TimeRangeChanged then
    // passes the new limits to all time graphs, this one included.
    connect(graph, &PESGraph::TimeRangeChanged, this,
            [this](double from, double to) { SetTimeRange(from, to); });
    connect(graph, &PESGraph::TimeRangeCleared, this, [this] { ClearTimeRange(); });
  }
  for (QComboBox* box : {cmbXYChannelX, cmbXYChannelY}) {
    connect(box, &QComboBox::currentIndexChanged, this, [this] { XYChoiceChanged(); });
  }
  connect(chkXYJoined, &QCheckBox::toggled, this, [this] { XYChoiceChanged(); });
  // Steps is not part of FXYChoice and is not saved; toggling it only reloads, with a new fit
  // because the points are different ones.
  connect(chkXYSteps, &QCheckBox::toggled, this, [this] { ReloadXYGraph(true); });
  connect(btnXYCustomize, &QPushButton::clicked, this, [this] { OpenCustomizeDialog(pesXYGraph); });
  connect(pesXYGraph, &PESGraph::CustomizeDlg, this, [this] {
    // The dialog may have joined the points or parted them (steps are always joined).
    const bool joined = pesXYGraph->PlottingMethod() != sgPoint;
    // With Steps on, the load was given Joined as true whatever the user chose. Taking the graph's
    // method over then would tick "Join points" and save it, though the user had left it off.
    if (joined != FXYChoice.Joined && !chkXYSteps->isChecked()) {
      FXYChoice.Joined = joined;
      // Without the blocker, ticking the box would run XYChoiceChanged, which reloads and refits
      // the graph just after the dialog.
      const QSignalBlocker block(chkXYJoined);
      chkXYJoined->setChecked(joined);
      SaveXYChoice();
    }
    SaveGraphState();
  });
  connect(pesXYGraph, &QCustomPlot::mouseMove, this,
          [this](QMouseEvent* event) { pesXYGraphMouseMove(event); });
  connect(pesXYGraph, &PESGraph::DoubleClicked, this, [this] { pesXYGraph->UndoZoom(); });
  connect(onbGraph, &QTabWidget::currentChanged, this, [this](int index) {
    // Changes that came while another tab was in front were only noted by ReloadXYGraph; they are
    // loaded now, with the fit if one was asked for meanwhile.
    if (index == kXYGraph && FXYStale) ReloadXYGraph(FXYFitPending);
  });
}

// ---- The time range ----

void TfrmMain::SetTimeRange(double from, double to) { FTimeRange->Set(from, to); }

// Like SetTimeRange, this touches only the shared range. Graphs, fields, statistics and the XY
// view follow through its Changed signal.
void TfrmMain::ClearTimeRange() { FTimeRange->Clear(); }

void TfrmMain::TimeRangeChanged() {
  ApplyTimeRangeToGraphs();
  if (FTimeRange->On()) {
    // Setting the text by code does not emit editingFinished, so filling the fields does not lead
    // back into RangeFieldsEdited.
    edtRangeFrom->setText(FormatFixed(FTimeRange->From(), 3));
    edtRangeTo->setText(FormatFixed(FTimeRange->To(), 3));
  } else {
    edtRangeFrom->clear();
    edtRangeTo->clear();
  }
  btnClearRange->setEnabled(FTimeRange->On());
  RefreshStatistics();
  // The range changes which points are drawn, but no fit is requested, so a zoomed view stays
  // where it is.
  ReloadXYGraph(false);
}

void TfrmMain::ApplyTimeRangeToGraphs() {
  for (int g = 0; g < kTimeGraphCount; ++g) {
    PESGraph* graph = FGraphs[static_cast<std::size_t>(g)];
    if (!graph) continue;
    if (FTimeRange->On()) {
      graph->SetTimeRange(FTimeRange->From(), FTimeRange->To());
    } else {
      graph->ClearTimeRange();
    }
  }
}

void TfrmMain::RangeFieldsEdited() {
  const QString fromText = edtRangeFrom->text().trimmed();
  const QString toText = edtRangeTo->text().trimmed();
  // Emptying both fields clears the range. When no range is on there is nothing to clear, as when
  // the focus merely leaves an empty field.
  if (fromText.isEmpty() && toText.isEmpty()) {
    if (FTimeRange->On()) ClearTimeRange();
    return;
  }
  // Text that is no number counts as missing, so the range in force and the typed text both stay
  // as they are.
  const std::optional<double> from = ParseSeconds(fromText);
  const std::optional<double> to = ParseSeconds(toText);
  // Half a range waits for its other half.
  if (!from || !to) return;
  // Leaving a field without editing it ends here; otherwise the same range would be set once more.
  if (FTimeRange->Is(*from, *to)) return;
  SetTimeRange(*from, *to);
}

// ---- Statistics ----

void TfrmMain::RefreshStatistics() {
  if (!pnlStatistics) return;
  const double from = FTimeRange->FromOrStart();
  const double to = FTimeRange->ToOrEnd();
  // Set before the visibility check, so the range text is current even while the rows are not.
  pnlStatistics->SetRangeText(
      FTimeRange->On()
          ? QStringLiteral("From %1 s to %2 s")
                .arg(FormatFixed(FTimeRange->From(), 3), FormatFixed(FTimeRange->To(), 3))
          : QStringLiteral("Whole data sets (no range marked)"));
  // Hidden, it waits until it is shown.
  if (!dckStatistics->isVisible()) return;
  // Row i of the panel is entry i of the data set list, and RefreshRecordingStatistics relies on
  // that. An entry without a data set still gets its row, in black with empty statistics, so that
  // the numbering holds.
  pnlStatistics->SetRowCount(lbDataSets->count());
  for (int i = 0; i < lbDataSets->count(); ++i) {
    const TDataSet* d = lbDataSets->DataSet(i);
    const TRangeStats stats = d ? FDataSets->RangeIndexOf(*d).Stats(from, to) : TRangeStats{};
    const QColor color = d ? ColorFromRef(d->Rec.LineColors[0]) : QColor(Qt::black);
    pnlStatistics->SetRow(i, lbDataSets->Text(i), color, stats);
  }
}

// Updates one row instead of all of them while a recording grows. It does nothing when no
// recording set exists or the dock is hidden.
void TfrmMain::RefreshRecordingStatistics() {
  const TDataSet* recording = FMeter->Session().RecordingSet();
  if (!recording || !dckStatistics->isVisible()) return;
  const int row = lbDataSets->IndexOf(recording);
  // The rows can lag behind the list: with three sets listed and two rows in the panel, the
  // recording at index 2 has no row yet, so the whole panel is rebuilt.
  if (row < 0 || row >= pnlStatistics->RowCount()) {
    RefreshStatistics();
    return;
  }
  const double from = FTimeRange->FromOrStart();
  const double to = FTimeRange->ToOrEnd();
  pnlStatistics->SetRow(row, lbDataSets->Text(row), ColorFromRef(recording->Rec.LineColors[0]),
                        FDataSets->RangeIndexOf(*recording).Stats(from, to));
}

void TfrmMain::ExportRangeClick() {
  const int index = SelectedDataSetIndex();
  // A negative index means that nothing is selected; it is caught here, before the list is asked.
  const TDataSet* d = index >= 0 ? lbDataSets->DataSet(index) : nullptr;
  if (!d) {
    FMessages->Show(NoDataSetSelected());
    return;
  }
  // The export works on a copy holding only the range, so the data set in the list is left alone.
  // Without a marked range the limits span the whole set.
  TDataSet part;
  const double from = FTimeRange->FromOrStart();
  const double to = FTimeRange->ToOrEnd();
  if (!CopyTimeRange(*d, from, to, part)) {
    FMessages->Show({QStringLiteral("Export range"),
                     QStringLiteral("There is not enough memory for the range."), TMsgIcon::Error,
                     TMsgButtons::Ok, true});
    return;
  }
  TfrmSaveAsText dialog(*FFileDialogs, *FMessages, this);
  dialog.move(pos() + QPoint(100, 50));
  if (ExecDialog(dialog) == QDialog::Accepted) {
    (void)FFileRoutines->WriteTextFile(part, dialog.edtFN->text(), dialog.Delimiter);
  }
}

// ---- The XY view ----

void TfrmMain::ReloadXYGraph(bool fit) {
  if (!pesXYGraph) return;
  // A requested fit is kept until it succeeds. If a fit is asked for while another tab is in front
  // and a plain reload follows, the later false does not cancel it.
  FXYFitPending = FXYFitPending || fit;
  if (onbGraph->currentIndex() != kXYGraph) {
    FXYStale = true;
    return;
  }
  FXYLoadedSets = lbDataSets->count();
  const bool steps = chkXYSteps->isChecked();
  // Cleared before the loop and not after it, since the sources keep the pointers that XYStepsOf
  // returns, and LoadXYGraph still reads them.
  FResults->ClearXYSteps();
  std::vector<TXYSource> sources;
  for (int i = 0; i < lbDataSets->count(); ++i) {
    const TDataSet* d = lbDataSets->DataSet(i);
    if (!d) continue;
    sources.push_back({&FDataSets->RangeIndexOf(*d), lbDataSets->Text(i), d->Rec.LineColors[0],
                       steps ? FResults->XYStepsOf(*d) : nullptr});
  }
  const double from = FTimeRange->FromOrStart();
  const double to = FTimeRange->ToOrEnd();
  // A copy, so that joining forced by Steps reaches the graph but not FXYChoice, which is what
  // gets saved.
  TXYChoice choice = FXYChoice;
  choice.Joined = choice.Joined || steps;  // steps are joined in their order
  LoadXYGraph(*pesXYGraph, sources, choice, from, to);
  // If the fit fails, the request stays pending and the next reload tries again.
  if (FXYFitPending && FitXYGraph(*pesXYGraph)) FXYFitPending = false;
  FXYStale = false;
  pesXYGraph->Redraw();
}

void TfrmMain::XYChoiceChanged() {
  // Reads the key stored with the selected entry; a box whose key names no channel counts as
  // Volts.
  const auto channel = [](const QComboBox* box) {
    return XYChannelFromKey(box->currentData().toString()).value_or(TXYChannel::Volts);
  };
  FXYChoice.X = channel(cmbXYChannelX);
  FXYChoice.Y = channel(cmbXYChannelY);
  FXYChoice.Joined = chkXYJoined->isChecked();
  SaveXYChoice();
  // Other channels mean other scales, so the old axis limits are not kept.
  ReloadXYGraph(true);
  SaveGraphState();
}

// A missing or unknown key falls back to RPM for X and Thrust for Y, and the points are not joined
// unless the settings say so.
void TfrmMain::LoadXYChoice() {
  const TRegistryStore store(FSettingsFile);
  const auto read = [&store](const char* name, TXYChannel fallback) {
    return XYChannelFromKey(store.ReadString(QLatin1String(name))).value_or(fallback);
  };
  FXYChoice.X = read("XYChannelX", TXYChannel::RPM);
  FXYChoice.Y = read("XYChannelY", TXYChannel::Thrust);
  FXYChoice.Joined = store.ReadInteger(QStringLiteral("XYJoined"), 0) != 0;
  // Were signals let through once the boxes are connected, setting X would run XYChoiceChanged
  // while the Y box still showed its old channel. That channel would replace the Y just loaded and
  // be saved.
  const QSignalBlocker blockX(cmbXYChannelX);
  const QSignalBlocker blockY(cmbXYChannelY);
  const QSignalBlocker blockJoined(chkXYJoined);
  cmbXYChannelX->setCurrentIndex(
      cmbXYChannelX->findData(QString::fromLatin1(XYChannelKey(FXYChoice.X))));
  cmbXYChannelY->setCurrentIndex(
      cmbXYChannelY->findData(QString::fromLatin1(XYChannelKey(FXYChoice.Y))));
  chkXYJoined->setChecked(FXYChoice.Joined);
}

// Channels are stored by key and Joined as 1 or 0, matching what LoadXYChoice reads. The Steps box
// is left out.
void TfrmMain::SaveXYChoice() const {
  TRegistryStore store(FSettingsFile);
  store.WriteString(QStringLiteral("XYChannelX"), QString::fromLatin1(XYChannelKey(FXYChoice.X)));
  store.WriteString(QStringLiteral("XYChannelY"), QString::fromLatin1(XYChannelKey(FXYChoice.Y)));
  store.WriteInteger(QStringLiteral("XYJoined"), FXYChoice.Joined ? 1 : 0);
  store.Flush();
}

void TfrmMain::pesXYGraphMouseMove(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!pesXYGraph->PlotRect().contains(at)) {
    FStatusBar->SetText(1, QString());
    return;
  }
  // The point under the pointer with its data set; elsewhere where the pointer is.
  int subset = -1, point = -1;
  if (pesXYGraph->DataPointAt(at, subset, point)) {
    FStatusBar->SetText(1, XYReadout(*pesXYGraph, subset, point, FXYChoice));
    return;
  }
  double x = 0, y = 0;
  // If the pixel cannot be converted, the panel keeps its last text.
  if (pesXYGraph->PixelToGraph(0, at.x(), at.y(), x, y))
    FStatusBar->SetText(1, FormatFixed(x, 3) + QStringLiteral(", ") + FormatFixed(y, 3));
}

void TfrmMain::ShowStepsOnXY() {
  {
    // The toggled signal would come only if the box was not ticked yet. Blocking it and reloading
    // below gives one reload request in either case.
    const QSignalBlocker block(chkXYSteps);
    chkXYSteps->setChecked(true);
  }
  // Reload first, then switch. From another tab this marks the view stale with a fit pending, and
  // the tab change does the loading. If the XY tab is already in front, this call loads at once
  // and the switch changes nothing.
  ReloadXYGraph(true);
  onbGraph->setCurrentIndex(kXYGraph);
}

}  // namespace grendalux
