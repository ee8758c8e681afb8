// The main window's controls, toolbar and menus.

#include "app/DataSetList.h"
#include "app/LedMatrix.h"
#include "app/MainWindow.h"
#include "app/OutputsController.h"
#include "app/SvgIcon.h"
#include "app/WindowStyle.h"
#include "core/ChannelTable.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace grendalux {
namespace {

// Our own drawing; the desktop theme's icon replaces it once the window is up (see
// UseThemeIcons).
QIcon AppIcon(const char* resource) {
  // The name fills %1, so "open" becomes ":/icons/open.svg"; the leading colon makes it a Qt
  // resource path, not a file on disk.
  return SvgIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(resource)));
}

// Actions for which the desktop theme may have an icon of its own. Searching the theme is
// slow (it walks the icon folders), so it is left until after the first paint.
constexpr std::pair<const char*, const char*> kThemeIcons[] = {
    {"btnOpen", "document-open"},
    {"btnSave", "document-save"},
    {"btnPrint", "document-print"},
    {"btnCopyToClipboard", "edit-copy"},
    {"btnToolBarFullScreen", "view-fullscreen"},
    {"btnAutoScale", "zoom-fit-best"},
    {"C1", "help-contents"},
};

// Looks each action up by object name through the whole child tree of the window, so the names in
// kThemeIcons must equal those set in BuildToolBar and BuildMenus. A name with no match is skipped
// without notice, and that action keeps its own drawing.
void UseThemeIcons(QObject* window) {
  for (const auto& [name, themeName] : kThemeIcons) {
    auto* action = window->findChild<QAction*>(QLatin1String(name));
    if (!action || !QIcon::hasThemeIcon(QLatin1String(themeName))) continue;
    // The present icon is handed over as the fallback, so the action still has a picture if the
    // theme yields none.
    action->setIcon(QIcon::fromTheme(QLatin1String(themeName), action->icon()));
  }
}

// The same text serves twice: as the tip beside the pointer and as the line Qt shows in the status
// bar while the action is hovered.
void SetHint(QAction* action, const QString& hint) {
  action->setToolTip(hint);
  action->setStatusTip(hint);
}

// Makes a caption for a group of tool bar controls. Only the point size changes; family and weight
// come from the label's own font.
QLabel* GroupLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPointSize(10);
  label->setFont(f);
  label->setContentsMargins(2, 0, 1, 0);
  return label;
}

}  // namespace

// The order of the calls matters. BuildToolBar makes FWindowStyle, which styles the tabs in
// BuildClientArea, and btnToolBarFullScreen, which BuildMenus puts into the Graph menu. FMessages,
// FFileDialogs, FDataSets, FTimeRange and FMeter are dereferenced on the way, so they must exist
// before this is called.
void TfrmMain::BuildLayout() {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QLatin1String(kMainCaption));
  resize(kDesignWidth, kDesignHeight);
  // The starting size is also the smallest one: the window can grow from here but cannot be
  // dragged below it.
  setMinimumSize(kDesignWidth, kDesignHeight);
  setAcceptDrops(true);
  BuildToolBar();
  BuildMenus();
  BuildClientArea();
  BuildStatusBar();

  // A zero timer fires only when control is back in the event loop, so the theme search does not
  // hold up BuildLayout. With the window as context object, the call is dropped if the window is
  // destroyed first.
  QTimer::singleShot(0, this, [this] { UseThemeIcons(this); });
}

