// The main window's side of the first-generation link: choosing the COM port, connecting,
// the status panel, the record buttons and the live displays, with a real pseudo-terminal.

#include "AppTestSupport.h"
#include "app/LedMatrix.h"
#include "app/Palette.h"
#include "app/StatusPanel.h"
#include "graph/PESGraph.h"
#include "link/MeterFrames.h"
#include "link/PtyPair.h"
#include "link/SerialMeterLink.h"
#include "model/DataSet.h"
#include "support/EventWaits.h"

#include <QAction>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace grendalux::test {
namespace {

using Bytes = grendalux::testing::Bytes;

// A version "A" frame with these raw voltage and current readings.
Bytes FrameA(std::uint16_t volts, std::uint16_t amps) {
  // Raw readings count in hundredths: the recording test sends 1200 and 1100 volts raw and reads
  // back 12.00V and 11.00V.
  return grendalux::testing::Frame('A', volts, amps);
}

// Finds a port menu entry by its tag. The two named actions share the menu without being COM
// ports, so they are skipped before the tag is compared. Returns nullptr when no entry has that
// number, so a test should check the result before using it.
QAction* ComItem(const TfrmMain& w, int number) {
  for (QAction* a : PortItems(w))
    if (a != Child<QAction>(w, "Quandrelo1") && a != Child<QAction>(w, "TolvandrimeterPRO1") &&
        TfrmMain::Tag(a) == number)
      return a;
  return nullptr;
}

// Members are destroyed in reverse order of declaration: the window goes first, then the test
// home, and the pseudo-terminal last, so the window never outlives the port path or the scripted
// dialogs it was built with.
class LinkWindow : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so tests may use W without checking it.
  void SetUp() override {
    ASSERT_TRUE(Pty.Ok());
    // Both paths are reported as available, but the second does not exist. It is therefore listed
    // as COM 2 and fails only when it is opened, which the error tests depend on. The list is
    // filled before the window is built.
    Home.Serial.Ports = {{Pty.Path(), TPortProbe::ppAvailable},
                         {QStringLiteral("/nonexistent/ttyGone"), TPortProbe::ppAvailable}};
    W = Home.Window();
  }

  // The panel's text, colour and the status bar's hint.
  void ExpectPanel(const char* text, const QColor& color, const char* hint) {
    EXPECT_EQ(StatusText(*W, 0), QString::fromLatin1(text));
    EXPECT_EQ(Child<TStatusPanel>(*W, "sbPanel0")->Color(), color) << text;
    EXPECT_EQ(StatusHint(*W), QString::fromLatin1(hint)) << text;
  }

  // The window's first-generation link, found by name.
  [[nodiscard]] const TQM_RS232& Link() const { return *Child<TQM_RS232>(*W, "QMLink"); }

  // Sends one burst and returns once the link has evaluated it, so the next frame is not written
  // before this one has been dealt with. A failed ASSERT leaves just this helper; the calling test
  // carries on.
  void Burst(const Bytes& bytes) {
    // Read before writing, so that the rise in the count can only come from a burst evaluated
    // after this point.
    const int before = Link().BurstsEvaluated();
    ASSERT_TRUE(Pty.Write(bytes));
    // qWaitFor keeps the event loop running while it waits, up to five seconds, and returns as
    // soon as the count has risen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Link().BurstsEvaluated() > before; }, 5000));
  }

  // Brings the link from no port chosen to lsReceiving. Tests that record start from here, because
  // Start Record is disabled until the link is receiving.
  void ConnectToMeter() {
    QAction* com = ComItem(*W, 1);  // the pseudo-terminal sorts before the other path
    ASSERT_NE(com, nullptr);
    ASSERT_EQ(com->toolTip(), Pty.Path());
    com->trigger();
    Child<QAction>(*W, "btnConnect")->trigger();
    // One frame is not enough: after the first the panel still says it is negotiating, and the
    // state is checked as receiving after the third.
    for (int i = 0; i < 3; ++i) Burst(FrameA(1200, 500));
    ASSERT_EQ(Link().State(), lsReceiving);
  }

  testing::TPtyPair Pty;
  TTestHome Home;
  std::unique_ptr<TfrmMain> W;
};

TEST_F(LinkWindow, ConnectingWithoutAPortShowsTheNoPortBox) {
  Child<QAction>(*W, "btnConnect")->trigger();
  ASSERT_EQ(Home.Messages.Shown.size(), 1u);
  const TMessage& m = Home.Messages.Shown[0];
  EXPECT_EQ(m.Caption, QStringLiteral("No port selected"));
  EXPECT_EQ(m.Text, QStringLiteral("Select a COM port from the \"Port\" menu first"));
  EXPECT_EQ(m.Icon, TMsgIcon::Error);
  EXPECT_TRUE(m.Owned);
  ExpectPanel("Idle", clBtnFace(),
              "The Tolvandrimeter connection is idle, use the \"Connect\" command to continue");
  // The failed attempt must leave Disconnect checked, not Connect, and recording disabled.
  EXPECT_TRUE(Child<QAction>(*W, "btnDisconnect")->isChecked());
  EXPECT_FALSE(Child<QAction>(*W, "btnStartRecord")->isEnabled());
}

