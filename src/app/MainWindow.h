#pragma once
// The main window. Its methods are split by subsystem across MainWindow*.cpp:
//   MainWindow.cpp         creation, closing, settings, help, about, keyboard hooks
//   MainWindow_Layout.cpp  building the controls, toolbar and menus
//   MainWindow_Ports.cpp   the COM items of the Port menu
//   MainWindow_Panels.cpp  the real-time, minimum and maximum displays
//   MainWindow_Link.cpp    connection control and the meter links
//   MainWindow_Record.cpp  recording
//   MainWindow_Files.cpp   open, save, remove, export, the data set list
//   MainWindow_Graph.cpp   the graphs
//   MainWindow_Annotate.cpp annotations and time markers
//   MainWindow_Output.cpp  printing, export, clipboard, full screen, customization
//   MainWindow_Conditions.cpp recordings that start and stop themselves, alarms
//   MainWindow_Results.cpp the battery summary and the step table of a data set
//   MainWindow_Analysis.cpp the time range, the statistics panel and the XY view

#include "analysis/RangeStats.h"
#include "app/LongWork.h"
#include "app/RecordingConditionsDialog.h"
#include "app/SerialDevices.h"
#include "app/StatusBarController.h"
#include "core/Channels.h"
#include "graph/ChannelGraphSet.h"
#include "graph/XYGraph.h"
#include "link/SerialMeterLink.h"
#include "link/UsbMeterLink.h"
#include "platform/FileDialogSeam.h"
#include "platform/MessageSeam.h"
#include "plot/AutoScale.h"
#include "publish/MqttPublisher.h"
#include "publish/SecretStore.h"
#include "record/RecordingSession.h"
#include "record/RecordingTrigger.h"
#include "workspace/DataSetCollection.h"
#include "workspace/LiveMeter.h"
#include "workspace/TimeRange.h"

#include <QColor>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QStyle>

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QLineEdit;
class QDialog;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QPainter;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolBar;
class QWidget;

