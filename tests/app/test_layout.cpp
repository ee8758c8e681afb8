// The main window's layout and texts.

#include "AppTestSupport.h"

#include "app/DataSetList.h"
#include "app/LedMatrix.h"
#include "app/Palette.h"
#include "app/StatusPanel.h"
#include "app/WindowStyle.h"
#include "model/DataSet.h"

#include <QImage>

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace grendalux::test {
namespace {

// The toolbar from left to right: "|" a divider, "[Label]" a group label, else the name of
// a button (or of the combo box) with its hint.
struct TToolEntry {
  const char* Name;
  // Null for dividers and plain labels, where the test expects an empty hint. A label may have one
  // too, as "[II/PRO]" does.
  const char* Hint;
};

// The order is part of what is checked, and the texts are compared exactly, so the blank at the
// end of "Autoscale graph " counts.
const TToolEntry kToolBar[] = {
    {"[File]", nullptr},
    {"btnOpen", "Open Data, and keep current graph scaling"},
    {"btnLoadWithScale", "Open Data and load graph scale from the file"},
    {"btnSave", "Save currently select data"},
    {"btnPrint", "Print visible graph"},
    {"|", nullptr},
    {"[Link]", nullptr},
    {"btnConnect", "Connect to Tolvandrimeter"},
    {"btnDisconnect", "Disconnect from Tolvandrimeter"},
    {"|", nullptr},
    {"[Record]", nullptr},
    {"btnStartRecord", "Start Recording"},
    {"btnStopRecord", "Stop Recording"},
    {"btnRecordingConditions", "When recordings start and stop by themselves, and the alarms"},
    {"|", nullptr},
    {"[Cursor]", nullptr},
    {"btnTrackingCursor", "Tracking Cursor"},
    {"btnFloatingCursor", "Floating Cursor"},
    {"|", nullptr},
    {"[Graph]", nullptr},
    {"btnToolBarAnnotation", "Add text to the graph"},
    {"btnCopyToClipboard", "Copy graph to clipboard"},
    {"btnToolBarFullScreen", "Fullscreen"},
    {"|", nullptr},
    {"[Scale]", nullptr},
    {"btnAutoScale", "Autoscale graph "},
    {"btnUndoScale", "Undo Autoscale"},
    {"|", nullptr},
    {"[II/PRO]", "Tolvandrimeter II controls"},
    {"tbtnQMIITare", "Tare current reading to zero (PRO and II)"},
    {"|", nullptr},
    {"[Blades]", nullptr},
    {"ComboBox1", "Select the number of propeller blades (PRO ONLY)"},
};

// The window is built but not shown, so these tests look at properties, sizes and texts and not at
// what is visible on a screen.
class LayoutTest : public ::testing::Test {
 protected:
  // Home has to be declared before W: it makes the window, and members are destroyed in reverse
  // order, so the window goes first and its home after it.
  TTestHome Home;
  std::unique_ptr<TfrmMain> W = Home.Window();
};

TEST_F(LayoutTest, CaptionAndSize) {
  EXPECT_EQ(W->windowTitle(), QStringLiteral("Quillonbergwerk - Grendalux"));
  EXPECT_EQ(W->size(), QSize(780, 580));
  // The starting size is also the smallest one, so the window can only be made larger.
  EXPECT_EQ(W->minimumSize(), QSize(780, 580));
}

TEST_F(LayoutTest, ToolBarGroupsButtonsAndHints) {
  std::vector<QString> got;
  std::vector<QString> hints;
  // A widget placed in a tool bar is listed as an action as well. What kind of entry it is shows
  // only in the widget behind the action: a label, a combo box, or else an ordinary button, whose
  // name and hint are those of the action itself.
  for (QAction* a : Child<QToolBar>(*W, "ToolBar1")->actions()) {
    if (a->isSeparator()) {
      got.push_back(QStringLiteral("|"));
      hints.push_back({});
    } else if (QWidget* w = Child<QToolBar>(*W, "ToolBar1")->widgetForAction(a);
               auto* label = qobject_cast<QLabel*>(w)) {
      // Brackets keep a label apart from a button's object name: the label "File" is recorded as
      // "[File]".
      got.push_back(QStringLiteral("[%1]").arg(label->text()));
      hints.push_back(label->toolTip());
      EXPECT_EQ(label->font().pointSize(), 10) << label->text().toStdString();
    } else if (auto* combo =
                   qobject_cast<QComboBox*>(Child<QToolBar>(*W, "ToolBar1")->widgetForAction(a))) {
      got.push_back(combo->objectName());
      hints.push_back(combo->toolTip());
      // The hint must be the same in the tool tip and in the status bar, for the combo box as for
      // the buttons.
      EXPECT_EQ(combo->statusTip(), combo->toolTip());
    } else {
      got.push_back(a->objectName());
      hints.push_back(a->toolTip());
      EXPECT_EQ(a->statusTip(), a->toolTip()) << a->objectName().toStdString();
      EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
    }
  }
  // Stops here when the counts differ, since the loop below uses one index for both lists and
  // would run past the shorter one.
  ASSERT_EQ(got.size(), std::size(kToolBar));
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], QLatin1String(kToolBar[i].Name)) << i;
    // A null hint in the table stands for an empty tool tip.
    EXPECT_EQ(hints[i], kToolBar[i].Hint ? QString::fromLatin1(kToolBar[i].Hint) : QString()) << i;
  }
  EXPECT_TRUE(Child<QLabel>(*W, "lblQMIIToolBar")->font().bold());
  EXPECT_TRUE(Child<QLabel>(*W, "lblQMIIToolBar")->font().italic());
  QStringList blades;
  for (int i = 0; i < Child<QComboBox>(*W, "ComboBox1")->count(); ++i)
    blades << Child<QComboBox>(*W, "ComboBox1")->itemText(i);
  EXPECT_EQ(blades, (QStringList{"2", "3", "4", "5", "6", "7"}));
  // Only the listed blade numbers can be chosen; free text is not possible.
  EXPECT_FALSE(Child<QComboBox>(*W, "ComboBox1")->isEditable());
}

