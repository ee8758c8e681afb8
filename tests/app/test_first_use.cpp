// The window as a new user meets it: dropped files, the Custom page after a removal, the
// two temperature curves and the graph tabs at the smallest width.

#include "FilesTestSupport.h"

#include "app/CustomGraphDialogs.h"
#include "app/LedMatrix.h"
#include "graph/PESGraph.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <cmath>

namespace grendalux::test {
namespace {

class FirstUse : public FilesWindowTest {
 protected:
  template <typename T>
  T* Child(const char* name) const {
    T* w = W->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Drops files on the window as a file manager does.
  void Drop(const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    const QPoint at(W->width() / 2, W->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(W.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(W.get(), &drop);
  }
  void ClickEntry(int row) {
    auto* list = Child<QListWidget>("lbDataSets");
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  }
};

TEST_F(FirstUse, DroppedDataFilesOpenWithTheirScaleOthersAreRefused) {
  testing::TFixture f = Named("Dropped", 0x00FF00);
  f.savedScale[10] = 0.0f;
  f.savedScale[11] = 12.5f;
  f.savedScale[0] = 21.0f;  // voltage maximum
  const QString a = WriteFile("a.qmd", f);
  const QString b = WriteFile("b.QMD", Named("Upper", 0x0000FF));
  const QString text = WriteFile("notes.txt", f);  // a data file in all but its name
  W->show();

  Drop({a, text, b});
  auto* list = Child<QListWidget>("lbDataSets");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "Dropped");
  EXPECT_EQ(list->item(1)->text(), "Upper");
  auto* voltage = Child<PESGraph>("pesVoltage");
  EXPECT_DOUBLE_EQ(voltage->ManualMaxX(), Named("Upper", 0).savedScale[11]);
  EXPECT_EQ(voltage->Subsets(), 2);
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Caption, "Not a data file");
  EXPECT_TRUE(Messages.Shown[0].Text.contains("notes.txt"));
  EXPECT_FALSE(Messages.Shown[0].Text.contains("a.qmd"));
  EXPECT_EQ(Messages.Shown[0].Icon, TMsgIcon::Warning);

  // The scale comes from the file, as "Open with scale" takes it.
  Messages.Shown.clear();
  Drop({a});
  EXPECT_EQ(list->count(), 3);
  EXPECT_DOUBLE_EQ(voltage->ManualMaxX(), 12.5);
  EXPECT_DOUBLE_EQ(voltage->ManualMaxY(), 21.0);
  EXPECT_TRUE(Messages.Shown.empty());

  // Nothing but refusals: nothing opened, one message.
  Drop({text, Home.filePath("missing.png")});
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(Messages.Shown.size(), 1u);
}

TEST_F(FirstUse, RemovingTheDataSetOfTheCustomPageClearsThePage) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  Open(WriteFile("b.qmd", Named("B", 0x00FF00)));
  W->show();
  QApplication::processEvents();
  auto* tabs = Child<QTabWidget>("onbGraph");
  auto* custom = Child<PESGraph>("pesCustomGraph");
  Child<TfrmCustomGraphChannels>("frmCustomGraphChannels")->FCustomChannels = {
      true, true, false, false, false, false, false, false, true};

  ClickEntry(1);
  ASSERT_EQ(tabs->tabText(kCustomGraph), "B");
  ASSERT_GT(custom->Subsets(), 0);
  ASSERT_GT(custom->SubsetData(0)->Used(), 1);

  QTest::mouseClick(Child<QPushButton>("btnRemove"), Qt::LeftButton);
  ASSERT_EQ(Child<QListWidget>("lbDataSets")->count(), 1);
  EXPECT_EQ(tabs->tabToolTip(kCustomGraph), "No Graph Selected");
  ASSERT_GT(custom->Subsets(), 0);  // the chosen channels stay, without points
  for (int s = 0; s < custom->Subsets(); ++s) EXPECT_EQ(custom->SubsetData(s)->Used(), 0);

  // The page fills again from the next data set chosen.
  ClickEntry(0);
  EXPECT_EQ(tabs->tabText(kCustomGraph), "A");
  EXPECT_GT(custom->SubsetData(0)->Used(), 1);
}

// Each data set's name on both its temperature curves, with which temperature each is.
TEST_F(FirstUse, SecondTemperatureIsDashedInTheSameColourUnderTheDataSetsName) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  Open(WriteFile("b.qmd", Named("B", 0x00FF00)));
  auto* temp = Child<PESGraph>("pesTemp");
  ASSERT_EQ(temp->Subsets(), 4);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(temp->SubsetDashed(2 * i));
    EXPECT_TRUE(temp->SubsetDashed(2 * i + 1));
    EXPECT_EQ(temp->SubsetColor(2 * i + 1), temp->SubsetColor(2 * i));
    const QString name = i == 0 ? QStringLiteral("A") : QStringLiteral("B");
    EXPECT_EQ(temp->SubsetLabel(2 * i), name + QStringLiteral(" (T1)"));
    EXPECT_EQ(temp->SubsetLabel(2 * i + 1), name + QStringLiteral(" (T2)"));
  }
  // Only the temperature graph has them.
  EXPECT_FALSE(Child<PESGraph>("pesVoltage")->SubsetDashed(1));
  // Selecting the data set (the heaviest line) keeps Temp2 dashed.
  W->show();
  ClickEntry(1);
  EXPECT_TRUE(temp->SubsetDashed(3));
  EXPECT_EQ(temp->SubsetLineType(3), temp->SubsetLineType(2));
}

