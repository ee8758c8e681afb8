// The port, its dispatcher threads and triggers, over real pseudo-terminals.
#include "UsbTestSupport.h"
#include "usb/FtDispatcher.h"
#include "usb/UsbErrors.h"
#include "usb/UsbPort.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace grendalux::usb {
namespace {

using test::EnsureApp;
using test::PumpFor;
using test::PumpUntil;
using test::TPtyAdapter;

// The port is given the pseudo-terminal's serial but stays closed, so that a test can first set
// sizes, names or a dispatcher factory. Port is declared after Pty and is therefore destroyed
// before the device it is connected to.
class UsbPort : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    FT_SetSysfsRoot("/nonexistent-sysfs");
    ASSERT_TRUE(Pty.Valid());
    Port.SetUSBReference(QString::fromStdString(Pty.Serial));
  }
  TPtyAdapter Pty;
  TUsbComPort Port;
};

TEST_F(UsbPort, PutStringArrivesAtTheDevice) {
  Port.SetBaud(250000);
  Port.SetOpen(true);
  ASSERT_TRUE(Port.Open());
  Port.PutString(QStringLiteral(":0101C2\r"));
  EXPECT_EQ(Pty.Read(8), ":0101C2\r");
  Port.PutString(QString());  // nothing happens
  Port.SetOpen(false);
  EXPECT_FALSE(Port.Open());
}

TEST_F(UsbPort, ReceivedBytesReachTheAvailEvent) {
  std::string got;
  // The bytes may come in more than one notice, so each handler call takes what is announced and
  // appends it. A failed ASSERT in here leaves only the handler; the test itself goes on to its
  // own checks.
  Port.SetOnTriggerAvail([&](TUsbCustomComPort* p, std::uint16_t count) {
    QByteArray buf(count, 0);
    auto* d = p->ValidDispatcher();
    ASSERT_EQ(d->GetBlock(buf.data(), count), count);
    got += buf.toStdString();
  });
  Port.SetOpen(true);
  Pty.Write("hello");
  EXPECT_TRUE(PumpUntil([&] { return got.size() >= 5; }));
  EXPECT_EQ(got, "hello");
}

TEST_F(UsbPort, TimerTriggerFiresOnceAfterItsTicks) {
  std::vector<std::uint16_t> fired;
  Port.SetOnTriggerTimer([&](TUsbCustomComPort*, std::uint16_t h) { fired.push_back(h); });
  Port.SetOpen(true);
  const std::uint16_t h = Port.AddTimerTrigger();
  EXPECT_EQ(h, 8);
  const auto start = std::chrono::steady_clock::now();
  Port.SetTimerTrigger(h, 4, true);
  ASSERT_TRUE(PumpUntil([&] { return !fired.empty(); }));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_EQ(fired, std::vector<std::uint16_t>{h});
  // Arming wakes the sleeping dispatch thread: the timer keeps its time instead of waiting
  // for the thread's idle wake-up (a second).
  EXPECT_GE(ms.count(), 3 * 55);
  EXPECT_LT(ms.count(), 900);
  PumpFor(400);
  EXPECT_EQ(fired.size(), 1u);  // once
  RecordProperty("timer_ms", static_cast<int>(ms.count()));
  // Set again: restarts.
  Port.SetTimerTrigger(h, 0, true);
  ASSERT_TRUE(PumpUntil([&] { return fired.size() == 2; }));
}