TEST_F(LayoutTest, ButtonGroups) {
  // Connect and Disconnect: one of the two is down.
  EXPECT_TRUE(Child<QAction>(*W, "btnConnect")->isCheckable());
  EXPECT_EQ(Child<QAction>(*W, "btnConnect")->actionGroup()->exclusionPolicy(),
            QActionGroup::ExclusionPolicy::Exclusive);
  // A new window starts disconnected, with the Disconnect button down.
  EXPECT_TRUE(Child<QAction>(*W, "btnDisconnect")->isChecked());
  EXPECT_FALSE(Child<QAction>(*W, "btnConnect")->isChecked());
  // The cursor buttons may all be up.
  EXPECT_EQ(Child<QAction>(*W, "btnTrackingCursor")->actionGroup()->exclusionPolicy(),
            QActionGroup::ExclusionPolicy::ExclusiveOptional);
  // The second trigger releases the button again. In a plainly exclusive group it would stay down,
  // since such a group does not let go of its checked action.
  Child<QAction>(*W, "btnTrackingCursor")->trigger();
  EXPECT_TRUE(Child<QAction>(*W, "btnTrackingCursor")->isChecked());
  Child<QAction>(*W, "btnTrackingCursor")->trigger();
  EXPECT_FALSE(Child<QAction>(*W, "btnTrackingCursor")->isChecked());
  EXPECT_FALSE(Child<QAction>(*W, "btnFloatingCursor")->isChecked());
  // Recording cannot start before a meter is connected.
  EXPECT_FALSE(Child<QAction>(*W, "btnStartRecord")->isEnabled());
  EXPECT_FALSE(Child<QAction>(*W, "btnStopRecord")->isEnabled());
  EXPECT_TRUE(DataSets(*W)->isEnabled());  // not recording
}

