#pragma once
// The main window's controls, found by object name as a user finds them on screen.

#include "app/DataSetList.h"
#include "app/LedMatrix.h"
#include "app/MainWindow.h"
#include "app/StatusPanel.h"
#include "graph/PESGraph.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <vector>

#include <gtest/gtest.h>

namespace grendalux::test {

template <typename T = QAction>
T* Child(const QObject& window, const QString& name) {
  T* child = window.findChild<T*>(name);
  if (!child) ADD_FAILURE() << "no control named " << name.toStdString();
  return child;
}

template <typename T = QAction>
T* Child(const QObject& window, const char* name) {
  return Child<T>(window, QString::fromLatin1(name));
}

inline QAction* Action(const QObject& window, const char* name) {
  return Child<QAction>(window, QLatin1String(name));
}

inline TDataSetList* DataSets(const QObject& window) {
  return Child<TDataSetList>(window, QStringLiteral("lbDataSets"));
}

inline QTabWidget* GraphTabs(const QObject& window) {
  return Child<QTabWidget>(window, QStringLiteral("onbGraph"));
}

// The graph of notebook page `page` (kGraphPageCount pages, the channels first, then the
// XY view's).
inline PESGraph* Graph(const QObject& window, int page) {
  static const char* const kNames[kGraphPageCount + 1] = {
      "pesVoltage", "pesCurrent", "pesWatts",  "pesAmpHours",    "pesWattHours",
      "pesRPM",     "pesTemp",    "pesThrust", "pesCustomGraph", "pesXYGraph"};
  return Child<PESGraph>(window, QLatin1String(kNames[page]));
}

// The display of `channel` on the page "RT", "Min" or "Max".
inline TVrMatrix* Display(const QObject& window, const char* page, int channel) {
  static const char* const kChannels[kChannelCount] = {
      "Voltage", "Current", "Watts", "AmpHours", "WattHours", "RPM", "Temp1", "Temp2", "Thrust"};
  return Child<TVrMatrix>(
      window,
      QStringLiteral("vmtx%1%2").arg(QLatin1String(page), QLatin1String(kChannels[channel])));
}

// The items of the Port menu, top to bottom.
inline std::vector<QAction*> PortItems(const QObject& window) {
  std::vector<QAction*> items;
  if (auto* menu = Child<QMenu>(window, QStringLiteral("Port1"))) {
    // As the user sees it: opening the menu completes it once the ports are known.
    emit menu->aboutToShow();
    // The ports are the radio group's items; the menu's settings follow them.
    for (QAction* a : menu->actions()) {
      if (a->actionGroup() != nullptr) items.push_back(a);
    }
  }
  return items;
}

// The Tag of the checked Port item, 0 when none is.
inline int CheckedPortTag(const QObject& window) {
  int tag = 0;
  for (QAction* item : PortItems(window)) {
    if (item->isChecked()) tag = TfrmMain::Tag(item);
  }
  return tag;
}

// The connection kind the Port menu shows: a checked USB item, else the COM ports.
inline TConnectionKind ChosenKind(const QObject& window) {
  switch (CheckedPortTag(window)) {
    case kTagUsbCable:
      return ckUsbCable;
    case kTagProMeter:
      return ckProMeter;
    default:
      return ckComPort;
  }
}

// The text of status bar panel 0, 1 or 2.
inline QString StatusText(const QObject& window, int panel) {
  if (panel == 0) return Child<TStatusPanel>(window, QStringLiteral("sbPanel0"))->Text();
  return Child<QLabel>(window, QStringLiteral("sbPanel%1").arg(panel))->text();
}

inline QColor StatusColor(const QObject& window) {
  return Child<TStatusPanel>(window, QStringLiteral("sbPanel0"))->Color();
}

// The long explanation of panel 0: the status bar's tool tip.
inline QString StatusHint(const QObject& window) {
  return Child<QStatusBar>(window, QStringLiteral("sbMainStatusBar"))->toolTip();
}

// The selected entry of the data set list, -1 for none.
inline int SelectedDataSet(const QObject& window) {
  TDataSetList* list = DataSets(window);
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.first());
}

// A click on entry `index` of the data set list (the window must be shown).
inline void ClickDataSet(QWidget& window, int index) {
  TDataSetList* list = DataSets(window);
  if (!window.isVisible()) {
    window.show();
    QApplication::processEvents();
  }
  const QRect rect = list->visualItemRect(list->item(index));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// A double click on entry `index` of the data set list: its details.
inline void DoubleClickDataSet(QWidget& window, int index) {
  TDataSetList* list = DataSets(window);
  if (!window.isVisible()) {
    window.show();
    QApplication::processEvents();
  }
  const QRect rect = list->visualItemRect(list->item(index));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

}  // namespace grendalux::test
