// The main window: creation, closing, settings, help, about and the keyboard hooks.

#include "app/MainWindow.h"

#include "app/AboutBox.h"
#include "app/DataSetList.h"
#include "app/HelpWindow.h"
#include "app/LedMatrix.h"
#include "app/OutputsController.h"
#include "app/Palette.h"
#include "app/ResultsController.h"
#include "app/SerialDevices.h"
#include "app/SerialMonitor.h"
#include "app/StepTablePanel.h"
#include "app/UsbLinkMessages.h"
#include "files/DataFile.h"
#include "files/DataFileDialogs.h"
#include "model/DataSet.h"
#include "platform/AppPaths.h"
#include "platform/SettingsStore.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>

// The resources live in a static library and must be registered by hand.
static void InitAppResources() { Q_INIT_RESOURCE(grendalux); }

namespace grendalux {

namespace {

// A field the user types into: its characters are text, not commands for the graphs.
bool TextFieldHasFocus() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return false;
  if (auto* combo = qobject_cast<QComboBox*>(focus)) return combo->isEditable();
  return qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) ||
         qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus);
}

}  // namespace

QColor clBtnFace() { return QApplication::palette().color(QPalette::Button); }

TfrmMain::TfrmMain(const TMainWindowOptions& options, QWidget* parent)
    : QMainWindow(parent),
      FMessages(options.Messages),
      FFileDialogs(options.FileDialogs),
      FSettingsFile(options.SettingsFile.isEmpty() ? ConfigFilePath() : options.SettingsFile),
      FSerialDevices(options.SerialDevices),
      FArguments(options.Arguments) {
  Q_ASSERT(FMessages && FFileDialogs);
  InitAppResources();
  if (!FSerialDevices) {
    FOwnSerialDevices = std::make_unique<TSystemSerialDevices>();
    FSerialDevices = FOwnSerialDevices.get();
  }
  FExePath = options.DataFolder.isEmpty() ? DataFolderPath() : options.DataFolder;
  if (!FExePath.endsWith(QLatin1Char('/'))) FExePath += QLatin1Char('/');
  ExecDialog = options.ExecDialog;
  FUsbTimings = options.UsbTimings;
  // The second-generation meters share one link, switched between the two kinds.
  FUsbLinkMessages = std::make_unique<TUsbLinkMessages>(*FMessages);
  FMeter = std::make_unique<TLiveMeter>(FUsbLinkMessages.get(), FUsbTimings, this);
  FMeter->Session().SetJournalFolder(options.JournalFolder);
  FDeferStartUp = options.DeferStartUp;
  FLongWorkDelayMs = options.LongWorkDelayMs;
  FSecrets = options.Secrets;
  if (!FSecrets) {
    FOwnSecrets = publish::DesktopSecretStore();
    FSecrets = FOwnSecrets.get();
  }

  BuildLayout();
  WireControls();
  FormCreate();
  if (FDeferStartUp) {
    // Should no paint come (a window started minimized), the rest comes anyway.
    QTimer::singleShot(1000, this, [this] { FinishStartUp(); });
  } else {
    FinishStartUp();
  }
}

TfrmMain::~TfrmMain() {
  if (qApp) qApp->removeEventFilter(this);
  // The step table's panel goes with the window; its bands are not redrawn on the way.
  if (dckStepTable) {
    dckStepTable->OnStepsChanged = nullptr;
    disconnect(dckStepTable, nullptr, this, nullptr);
    disconnect(dckStepTable, nullptr, FResults, nullptr);
  }
  // The scan must not outlive the window; its new numbers are already stored.
  if (FPortScan.valid()) FPortScan.wait();
}