QStringList MenuTexts(QMenu* menu) {
  QStringList texts;
  // Separators are written as "-", so their places are checked too. The other texts keep their &
  // marks and trailing blanks, and a submenu appears under its title, as "Open &Recent" does.
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return texts;
}

TEST_F(LayoutTest, MainMenu) {
  QStringList titles;
  for (QAction* a : W->menuBar()->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Port", "Graph", "&Analysis", "&Help"}));

  EXPECT_EQ(MenuTexts(Child<QMenu>(*W, "File1")),
            (QStringList{"&Save Data ", "Save Data &As...", "Save As &Text", "&Open Data",
                         "Open with scale", "Open &Recent", "-", "&Export", "Report...", "-",
                         "MQTT Publishing", "MQTT Settings...", "-", "&Print", "E&xit"}));
  EXPECT_EQ(Child<QAction>(*W, "OpenData1")->statusTip(),
            QStringLiteral("Opens data and keep current graph scale"));
  EXPECT_EQ(Child<QAction>(*W, "Openwithscale1")->statusTip(),
            QStringLiteral("Open file and load scale from the file"));
  EXPECT_EQ(
      MenuTexts(Child<QMenu>(*W, "Port1")),
      (QStringList{"Quandrelo", "Tolvandrimeter PRO", "-", "Keep recording through reconnects"}));
  // A setting beside the ports, not one of them: on until the user turns it off.
  QAction* keep = Child<QAction>(*W, "KeepRecording1");
  EXPECT_TRUE(keep->isCheckable());
  EXPECT_TRUE(keep->isChecked());
  // In the ports' exclusive group, ticking this entry would untick the chosen port.
  EXPECT_EQ(keep->actionGroup(), nullptr);
  EXPECT_EQ(TfrmMain::Tag(Child<QAction>(*W, "Quandrelo1")), 1000);
  EXPECT_EQ(TfrmMain::Tag(Child<QAction>(*W, "TolvandrimeterPRO1")), 2000);
  EXPECT_TRUE(Child<QAction>(*W, "Quandrelo1")->isCheckable());
  // Checked first because two actions without a group would also compare equal in the next line.
  ASSERT_NE(Child<QAction>(*W, "Quandrelo1")->actionGroup(), nullptr);
  EXPECT_EQ(Child<QAction>(*W, "Quandrelo1")->actionGroup(),
            Child<QAction>(*W, "TolvandrimeterPRO1")->actionGroup());
  // A QMenu shows no tool tips for its entries unless told to, so this has to be switched on.
  EXPECT_TRUE(Child<QMenu>(*W, "Port1")->toolTipsVisible());
  EXPECT_EQ(MenuTexts(Child<QMenu>(*W, "Graph1")),
            (QStringList{"&Voltage", "&Current", "&Watts", "&Amp-Hours", "Watt-&Hours",
                         "Custom Graph", "Custom Graph Channels", "-", "Fullscreen"}));
  // Every key of the window can be found in a menu: F11 is the tool bar's Fullscreen.
  EXPECT_EQ(Child<QMenu>(*W, "Graph1")->actions().last(),
            Child<QAction>(*W, "btnToolBarFullScreen"));
  // The menu and the tool bar hold the same QAction, so the key is assigned once. Two actions
  // sharing F11 in one window would make it ambiguous, and neither would be triggered.
  EXPECT_EQ(Child<QAction>(*W, "btnToolBarFullScreen")->shortcut(), QKeySequence(Qt::Key_F11));
  EXPECT_EQ(MenuTexts(Child<QMenu>(*W, "Help1")), (QStringList{"&Contents", "&About "}));
  EXPECT_EQ(MenuTexts(Child<QMenu>(*W, "Analysis1")),
            (QStringList{"Range", "Clear", "-", "Statistics", "&XY View"}));
}

TEST_F(LayoutTest, GraphPages) {
  // The position in this list is the page's index and the number in its object name: "RPM" is page
  // 5 and tabGraph5.
  const QStringList pages{"Voltage", "Current", "Power",  "Amp-Hours", "Watt-Hours",
                          "RPM",     "Temp",    "Thrust", "Custom"};
  // The XY view's page last.
  ASSERT_EQ(Child<QTabWidget>(*W, "onbGraph")->count(), pages.size() + 1);
  EXPECT_EQ(Child<QTabWidget>(*W, "onbGraph")->tabText(kXYGraph), QStringLiteral("XY"));
  for (int i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(Child<QTabWidget>(*W, "onbGraph")->tabText(i), pages[i]);
    QWidget* page = W->findChild<QWidget*>(QStringLiteral("tabGraph%1").arg(i));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Child<QTabWidget>(*W, "onbGraph")->widget(i), page);
    // Each page holds its graph.
    EXPECT_EQ(Graph(*W, i)->parentWidget(), page);
  }
  // With ten pages the indexes run from 0 to 9, so a page named tabGraph10 would be one too many.
  EXPECT_EQ(W->findChild<QWidget*>(QStringLiteral("tabGraph10")), nullptr);
}