TEST_F(UsbPort, CloseDuringANoticeIsDeferredUntilItReturns) {
  bool closedInHandler = false;
  bool stillClosing = false;
  int closeNotices = 0;
  Port.OnPortClose = [&](TUsbCustomComPort*) { ++closeNotices; };
  // The handler runs inside the notice of the very port it closes. SetOpen(false) returns at once
  // with the port both open and closing; the close is completed later, while the test pumps
  // events.
  Port.SetOnTriggerTimer([&](TUsbCustomComPort* p, std::uint16_t) {
    p->SetOpen(false);
    closedInHandler = true;
    stillClosing = p->Closing() && p->Open();
  });
  Port.SetOpen(true);
  const std::uint16_t h = Port.AddTimerTrigger();
  Port.SetTimerTrigger(h, 1, true);
  ASSERT_TRUE(PumpUntil([&] { return closedInHandler; }));
  EXPECT_TRUE(stillClosing);
  // OnPortClose has already run, although the port may still be closing. It marks the request to
  // close, not its completion, and the deferred part doesn't call it again.
  EXPECT_EQ(closeNotices, 1);
  ASSERT_TRUE(PumpUntil([&] { return !Port.Open() && !Port.Closing(); }));
  // Reopening works, and the timer trigger came back with its handle.
  std::vector<std::uint16_t> fired;
  // Replaces the handler that closes the port, before reopening; otherwise the first timer would
  // close it again.
  Port.SetOnTriggerTimer([&](TUsbCustomComPort*, std::uint16_t x) { fired.push_back(x); });
  Port.SetOpen(true);
  Port.SetTimerTrigger(h, 1, true);
  EXPECT_TRUE(PumpUntil([&] { return !fired.empty(); }));
  Port.OnPortClose = nullptr;  // its counter goes with this scope
  // This handler refers to a vector of this scope, while the port lives on until the fixture is
  // destroyed.
  Port.SetOnTriggerTimer(nullptr);
}

TEST_F(UsbPort, OpenRequestedDuringDeferredCloseHappensAfterIt) {
  Port.SetOnTriggerTimer([&](TUsbCustomComPort* p, std::uint16_t) {
    p->SetOpen(false);
    p->SetOpen(true);  // remembered while closing
  });
  int opens = 0;
  Port.OnPortOpen = [&](TUsbCustomComPort*) { ++opens; };
  Port.SetOpen(true);
  Port.SetTimerTrigger(Port.AddTimerTrigger(), 1, true);
  // The first opening is the test's own, the second is the one asked for in the handler. Waiting
  // for the second shows that the request was kept through the close and not dropped because the
  // port still counted as open.
  ASSERT_TRUE(PumpUntil([&] { return opens == 2; }));
  EXPECT_TRUE(Port.Open());
  EXPECT_FALSE(Port.Closing());
  Port.OnPortOpen = nullptr;
}

TEST_F(UsbPort, OpenFailuresRaiseAndLeaveThePortClosed) {
  struct TCase {
    QString Reference;
    int Code;
    const char* Message;
  };
  const TCase cases[] = {
      {QString(), -2011, "The USB Ref property of the TUSBComPort has not been set"},
      {QStringLiteral("   "), -2011, "The USB Ref property of the TUSBComPort has not been set"},
      {QStringLiteral("NOSUCH"), -2001, "ie_BadId - Specified USB Device doesn't exist"},
  };
  for (const TCase& c : cases) {
    // Each case gets a fresh port, so that nothing from one failed opening reaches the next. The
    // second case shows that a reference made of blanks counts as not set.
    TUsbComPort port;
    port.SetUSBReference(c.Reference);
    try {
      port.SetOpen(true);
      // Unlike FAIL(), this records the failure without leaving the test, so the remaining cases
      // still run.
      ADD_FAILURE() << "opened " << c.Reference.toStdString();
    } catch (const EAPDException& e) {
      EXPECT_EQ(e.ErrorCode, c.Code);
      EXPECT_STREQ(e.what(), c.Message);
    }
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.ValidDispatcher(), nullptr);  // AutoOpen tries and fails again
  }
}

TEST_F(UsbPort, AutoOpenOpensOnDemandAndItsAbsenceRaises) {
  Port.AutoOpen = false;
  try {
    Port.PutString(QStringLiteral("x"));
    FAIL();
  } catch (const ECommNotOpen& e) {
    EXPECT_EQ(e.ErrorCode, -2007);
  }
  Port.AutoOpen = true;
  // The same call that raised above now opens the port first and then sends. The earlier exception
  // has left the port usable.
  Port.PutString(QStringLiteral("y"));
  EXPECT_TRUE(Port.Open());
  EXPECT_EQ(Pty.Read(1), "y");
}