void TfrmMain::FormCreate() {
  // The program folder: our per-user data folder, made on first use.
  QDir().mkpath(FExePath);
  FirstStartCleanUp();

  // Character 128 of the LED font: the degree sign.
  TVrMatrix::DefineChar(0x80, {0x0E, 0x0A, 0x0E, 0x00, 0x00, 0x00, 0x00});

  FFileRoutines = std::make_unique<TFileRoutines>(*FMessages);
  FDataFileDialogs =
      std::make_unique<TDataFileDialogs>(*FFileRoutines, *FFileDialogs, FSettingsFile);
  CreateLinks();
  CreateConditionControls();
  CreateResultControls();
  CreateMqttControls();

  LoadFormState();
  ReportLinkStatus();
  // A USB kind has reported nothing yet: the serial link's idle state stands in for it.
  if (FStatusBar->Text(0).isEmpty()) {
    const TLinkState state = FMeter->SerialLink().State();
    HandleLinkState(TLinkStatus{SerialLinkActivity(state),
                                LinkStatusView(state, FMeter->SerialLink().GetVersion(),
                                               FMeter->SerialLink().GetComNumber()),
                                state});
  }

  QGuiApplication::setApplicationName(QStringLiteral("Grendalux"));

  btnStartRecord->setEnabled(false);
  btnStopRecord->setEnabled(false);
  btnDisconnect->setChecked(true);
  UpdateQMIIControls();

  SetUpGraphs();
}

void TfrmMain::ShowStartGraph() {
  if (!FStartGraph) return;
  FStartGraph->show();
  FStartGraph = nullptr;
}

void TfrmMain::FinishStartUp() {
  if (FStartedUp) return;
  FStartedUp = true;
  ShowStartGraph();
  StartPortScan();
  if (!frmCustomGraphChannels) SetUpCustomGraph();
  LoadGraphState();
  CreateForms();
  OpenCommandLineFile(FArguments);
  // Asked once the window is up, so the question has the window behind it.
  if (!FMeter->Session().JournalFolder().isEmpty())
    QTimer::singleShot(0, this, [this] { OfferInterruptedRecordings(); });
}

void TfrmMain::CreateResultControls() {
  dckStepTable = new TStepTablePanel(*FFileDialogs, *FMessages, this);
  dckStepTable->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
  addDockWidget(Qt::BottomDockWidgetArea, dckStepTable);
  // Above one another, not side by side: together they would be wider than the graphs.
  if (dckStatistics) splitDockWidget(dckStatistics, dckStepTable, Qt::Vertical);
  dckStepTable->hide();
  FResults = new TResultsController(*FMessages, *FDataSets, FMeter->Session(), *dckStepTable, this);
  FResults->AttachMenu(*lbDataSets);
  connect(FResults, &TResultsController::StepsChanged, this, [this] {
    if (chkXYSteps && chkXYSteps->isChecked()) ReloadXYGraph(false);
  });
  connect(FResults, &TResultsController::ShowOnXYRequested, this, [this] { ShowStepsOnXY(); });
  FOutputs->SetStepTable(dckStepTable);
}

void TfrmMain::FirstStartCleanUp() {
  const QDir folder(FExePath);
  if (QFileInfo::exists(folder.filePath(QStringLiteral("0204.DAT")))) return;
  // Only the first six graph state files and the old program file; g6 to g8 stay. The
  // names were matched without regard to case where they were first written, so they are
  // here too.
  static const char* const kOld[] = {"g0.DAT", "g1.DAT", "g2.DAT",   "g3.DAT",
                                     "g4.DAT", "g5.DAT", "Grexo.exe"};
  const QStringList present = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const char* old : kOld) {
    for (const QString& name : present) {
      if (name.compare(QLatin1String(old), Qt::CaseInsensitive) == 0) {
        QFile::remove(folder.filePath(name));  // failures are of no consequence
      }
    }
  }
  QFile marker(folder.filePath(QStringLiteral("0204.DAT")));
  if (marker.open(QIODevice::WriteOnly)) marker.close();
}

void TfrmMain::CreateForms() {
  // Created hidden, in this order, and kept until exit.
  CreateDetailsDialog();
  frmDebug = new TfrmDebug(this);
  CreateAnnotationDialogs();
  CreateGraphDialogs();
  CreateOutputDialogs();
  frmAbout = new TfrmAbout(this);
  frmHelp = new THelpWindow(this);
}