TEST_F(LayoutTest, StatusPagesAndDisplays) {
  EXPECT_EQ(Child<QWidget>(*W, "pnlRight")->width(), 160);
  EXPECT_EQ(Child<QTabWidget>(*W, "onbStatusPages")->width(), 150);
  ASSERT_EQ(Child<QTabWidget>(*W, "onbStatusPages")->count(), 3);
  EXPECT_EQ(Child<QTabWidget>(*W, "onbStatusPages")->tabText(0), QStringLiteral("Real-Time"));
  EXPECT_EQ(Child<QTabWidget>(*W, "onbStatusPages")->tabText(1), QStringLiteral("Min"));
  EXPECT_EQ(Child<QTabWidget>(*W, "onbStatusPages")->tabText(2), QStringLiteral("Max"));

  // Top to bottom; the real-time page puts RPM below the temperatures.
  const char* const rt[] = {"vmtxRTVoltage",  "vmtxRTCurrent",   "vmtxRTWatts",
                            "vmtxRTAmpHours", "vmtxRTWattHours", "vmtxRTTemp1",
                            "vmtxRTTemp2",    "vmtxRTRPM",       "vmtxRTThrust"};
  // Here RPM is row 5 and comes before the temperatures, while on the real-time page it is row 7.
  const char* const mn[] = {"vmtxMinVoltage",  "vmtxMinCurrent",   "vmtxMinWatts",
                            "vmtxMinAmpHours", "vmtxMinWattHours", "vmtxMinRPM",
                            "vmtxMinTemp1",    "vmtxMinTemp2",     "vmtxMinThrust"};
  const char* const mx[] = {"vmtxMaxVoltage",  "vmtxMaxCurrent",   "vmtxMaxWatts",
                            "vmtxMaxAmpHours", "vmtxMaxWattHours", "vmtxMaxRPM",
                            "vmtxMaxTemp1",    "vmtxMaxTemp2",     "vmtxMaxThrust"};
  // Names is a bare pointer and carries no length, so each of the three arrays needs the nine
  // entries that the loop below reads.
  struct {
    QWidget* Panel;
    const char* const* Names;
  } pages[] = {{Child<QWidget>(*W, "pnlRealTime"), rt},
               {Child<QWidget>(*W, "pnlMin"), mn},
               {Child<QWidget>(*W, "pnlMax"), mx}};
  for (const auto& page : pages) {
    for (int row = 0; row < 9; ++row) {
      // The search starts at the panel and not at the window, so a display that sits on the wrong
      // page is not found.
      auto* m = page.Panel->findChild<TVrMatrix*>(QLatin1String(page.Names[row]));
      ASSERT_NE(m, nullptr) << page.Names[row];
      EXPECT_EQ(m->geometry().size(), QSize(138, 32));
      // The step equals the height of a display, so they stand without gaps: row 0 at 15, row 1 at
      // 47, row 8 at 271.
      EXPECT_EQ(m->y(), 15 + 32 * row) << page.Names[row];
      EXPECT_EQ(m->Leds(), 8);
      EXPECT_EQ(m->Alignment(), TVrMatrix::TAlignment::vaRightJustify);
      EXPECT_EQ(m->PaletteLow, clGray);
      EXPECT_EQ(m->PaletteHigh, clNavy);
      EXPECT_EQ(m->Color, clSilver);
      EXPECT_TRUE(m->Text().isEmpty()) << "displays start empty";
    }
  }
}