TEST_F(FirstUse, EveryGraphTabIsReachableAtTheSmallestWidth) {
  testing::TFixture f = Named("A data set with a rather long descriptive name", 0xFF0000);
  Open(WriteFile("a.qmd", f));
  W->resize(kDesignWidth, kDesignHeight);
  W->show();
  ClickEntry(0);
  QApplication::processEvents();
  auto* tabs = Child<QTabWidget>("onbGraph");
  QTabBar* bar = tabs->tabBar();
  // Each tab lies inside the bar, or the bar scrolls to it.
  const QToolButton* right = nullptr;
  for (QToolButton* b : bar->findChildren<QToolButton*>()) {
    if (b->arrowType() == Qt::RightArrow) right = b;
  }
  for (int i = 0; i < bar->count(); ++i) {
    tabs->setCurrentIndex(i);
    QApplication::processEvents();
    const QRect r = bar->tabRect(i);
    EXPECT_TRUE(bar->rect().contains(r) || (right && right->isVisible())) << i;
    EXPECT_LE(r.right(), bar->width() + 1) << "tab " << i << " cut at the right edge";
  }
}

// Three data sets with recording-style names at the window's default size: every legend
// entry of the Temp page shows its whole text, each within the graph.
TEST_F(FirstUse, TheTemperatureLegendShowsEveryNameWhole) {
  for (const char* name : {"New Graph 2026-12-15 09:05:01", "New Graph 2026-12-15 10:17:44",
                           "New Graph 2026-12-16 08:30:12"}) {
    Open(WriteFile(QStringLiteral("%1.qmd").arg(QLatin1String(name).right(8)).replace(':', '-'),
                   Named(name, 0xFF0000)));
  }
  W->resize(kDesignWidth, kDesignHeight);
  W->show();
  auto* tabs = Child<QTabWidget>("onbGraph");
  tabs->setCurrentIndex(kTempGraph);
  QApplication::processEvents();
  auto* temp = Child<PESGraph>("pesTemp");
  temp->replot(QCustomPlot::rpImmediateRefresh);
  ASSERT_EQ(temp->legend->itemCount() >= 6, true);
  int shown = 0;
  for (int i = 0; i < temp->legend->itemCount(); ++i) {
    QCPAbstractLegendItem* item = temp->legend->item(i);
    if (!item) continue;
    ++shown;
    SCOPED_TRACE(i);
    EXPECT_GE(item->outerRect().width(), item->minimumOuterSizeHint().width());
    EXPECT_LE(item->outerRect().right(), temp->width());
  }
  EXPECT_EQ(shown, 6);
}

// A long data set name is cut on the Custom tab, so every tab stays in view, and whole in
// its tool tip.
TEST_F(FirstUse, ALongNameOnTheCustomTabIsCut) {
  const QString name = QStringLiteral("Bench run of the big motor with the 12x6 propeller");
  Open(WriteFile("long.qmd", Named(name.toLatin1().constData(), 0xFF0000)));
  W->resize(kDesignWidth, kDesignHeight);
  W->show();
  ClickEntry(0);
  QApplication::processEvents();
  auto* tabs = Child<QTabWidget>("onbGraph");
  EXPECT_NE(tabs->tabText(kCustomGraph), name);
  EXPECT_TRUE(tabs->tabText(kCustomGraph).startsWith(name.left(6)));
  EXPECT_EQ(tabs->tabToolTip(kCustomGraph), name);
  QTabBar* bar = tabs->tabBar();
  for (int i = 0; i < bar->count(); ++i) {
    EXPECT_LE(bar->tabRect(i).right(), bar->width()) << i;
  }
}