void TfrmMain::WireControls() {
  connect(btnOpen, &QAction::triggered, this, [this] { LoadWithoutScale(); });
  connect(btnLoadWithScale, &QAction::triggered, this, [this] { LoadWithScale(); });
  connect(btnSave, &QAction::triggered, this, [this] { SaveBinaryDataClick(); });
  connect(btnPrint, &QAction::triggered, this, [this] { Print1Click(); });
  connect(btnConnect, &QAction::triggered, this, [this] { StartReceiveData(); });
  connect(btnDisconnect, &QAction::triggered, this, [this] { btnDisconnectClick(); });
  connect(btnStartRecord, &QAction::triggered, this, [this] { StartRecordingClick(); });
  connect(btnStopRecord, &QAction::triggered, this, [this] { StopRecordingClick(); });
  connect(btnTrackingCursor, &QAction::triggered, this, [this] { TrackingCursorClick(); });
  connect(btnFloatingCursor, &QAction::triggered, this, [this] { FloatingCursorClick(); });
  connect(btnToolBarAnnotation, &QAction::triggered, this, [this] { btnToolBarAnnotationClick(); });
  connect(btnCopyToClipboard, &QAction::triggered, this, [this] { btnCopyToClipboardClick(); });
  connect(btnToolBarFullScreen, &QAction::triggered, this, [this] { btnToolBarFullScreenClick(); });
  connect(btnAutoScale, &QAction::triggered, this, [this] { btnAutoScaleClick(); });
  connect(btnUndoScale, &QAction::triggered, this, [this] { btnUndoScaleClick(); });
  connect(tbtnQMIITare, &QAction::triggered, this, [this] { tbtnQMIITareClick(); });
  connect(ComboBox1, &QComboBox::activated, this, [this](int index) { ComboBox1Change(index); });

  connect(SaveData1, &QAction::triggered, this, [this] { SaveBinaryDataClick(); });
  connect(SaveDataAs1, &QAction::triggered, this, [this] { SaveBinaryDataClick(true); });
  connect(SaveAsText1, &QAction::triggered, this, [this] { SaveAsText1Click(); });
  connect(OpenData1, &QAction::triggered, this, [this] { LoadWithoutScale(); });
  connect(Openwithscale1, &QAction::triggered, this, [this] { LoadWithScale(); });
  connect(Export1, &QAction::triggered, this, [this] { Export1Click(); });
  connect(Print1, &QAction::triggered, this, [this] { Print1Click(); });
  connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
  connect(grpPort, &QActionGroup::triggered, this, [this](QAction* item) { COMMenuClick(item); });
  connect(KeepRecording1, &QAction::triggered, this,
          [this](bool keep) { KeepRecordingClick(keep); });
  connect(Voltage1, &QAction::triggered, this, [this] { Voltage1Click(); });
  connect(Current1, &QAction::triggered, this, [this] { Current1Click(); });
  connect(Watts1, &QAction::triggered, this, [this] { Watts1Click(); });
  connect(AmpHours1, &QAction::triggered, this, [this] { AmpHours1Click(); });
  connect(WattHours1, &QAction::triggered, this, [this] { WattHours1Click(); });
  connect(CustomGraph1, &QAction::triggered, this, [this] { CustomGraph1Click(); });
  connect(CustomGraphChannels1, &QAction::triggered, this, [this] { CustomGraphChannels1Click(); });
  connect(C1, &QAction::triggered, this, [this] { C1Click(); });
  connect(About1, &QAction::triggered, this, [this] { About1Click(); });

  connect(onbGraph, &QTabWidget::currentChanged, this,
          [this](int index) { onbGraphPageChange(index); });
  connect(btnAdd, &QPushButton::clicked, this, [this] { LoadWithoutScale(); });
  connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
  connect(lbDataSets, &QListWidget::itemDoubleClicked, this, [this] { EditDetailsClick(); });
  lbDataSets->OnDrawItem = [this](QPainter* canvas, int index, const QRect& rect,
                                  QStyle::State state) {
    lbDataSetsDrawItem(canvas, index, rect, state);
  };

  // Every character typed anywhere in the program, and the keys and clicks of the data set
  // list and the status pages. One filter for all: a filter on the list as well would see
  // each of its keys twice (Delete would ask twice, Down would move two entries).
  qApp->installEventFilter(this);
}

// ---- Settings ----