// Follows one connection through its states in order: port open, waiting, negotiating, receiving,
// disconnected. Each step builds on the state left by the one before, so the blocks cannot be
// reordered.
TEST_F(LinkWindow, ThePanelFollowsTheLinkAndTheLinkEnablesRecording) {
  ComItem(*W, 1)->trigger();
  EXPECT_TRUE(ComItem(*W, 1)->isChecked());
  EXPECT_EQ(ChosenKind(*W), ckComPort);
  ExpectPanel("COM 1", clBtnFace(),
              "Successfully open the selected COM port, use the \"Connect\" command to start "
              "receiving data");

  Child<QAction>(*W, "btnConnect")->trigger();
  ExpectPanel("Waiting for data...", clBtnFace(),
              "No data has been received on the selected COM port.  If this is an error, "
              "check your connections and COM port selection.");
  Burst(FrameA(1200, 500));
  ExpectPanel("Negotiating connection...", clYellow,
              "Determining the version of the connected Tolvandrimeter, please wait...");
  EXPECT_FALSE(Child<QAction>(*W, "btnStartRecord")->isEnabled());
  Burst(FrameA(1200, 500));
  Burst(FrameA(1200, 500));
  ExpectPanel("Receiving Data... Tolvandrimeter V1.15", clMoneyGreen, "Receiving Data...");
  EXPECT_TRUE(Child<QAction>(*W, "btnConnect")->isChecked());
  EXPECT_TRUE(Child<QAction>(*W, "btnStartRecord")->isEnabled());
  EXPECT_FALSE(Child<QAction>(*W, "btnStopRecord")->isEnabled());

  // Live values reach the real-time page.
  ASSERT_TRUE(Pty.Write(FrameA(1235, 1213)));
  // The wait relies on the display still being empty after the three negotiating frames. If one of
  // them had filled it, the wait would end at once and the checks below could see an older value.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !Display(*W, "RT", chVoltage)->Text().isEmpty(); }, 5000));
  // The display does not show the raw hundredths unchanged: 1235 appears as 12.40V, not 12.35V,
  // and 1213 as 12.15A, not 12.13A.
  EXPECT_EQ(Display(*W, "RT", chVoltage)->Text(), QStringLiteral("12.40V"));
  EXPECT_EQ(Display(*W, "RT", chCurrent)->Text(), QStringLiteral("12.15A"));

  Child<QAction>(*W, "btnDisconnect")->trigger();
  ExpectPanel("Disconnected", clBtnFace(),
              "Disconnected from the Tolvandrimeter.  Use the \"Connect\" command to continue");
  EXPECT_FALSE(Child<QAction>(*W, "btnStartRecord")->isEnabled());
  EXPECT_TRUE(Child<QAction>(*W, "btnDisconnect")->isChecked());
  EXPECT_TRUE(Display(*W, "RT", chVoltage)->Text().isEmpty());
  // Disconnecting blanks the displays and disables recording but keeps the port open.
  EXPECT_TRUE(Link().PortIsOpen());
}

TEST_F(LinkWindow, APortThatCannotBeOpenedShowsRed) {
  QAction* gone = ComItem(*W, 2);
  ASSERT_NE(gone, nullptr);
  gone->trigger();
  ExpectPanel("ERR: Cannot open COM 2", clRed,
              "Cannot open the selected comport.  Check your selection and try again.");
  // Connecting then reports why the port does not open.
  Child<QAction>(*W, "btnConnect")->trigger();
  // The count of one also shows that choosing the port raised no message box; the red panel was
  // the only sign until Connect was used.
  ASSERT_EQ(Home.Messages.Shown.size(), 1u);
  EXPECT_TRUE(Home.Messages.Shown[0].Text.contains(QStringLiteral("COM 2")));
  EXPECT_EQ(Home.Messages.Shown[0].Icon, TMsgIcon::Error);
  EXPECT_TRUE(Child<QAction>(*W, "btnDisconnect")->isChecked());
}