TEST_F(LayoutTest, DisplayedGraphs) {
  EXPECT_EQ(Child<QGroupBox>(*W, "gbDisplayedGraphs")->title(), QStringLiteral("Displayed Graphs"));
  EXPECT_EQ(DataSets(*W)->toolTip(), QStringLiteral("Double click for details"));
  EXPECT_EQ(Child<QPushButton>(*W, "btnAdd")->text(), QStringLiteral("Add"));
  EXPECT_EQ(Child<QPushButton>(*W, "btnRemove")->text(), QStringLiteral("Remove"));
  EXPECT_EQ(DataSets(*W)->count(), 0);
}

TEST_F(LayoutTest, DataSetListOwnsItsDataSetsAndDrawsThroughTheWindow) {
  auto ds = std::make_unique<TDataSet>();
  // The address is taken before the pointer is moved into the list, to check later that row 0
  // returns the same object.
  TDataSet* raw = ds.get();
  EXPECT_EQ(DataSets(*W)->AddDataSet(QStringLiteral("Run 1"), std::move(ds)), 0);
  // An entry may have a text and no data set. The call returns the row of the new entry, here 1.
  EXPECT_EQ(DataSets(*W)->AddDataSet(QStringLiteral("no data"), nullptr), 1);
  EXPECT_EQ(DataSets(*W)->DataSet(0), raw);
  EXPECT_EQ(DataSets(*W)->DataSet(1), nullptr);
  // A row outside the list gives null, on either side: 2 is just past the end and -1 is what Qt
  // uses for "no row".
  EXPECT_EQ(DataSets(*W)->DataSet(2), nullptr);
  EXPECT_EQ(DataSets(*W)->DataSet(-1), nullptr);
  EXPECT_EQ(DataSets(*W)->Text(0), QStringLiteral("Run 1"));

  ASSERT_TRUE(DataSets(*W)->OnDrawItem);
  std::vector<int> drawn;
  // The window's own handler is kept and called from the replacement, so the rows are still drawn
  // by it while their numbers are recorded.
  const TDrawItemEvent windows = DataSets(*W)->OnDrawItem;
  DataSets(*W)->OnDrawItem = [&](QPainter* p, int i, const QRect& r, QStyle::State s) {
    drawn.push_back(i);
    windows(p, i, r, s);
  };
  // The image takes its size from the list, so the size is set first; both rows have to fit, as
  // rows out of sight are not painted.
  DataSets(*W)->resize(140, 100);
  QImage img(DataSets(*W)->size(), QImage::Format_RGB32);
  // Paints the widget into the image at once, without showing it, so the recorded rows can be
  // checked right after.
  DataSets(*W)->render(&img);
  // Only the presence of each row is checked, since its number may be recorded more than once.
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), 0), drawn.end());
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), 1), drawn.end());

  // The entry below moves up to row 0. The data set went into the list with the entry, so `raw` is
  // not used after this.
  DataSets(*W)->DeleteEntry(0);
  EXPECT_EQ(DataSets(*W)->count(), 1);
  EXPECT_EQ(DataSets(*W)->Text(0), QStringLiteral("no data"));
}