TEST_F(UsbPort, TriggersSurviveCloseAndReopen) {
  Port.SetOpen(true);
  const std::uint16_t a = Port.AddTimerTrigger();
  const std::uint16_t b = Port.AddTimerTrigger();
  EXPECT_EQ(a, 8);
  EXPECT_EQ(b, 16);
  Port.SetOpen(false);
  Port.RemoveAllTriggers();  // closed: does nothing
  EXPECT_TRUE(Port.HasSavedTriggers());
  Port.SetOpen(true);
  // With false the timer isn't started; the call merely has to find the handle. It passes for both
  // handles because reopening brings the triggers back under their former numbers, and raises for
  // a number that was not handed out.
  EXPECT_NO_THROW(Port.SetTimerTrigger(a, 2, false));
  EXPECT_NO_THROW(Port.SetTimerTrigger(b, 2, false));
  try {
    Port.SetTimerTrigger(1234, 2, true);
    FAIL();
  } catch (const EBadTriggerHandle& e) {
    EXPECT_EQ(e.ErrorCode, -5003);
  }
  Port.RemoveAllTriggers();  // open: removes them
  EXPECT_EQ(Port.TriggerLength(), 0);
  // Removing the triggers while open makes their handles invalid, so one kept by a caller is
  // refused from then on.
  EXPECT_THROW(Port.SetTimerTrigger(a, 2, true), EBadTriggerHandle);
}

TEST_F(UsbPort, LineSettingsApplyWhileOpenOnly) {
  Port.SetBaud(9600);
  Port.SetOpen(true);
  // The dispatcher is asked for anew after each opening; a pointer from before a close must not be
  // used.
  EXPECT_EQ(Port.ValidDispatcher()->Dcb().BaudRate, 9600u);
  Port.SetOpen(false);
  Port.SetBaud(250000);  // stored for the next open
  Port.SetOpen(true);
  EXPECT_EQ(Port.ValidDispatcher()->Dcb().BaudRate, 250000u);
  Port.SetBaud(19200);  // applied at once
  EXPECT_EQ(Port.ValidDispatcher()->Dcb().BaudRate, 19200u);
  Port.SetDataBits(7);
  Port.SetParity(pEven);
  Port.SetStopBits(2);
  // Read after all three setters, this shows that each one keeps what the others have set. The
  // baud rate of 19200 is kept too, as the SetLine call below finds nothing to change.
  const FTDCB dcb = Port.ValidDispatcher()->Dcb();
  EXPECT_EQ(dcb.ByteSize, 7);
  EXPECT_EQ(dcb.Parity, pEven);
  EXPECT_EQ(dcb.StopBits, 2);
  EXPECT_EQ(Port.ValidDispatcher()->SetLine(19200, pEven, 7, 2), 0);  // unchanged: nothing to do
}

TEST_F(UsbPort, FlowControlThresholds) {
  Port.SetBufferFull(5000);  // above InSize 4096
  // A value too large for the input buffer is replaced by nine tenths of it: 4096 * 0.9 = 3686.4,
  // cut to 3686. A resume level above that becomes a tenth of the full level: 368.6, cut to 368.
  EXPECT_EQ(Port.BufferFull(), 3686);
  Port.SetBufferResume(4000);  // above BufferFull
  EXPECT_EQ(Port.BufferResume(), 368);
  Port.SetOpen(true);
  Port.SetHWFlowOptions(HWBit(hwfUseRTS) | HWBit(hwfRequireCTS));
  const FTDCB dcb = Port.ValidDispatcher()->Dcb();
  // RTS control is a field of several bits, so it is masked and compared as a whole; the CTS flag
  // can be tested by itself.
  EXPECT_EQ(dcb.Flags & dcb_RtsControlMask, dcb_RtsControlHandshake);
  EXPECT_TRUE(dcb.Flags & dcb_OutxCtsFlow);
  // XoffLim counts the space still free, not the bytes in use, hence the subtraction: 410.
  EXPECT_EQ(dcb.XoffLim, 4096 - 3686);
  EXPECT_EQ(Port.ValidDispatcher()->SetRTS(false), 1);  // under flow control: left alone
  EXPECT_EQ(Port.ValidDispatcher()->SetHWFlowControl(100, 200, 0), -1002);
}