// Controls appear on the bar in the order they are added here. Each group is a caption, its
// actions and a separator; the captions are kept as members because FitToolBar shows and hides
// them.
void TfrmMain::BuildToolBar() {
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setIconSize(QSize(16, 16));
  FWindowStyle = new TWindowStyle(this);
  FWindowStyle->Apply(ToolBar1, TWindowStyle::TKind::ToolBar);
  ToolBar1->setMinimumHeight(29);
  // Qt lists this action in the main window's context menu; disabled, it cannot be used to hide
  // the bar.
  ToolBar1->toggleViewAction()->setEnabled(false);
  addToolBar(Qt::TopToolBarArea, ToolBar1);

  // Makes an action owned by the window and appends it to the bar. The object name is not just a
  // label: UseThemeIcons finds the action by it.
  auto action = [this](const char* name, const QString& text, const QIcon& icon,
                       const QString& hint) {
    auto* a = new QAction(icon, text, this);
    a->setObjectName(QLatin1String(name));
    SetHint(a, hint);
    ToolBar1->addAction(a);
    return a;
  };

  lblToolBarFile = GroupLabel(QStringLiteral("File"), ToolBar1);
  ToolBar1->addWidget(lblToolBarFile);
  btnOpen = action("btnOpen", QStringLiteral("Open"), AppIcon("open"),
                   QStringLiteral("Open Data, and keep current graph scaling"));
  btnLoadWithScale =
      action("btnLoadWithScale", QStringLiteral("Open with scale"), AppIcon("openscale"),
             QStringLiteral("Open Data and load graph scale from the file"));
  btnSave = action("btnSave", QStringLiteral("Save"), AppIcon("save"),
                   QStringLiteral("Save currently select data"));
  btnPrint = action("btnPrint", QStringLiteral("Print"), AppIcon("print"),
                    QStringLiteral("Print visible graph"));
  ToolBar1->addSeparator();

  lblToolBarLink = GroupLabel(QStringLiteral("Link"), ToolBar1);
  ToolBar1->addWidget(lblToolBarLink);
  btnConnect = action("btnConnect", QStringLiteral("Connect"), AppIcon("connect"),
                      QStringLiteral("Connect to Tolvandrimeter"));
  btnDisconnect = action("btnDisconnect", QStringLiteral("Disconnect"), AppIcon("disconnect"),
                         QStringLiteral("Disconnect from Tolvandrimeter"));
  grpLink = new QActionGroup(this);
  // Exclusive means a click on the checked button does not release it. Neither is checked here, so
  // both stay up until one is set.
  grpLink->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  for (QAction* a : {btnConnect, btnDisconnect}) {
    a->setCheckable(true);
    grpLink->addAction(a);
  }
  ToolBar1->addSeparator();

  lblToolBarRecord = GroupLabel(QStringLiteral("Record"), ToolBar1);
  ToolBar1->addWidget(lblToolBarRecord);
  btnStartRecord = action("btnStartRecord", QStringLiteral("Start Recording"), AppIcon("record"),
                          QStringLiteral("Start Recording"));
  btnStopRecord = action("btnStopRecord", QStringLiteral("Stop Recording"), AppIcon("stop"),
                         QStringLiteral("Stop Recording"));
  ToolBar1->addSeparator();

  lblToolBarCursor = GroupLabel(QStringLiteral("Cursor"), ToolBar1);
  ToolBar1->addWidget(lblToolBarCursor);
  btnTrackingCursor = action("btnTrackingCursor", QStringLiteral("Tracking Cursor"),
                             AppIcon("tracking"), QStringLiteral("Tracking Cursor"));
  btnFloatingCursor = action("btnFloatingCursor", QStringLiteral("Floating Cursor"),
                             AppIcon("floating"), QStringLiteral("Floating Cursor"));
  grpCursor = new QActionGroup(this);
  // ExclusiveOptional lets a click on the checked button release it, so both cursors can be off.
  // Checking one releases the other, and TrackingCursorClick and FloatingCursorClick count on this
  // when they read isChecked().
  grpCursor->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (QAction* a : {btnTrackingCursor, btnFloatingCursor}) {
    a->setCheckable(true);
    grpCursor->addAction(a);
  }
  ToolBar1->addSeparator();

  lblToolBarGraph = GroupLabel(QStringLiteral("Graph"), ToolBar1);
  ToolBar1->addWidget(lblToolBarGraph);
  btnToolBarAnnotation = action("btnToolBarAnnotation", QStringLiteral("Annotation"),
                                AppIcon("annotation"), QStringLiteral("Add text to the graph"));
  btnCopyToClipboard = action("btnCopyToClipboard", QStringLiteral("Copy"), AppIcon("copy"),
                              QStringLiteral("Copy graph to clipboard"));
  btnToolBarFullScreen = action("btnToolBarFullScreen", QStringLiteral("Fullscreen"),
                                AppIcon("fullscreen"), QStringLiteral("Fullscreen"));
  // The key belongs to the action, not to the button. BuildMenus adds this same action to the
  // Graph menu, so both places show one state and share F11.
  btnToolBarFullScreen->setShortcut(QKeySequence(Qt::Key_F11));
  ToolBar1->addSeparator();

  lblToolBarScale = GroupLabel(QStringLiteral("Scale"), ToolBar1);
  ToolBar1->addWidget(lblToolBarScale);
  btnAutoScale = action("btnAutoScale", QStringLiteral("Autoscale"), AppIcon("autoscale"),
                        QStringLiteral("Autoscale graph "));
  // WireGraphEvents disables this button at the start. btnAutoScaleClick enables it once it has
  // stored the old ranges, and btnUndoScaleClick disables it again, so one autoscale can be undone
  // once.
  btnUndoScale = action("btnUndoScale", QStringLiteral("Undo Autoscale"), AppIcon("undoscale"),
                        QStringLiteral("Undo Autoscale"));
  ToolBar1->addSeparator();

  lblQMIIToolBar = GroupLabel(QStringLiteral("II/PRO"), ToolBar1);
  lblQMIIToolBar->setObjectName(QStringLiteral("lblQMIIToolBar"));
  QFont bi = lblQMIIToolBar->font();
  bi.setBold(true);
  bi.setItalic(true);
  lblQMIIToolBar->setFont(bi);
  lblQMIIToolBar->setToolTip(QStringLiteral("Tolvandrimeter II controls"));
  lblQMIIToolBar->setStatusTip(QStringLiteral("Tolvandrimeter II controls"));
  ToolBar1->addWidget(lblQMIIToolBar);
  tbtnQMIITare = action("tbtnQMIITare", QStringLiteral("Tare"), AppIcon("tare"),
                        QStringLiteral("Tare current reading to zero (PRO and II)"));
  ToolBar1->addSeparator();

  lblToolBarBlades = GroupLabel(QStringLiteral("Blades"), ToolBar1);
  ToolBar1->addWidget(lblToolBarBlades);
  ComboBox1 = new QComboBox(ToolBar1);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(false);
  // Six items, "2" to "7". The index is not the blade count: index 0 stands for 2 blades and index
  // 5 for 7, so count = index + 2.
  for (int blades = 2; blades <= 7; ++blades) ComboBox1->addItem(QString::number(blades));
  // An empty combo box selects its first item as soon as one is added. Clearing the selection
  // after the loop leaves the box blank instead of showing 2 blades that nobody chose.
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setMinimumContentsLength(1);
  // With this policy the width follows the minimum contents length, one character here, which is
  // enough for a single digit.
  ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ComboBox1->setToolTip(QStringLiteral("Select the number of propeller blades (PRO ONLY)"));
  ComboBox1->setStatusTip(ComboBox1->toolTip());
  ToolBar1->addWidget(ComboBox1);

  // Runs after everything is on the bar, so that no button is missed. Labels, separators and the
  // combo box fail the cast and keep their own size. The fixed width also enters the sum in
  // FitToolBar.
  const QList<QAction*> actions = ToolBar1->actions();
  for (QAction* a : actions) {
    if (auto* button = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(a))) {
      button->setAutoRaise(true);
      button->setFixedSize(21, 22);
    }
  }
}