void TfrmMain::LoadFormState() {
  int comPort = 0;
  {
    TRegistryStore store(FSettingsFile);
    const int height = store.ReadInteger(QStringLiteral("FormHeight"), this->height());
    const int width = store.ReadInteger(QStringLiteral("FormWidth"), this->width());
    const int currentState = isMaximized() ? 2 : (isMinimized() ? 1 : 0);
    const int state = store.ReadInteger(QStringLiteral("LastWindowState"), currentState);
    const int left = store.ReadInteger(QStringLiteral("FormLeft"), 10);
    const int top = store.ReadInteger(QStringLiteral("FormTop"), 10);
    comPort = store.ReadInteger(QStringLiteral("ComPort"), 0);
    KeepRecording1->setChecked(store.ReadInteger(QLatin1String(kKeepRecordingSetting), 1) != 0);
    FMeter->Session().SetKeepThroughReconnects(KeepRecording1->isChecked());

    // The normal bounds first, so that a maximized window restores to them.
    resize(std::max(width, minimumWidth()), std::max(height, minimumHeight()));
    move(left, top);
    Qt::WindowStates states = windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
    if (state == 2) states |= Qt::WindowMaximized;
    if (state == 1) states |= Qt::WindowMinimized;
    setWindowState(states);
  }

  // A COM port is checked and given to the link once the ports are known (FinishPortScan).
  FSavedComPort = comPort;
  if (comPort == kTagUsbCable) {
    SelectUsbCable();
    Quandrelo1->setChecked(true);
  } else if (comPort == kTagProMeter) {
    SelectProMeter();
    TolvandrimeterPRO1->setChecked(true);
  } else {
    SelectComPort();
  }
}

void TfrmMain::SaveFormState() {
  int comPort = CheckedPortTag();
  // A port that was not there this time (an adapter left unplugged) is still the user's
  // choice, until another port is chosen.
  if (comPort == 0) comPort = FSavedComPort;
  TRegistryStore store(FSettingsFile);
  const int state = isMaximized() ? 2 : (isMinimized() ? 1 : 0);
  if (state != 2) {
    // Left and top of the frame, as move() takes them; width and height of the window.
    const QRect bounds(pos(), size());
    store.WriteInteger(QStringLiteral("FormHeight"), bounds.height());
    store.WriteInteger(QStringLiteral("FormWidth"), bounds.width());
    store.WriteInteger(QStringLiteral("FormLeft"), bounds.left());
    store.WriteInteger(QStringLiteral("FormTop"), bounds.top());
  }
  store.WriteInteger(QStringLiteral("LastWindowState"), state);
  store.WriteInteger(QStringLiteral("ComPort"), comPort);
  store.WriteInteger(QLatin1String(kKeepRecordingSetting), KeepRecording1->isChecked() ? 1 : 0);
  store.Flush();
}

// ---- Closing ----

void TfrmMain::closeEvent(QCloseEvent* event) {
  // Closing saves the graphs' looks and the port: they must have been loaded first.
  FinishStartUp();
  TCloseAction action = TCloseAction::caFree;
  FormClose(action);
  if (action == TCloseAction::caNone) {
    event->ignore();
    return;
  }
  if (frmDebug) frmDebug->close();
  if (frmHelp) frmHelp->close();
  event->accept();
}

void TfrmMain::FormClose(TCloseAction& action) {
  action = TCloseAction::caFree;
  SaveFormState();
  SaveGraphState();

  // The questions come before anything stops: a Cancel leaves the recording running and the
  // meter connected. From the last entry up, so a cancel keeps the entry and everything above it.
  for (int i = lbDataSets->count() - 1; i >= 0; --i) {
    TDataSet* dataSet = lbDataSets->DataSet(i);
    const bool recording =
        dataSet && FMeter->Session().Recording() && dataSet == FMeter->Session().RecordingSet();
    if (!dataSet || (!dataSet->Modified && !recording)) continue;
    TMessage question;
    question.Caption = QStringLiteral("Unsaved graph");
    question.Text =
        QStringLiteral("Do you wish to save \"%1\" before exiting?").arg(lbDataSets->Text(i));
    question.Icon = TMsgIcon::Question;
    question.Buttons = TMsgButtons::YesNoCancel;
    question.Owned = true;
    const TMsgResult answer = FMessages->Show(question);
    if (answer == TMsgResult::Cancel) {
      action = TCloseAction::caNone;
      return;
    }
    // A recording ends before it is saved or let go.
    if (recording) StopDataRecording();
    if (answer == TMsgResult::Yes && DoSimpleDataSave(i) != frDone) {
      action = TCloseAction::caNone;
      return;
    }
    // Saved or discarded: no longer a recording to recover.
    FMeter->Session().FinishJournal(dataSet);
    lbDataSets->DeleteEntry(i);
  }
  if (FMeter->Session().Recording()) StopDataRecording();
  StopReceiveData();
}