// A dispatcher whose writer never drains, so the output ring's limits show.
class TStuckWriter : public TUsbWin32Dispatcher {
 public:
  using TUsbWin32Dispatcher::TUsbWin32Dispatcher;

 protected:
  // Doing nothing here keeps each byte in the output ring, so the numbers below don't depend on
  // how fast a writer thread runs.
  void OutThreadWrite() override {}
};

TEST_F(UsbPort, OutputRingTakesExactlyItsFreeSpace) {
  Port.SetOutSize(16);
  // Size and factory are set before SetOpen, as opening the port is what creates the dispatcher.
  Port.DispatcherFactory = [](TUsbCustomComPort* p) { return std::make_unique<TStuckWriter>(p); };
  Port.SetOpen(true);
  TUsbBaseDispatcher* d = Port.ValidDispatcher();
  EXPECT_EQ(d->PutBlock("0123456789", 10), 0);
  // A block is taken whole or not at all: with 10 of 16 bytes used, 7 more are refused and the
  // count stays at 10.
  EXPECT_EQ(d->PutBlock("abcdefg", 7), -3006);  // one more than free
  EXPECT_EQ(d->OutBuffUsed(), 10);
  EXPECT_EQ(d->PutBlock("abcdef", 6), 0);  // exactly the free space
  EXPECT_EQ(d->OutBuffFree(), 0);
  EXPECT_EQ(d->OutBuffUsed(), 16);
  // The dispatcher reports a full ring by a negative code; the port turns that into an exception
  // for its callers.
  EXPECT_THROW(Port.PutString(QStringLiteral("z")), EOutputBufferTooSmall);
}