// Adds up the width the bar needs with its captions, compares it with the window and shows or
// hides the six captions together. Hidden captions are counted as well, so the answer depends on
// the window's width and not on the present state; otherwise hiding them would make the bar seem
// to fit and bring them back.
void TfrmMain::FitToolBar() {
  if (!ToolBar1) return;
  // Where the whole tool bar does not fit the window, the group captions of the buttons
  // (which carry their own hints) make room, so no control goes into the overflow menu; the
  // captions of the meter's controls (II/PRO, Blades) stay, they name what the controls do.
  const QList<QLabel*> captions{lblToolBarFile,   lblToolBarLink,  lblToolBarRecord,
                                lblToolBarCursor, lblToolBarGraph, lblToolBarScale};
  // The metrics come from the style set on the bar itself, which can differ from the
  // application's.
  const QStyle* look = ToolBar1->style();
  // For example, a button fixed at 21 pixels adds 21 plus the item spacing, whatever its size hint
  // says, while a separator adds only the style's separator extent.
  int whole = 0;  // every control's width, captions included
  QList<QAction*> captionActions;
  for (QAction* a : ToolBar1->actions()) {
    QWidget* w = ToolBar1->widgetForAction(a);
    // Tested before the widget, because Qt gives separators a widget too and they would otherwise
    // be measured as ordinary controls.
    if (a->isSeparator()) {
      whole += look->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, nullptr, ToolBar1);
    } else if (w) {
      // As the tool bar's layout takes it: the hint within the widget's fixed limits.
      whole += w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize()).width() +
               look->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, ToolBar1);
      // The cast gives null for anything but a label, and null is not in the list. The action is
      // collected and not the label, since a widget in a QToolBar is shown and hidden through its
      // action.
      if (captions.contains(qobject_cast<QLabel*>(w))) captionActions << a;
    }
  }
  // Margin and frame count on both sides, and 4 more pixels are held back. With a margin of 2 and
  // a frame of 1, a window 800 wide leaves 800 - 4 - 2 - 4 = 790.
  const int room = width() -
                   2 * look->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, ToolBar1) -
                   2 * look->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, ToolBar1) - 4;
  // An exact fit counts as fitting: with room for 790, a sum of 790 keeps the captions and 791
  // hides them.
  const bool fits = whole <= room;
  for (QAction* a : captionActions) a->setVisible(fits);
}