// With no ranges of the user's, the Custom page fits the channels first chosen and each
// data set chosen; its set-up names each trace's channel.
TEST_F(FirstUse, TheCustomPageFitsWhatItShowsAndItsSetUpNamesTheChannels) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  W->show();
  auto* custom = Child<PESGraph>("pesCustomGraph");
  Child<TfrmCustomGraphChannels>("frmCustomGraphChannels")->FCustomChannels = {
      true, true, false, false, false, false, false, false, true};
  ClickEntry(0);
  ASSERT_EQ(custom->Subsets(), 3);
  const std::pair<float, float> values[] = {{12.3f, 12.5f}, {-1.5f, 2.05f}, {812.5f, 830.5f}};
  for (int a = 0; a < 3; ++a) {
    SCOPED_TRACE(a);
    custom->SetWorkingAxis(a);
    EXPECT_LE(custom->ManualMinY(), values[a].first);
    EXPECT_GE(custom->ManualMaxY(), values[a].second);
    // Close around them: the form's 70 to 180 hid every one of these.
    EXPECT_GE(custom->ManualMinY(), values[a].first - 0.15 * std::abs(values[a].first) - 1);
    EXPECT_LE(custom->ManualMaxY(), values[a].second + 0.15 * std::abs(values[a].second) + 1);
  }
  custom->SetWorkingAxis(0);
  EXPECT_LE(custom->ManualMinX(), 0.0);
  EXPECT_GE(custom->ManualMaxX(), 0.64);
  EXPECT_LT(custom->ManualMaxX(), 60.0);

  // Only the traces in use have a column, each with its own range.
  QStringList headings;
  QStringList maxima;
  DialogAnswer = [&](QDialog& d) {
    d.show();
    for (int c = 1; c <= 6; ++c) {
      auto* heading = d.findChild<QLabel*>(QStringLiteral("lblColumn%1").arg(c));
      if (heading->isVisible()) headings << heading->text();
    }
    for (const char* cell : {"edtVMax", "edtAMax", "edtWMax", "edtAHMax", "edtWHMax"}) {
      auto* edit = d.findChild<QLineEdit*>(QLatin1String(cell));
      if (edit->isVisible()) maxima << edit->text();
    }
    return int(QDialog::Rejected);
  };
  Action(*W, "CustomGraph1")->trigger();
  EXPECT_EQ(headings, QStringList({"Volts", "Amps", "Thrust (g)", "Seconds"}));
  EXPECT_EQ(maxima.size(), 3);
}

// With nothing selected the Custom tab's caption leaves room for every tab at the
// smallest width: no scroll arrows, the XY tab in view, the full text in the tool tip.
TEST_F(FirstUse, NothingSelectedKeepsEveryGraphTabInView) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  W->resize(kDesignWidth, kDesignHeight);
  W->show();
  ClickEntry(0);
  QTest::mouseClick(Child<QPushButton>("btnRemove"), Qt::LeftButton);
  QApplication::processEvents();
  auto* tabs = Child<QTabWidget>("onbGraph");
  ASSERT_EQ(tabs->tabToolTip(kCustomGraph), "No Graph Selected");
  QTabBar* bar = tabs->tabBar();
  for (int i = 0; i < bar->count(); ++i) {
    EXPECT_LE(bar->tabRect(i).right(), bar->width()) << i;
  }
  for (QToolButton* b : bar->findChildren<QToolButton*>()) EXPECT_FALSE(b->isVisible());
  // Wide enough, the caption is whole again.
  W->resize(1280, kDesignHeight);
  QApplication::processEvents();
  EXPECT_EQ(tabs->tabText(kCustomGraph), "No Graph Selected");
}

// Panels opened below the graphs take their room from the graphs: the window keeps its
// size and every live display row stays whole beside them.
TEST_F(FirstUse, PanelsBelowTheGraphsLeaveTheDisplaysAndTheWindowsSize) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  W->resize(kDesignWidth, kDesignHeight);
  W->show();
  ClickEntry(0);
  QApplication::processEvents();
  for (const char* command : {"StepTable1", "btnStatistics"}) {
    SCOPED_TRACE(command);
    Action(*W, command)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(W->size(), QSize(kDesignWidth, kDesignHeight));
    auto* panel = Child<QWidget>("pnlRealTime");
    for (TVrMatrix* row : panel->findChildren<TVrMatrix*>()) {
      SCOPED_TRACE(row->objectName().toStdString());
      EXPECT_TRUE(row->isVisible());
      EXPECT_TRUE(panel->rect().contains(row->geometry()));
      // Nothing lies over it.
      const QPoint centre = row->mapTo(W.get(), row->rect().center());
      QWidget* top = W->childAt(centre);
      EXPECT_TRUE(top == row || row->isAncestorOf(top))
          << (top ? top->metaObject()->className() + std::string(" ") +
                        top->objectName().toStdString()
                  : "")
          << " at " << centre.y() << " of " << W->height();
    }
  }
}