// The states are handed straight to the window's handler, so the test need not wait for a real
// timeout. It covers the window's reaction, not how the link detects the failure.
TEST_F(LinkWindow, FailureStatesShowRedAndEndRecording) {
  ConnectToMeter();
  const struct {
    TLinkState State;
    const char* Panel;
  } cases[] = {{lsNegotiateFailed, "ERR: Negotiate Failed"},
               {lsConnectionLost, "ERR: Connection Lost"}};
  for (const auto& c : cases) {
    // Each failure disables Start Record, so the second case could not begin recording without
    // this.
    W->HandleSerialStatus(lsReceiving);  // the link (back) in contact with the meter
    Child<QAction>(*W, "btnStartRecord")->trigger();
    ASSERT_TRUE(Child<QAction>(*W, "btnStopRecord")->isEnabled());
    W->HandleSerialStatus(c.State);
    EXPECT_EQ(StatusText(*W, 0), QString::fromLatin1(c.Panel));
    EXPECT_EQ(Child<TStatusPanel>(*W, "sbPanel0")->Color(), clRed);
    EXPECT_TRUE(DataSets(*W)->isEnabled());  // the recording ended
    EXPECT_FALSE(Child<QAction>(*W, "btnStartRecord")->isEnabled());
    EXPECT_FALSE(Child<QAction>(*W, "btnStopRecord")->isEnabled());
    EXPECT_TRUE(Child<QAction>(*W, "btnDisconnect")->isChecked());
  }
  // Checked after the loop, so it covers the hint for the last case, lsConnectionLost.
  EXPECT_EQ(
      StatusHint(*W),
      QStringLiteral("Connection with the Tolvandrimeter has timed out.  Check your hardware."));
}

// The frames sent while connecting come before the recording and are not stored, so the two
// readings sent here give exactly two points.
TEST_F(LinkWindow, ReadingsWhileRecordingShowTimeAndPoints) {
  ConnectToMeter();
  Child<QAction>(*W, "btnStartRecord")->trigger();
  const TDataSet* dataSet = DataSets(*W)->DataSet(0);
  ASSERT_NE(dataSet, nullptr);
  for (int i = 0; i < 2; ++i) {
    const std::size_t before = dataSet->Samples.size();
    // Sends 1200, then 1100. The maximum is thus 12.00V, while the minimum and the live value are
    // both 11.00V.
    ASSERT_TRUE(Pty.Write(FrameA(static_cast<std::uint16_t>(1200 - 100 * i), 500)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dataSet->Samples.size() > before; }, 5000));
  }
  EXPECT_EQ(StatusText(*W, 0), QStringLiteral("Recording Data...  0.320 Seconds"));
  EXPECT_EQ(StatusHint(*W), QStringLiteral("Recording Time: 0.320         Points Stored: 2"));
  // Sample times are in milliseconds: 320 here is the 0.320 seconds shown in the panel. The value
  // is exact although the wait between the frames is not timed.
  EXPECT_EQ(dataSet->Samples[1].Time, 320u);
  EXPECT_EQ(Display(*W, "Min", chVoltage)->Text(), QStringLiteral("11.00V"));
  EXPECT_EQ(Display(*W, "Max", chVoltage)->Text(), QStringLiteral("12.00V"));
  EXPECT_EQ(Display(*W, "RT", chVoltage)->Text(), QStringLiteral("11.00V"));
  Child<QAction>(*W, "btnStopRecord")->trigger();
}

// Exit during a recording asks first: Cancel leaves it recording with the meter connected;
// No then ends it and closes.
TEST_F(LinkWindow, ExitCancelledLeavesTheRecordingRunning) {
  ConnectToMeter();
  Child<QAction>(*W, "btnStartRecord")->trigger();
  const TDataSet* dataSet = DataSets(*W)->DataSet(0);
  ASSERT_NE(dataSet, nullptr);
  ASSERT_TRUE(Pty.Write(FrameA(1100, 500)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dataSet->Samples.empty(); }, 5000));

  Home.Messages.Answers = {TMsgResult::Cancel};
  EXPECT_FALSE(W->close());
  ASSERT_EQ(Home.Messages.Shown.size(), 1u);
  EXPECT_EQ(Home.Messages.Shown[0].Buttons, TMsgButtons::YesNoCancel);
  EXPECT_EQ(Link().State(), lsReceiving);
  // An unchanged link state alone would not prove that recording goes on, so another frame must
  // still add a sample to the same data set.
  const std::size_t before = dataSet->Samples.size();
  ASSERT_TRUE(Pty.Write(FrameA(1000, 500)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dataSet->Samples.size() > before; }, 5000));
  EXPECT_TRUE(StatusText(*W, 0).startsWith(QLatin1String("Recording Data...")));

  Home.Messages.Answers = {TMsgResult::No};
  EXPECT_TRUE(W->close());
  // One box for each attempt to close: No settles both the recording and its unsaved data without
  // a second question.
  EXPECT_EQ(Home.Messages.Shown.size(), 2u);
}