void TfrmMain::Exit1Click() {
  if (frmDebug) frmDebug->close();
  close();
}

// ---- Help, about, monitor ----

void TfrmMain::C1Click() { frmHelp->ShowContents(); }

void TfrmMain::About1Click() { frmAbout->exec(); }

void TfrmMain::Debug1Click() {
  frmDebug->show();
  frmDebug->raise();
  frmDebug->activateWindow();
}

void TfrmMain::onbStatusPagesKeyDown(int key, Qt::KeyboardModifiers shift) {
  if ((shift & Qt::ControlModifier) && (shift & Qt::AltModifier) && key == Qt::Key_End) {
    Debug1Click();
  }
}

void TfrmMain::ApplicationEvents1Message(QChar character) { ToggleTimeMarker(character); }

void TfrmMain::OpenCommandLineFile(const QStringList& arguments) {
  bool first = true;
  for (const QString& argument : arguments) {
    // Exact extension: "x.QMD" is not opened.
    if (argument.isEmpty() || !QFileInfo(argument).fileName().endsWith(QLatin1String(".qmd")))
      continue;
    if (first) {
      LoadDataFile(true, argument);
    } else {
      AddDataFile(argument);
    }
    first = false;
  }
}

QWidget* TfrmMain::GraphPage(int index) const {
  if (index < 0 || index >= kWindowPageCount) return nullptr;
  return FGraphPages[static_cast<std::size_t>(index)];
}

void TfrmMain::SetGraphPageWidget(int index, QWidget* widget) {
  QWidget* page = GraphPage(index);
  if (!page || !widget) return;
  widget->setParent(page);
  page->layout()->addWidget(widget);
}

// ---- Events ----

void TfrmMain::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  if (FStartedUp || FStartUpQueued) return;
  FStartUpQueued = true;
  // Queued, so each step runs once the window's last paint is on the screen: the graph
  // first, then the rest behind the graph's paint (which is posted at low priority).
  QTimer::singleShot(0, this, [this] {
    ShowStartGraph();
    QCoreApplication::postEvent(this, new QEvent(StartUpEventType()), Qt::LowEventPriority);
  });
}

QEvent::Type TfrmMain::StartUpEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

bool TfrmMain::event(QEvent* event) {
  if (event->type() == StartUpEventType()) {
    FinishStartUp();
    return true;
  }
  if (event->type() == QEvent::StatusTip) {
    // Hints show over panel 1 while the pointer rests on a control.
    FStatusBar->ShowTip(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (!FStartedUp) {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::Drop:
        // Whatever the user does meets a complete window.
        FinishStartUp();
        break;
      default:
        break;
    }
  }
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // A key reaches its window first and then the focused widget and its parents; the
    // window is where each typed character is seen exactly once.
    if (watched->isWindowType() && !key->text().isEmpty() && !TextFieldHasFocus()) {
      for (const QChar c : key->text()) ApplicationEvents1Message(c);
    }
    if ((watched == onbStatusPages || watched == onbStatusPages->tabBar()) &&
        watched == QApplication::focusWidget()) {
      onbStatusPagesKeyDown(key->key(), key->modifiers());
    } else if (watched == lbDataSets) {
      lbDataSetsKeyDown(key);
    }
  } else if (event->type() == QEvent::MouseButtonPress && watched == lbDataSets->viewport() &&
             lbDataSets->isEnabled()) {
    // A filter sees presses on the disabled list too (while recording): they do nothing.
    lbDataSetsMouseDown(static_cast<QMouseEvent*>(event));
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace grendalux