TEST_F(UsbPort, TraceAndLogAreWrittenAtClose) {
  QTemporaryDir dir;
  Port.SetTraceName(dir.filePath("USB.TRC"));
  Port.SetLogName(dir.filePath("USB.LOG"));
  Port.SetTracing(tlDump);  // closed: stores tlOff
  EXPECT_EQ(Port.Tracing(), tlOff);
  std::string got;
  Port.SetOnTriggerAvail([&](TUsbCustomComPort* p, std::uint16_t count) {
    QByteArray buf(count, 0);
    p->ValidDispatcher()->GetBlock(buf.data(), count);
    got += buf.toStdString();
  });
  // Switched on before the port opens, so that both records run from the first byte.
  Port.SetTracing(tlOn);
  Port.SetLogging(tlOn);
  Port.SetOpen(true);
  Port.PutString(QStringLiteral("AT\r"));
  // Waiting for the sent bytes before writing the answer fixes the order in the trace: transmit
  // first, then receive.
  ASSERT_EQ(Pty.Read(3), "AT\r");
  Pty.Write("OK");
  ASSERT_TRUE(PumpUntil([&] { return got == "OK"; }));
  Port.SetOpen(false);
  QFile trace(dir.filePath("USB.TRC"));
  ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
  // A change of direction starts a new heading, and the carriage return that was sent appears as
  // its hex code in brackets.
  EXPECT_EQ(trace.readAll().toStdString(), "Transmit: \r\nAT[0D]\r\n\r\nReceive: \r\nOK");
  QFile log(dir.filePath("USB.LOG"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(log.readAll());
  EXPECT_TRUE(text.startsWith(QStringLiteral("Kavrin v1.00\r\n")));
  // The number is the count of bytes: 3 for "AT" and its carriage return, 2 for "OK" in the line
  // for ReadCom.
  EXPECT_TRUE(text.contains(QStringLiteral("  Dispatch  WriteCom      00000003  AT[0D]\r\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("  Dispatch  ReadCom       00000002  OK\r\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("  Trigger   Avail         00000002  \r\n")));
  EXPECT_EQ(Port.Tracing(), tlOff);
}

// The trace and the log while the port is open: what is sent while cleared away or paused
// is not in the file they are dumped to; a dump ends them.
TEST_F(UsbPort, TraceAndLogLeaveOutWhatWasClearedOrSentWhilePaused) {
  // Member pointers let the trace and the log go through the same steps, so a difference in how
  // their states change shows up as a failure named after the file.
  struct TRecorder {
    const char* Name;
    void (TUsbCustomComPort::*Set)(TTraceLogState);
    TTraceLogState (TUsbCustomComPort::*State)() const;
    void (TUsbCustomComPort::*SetName)(const QString&);
  };
  const TRecorder recorders[] = {
      {"USB.TRC", &TUsbCustomComPort::SetTracing, &TUsbCustomComPort::Tracing,
       &TUsbCustomComPort::SetTraceName},
      {"USB.LOG", &TUsbCustomComPort::SetLogging, &TUsbCustomComPort::Logging,
       &TUsbCustomComPort::SetLogName},
  };
  Port.SetOpen(true);
  for (const TRecorder& r : recorders) {
    SCOPED_TRACE(r.Name);
    QTemporaryDir dir;
    (Port.*r.SetName)(dir.filePath(QLatin1String(r.Name)));
    auto send = [&](const char* text) {
      Port.PutString(QLatin1String(text));
      // The text must have reached the device before the state changes again; otherwise bytes
      // still on their way could be recorded under the next state.
      ASSERT_EQ(Pty.Read(2), text);
    };
    (Port.*r.Set)(tlPause);  // not running: nothing to pause
    EXPECT_EQ((Port.*r.State)(), tlOff);
    (Port.*r.Set)(tlOn);
    send("AB");
    (Port.*r.Set)(tlClear);
    // Clearing is an action, not a state to stay in: the recorder keeps running and takes in "CD".
    EXPECT_EQ((Port.*r.State)(), tlOn);
    send("CD");
    (Port.*r.Set)(tlPause);
    EXPECT_EQ((Port.*r.State)(), tlPause);
    send("EF");
    (Port.*r.Set)(tlOn);
    // Going on after a pause must not empty the record: "CD", sent before the pause, is still
    // expected in the file.
    EXPECT_EQ((Port.*r.State)(), tlOn);
    send("GH");
    (Port.*r.Set)(tlDump);
    EXPECT_EQ((Port.*r.State)(), tlOff);
    QFile file(dir.filePath(QLatin1String(r.Name)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("CD") && text.contains("GH")) << text.toStdString();
    EXPECT_FALSE(text.contains("AB") || text.contains("EF")) << text.toStdString();
  }
}

// Method handlers registered straight with the dispatcher, as the packet manager does.
TEST_F(UsbPort, SharedReadsAdvanceByTheLargestConsumption) {
  Port.SetOpen(true);
  TUsbBaseDispatcher* d = Port.ValidDispatcher();
  std::atomic<int> notices{0};
  std::mutex lock;  // the handlers run on the dispatch thread
  std::string a, b;
  // The addresses of these serve as keys for registering and deregistering; their values aren't
  // used.
  int ownerA = 0, ownerB = 0;
  d->RegisterEventHandler(&ownerA, [&](std::uint16_t msg, std::uint32_t count, std::uint32_t) {
    if (msg != kNoticeAvail) return;
    ++notices;
    if (count < 6) return;  // takes nothing until all has come
    char buf[8] = {};
    // During a notice each handler reads from the same position: A gets "ab" and B gets "abcd",
    // not "cdef". Afterwards the ring moves on by the larger amount, 4, which leaves "ef".
    d->GetBlock(buf, 2);
    std::lock_guard<std::mutex> g(lock);
    a.assign(buf, 2);
  });
  d->RegisterEventHandler(&ownerB, [&](std::uint16_t msg, std::uint32_t count, std::uint32_t) {
    if (msg != kNoticeAvail || count < 6) return;
    char buf[8] = {};
    d->GetBlock(buf, 4);
    std::lock_guard<std::mutex> g(lock);
    b.assign(buf, 4);
  });
  Pty.Write("abc");
  ASSERT_TRUE(PumpUntil([&] { return notices.load() >= 1; }));
  PumpFor(150);
  EXPECT_EQ(notices.load(), 1);  // nothing taken, nothing new: no second notice
  Pty.Write("def");
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> g(lock);
    return !b.empty();
  }));
  // B's text is filled in while its handler still runs, but the ring advances after the notice. So
  // the count has to be waited for separately.
  PumpUntil([&] { return d->InBuffUsed() == 2; }, 1000);
  // The handlers refer to locals of this test and run on the dispatch thread, so they are removed
  // before those locals go.
  d->DeregisterEventHandler(&ownerA);
  d->DeregisterEventHandler(&ownerB);
  {
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(a, "ab");
    EXPECT_EQ(b, "abcd");
  }
  EXPECT_EQ(d->InBuffUsed(), 2);
  char rest[2];
  // Outside a notice GetBlock takes the bytes out at once, so the next call finds the ring empty
  // and returns an error code.
  ASSERT_EQ(d->GetBlock(rest, 2), 2);
  EXPECT_EQ(std::string(rest, 2), "ef");
  EXPECT_EQ(d->GetBlock(rest, 1), -3007);
}

TEST_F(UsbPort, HandlerRemovedDuringANoticeGetsNoMore) {
  Port.SetOpen(true);
  TUsbBaseDispatcher* d = Port.ValidDispatcher();
  std::atomic<int> calls{0};
  int owner = 0;
  d->RegisterEventHandler(&owner, [&](std::uint16_t msg, std::uint32_t, std::uint32_t) {
    if (msg != kNoticeAvail) return;
    ++calls;
    d->DeregisterEventHandler(&owner);  // only marked while the notice runs
  });
  Pty.Write("1");
  ASSERT_TRUE(PumpUntil([&] { return calls.load() == 1; }));
  // Sent after the first notice has been seen, so a handler that was marked but still called would
  // raise the count to 2.
  Pty.Write("2");
  PumpFor(200);
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(UsbPort, TriggerHandlesAndTheirLimit) {
  Port.SetOpen(true);
  TUsbBaseDispatcher* d = Port.ValidDispatcher();
  d->RemoveAllTriggers();
  // Runs the counter to its end: 4095 * 8 = 32760. After that the 512 multiples of 8 up to 4096
  // are all in use, so the next request fails until one of them is removed.
  for (int i = 1; i <= 4095; ++i) ASSERT_EQ(d->AddTimerTrigger(), i * 8);
  // The counter is spent: the smallest free multiple of 8 not above 4096, else -5001.
  EXPECT_EQ(d->AddTimerTrigger(), -5001);
  ASSERT_EQ(d->RemoveTrigger(8 * 100), 0);
  EXPECT_EQ(d->AddTimerTrigger(), 800);
  ASSERT_EQ(d->RemoveTrigger(16), 0);
  EXPECT_EQ(d->AddTimerTrigger(), 16);
  EXPECT_EQ(d->RemoveTrigger(0), -5003);
  EXPECT_EQ(d->RemoveTrigger(1), 0);  // the avail trigger
  // Handle 1 isn't taken from the timer triggers' multiples of 8. Removing it sets the threshold
  // for avail notices to 0.
  EXPECT_EQ(d->AvailThreshold(), 0);
  d->RemoveAllTriggers();
  // Removing all triggers also starts the counter afresh, so the first handle is 8 again.
  EXPECT_EQ(d->AddTimerTrigger(), 8);
}

}  // namespace
}  // namespace grendalux::usb