namespace grendalux {

class ISerialDeviceSource;
class TDataSet;
class TDataSetList;
class TDataFileDialogs;
class TFileRoutines;
class TfrmDetailsDialog;
class TfrmCustomGraphChannels;
class TfrmCustomGraphSetup;
struct TDataSetRecord;
class THelpWindow;
class TStatisticsPanel;
class TOutputsController;
class TResultsController;
class TStepTablePanel;
class TVrMatrix;
class TWindowStyle;
class TfrmAbout;
class TfrmAnnotation;
class TfrmBoxAndButton;
class TfrmDebug;
class TfrmGraphCustomize;
class TfrmGraphExport;
class TfrmGraphFullScreen;

inline constexpr const char kMainCaption[] = "Quillonbergwerk - Grendalux";
inline constexpr int kDesignWidth = 780;
inline constexpr int kDesignHeight = 580;

// Port menu tags of the two USB kinds; COM ports use their number 1 to 16.
inline constexpr int kTagUsbCable = 1000;
inline constexpr int kTagProMeter = 2000;
inline constexpr int kMaxComNumber = 16;
// The Port menu's "Keep recording through reconnects", kept in the settings (1 or 0; on when
// never set).
inline constexpr const char kKeepRecordingSetting[] = "KeepRecordingThroughReconnects";
// How often the recording time counts on while a lost meter is waited for.
inline constexpr int kMeterWaitTickMs = 500;

// The XY view's page follows the graph pages of the channels and the custom graph.
inline constexpr int kXYGraph = kGraphPageCount;
inline constexpr int kWindowPageCount = kGraphPageCount + 1;

// Close action of FormClose.
enum class TCloseAction { caNone, caFree };

// What the main window is given from outside; tests pass their own answers and folders.
struct TMainWindowOptions {
  IMessageService* Messages = nullptr;           // required
  IFileDialogService* FileDialogs = nullptr;     // required
  QString SettingsFile;                          // empty: ConfigFilePath()
  QString DataFolder;                            // empty: DataFolderPath()
  ISerialDeviceSource* SerialDevices = nullptr;  // null: the serial devices of this machine
  QStringList Arguments;                         // command-line arguments after the program name
  // Runs a modal dialog; null: the dialog's own exec(). Tests answer dialogs through it.
  std::function<int(QDialog&)> ExecDialog;
  // The USB link's intervals: the production values unless a test run sets them
  // (UsbLinkTimings); tests may also give their own.
  TUsbLinkTimings UsbTimings = UsbLinkTimings();
  // Where recordings keep their crash journal, and where the window looks for interrupted
  // ones at start; empty: no journal (the program passes the user's state folder).
  QString JournalFolder;
  // The program's start: what the first paint does not need (dialogs, the port scan, the
  // hidden graphs' stored looks, the files named on the command line) waits until the
  // window has been painted once. Off: the window is complete when constructed (tests).
  bool DeferStartUp = false;
  // How long work (opening large files, exporting, recovering) runs before its progress
  // dialog appears; tests make it appear at once.
  int LongWorkDelayMs = kLongWorkDelayMs;
  // Where the MQTT password is kept; null: the desktop's secret store (libsecret).
  publish::ISecretStore* Secrets = nullptr;
};

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmMain(const TMainWindowOptions& options, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // ---- What the meter link tells the window (through the recording session) ----
  void HandleSerialStatus(TLinkState state);
  // A reading: the live panel, then recording.
  void HandleReading(const TSample& sample);

  // The minimum and maximum displays, filled by a recording and by the selected data set.
  void UpdateMinMax(float minVoltage, float minCurrent, float minWatts, float minAmpHours,
                    float minWattHours, float minRPM, float minTemp1, float minTemp2,
                    float minThrust, float maxVoltage, float maxCurrent, float maxWatts,
                    float maxAmpHours, float maxWattHours, float maxRPM, float maxTemp1,
                    float maxTemp2, float maxThrust);
  // The same from a data set's extremes, by channel.
  void UpdateMinMax(std::span<const TChannelStats, kChannelCount> stats);

  // The Tag of a Port menu item: the COM number, kTagUsbCable or kTagProMeter.
  [[nodiscard]] static int Tag(const QAction* item);
  // Whether a curve colour is too light to show text on it in the data set list.
  [[nodiscard]] static bool IsColorLight(unsigned color);

 signals:
  // A character typed anywhere in the program while it runs: it toggles a time marker.
  void TimeMarkerKey(QChar character);

 private:
  // ---- Live panels (MainWindow_Panels.cpp) ----
  void UpdateRTPanel(const TSample& sample);
  // Empties the nine real-time displays (link lost or closed).
  void ClearRTPanel();

  // ---- Shell (MainWindow.cpp) ----
  void LoadFormState();
  void SaveFormState();
  void FormClose(TCloseAction& action);
  void Exit1Click();
  void C1Click();
  void About1Click();
  void Debug1Click();
  void onbStatusPagesKeyDown(int key, Qt::KeyboardModifiers shift);
  // Every character typed in the application while it runs; handled stays false.
  void ApplicationEvents1Message(QChar character);
  // Every command-line argument that names a data file (".qmd", exact case); the first
  // comes with its stored scale, the others are added keeping that scale.
  void OpenCommandLineFile(const QStringList& arguments);

  [[nodiscard]] IMessageService& Messages() const { return *FMessages; }
  [[nodiscard]] IFileDialogService& FileDialogs() const { return *FFileDialogs; }
  [[nodiscard]] QString SettingsFile() const { return FSettingsFile; }

  // The status bar's panels (StatusBarController.h).
  TStatusBarController* FStatusBar = nullptr;

  // Graph pages: each holds a container; the graph control goes into it.
  [[nodiscard]] QWidget* GraphPage(int index) const;
  void SetGraphPageWidget(int index, QWidget* widget);

  // ---- Port menu (MainWindow_Ports.cpp) ----
  // The Tag of the checked Port item (the last one checked), 0 when none is.
  [[nodiscard]] int CheckedPortTag() const;
  [[nodiscard]] std::vector<QAction*> PortItems() const;

  // ---- Connection control (MainWindow_Link.cpp) ----
  void CreateLinks();
  void ReportLinkStatus();
  void SetSerialComNumber(int number);
  void SelectComPort();
  void SelectUsbCable();
  // The Port menu item of the link in use (nullptr: a COM port not in the menu).
  [[nodiscard]] QAction* PortItemInUse() const;
  void SelectProMeter();
  void COMMenuClick(QAction* item);
  void StartReceiveData();
  void btnDisconnectClick();
  void StopReceiveData();
  void tbtnQMIITareClick();
  void ComboBox1Change(int index);
  // The "II/PRO" controls: enabled only while a USB meter of their kind streams.
  void UpdateQMIIControls();
  // The recording session follows the link of the chosen kind.
  void AttachActiveLink();
  // The link of the chosen connection kind.
  [[nodiscard]] IMeterLink* ActiveLink() const;
  // A link state, as the recording session forwards it: buttons, panel 0 and the hint.
  void HandleLinkState(const TLinkStatus& status);
  // The device behind a COM number of the Port menu; empty when it has none.
  [[nodiscard]] QString ComPortPath(int number) const;

  // ---- Recording (MainWindow_Record.cpp) ----
  void StartRecordData();
  void StopDataRecording();
  // Plots a sample the session has just stored and shows the recording's progress.
  void RecordData(const TSample& sample);
  // The session stopped the recording by itself (link ended, memory ran out).
  void RecordingStoppedBySession(TStopReason reason);
  // At start: offers each interrupted recording found in the journal folder for recovery.
  void OfferInterruptedRecordings();
  void RecoverInterruptedRecording(const TJournalInfo& journal);
  // Sets the graphs' maxima to the session's widened ranges where they differ.
  void ApplyRecordingScale(const TGraphScale& scale);

  // ---- Files and the data set list (MainWindow_Files.cpp) ----
  void CreateDetailsDialog();
  void LoadWithoutScale();
  void LoadWithScale();
  void LoadDataFile(bool withScale, const QString& fileName);
  // As "Add", without the dialog: the current scale stays.
  void AddDataFile(const QString& fileName);
  // `askName`: a new file name is asked for even when the data set has a file of its own.
  void SaveBinaryDataClick(bool askName = false);
  // 0 saved, 1 cancelled, -1 failed, -2 nothing to save.
  // `toOwnFile`: a data set with a file of its own is written there without a dialog (Save
  // Data); else the save dialog asks (Save Data As, and the questions before a removal or
  // the close).
  int DoSimpleDataSave(int index, bool toOwnFile = false);
  void SaveAsText1Click();
  void btnRemoveClick();
  void SetActiveDataSet(int index, bool selectInList);
  void EditDetailsClick();
  void lbDataSetsDrawItem(QPainter* canvas, int index, const QRect& rect, QStyle::State state);
  void lbDataSetsKeyDown(QKeyEvent* event);
  void lbDataSetsMouseDown(QMouseEvent* event);
  void LoadDataClick(bool withScale);
  // Reads data files one after the other under one progress dialog and hands each file
  // read to `opened`; a file that cannot be read has been reported. Cancel stops before
  // the next file is taken.
  void ReadDataFiles(const QStringList& paths,
                     const std::function<void(std::unique_ptr<TDataSet>, const QString&)>& opened);
  // The File menu's recently opened files, newest first, kept in the settings.
  static constexpr int kRecentFileCount = 8;
  [[nodiscard]] QStringList RecentFiles() const;
  void NoteRecentFile(const QString& path);
  void FillRecentMenu();
  // An opened data set into the list and onto the graphs.
  void AddOpenedDataSet(std::unique_ptr<TDataSet> dataSet, bool withScale, bool keepScale);
  // The selected entry of the data set list, -1 for none.
  [[nodiscard]] int SelectedDataSetIndex() const;
  // Runs a dialog modally (see TMainWindowOptions::ExecDialog).
  std::function<int(QDialog&)> ExecDialog;

  // ---- The data sets on the graphs (MainWindow_DataGraph.cpp) ----
  // The point capacity of the channel graphs (Points of the voltage graph).
  [[nodiscard]] int GraphPoints() const;
  // Label, colour and line style of data set `index`'s curves on the eight channel graphs.
  void SetDataSetCurves(int index, unsigned color, int style, const QString& label);
  void SetDataSetCurveLook(int index, unsigned color, const QString& label);
  void SetDataSetCurveStyle(int index, int style);
  void SetAllCurveStyles(int style);
  [[nodiscard]] unsigned DataSetCurveColor(int graph, int index) const;
  [[nodiscard]] int DataSetCurveStyle(int graph, int index) const;
  [[nodiscard]] double GraphManualMinY(int graph) const;
  [[nodiscard]] double GraphManualMaxY(int graph) const;
  // The scale stored in a data file onto the channel graphs.
  void ApplyDataSetScale(const TDataSetRecord& rec);
  [[nodiscard]] bool VisibleGraphZoomed() const;
  void UndoVisibleGraphZoom();

  // ---- Graphs (MainWindow_Graph.cpp) ----
  void CreateGraphDialogs();
  void SetUpGraphs();
  void SaveGraphState();
  void FormResize();
  void FitToolBar();
  // The notebook's page change: refused changes go back to the page shown before.
  void onbGraphPageChange(int index);
  void onbGraphPageChange(int newPage, bool& allowChange);
  // Rebuilds the eight channel graphs empty (capacity `points`); see TChannelGraphSet.
  void InitGraph(int dataSets, int points, float maxTime, bool keepScale);
  void ReloadGraphData();
  void AddPointsToGraph(const TSample& sample, int subset, int point);
  // The visible graph is redrawn 25 ms later; requests meanwhile join that redraw.
  void RedrawVisibleGraph();
  void ScaleGraphToFitData(const TDataSetRecord& rec, double threshold, double margin);
  void ScaleGraphToFitTime(double seconds, double threshold, double margin);
  void Print1Click();
  void Export1Click();
  void TrackingCursorClick();
  void FloatingCursorClick();
  void btnToolBarAnnotationClick();
  void btnCopyToClipboardClick();
  void btnToolBarFullScreenClick();
  void btnAutoScaleClick();
  void btnUndoScaleClick();
  void Voltage1Click();
  void Current1Click();
  void Watts1Click();
  void AmpHours1Click();
  void WattHours1Click();
  void CustomGraph1Click();
  void CustomGraphChannels1Click();
  void ToggleTimeMarker(QChar character);
  // ---- Custom graph (MainWindow_CustomGraph.cpp) ----
  // The channel dialog, the set-up dialog and the graph's first shape, at start.
  void SetUpCustomGraph();
  void SetupCustomGraph(int points, PESGraph* graph);
  void LoadCustomGraphData(int index);

  // ---- Time range, statistics and XY view (MainWindow_Analysis.cpp) ----
  void BuildAnalysis();
  void BuildAnalysisToolBar();
  // The panel, its menu and the commands that show it.
  void BuildStatisticsPanel();
  void BuildXYPage();
  void WireAnalysis();
  // The range on every time graph, in the From/To fields, the statistics and the XY view.
  void SetTimeRange(double from, double to);
  void ClearTimeRange();
  // The range changed: graphs, fields, statistics and the XY view follow it.
  void TimeRangeChanged();
  // The range onto graphs rebuilt since it was set.
  void ApplyTimeRangeToGraphs();
  // The From/To fields were edited: both numbers set the range, both empty clear it.
  void RangeFieldsEdited();
  void RefreshStatistics();
  // The recording's row after a new reading: its index takes in the new samples only.
  void RefreshRecordingStatistics();
  void ExportRangeClick();
  // Reloads the XY view (now when it is shown, else when it is next shown); `fit` autoscales.
  void ReloadXYGraph(bool fit);
  void XYChoiceChanged();
  void LoadXYChoice();
  void SaveXYChoice() const;
  void pesXYGraphMouseMove(QMouseEvent* event);
  TTimeRange* FTimeRange = new TTimeRange(this);
  TXYChoice FXYChoice;
  bool FXYStale = true;  // the XY view waits for its page to be shown
  bool FXYFitPending = false;
  int FXYLoadedSets = -1;         // data sets listed at the last reload: a new list is fitted
  QTimer* tmrXYReload = nullptr;  // the XY view follows a recording twice a second
  PESGraph* pesXYGraph = nullptr;
  QToolBar* tbAnalysis = nullptr;
  QAction* btnRange = nullptr;
  QAction* btnClearRange = nullptr;
  QAction* btnStatistics = nullptr;
  QLineEdit* edtRangeFrom = nullptr;
  QLineEdit* edtRangeTo = nullptr;
  QMenu* mnuAnalysis = nullptr;
  QAction* XYView1 = nullptr;
  QDockWidget* dckStatistics = nullptr;
  TStatisticsPanel* pnlStatistics = nullptr;
  QComboBox* cmbXYChannelX = nullptr;
  QComboBox* cmbXYChannelY = nullptr;
  QCheckBox* chkXYJoined = nullptr;
  QCheckBox* chkXYSteps = nullptr;  // each data set's steps instead of its samples
  QPushButton* btnXYCustomize = nullptr;

  // ---- State ----
  // The listed data sets, their texts and indexes; the data set list shows them.
  TDataSetCollection* FDataSets = new TDataSetCollection(this);
  QString FExePath;  // the program's data folder, ending in '/'
  int FLongWorkDelayMs = kLongWorkDelayMs;
  std::unique_ptr<TFileRoutines> FFileRoutines;
  std::unique_ptr<TDataFileDialogs> FDataFileDialogs;
  TUsbLinkTimings FUsbTimings;
  // The USB link's boxes in people's words; declared before the meter, whose link uses it.
  std::unique_ptr<IMessageService> FUsbLinkMessages;
  // The meter: its links, the kind chosen, the recording session; after the USB link's
  // messages, which it uses.
  std::unique_ptr<TLiveMeter> FMeter;
  TGraphScale FRecordingScale;             // the ranges the running recording widens
  const TDataSet* FRecordedSet = nullptr;  // the running recording's data set

  // ---- Graphs ----
  // The ten graphs by notebook page; the first eight also in FChannelGraphs.
  std::array<PESGraph*, kWindowPageCount> FGraphs{};
  PESGraph* pesVoltage = nullptr;
  PESGraph* pesCurrent = nullptr;
  PESGraph* pesWatts = nullptr;
  PESGraph* pesAmpHours = nullptr;
  PESGraph* pesWattHours = nullptr;
  PESGraph* pesRPM = nullptr;
  PESGraph* pesTemp = nullptr;
  PESGraph* pesThrust = nullptr;
  PESGraph* pesCustomGraph = nullptr;
  TChannelGraphSet FChannelGraphs;  // holds FAnnotationCount as AnnotationCount
  bool FPlacingAnnotation = false;
  QTimer* tmrRedrawGraph = nullptr;  // the coalesced redraw of RedrawVisibleGraph
  int FShownGraphPage = 0;           // where a refused page change goes back to

  // ---- Controls ----
  QToolBar* ToolBar1 = nullptr;
  QLabel* lblToolBarFile = nullptr;
  QAction* btnOpen = nullptr;
  QAction* btnLoadWithScale = nullptr;
  QAction* btnSave = nullptr;
  QAction* btnPrint = nullptr;
  QLabel* lblToolBarLink = nullptr;
  QAction* btnConnect = nullptr;
  QAction* btnDisconnect = nullptr;
  QLabel* lblToolBarRecord = nullptr;
  QAction* btnStartRecord = nullptr;
  QAction* btnStopRecord = nullptr;
  QLabel* lblToolBarCursor = nullptr;
  QAction* btnTrackingCursor = nullptr;
  QAction* btnFloatingCursor = nullptr;
  QLabel* lblToolBarGraph = nullptr;
  QAction* btnToolBarAnnotation = nullptr;
  QAction* btnCopyToClipboard = nullptr;
  QAction* btnToolBarFullScreen = nullptr;
  QLabel* lblToolBarScale = nullptr;
  QAction* btnAutoScale = nullptr;
  QAction* btnUndoScale = nullptr;
  QLabel* lblQMIIToolBar = nullptr;
  QAction* tbtnQMIITare = nullptr;
  QLabel* lblToolBarBlades = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QActionGroup* grpLink = nullptr;
  QActionGroup* grpCursor = nullptr;

  QMenu* mnuFile = nullptr;
  QAction* SaveData1 = nullptr;
  QAction* SaveDataAs1 = nullptr;
  QAction* SaveAsText1 = nullptr;
  QAction* OpenData1 = nullptr;
  QAction* Openwithscale1 = nullptr;
  QMenu* mnuRecent = nullptr;
  QAction* Export1 = nullptr;
  QMenu* mnuExport = nullptr;
  TOutputsController* FOutputs = nullptr;
  QAction* Print1 = nullptr;
  QAction* Exit1 = nullptr;
  QMenu* mnuPort = nullptr;
  QActionGroup* grpPort = nullptr;
  QAction* Quandrelo1 = nullptr;
  QAction* TolvandrimeterPRO1 = nullptr;
  QAction* sepPortOptions = nullptr;  // the COM items go above it
  // "Keep recording through reconnects": a meter lost while recording is waited for.
  QAction* KeepRecording1 = nullptr;
  void KeepRecordingClick(bool keep);
  // The recording time counts on in the status bar while a lost meter is waited for.
  QTimer* tmrMeterWait = nullptr;
  void ShowMeterWait();
  QMenu* mnuGraph = nullptr;
  QAction* Voltage1 = nullptr;
  QAction* Current1 = nullptr;
  QAction* Watts1 = nullptr;
  QAction* AmpHours1 = nullptr;
  QAction* WattHours1 = nullptr;
  QAction* CustomGraph1 = nullptr;
  QAction* CustomGraphChannels1 = nullptr;
  QMenu* mnuHelp = nullptr;
  QAction* C1 = nullptr;
  QAction* About1 = nullptr;

  QTabWidget* onbGraph = nullptr;
  QWidget* pnlRight = nullptr;
  QTabWidget* onbStatusPages = nullptr;
  QWidget* pnlRealTime = nullptr;
  QWidget* pnlMin = nullptr;
  QWidget* pnlMax = nullptr;
  QGroupBox* gbDisplayedGraphs = nullptr;
  TDataSetList* lbDataSets = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnRemove = nullptr;

  // Displays per channel index (chVoltage ... chThrust).
  std::array<TVrMatrix*, kChannelCount> vmtxRT{};
  std::array<TVrMatrix*, kChannelCount> vmtxMin{};
  std::array<TVrMatrix*, kChannelCount> vmtxMax{};

  TfrmDebug* frmDebug = nullptr;
  TfrmDetailsDialog* frmDetailsDialog = nullptr;
  TfrmCustomGraphChannels* frmCustomGraphChannels = nullptr;
  TfrmCustomGraphSetup* frmCustomGraphSetup = nullptr;
  TfrmAbout* frmAbout = nullptr;
  THelpWindow* frmHelp = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Data files dropped on the window open as "Open with scale" opens them.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void FormCreate();
  void FirstStartCleanUp();
  void CreateForms();
  // The part of the start the first paint does not wait for; runs once, at the latest when
  // the user first does something or the window closes.
  void FinishStartUp();
  // Step one after the first paint: the shown graph, which waited hidden; the rest is
  // queued behind its paint.
  void ShowStartGraph();
  [[nodiscard]] static QEvent::Type StartUpEventType();
  TWindowStyle* FWindowStyle = nullptr;
  // A recording whose crash journal could not be written (or stopped being written) says so
  // once in the status bar.
  void ReportJournalTrouble();
  QString FReportedJournalError;
  bool FDeferStartUp = false;
  bool FStartUpQueued = false;
  bool FStartedUp = false;
  PESGraph* FStartGraph = nullptr;  // the shown page's graph while it waits
  void BuildLayout();
  void BuildToolBar();
  void BuildMenus();
  void BuildClientArea();
  void BuildStatusPages();
  void BuildStatusBar();
  void WireControls();

  // ---- Output and customization (MainWindow_Output.cpp) ----
  void CreateOutputDialogs();
  // The look of one graph in its customization dialog.
  void OpenCustomizeDialog(PESGraph* graph);
  // A graph's look was changed in its dialog: store, mark the data sets, recolour.
  void CustomizeDialogEvent();
  TfrmGraphExport* frmGraphExport = nullptr;
  TfrmGraphCustomize* frmGraphCustomize = nullptr;
  TfrmGraphFullScreen* frmGraphFullScreen = nullptr;

  // ---- Graph interaction (MainWindow_Interact.cpp) ----
  void WireGraphEvents();
  [[nodiscard]] PESGraph* VisibleGraph() const;
  [[nodiscard]] int PageOfGraph(const PESGraph* graph) const;
  // The stored look of every graph not loaded yet; onlyPage >= 0: that page's alone.
  void LoadGraphState(int onlyPage = -1);
  std::array<bool, kWindowPageCount> FGraphStateLoaded{};
  void SaveGraphObjectState(PESGraph* graph, const QString& fileName);
  // False when no stored state was applied.
  bool LoadGraphObjectState(PESGraph* graph, const QString& fileName);
  void pesGraphCursorMoved(PESGraph* graph);
  void pesGraphMouseMove(PESGraph* graph, QMouseEvent* event);
  void pesGraphDataHotSpot(int subset);
  void pesGraphClick();
  void GraphDblClick();
  void pesGraphKeyDown(int key);
  void pesGraphZoomIn();
  void pesGraphZoomOut();
  TScaleUndo FScaleUndo;  // the ranges before the latest autoscale

  IMessageService* FMessages;
  IFileDialogService* FFileDialogs;
  QString FSettingsFile;
  ISerialDeviceSource* FSerialDevices;
  std::unique_ptr<ISerialDeviceSource> FOwnSerialDevices;
  // The serial ports listed and tested off the GUI thread (MainWindow_Ports.cpp).
  void StartPortScan();
  void FinishPortScan();
  void BuildComPortItems(const TPortScanResult& scan);
  std::future<TPortScanResult> FPortScan;
  int FSavedComPort = 0;  // "ComPort" as read at start, restored once the ports are known
  // The data set whose traces the Custom page shows; null when none.
  const TDataSet* FCustomGraphSource = nullptr;
  void ClearCustomGraph();
  // Autoscales the custom graph to the data set it shows.
  void FitCustomGraph(const TDataSet& d);
  // The custom graph's ranges are the user's: from its stored state, the set-up dialog or
  // Autoscale. Until then each data set or channel choice is fitted.
  bool FCustomRangesChosen = false;
  // The Custom page's tab caption, cut to fit; the whole text in its tool tip.
  void SetCustomPageCaption(const QString& text);
  QStringList FArguments;
  std::array<QWidget*, kWindowPageCount> FGraphPages{};

  // ---- Annotations and time markers (MainWindow_Annotate.cpp) ----
  struct TTimeMarker {
    bool On = false;
    float Time = 0;           // seconds into the recording
    std::uint32_t Color = 0;  // 0x00BBGGRR
  };
  void CreateAnnotationDialogs();
  // The Add text command only where a text can be placed: pages 0 to 4, not while placing.
  void UpdateAnnotationCommand();
  // Ends placing with a release strictly inside the plot area.
  void pesGraphMouseUp(QMouseEvent* event);
  // The pending text follows the pointer.
  void MoveAnnotation(double x, double y);
  void ApplyTimeMarkers();
  // A time marker at the recording's latest sample, in the first slot not in use; false
  // when nothing records or all ten are in use.
  bool DropTimeMarker();
  TfrmAnnotation* frmAnnotation = nullptr;
  TfrmBoxAndButton* frmBoxAndButton = nullptr;
  std::array<TTimeMarker, 10> FTimeMarkers{};

  // ---- Recording conditions and alarms (MainWindow_Conditions.cpp) ----
  // The dialog's command beside the recording buttons, the status bar's conditions panel,
  // the conditions from the settings.
  void CreateConditionControls();
  void RecordingConditionsClick();
  // Start Recording: waits for the start trigger when one is armed, else starts.
  void StartRecordingClick();
  // Stop Recording: ends the wait for a start, or stops the recording.
  void StopRecordingClick();
  void CancelStartWait();
  // Alarms a reading raised: beeped, shown, and marked on the recording.
  void AlarmsRaised(const std::vector<TAlarm>& raised);
  // Every recorded sample: the mark of an alarm its reading raised.
  void MarkAlarm();
  void WatchLinkState(const TLinkStatus& status);
  // A stop condition was met: the same stop as the button's, then its reason.
  void StopByCondition(const TConditionalStop& stop);
  // The conditions panel: an alarm in red, else the stop reason, else what is armed.
  void ShowConditionsStatus();
  TStoredConditions FConditions;
  bool FMarkAlarm = false;  // an alarm came with the reading being recorded
  QString FAlarmText;       // the latest alarm while one is active
  QStringList FAlarmLines;  // the alarms of that reading, for the recording's description
  QString FStopReason;      // the last conditional stop's reason
  QAction* btnRecordingConditions = nullptr;
  QLabel* sbConditions = nullptr;
  TfrmRecordingConditions* frmRecordingConditions = nullptr;

  // ---- MQTT publishing (MainWindow_Mqtt.cpp) ----
  // File > MQTT Publishing and MQTT Settings..., and the publisher's state in the status bar.
  void CreateMqttControls();
  void MqttPublishingClick(bool on);
  void MqttSettingsClick();
  // Asks for the broker's settings (and password); false when cancelled.
  bool AskMqttSettings();
  // The password alone; false when cancelled.
  bool AskMqttPassword(const publish::TMqttSettings& settings);
  // Starts publishing for the meter now chosen, or again when the meter changed.
  void EnsureMqttPublisher();
  void StopMqttPublisher();
  void ShowMqttStatus();
  // The link's state text to the broker; the sample recorded now to the broker.
  void MqttLinkState(const TLinkStatus& status);
  // The meter's name in the topics: the USB device's serial number or "COM n".
  [[nodiscard]] std::string MqttMeterName() const;
  publish::ISecretStore* FSecrets = nullptr;
  std::unique_ptr<publish::ISecretStore> FOwnSecrets;
  std::string FMqttMeter;  // the name the publisher publishes the meter under
  // The password when no secret store keeps it, asked once per start.
  std::optional<std::string> FMqttPassword;
  QAction* MqttPublishing1 = nullptr;
  QAction* MqttSettings1 = nullptr;
  QLabel* sbMqtt = nullptr;
  QTimer* tmrMqttStatus = nullptr;

  // ---- Test results ----
  // The step table panel below the graphs, and the results controller with the data set
  // list's menu.
  void CreateResultControls();
  // "Show on XY": the XY view shows every data set's steps, joined in step order.
  void ShowStepsOnXY();
  TStepTablePanel* dckStepTable = nullptr;
  TResultsController* FResults = nullptr;
};

}  // namespace grendalux