TEST_F(LayoutTest, StatusBar) {
  EXPECT_EQ(W->statusBar()->objectName(), QStringLiteral("sbMainStatusBar"));
  EXPECT_EQ(Child<TStatusPanel>(*W, "sbPanel0")->width(), 225);
  EXPECT_EQ(Child<QLabel>(*W, "sbPanel1")->width(), 200);
  // The blanks at the end belong to the text and keep it off the right edge, where the panel
  // aligns it.
  EXPECT_EQ(StatusText(*W, 2), QStringLiteral("Grendalux V2.52     "));
  EXPECT_TRUE(Child<QLabel>(*W, "sbPanel2")->alignment() & Qt::AlignRight);
  // The neutral colour is checked first, so the yellow below is known to come from the status
  // change.
  EXPECT_EQ(Child<TStatusPanel>(*W, "sbPanel0")->Color(), clBtnFace());

  // The link's state shows in panel 0: colour, text and, as the bar's tool tip, the hint.
  W->HandleSerialStatus(lsNegotiating);
  EXPECT_EQ(Child<TStatusPanel>(*W, "sbPanel0")->Color(), clYellow);
  EXPECT_EQ(Child<TStatusPanel>(*W, "sbPanel0")->Text(),
            QStringLiteral("Negotiating connection..."));
  EXPECT_EQ(
      W->statusBar()->toolTip(),
      QStringLiteral("Determining the version of the connected Tolvandrimeter, please wait..."));

  // A hint shown while the pointer rests on a control covers panel 1 only while it shows.
  QStatusTipEvent tip(QStringLiteral("Print visible graph"));
  // sendEvent() delivers the event before it returns and does not take ownership, so the event can
  // live on the stack and the text can be read in the next line.
  QCoreApplication::sendEvent(W.get(), &tip);
  EXPECT_EQ(Child<QLabel>(*W, "sbPanel1")->text(), QStringLiteral("Print visible graph"));
  // An empty tip is how Qt says that the hint is over. The braces matter: with parentheses the
  // line would declare a function instead of an event.
  QStatusTipEvent none{QString()};
  QCoreApplication::sendEvent(W.get(), &none);
  EXPECT_EQ(Child<QLabel>(*W, "sbPanel1")->text(), QString());
}

TEST_F(LayoutTest, Timers) {
  EXPECT_EQ(Child<QTimer>(*W, "tmrUSBPoll")->interval(), 500);
  // Neither timer may run in a new window; both are only set up, with intervals in milliseconds,
  // so 10000 is ten seconds.
  EXPECT_FALSE(Child<QTimer>(*W, "tmrUSBPoll")->isActive());
  EXPECT_EQ(Child<QTimer>(*W, "tmrRestartConnection")->interval(), 10000);
  EXPECT_FALSE(Child<QTimer>(*W, "tmrRestartConnection")->isActive());
}

TEST(ApplicationStyle, TheToolBarArrowIsTheDesktopStylesOwnFetchedWhenDrawn) {
  TApplicationStyle style;
  for (auto arrow :
       {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
    // The application style's icon is compared with the one its base style returns directly.
    // Whatever stands between the two must not change the sizes, the normal picture or the
    // disabled one.
    const QIcon deferred = style.standardIcon(arrow);
    const QIcon direct = style.baseStyle()->standardIcon(arrow);
    // Two null icons would agree in everything below, so a null one ends the test here.
    ASSERT_FALSE(deferred.isNull()) << arrow;
    EXPECT_EQ(deferred.availableSizes(), direct.availableSizes()) << arrow;
    // The pixmaps are turned into images because QImage compares pixel by pixel, while QPixmap has
    // no comparison of contents.
    EXPECT_EQ(deferred.pixmap(16, 16).toImage(), direct.pixmap(16, 16).toImage()) << arrow;
    // The disabled picture is asked for separately, since an icon produces it by mode and it could
    // differ even when the normal one matches.
    EXPECT_EQ(deferred.pixmap(16, 16, QIcon::Disabled).toImage(),
              direct.pixmap(16, 16, QIcon::Disabled).toImage())
        << arrow;
  }
}

}  // namespace
}  // namespace grendalux::test