// Fills the menu bar in display order. Most items are only created and named here, without a
// handler.
void TfrmMain::BuildMenus() {
  // Unlike the tool bar's actions, these are owned by their menu. They can still be found from the
  // window by object name, because findChild searches nested children; UseThemeIcons reaches C1
  // that way.
  auto item = [](QMenu* menu, const char* name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
  };

  mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
  mnuFile->setObjectName(QStringLiteral("File1"));
  // A QMenu does not show its actions' tool tips by default; without this the hints set below
  // would appear in the status bar only.
  mnuFile->setToolTipsVisible(true);
  SaveData1 = item(mnuFile, "SaveData1", QStringLiteral("&Save Data "));
  SetHint(SaveData1, QStringLiteral("Save the selected data set to its file"));
  SaveDataAs1 = item(mnuFile, "SaveDataAs1", QStringLiteral("Save Data &As..."));
  SetHint(SaveDataAs1, QStringLiteral("Save the selected data set to a new file"));
  SaveAsText1 = item(mnuFile, "SaveAsText1", QStringLiteral("Save As &Text"));
  OpenData1 = item(mnuFile, "OpenData1", QStringLiteral("&Open Data"));
  SetHint(OpenData1, QStringLiteral("Opens data and keep current graph scale"));
  Openwithscale1 = item(mnuFile, "Openwithscale1", QStringLiteral("Open with scale"));
  SetHint(Openwithscale1, QStringLiteral("Open file and load scale from the file"));
  mnuRecent = mnuFile->addMenu(QStringLiteral("Open &Recent"));
  mnuRecent->setObjectName(QStringLiteral("mnuRecent"));
  mnuRecent->setToolTipsVisible(true);
  // Read when opened: the list changes with every file opened.
  connect(mnuRecent, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
  mnuFile->addSeparator();
  // Export: the visible graph as a picture, or every data set as a workbook.
  mnuExport = mnuFile->addMenu(QStringLiteral("&Export"));
  mnuExport->setObjectName(QStringLiteral("mnuExport"));
  Export1 = item(mnuExport, "Export1", QStringLiteral("&Graph Picture..."));
  // Created in the middle of the menu because AddMenuItems needs both mnuFile and mnuExport.
  // FMeter must already be able to give its session.
  FOutputs =
      new TOutputsController({*FMessages, *FFileDialogs, FSettingsFile, this, FLongWorkDelayMs},
                             *FDataSets, *FTimeRange, FMeter->Session(), this);
  // The place of this call sets the place of the items: whatever it appends to the File menu lands
  // after Export and before the separator above Print.
  FOutputs->AddMenuItems(*mnuFile, *mnuExport);
  mnuFile->addSeparator();
  Print1 = item(mnuFile, "Print1", QStringLiteral("&Print"));
  Exit1 = item(mnuFile, "Exit1", QStringLiteral("E&xit"));
  // On macOS the role moves the item to the application menu; stated outright, it does not depend
  // on Qt recognising the caption.
  Exit1->setMenuRole(QAction::QuitRole);

  mnuPort = menuBar()->addMenu(QStringLiteral("&Port"));
  mnuPort->setObjectName(QStringLiteral("Port1"));
  // The device path of each COM item is its tool tip.
  mnuPort->setToolTipsVisible(true);
  grpPort = new QActionGroup(this);
  grpPort->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  Quandrelo1 = item(mnuPort, "Quandrelo1", QStringLiteral("Quandrelo"));
  // The tag travels with the action, so code holding the group's checked action can tell which
  // port it is without comparing captions.
  Quandrelo1->setData(kTagUsbCable);
  TolvandrimeterPRO1 = item(mnuPort, "TolvandrimeterPRO1", QStringLiteral("Tolvandrimeter PRO"));
  TolvandrimeterPRO1->setData(kTagProMeter);
  // Both join the exclusive group, but neither is checked here; the first choice has to be made by
  // other code or by the user.
  for (QAction* a : {Quandrelo1, TolvandrimeterPRO1}) {
    a->setCheckable(true);
    grpPort->addAction(a);
  }
  sepPortOptions = mnuPort->addSeparator();
  KeepRecording1 =
      item(mnuPort, "KeepRecording1", QStringLiteral("Keep recording through reconnects"));
  // Left out of grpPort on purpose of its meaning: it is a switch of its own, and in the group
  // checking it would uncheck the chosen port.
  KeepRecording1->setCheckable(true);
  KeepRecording1->setChecked(true);
  SetHint(KeepRecording1,
          QStringLiteral("A meter lost while recording is waited for; the recording goes on "
                         "when it is back"));

  mnuGraph = menuBar()->addMenu(QStringLiteral("Graph"));
  mnuGraph->setObjectName(QStringLiteral("Graph1"));
  Voltage1 = item(mnuGraph, "Voltage1", QStringLiteral("&Voltage"));
  Current1 = item(mnuGraph, "Current1", QStringLiteral("&Current"));
  Watts1 = item(mnuGraph, "Watts1", QStringLiteral("&Watts"));
  AmpHours1 = item(mnuGraph, "AmpHours1", QStringLiteral("&Amp-Hours"));
  WattHours1 = item(mnuGraph, "WattHours1", QStringLiteral("Watt-&Hours"));
  CustomGraph1 = item(mnuGraph, "CustomGraph1", QStringLiteral("Custom Graph"));
  CustomGraphChannels1 =
      item(mnuGraph, "CustomGraphChannels1", QStringLiteral("Custom Graph Channels"));
  // The tool bar's Fullscreen, so its key (F11) can be found in a menu.
  mnuGraph->addSeparator();
  // This is the tool bar's action itself, not a copy, so it needs no handler or shortcut of its
  // own.
  mnuGraph->addAction(btnToolBarFullScreen);

  mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuHelp->setObjectName(QStringLiteral("Help1"));
  C1 = item(mnuHelp, "C1", QStringLiteral("&Contents"));
  C1->setIcon(AppIcon("help"));
  About1 = item(mnuHelp, "About1", QStringLiteral("&About "));
  About1->setMenuRole(QAction::AboutRole);

  // The usual keys, on the menu items so the menus show them (the toolbar's twins of these
  // items carry none: one key, one action).
  OpenData1->setShortcut(QKeySequence::Open);
  // Qt has no standard key for this, so it is spelt out. Qt::CTRL stands for the Command key on
  // macOS, which keeps it in line with the standard keys.
  Openwithscale1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  SaveData1->setShortcut(QKeySequence::Save);
  SaveDataAs1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  Export1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  Print1->setShortcut(QKeySequence::Print);
  // Standard keys follow the platform. Where Qt defines none for Quit, the sequence is empty and
  // the item simply has no key.
  Exit1->setShortcut(QKeySequence::Quit);
  C1->setShortcut(QKeySequence::HelpContents);
}

// Puts the graph tabs in the centre and the displays with the data set list in a fixed dock on the
// right. The graph pages are left as empty containers with a layout, ready to receive their
// graphs.
void TfrmMain::BuildClientArea() {
  auto* central = new QWidget(this);
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  onbGraph = new QTabWidget(central);
  onbGraph->setObjectName(QStringLiteral("onbGraph"));
  onbGraph->setDocumentMode(false);
  // Tabs keep the width of their captions instead of stretching to fill the row.
  onbGraph->tabBar()->setExpanding(false);
  // Captions stay whole (a long data set name on the Custom tab too); arrows reach every
  // tab when the row is wider than the window.
  onbGraph->tabBar()->setUsesScrollButtons(true);
  onbGraph->tabBar()->setElideMode(Qt::ElideNone);
  // One row of tabs; the active one in bold.
  FWindowStyle->Apply(onbGraph->tabBar(), TWindowStyle::TKind::BoldTabs);
  // Page number and tab index must stay the same: i selects the caption and the FGraphPages slot,
  // and VisibleGraph uses the current tab index to pick from FGraphs. Inserting or reordering tabs
  // would make it return another page's graph.
  for (int i = 0; i < kGraphPageCount; ++i) {
    auto* page = new QWidget(onbGraph);
    page->setObjectName(QStringLiteral("tabGraph%1").arg(i));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    FGraphPages[static_cast<std::size_t>(i)] = page;
    onbGraph->addTab(page, QLatin1String(GraphPageCaptions[static_cast<std::size_t>(i)]));
  }
  layout->addWidget(onbGraph, 1);

  // The displays and the list keep the window's whole height on the right: panels opened
  // below the graphs (statistics, step table) take their room from the graphs only.
  auto* rightDock = new QDockWidget(QStringLiteral("Displays"), this);
  rightDock->setObjectName(QStringLiteral("dckRight"));
  // Without features the dock cannot be closed, moved or floated.
  rightDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  rightDock->setAllowedAreas(Qt::RightDockWidgetArea);
  // An empty widget in place of the title bar hides the "Displays" caption, which would otherwise
  // take height from the panel.
  rightDock->setTitleBarWidget(new QWidget(rightDock));
  rightDock->toggleViewAction()->setEnabled(false);
  // By default Qt gives these corners to the top and bottom dock areas, and a panel docked below
  // would then run under the right column and shorten it.
  setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
  setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);

  // Must exist before BuildStatusPages is called, which uses it as the parent of the pages.
  pnlRight = new QWidget(rightDock);
  pnlRight->setObjectName(QStringLiteral("pnlRight"));
  // The 150 pixels that BuildStatusPages fixes for its tabs plus the side margins of 5 and 5 make
  // 160. Change these numbers together.
  pnlRight->setFixedWidth(160);
  auto* right = new QVBoxLayout(pnlRight);
  right->setContentsMargins(5, 2, 5, 4);
  right->setSpacing(4);
  BuildStatusPages();
  right->addWidget(onbStatusPages, 0, Qt::AlignHCenter);

  gbDisplayedGraphs = new QGroupBox(QStringLiteral("Displayed Graphs"), pnlRight);
  gbDisplayedGraphs->setObjectName(QStringLiteral("gbDisplayedGraphs"));
  auto* group = new QVBoxLayout(gbDisplayedGraphs);
  group->setContentsMargins(4, 4, 4, 4);
  lbDataSets = new TDataSetList(*FDataSets, gbDisplayedGraphs);
  lbDataSets->setObjectName(QStringLiteral("lbDataSets"));
  lbDataSets->setToolTip(QStringLiteral("Double click for details"));
  lbDataSets->setStatusTip(QStringLiteral("Double click for details"));
  group->addWidget(lbDataSets, 1);
  // Made without a parent; addLayout below hands it to the group's layout.
  auto* buttons = new QHBoxLayout;
  btnAdd = new QPushButton(QStringLiteral("Add"), gbDisplayedGraphs);
  btnAdd->setObjectName(QStringLiteral("btnAdd"));
  btnRemove = new QPushButton(QStringLiteral("Remove"), gbDisplayedGraphs);
  btnRemove->setObjectName(QStringLiteral("btnRemove"));
  buttons->addWidget(btnAdd);
  buttons->addWidget(btnRemove);
  group->addLayout(buttons);
  // The stretch of 1 against 0 for the status pages gives spare height to the list, so a taller
  // window shows more data sets.
  right->addWidget(gbDisplayedGraphs, 1);
  rightDock->setWidget(pnlRight);
  addDockWidget(Qt::RightDockWidgetArea, rightDock);

  setCentralWidget(central);
}