// The Temp page lists only the data sets with temperatures, and a crowded legend still
// leaves most of the graph to the plot.
TEST_F(FirstUse, TheTemperatureLegendListsOnlyTemperaturesAndLeavesThePlotRoom) {
  struct TCase {
    int withTemps, without;
  };
  for (const TCase c : {TCase{3, 4}, TCase{7, 0}}) {
    SCOPED_TRACE(c.withTemps);
    while (Count() > 0) {
      ClickEntry(0);
      Set(0)->Modified = false;
      QTest::mouseClick(Child<QPushButton>("btnRemove"), Qt::LeftButton);
    }
    for (int i = 0; i < c.withTemps + c.without; ++i) {
      const QString name =
          QStringLiteral("New Graph 2026-12-15 09:05:%1").arg(i, 2, 10, QChar('0'));
      testing::TFixture f = Named(name.toLatin1().constData(), 0xFF0000);
      if (i >= c.withTemps) {
        for (auto& sample : f.samples) sample.temp1 = sample.temp2 = 0.0f;
        for (int ch : {chTemp1, chTemp2}) f.stats[ch][0] = f.stats[ch][1] = 0.0f;
      }
      Open(WriteFile(QStringLiteral("t%1.qmd").arg(i), f));
    }
    W->resize(kDesignWidth, kDesignHeight);
    W->show();
    auto* tabs = Child<QTabWidget>("onbGraph");
    tabs->setCurrentIndex(kTempGraph);
    QApplication::processEvents();
    auto* temp = Child<PESGraph>("pesTemp");
    temp->replot(QCustomPlot::rpImmediateRefresh);
    int listed = 0;
    for (int i = 0; i < temp->legend->itemCount(); ++i) {
      if (auto* item = qobject_cast<QCPPlottableLegendItem*>(temp->legend->item(i))) {
        ++listed;
        EXPECT_TRUE(item->plottable()->name().startsWith("New Graph"));
        const QCPAbstractLegendItem* entry = item;  // its size hint is public there
        EXPECT_GE(item->outerRect().width(), entry->minimumOuterSizeHint().width());
      }
    }
    EXPECT_EQ(listed, 2 * c.withTemps);
    EXPECT_GE(temp->axisRect()->height(), temp->height() / 2);
  }
}

// Every control of the tool bar is in view at the smallest width, the Blades box too.
TEST_F(FirstUse, TheToolBarFitsTheSmallestWidth) {
  W->resize(kDesignWidth, kDesignHeight);
  W->show();
  QApplication::processEvents();
  auto* bar = Child<QToolBar>("ToolBar1");
  auto* blades = Child<QComboBox>("ComboBox1");
  EXPECT_TRUE(blades->isVisible());
  EXPECT_TRUE(bar->rect().contains(blades->geometry()));
  for (QToolButton* b : bar->findChildren<QToolButton*>()) {
    if (b->objectName() == QLatin1String("qt_toolbar_ext_button")) {
      EXPECT_FALSE(b->isVisible());
    }
  }
}

// In a fresh home, with a file opened (and so nothing selected), ticking channels in the
// channel dialog shows them on the Custom page at once.
TEST_F(FirstUse, ChannelsTickedWithNothingSelectedShowAtOnce) {
  Open(WriteFile("a.qmd", Named("A", 0xFF0000)));
  W->resize(kDesignWidth, kDesignHeight);
  W->show();
  auto* tabs = Child<QTabWidget>("onbGraph");
  tabs->setCurrentIndex(kCustomGraph);
  QApplication::processEvents();
  auto* custom = Child<PESGraph>("pesCustomGraph");
  ASSERT_EQ(custom->Subsets(), 0);  // no channel chosen yet
  DialogAnswer = [](QDialog& d) {
    d.show();
    for (const char* box : {"CheckBox1", "CheckBox2"}) {
      d.findChild<QCheckBox*>(QLatin1String(box))->click();
    }
    static_cast<TfrmCustomGraphChannels&>(d).btnOK->click();
    return int(QDialog::Accepted);
  };
  Action(*W, "CustomGraphChannels1")->trigger();
  ASSERT_EQ(custom->Subsets(), 2);
  for (int s = 0; s < 2; ++s) EXPECT_GT(custom->SubsetData(s)->Used(), 1) << s;
  EXPECT_EQ(tabs->tabToolTip(kCustomGraph), "A");
}

// A hint over the status bar's second panel is shown whole.
TEST_F(FirstUse, AToolbarHintIsShownWholeInTheStatusBar) {
  W->resize(kDesignWidth, kDesignHeight);
  W->show();
  QApplication::processEvents();
  const QString hint = QStringLiteral("Tare current reading to zero (PRO and II)");
  QStatusTipEvent tip(hint);
  QApplication::sendEvent(W.get(), &tip);
  QApplication::processEvents();
  auto* panel = Child<QLabel>("sbPanel1");
  EXPECT_EQ(panel->text(), hint);
  EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(hint));
  QStatusTipEvent none{QString()};
  QApplication::sendEvent(W.get(), &none);
  EXPECT_EQ(panel->width(), 200);
}

}  // namespace
}  // namespace grendalux::test
