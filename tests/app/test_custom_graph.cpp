// The custom graph's channel choice, its shape for a data set and the axis set-up dialog.

#include "FilesTestSupport.h"

#include "app/CustomGraph.h"
#include "app/CustomGraphDialogs.h"
#include "graph/PESGraph.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace grendalux::test {
namespace {

// Checks that at most five channels can be chosen, that a chosen set becomes one graph trace per
// channel, and that the axis dialog moves ranges to and from the graph. The channel dialog and
// graph set-up share a flag array indexed by channel number, which the helper here builds from a
// list of numbers. Message boxes go into a queue the tests read, so an error can be checked
// without a user. The axis tests set up the graph first and hand it to the dialog before showing
// it.
TCustomChannels Channels(std::initializer_list<int> on) {
  TCustomChannels c{};
  for (int ch : on) c[static_cast<std::size_t>(ch)] = true;
  return c;
}

TEST(CustomGraphChannels, AtMostFiveAndKeptInTheSettings) {
  QTemporaryDir dir;
  const QString settings = dir.filePath("g.conf");
  {
    TRegistryStore store(settings);
    store.WriteString("Custom0", "1");
    store.WriteString("Custom1", "10");  // only the first character counts
    store.WriteString("Custom2", "x1");
    store.Flush();
  }
  TQueuedMessages messages;
  TfrmCustomGraphChannels dlg(messages, settings);
  // "1" and "10" switch channels 0 and 1 on, while "x1" leaves channel 2 off because its first
  // character is not 1.
  EXPECT_EQ(dlg.FCustomChannels, Channels({0, 1}));
  dlg.show();
  EXPECT_TRUE(dlg.CheckBoxes[0]->isChecked());
  EXPECT_FALSE(dlg.CheckBoxes[2]->isChecked());

  // Channels 0 and 1 are already ticked, so these three clicks reach exactly five, which must pass
  // without a message.
  for (int ch : {2, 3, 4}) dlg.CheckBoxes[static_cast<std::size_t>(ch)]->click();
  EXPECT_TRUE(messages.Shown.empty());
  dlg.CheckBoxes[8]->click();  // the sixth
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(messages.Shown[0].Caption, "Limit");
  EXPECT_EQ(messages.Shown[0].Text, "You can select no more than 5 graphs at once");
  EXPECT_FALSE(dlg.CheckBoxes[8]->isChecked());

  // Unticking Voltage and pressing OK writes the choice.
  dlg.CheckBoxes[0]->click();
  dlg.btnOK->click();
  EXPECT_EQ(dlg.FCustomChannels, Channels({1, 2, 3, 4}));
  const TRegistryStore store(settings);
  EXPECT_EQ(store.ReadString("Custom0"), "0");
  EXPECT_EQ(store.ReadString("Custom4"), "1");
  EXPECT_EQ(store.ReadString("Custom8"), "0");

  // The close box writes the choice held, not the boxes.
  dlg.show();
  // This ticks box 0 again, but the held choice still lacks channel 0, so closing must leave "0"
  // in the settings.
  dlg.CheckBoxes[0]->click();
  dlg.close();
  EXPECT_EQ(TRegistryStore(settings).ReadString("Custom0"), "0");
}

TEST(CustomGraph, OneAxisPerTraceInChannelOrder) {
  PESGraph graph;
  // Traces are numbered by position among the chosen channels: 0, 1 and 8 become traces 0, 1 and
  // 2, so trace 2 is Thrust.
  SetupCustomGraph(graph, Channels({0, 1, 8}), 4);
  EXPECT_EQ(graph.Subsets(), 3);
  EXPECT_EQ(graph.Points(), 4);
  EXPECT_EQ(graph.AxisCount(), 3);
  EXPECT_EQ(graph.AxisOfSubset(2), 2);
  EXPECT_EQ(graph.SubsetLabel(2), "Thrust (g)");
  graph.SetWorkingAxis(2);
  EXPECT_EQ(graph.YAxisLabel(), "Thrust (g)");
  EXPECT_EQ(graph.XAxisLabel(), "Seconds");

  SetupCustomGraph(graph, Channels({}), 1);
  EXPECT_EQ(graph.Subsets(), 0);

  TDataSet d;
  TSample a{}, b{};
  a.Volts = 12.5f;
  a.Thrust = 800.0f;
  // Sample times are in milliseconds and the graph plots seconds, so 1500 is expected back as 1.5.
  b.Time = 1500;
  b.Volts = 12.0f;
  b.Thrust = 810.0f;
  ASSERT_TRUE(d.AppendSample(a));
  ASSERT_TRUE(d.AppendSample(b));
  LoadCustomGraphData(graph, Channels({0, 8}), d);
  EXPECT_EQ(graph.Subsets(), 2);
  EXPECT_EQ(graph.Points(), 2);
  EXPECT_FLOAT_EQ(graph.XData(0, 1), 1.5f);
  EXPECT_FLOAT_EQ(graph.YData(0, 1), 12.0f);
  EXPECT_FLOAT_EQ(graph.XData(1, 0), 0.0f);
  EXPECT_FLOAT_EQ(graph.YData(1, 1), 810.0f);
}

TEST(CustomGraphSetup, CellsReadInOrderWithEarlierValuesKept) {
  static const char* const kMessages[12] = {
      "Invalid value in Voltage Min",   "Invalid value in Voltage Max",
      "Invalid value in Amps Min",      "Invalid value in Amps Max",
      "Invalid value in Watts Min",     "Invalid value in Watts Max",
      "Invalid value in Amp-Hour Min",  "Invalid value in Amp-Hour Max",
      "Invalid value in Watt-Hour Min", "Invalid value in Watt-Hour Max",
      "Invalid value in Seconds Max",   "Invalid value in Seconds Min"};
  // Each pass spoils one cell and starts with a fresh graph and dialog, so no range carries over
  // from the pass before.
  for (int bad = 0; bad < 12; ++bad) {
    PESGraph graph;
    SetupCustomGraph(graph, Channels({0, 1, 2, 3, 4}), 2);
    TQueuedMessages messages;
    TfrmCustomGraphSetup dlg(messages);
    dlg.SetGraph(&graph);
    dlg.show();
    // The reading order: trace 1 Min, trace 1 Max, ... trace 5 Max, Seconds Max, Min.
    std::vector<QLineEdit*> order;
    for (int t = 0; t < 5; ++t) {
      order.push_back(dlg.edtMin[static_cast<std::size_t>(t)]);
      order.push_back(dlg.edtMax[static_cast<std::size_t>(t)]);
    }
    order.push_back(dlg.edtSMax);
    order.push_back(dlg.edtSMin);
    for (int i = 0; i < 12; ++i) {
      // Even cells get -i - 1 and odd ones 100 + i, so each value is distinct: trace 1 runs from
      // -1 to 101, trace 2 from -3 to 103.
      order[static_cast<std::size_t>(i)]->setText(
          i == bad ? QStringLiteral("1x") : QString::number(i % 2 == 0 ? -i - 1 : 100 + i));
    }
    dlg.btnOK->click();
    ASSERT_EQ(messages.Shown.size(), 1u) << bad;
    EXPECT_EQ(messages.Shown[0].Caption, "Oops!");
    EXPECT_EQ(messages.Shown[0].Text, kMessages[bad]);
    EXPECT_EQ(messages.Shown[0].Icon, TMsgIcon::Error);
    EXPECT_TRUE(dlg.isVisible()) << bad;
    // Every cell before the bad one went in.
    for (int i = 0; i < bad && i < 10; ++i) {
      graph.SetWorkingAxis(i / 2);
      const double expected = i % 2 == 0 ? -i - 1 : 100 + i;
      EXPECT_DOUBLE_EQ(i % 2 == 0 ? graph.ManualMinY() : graph.ManualMaxY(), expected)
          << bad << " " << i;
    }
    // Only in the last pass is Seconds Max (cell 10, value -11) read before the bad cell.
    if (bad == 11) {
      EXPECT_DOUBLE_EQ(graph.ManualMaxX(), -11.0);
    }
  }
}

TEST(CustomGraphSetup, ShowsTheRangesAndCancelReadsNothing) {
  PESGraph graph;
  SetupCustomGraph(graph, Channels({0, 5}), 2);
  graph.SetWorkingAxis(1);
  graph.SetManualMinY(100);
  graph.SetManualMaxY(12000.5);
  graph.SetManualMinX(4.25);
  graph.SetManualMaxX(130.75);
  TQueuedMessages messages;
  TfrmCustomGraphSetup dlg(messages);
  dlg.SetGraph(&graph);
  dlg.show();
  const QChar sep = QLocale::system().decimalPoint().at(0);
  // The second row shows the second trace, here channel 5, with two decimals, the system's decimal
  // sign and no thousands separator.
  EXPECT_EQ(dlg.edtAMax->text(), QString("12000%1").arg(sep) + "50");
  EXPECT_EQ(dlg.edtSMin->text(), QString("4%1").arg(sep) + "25");
  dlg.edtVMin->setText("nonsense");
  dlg.btnCancel->click();
  EXPECT_TRUE(messages.Shown.empty());
  EXPECT_FALSE(dlg.isVisible());
}

}  // namespace
}  // namespace grendalux::test