// Builds three pages of the same shape with one lambda. Each fills its own array of displays, and
// all three arrays are indexed by channel even where the rows on screen run in another order.
void TfrmMain::BuildStatusPages() {
  onbStatusPages = new QTabWidget(pnlRight);
  onbStatusPages->setObjectName(QStringLiteral("onbStatusPages"));
  onbStatusPages->setFocusPolicy(Qt::StrongFocus);
  onbStatusPages->tabBar()->setExpanding(false);
  // With no scroll buttons, a tab that did not fit could not be reached by arrows, so the captions
  // have to stay short.
  onbStatusPages->tabBar()->setUsesScrollButtons(false);
  // Small tab captions so the three pages fit the narrow column.
  QFont tabFont = onbStatusPages->font();
  tabFont.setPointSize(8);
  onbStatusPages->setFont(tabFont);
  FWindowStyle->Apply(onbStatusPages->tabBar(), TWindowStyle::TKind::CompactTabs);

  // The Real-Time page's rows come from the channel table (both temperatures above RPM); the
  // Min and Max pages follow the channel order.
  auto page = [this](const char* panelName, const char* prefix, bool realTimeRows,
                     std::array<TVrMatrix*, kChannelCount>& displays) {
    auto* panel = new QWidget(onbStatusPages);
    panel->setObjectName(QLatin1String(panelName));
    // Made row by row, top down, as the tab order goes.
    for (int row = 0; row < kChannelCount; ++row) {
      // On the Min and Max pages row and channel are the same number.
      int channel = row;
      // Looks for the channel whose RealTimeRow is this row, starting at the row's own number and
      // wrapping at the end. If row 2 belongs to channel 5, it tries 2, 3, 4 and 5. The loop ends
      // only on a match, so the channel table must give every row from 0 to kChannelCount - 1 to
      // some channel.
      if (realTimeRows) {
        while (ChannelInfo(channel).RealTimeRow != row) channel = (channel + 1) % kChannelCount;
      }
      const TChannelInfo& info = ChannelInfo(channel);
      auto* m = new TVrMatrix(panel);
      // Prefix and channel name join into one name: "RT" and a channel called "Volts" would give
      // "vmtxRTVolts". The three prefixes keep the same channel's displays apart.
      m->setObjectName(
          QStringLiteral("vmtx%1%2").arg(QLatin1String(prefix), ChannelText(info.Name)));
      // Rows are 32 high and 32 apart, so they touch without overlapping: row 0 starts at 15, row
      // 1 at 47, row 2 at 79.
      m->setGeometry(3, 15 + 32 * row, 138, 32);
      // Stored by channel and not by row, so a reading finds its display without knowing the order
      // on screen.
      displays[static_cast<std::size_t>(channel)] = m;
    }
    // The displays are placed by hand, without a layout, so the panel cannot work out its size
    // from them. The width is 3 + 138 + 3 = 144; the height is the end of the last row plus 4.
    panel->setMinimumSize(144, 15 + 32 * kChannelCount + 4);
    return panel;
  };
  pnlRealTime = page("pnlRealTime", "RT", true, vmtxRT);
  pnlMin = page("pnlMin", "Min", false, vmtxMin);
  pnlMax = page("pnlMax", "Max", false, vmtxMax);
  onbStatusPages->addTab(pnlRealTime, QStringLiteral("Real-Time"));
  onbStatusPages->addTab(pnlMin, QStringLiteral("Min"));
  onbStatusPages->addTab(pnlMax, QStringLiteral("Max"));
  onbStatusPages->setFixedWidth(150);
  onbStatusPages->setMinimumHeight(337);
}

// statusBar() creates the bar on its first call. The cursor handlers write their read-outs through
// FStatusBar, so it has to be set before graph events arrive.
void TfrmMain::BuildStatusBar() { FStatusBar = new TStatusBarController(*statusBar(), this); }

}  // namespace grendalux