// Another port chosen during a recording asks first: No keeps the recording and the port's
// check; Yes ends the recording and takes the new port.
TEST_F(LinkWindow, AnotherPortDuringARecordingAsksFirst) {
  ConnectToMeter();
  Child<QAction>(*W, "btnStartRecord")->trigger();
  const TDataSet* dataSet = DataSets(*W)->DataSet(0);
  ASSERT_NE(dataSet, nullptr);
  QAction* first = ComItem(*W, 1);
  QAction* second = ComItem(*W, 2);
  ASSERT_NE(second, nullptr);

  Home.Messages.Answers = {TMsgResult::No};
  second->trigger();
  ASSERT_EQ(Home.Messages.Shown.size(), 1u);
  EXPECT_EQ(Home.Messages.Shown[0].Buttons, TMsgButtons::YesNo);
  // Triggering a checkable action changes its check before the handler runs, so after No the
  // window has to move the check back to the first port.
  EXPECT_TRUE(first->isChecked());
  EXPECT_FALSE(second->isChecked());
  EXPECT_EQ(Link().State(), lsReceiving);
  const std::size_t before = dataSet->Samples.size();
  ASSERT_TRUE(Pty.Write(FrameA(1000, 500)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dataSet->Samples.size() > before; }, 5000));

  Home.Messages.Answers = {TMsgResult::Yes};
  second->trigger();
  // A lower bound, because only the second message is examined here and others may follow it.
  ASSERT_GE(Home.Messages.Shown.size(), 2u);
  EXPECT_EQ(Home.Messages.Shown[1].Buttons, TMsgButtons::YesNo);
  // The new port keeps the check even though its path cannot be opened.
  EXPECT_TRUE(second->isChecked());
  EXPECT_FALSE(StatusText(*W, 0).startsWith(QLatin1String("Recording Data...")));
  EXPECT_FALSE(Child<QAction>(*W, "btnStopRecord")->isEnabled());
}

// Readings arrive while the voltage page is shown and the current page is hidden. The test counts
// replots of the voltage graph, then switches pages to check the range of the current graph.
TEST_F(LinkWindow, RangesThatWidenOnHiddenPagesWaitForThemAndLeaveTheShownGraphAlone) {
  W->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W.get()));
  ConnectToMeter();
  Child<QAction>(*W, "btnStartRecord")->trigger();
  const TDataSet* dataSet = DataSets(*W)->DataSet(0);
  ASSERT_NE(dataSet, nullptr);
  auto* voltage = Child<PESGraph>(*W, "pesVoltage");
  auto* current = Child<PESGraph>(*W, "pesCurrent");
  // The window's delayed redraw and the two graphs' own deferred drawing.
  std::vector<const QTimer*> redraws = grendalux::testing::TimersOf(*voltage);
  for (const QTimer* t : grendalux::testing::TimersOf(*current)) redraws.push_back(t);
  redraws.push_back(Child<QTimer>(*W, "tmrRedrawGraph"));
  auto redrawsDone = [&] { return grendalux::testing::WaitForDeferredWork(redraws); };
  // Returns when the sample is stored, which may be before anything is drawn; redrawsDone waits
  // for the drawing.
  auto reading = [&](std::uint16_t amps) {
    const std::size_t before = dataSet->Samples.size();
    ASSERT_TRUE(Pty.Write(FrameA(1200, amps)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dataSet->Samples.size() > before; }, 5000));
  };
  reading(500);
  // Must finish before the counter is connected, or this redraw would be counted as one caused by
  // the later readings.
  ASSERT_TRUE(redrawsDone());  // the first reading's own redraw
  int voltageReplots = 0;
  QObject::connect(voltage, &QCustomPlot::afterReplot, [&] { ++voltageReplots; });
  // The current climbs far past its range; the voltage stays where it was.
  for (std::uint16_t amps : {1000, 2000, 4000}) reading(amps);
  ASSERT_TRUE(redrawsDone());
  EXPECT_EQ(voltageReplots, 0);
  // Taken while the page is still hidden, to compare with the range after it is shown.
  const double widened = current->yAxis->range().upper;

  auto* tabs = Child<QTabWidget>(*W, "onbGraph");
  tabs->setCurrentIndex(tabs->indexOf(current->parentWidget()));
  // Also catches a failed page lookup, since indexOf gives -1 for a widget that is not a page of
  // the tabs.
  ASSERT_EQ(tabs->currentIndex(), 1);
  ASSERT_TRUE(redrawsDone());
  EXPECT_GE(current->yAxis->range().upper, dataSet->Samples.back().Amps);
  // Together with the check above, this shows that the range already covered the last reading
  // while hidden, and that showing the page did not widen it again.
  EXPECT_EQ(current->yAxis->range().upper, widened);
  Child<QAction>(*W, "btnStopRecord")->trigger();
}

}  // namespace
}  // namespace grendalux::test
