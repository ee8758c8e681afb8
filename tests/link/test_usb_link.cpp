// The second-generation link with its real threads: interface thread, protocol thread and the
// port's dispatcher, against meters on pseudo-terminals declared as USB adapters.
#include "ScriptedMeter.h"
#include "StallMeter.h"
#include "link/UsbInterfaceThread.h"
#include "sim/SimMeterIIPty.h"
#include "support/ScopedEnv.h"
#include "usb/FtLayer.h"
#include "usb/UsbTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace grendalux {
namespace {

using testing::TScriptedMeter;
using usb::test::PumpFor;
using usb::test::PumpUntil;

const std::string kAck(1, '\x06');

// What the interface's events delivered, in order, and whether all ran on the main thread.
struct TEventLog {
  struct TInfo {
    TRequestBlock Block;
    int Item = 0;
    QString Text;
  };
  std::vector<TInfo> Infos;
  std::vector<TRequestBlock> StreamReplies;
  std::vector<TDataReadings> Readings;
  std::string Order;  // i: device info, s: stream reply, r: readings
  bool OnMainThread = true;

  void Attach(TQMIIInterface& link) {
    link.OnDeviceInfo = [this](const TRequestBlock& b, int item, const QString& text) {
      Note('i');
      Infos.push_back({b, item, text});
    };
    link.OnStreamReply = [this](const TRequestBlock& b) {
      Note('s');
      StreamReplies.push_back(b);
    };
    link.OnReadings = [this](const TDataReadings& r) {
      Note('r');
      Readings.push_back(r);
    };
  }
  void Note(char kind) {
    Order.push_back(kind);
    OnMainThread = OnMainThread && QThread::currentThread() == qApp->thread();
  }
};

class UsbLink : public ::testing::Test {
 protected:
  void SetUp() override {
    usb::test::EnsureApp();
    usb::FT_SetSysfsRoot("/nonexistent-sysfs");  // only the declared devices
  }

  testing::TScopedEnv Env;
};

TEST_F(UsbLink, ProMeterIdentifiesAndStreamsOverAPseudoTerminal) {
  sim::TSimMeterIIPty meter(sim::TSimMeterII::TFraming::Pro);
  ASSERT_TRUE(meter.Start());
  Env.Set("GRENDALUX_USB_DEVICES", meter.DeviceEntry());
  TEventLog log;
  {
    TQMIIInterface link;
    log.Attach(link);
    ASSERT_TRUE(link.OpenPort(QStringLiteral("QPRO0001")));
    EXPECT_TRUE(link.IsPortOpen());
    EXPECT_FALSE(link.OpenPort(QStringLiteral("QPRO0001")));  // already open

    EXPECT_TRUE(link.RequestDeviceInfo());
    ASSERT_TRUE(PumpUntil([&] { return log.Infos.size() == 4; }));
    const char* texts[] = {"TP20", "020514", "0103", "QPRO0001"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(log.Infos[i].Item, i + 1);
      EXPECT_EQ(log.Infos[i].Text, QLatin1String(texts[i]));
      EXPECT_EQ(log.Infos[i].Block.Result, kResultOk);
      EXPECT_EQ(log.Infos[i].Block.Command, kCmdDeviceInfo);
    }
    EXPECT_EQ(meter.LineBaud(), 250000u);

    EXPECT_TRUE(link.StartStream());
    ASSERT_TRUE(PumpUntil([&] { return log.Readings.size() >= 3; }));
    ASSERT_FALSE(log.StreamReplies.empty());
    EXPECT_TRUE(log.StreamReplies[0].Ack);
    EXPECT_EQ(log.StreamReplies[0].Data, QStringLiteral("1"));
    for (const TDataReadings& r : log.Readings) {
      EXPECT_EQ(r.RawText.size(), kStreamPayloadDigits);
      EXPECT_GT(r.Volts, 10.0);
      EXPECT_LT(r.Volts, 12.0);
      EXPECT_GT(r.RPM, 3000);
      EXPECT_GT(r.Temp1, 20.0);
      EXPECT_GT(r.Thrust, 300.0);
    }
    // The run frame by frame as a model of the same profile and seed plays it from the
    // stream's start: consecutive frames, none lost; the counters only grow.
    sim::TSimMeterIIModel model;
    for (std::size_t i = 0; i < log.Readings.size(); ++i) {
      EXPECT_EQ(log.Readings[i].RawText.toStdString(),
                sim::TSimMeterII::StreamPayload(model.Next()))
          << "frame " << i;
      if (i > 0) {
        EXPECT_GE(log.Readings[i].AmpHours, log.Readings[i - 1].AmpHours);
      }
    }
    // Destroyed while the meter streams: both threads end.
  }
  EXPECT_TRUE(log.OnMainThread);
}

TEST_F(UsbLink, InformationRequestsGoOutOneAtATime) {
  TScriptedMeter meter;
  ASSERT_TRUE(meter.Valid());
  const char* texts[] = {"", "TP20", "020514", "0103", "QPRO0001"};
  meter.SetScript([&](TScriptedMeter& m, const TScriptedMeter::TRequest& r) {
    const int item = r.Body[3] - '0';
    if (item == 3) return;  // item 3 is never answered
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    m.Send(':', 0x01, r.Body.substr(2, 2) + texts[item]);
  });
  TEventLog log;
  TQMIIInterface link;
  log.Attach(link);
  ASSERT_TRUE(link.OpenPort(QStringLiteral("QPRO0001")));
  link.RequestDeviceInfo();
  ASSERT_TRUE(PumpUntil([&] { return log.Infos.size() == 4; }));
  PumpFor(100);

  const auto requests = meter.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].Body, "0101C2");
  EXPECT_EQ(requests[1].Body, "0102C3");
  EXPECT_EQ(requests[2].Body, "0103C4");
  EXPECT_EQ(requests[3].Body, "0104C5");
  const auto sent = meter.SentAtMs();  // replies to items 1, 2 and 4
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_GE(requests[1].AtMs, sent[0]);
  EXPECT_GE(requests[2].AtMs, sent[1]);
  // The unanswered one held the pipeline until its reply timer ran out (4 ticks).
  EXPECT_GE(requests[3].AtMs - requests[2].AtMs, 200);

  ASSERT_EQ(log.Infos.size(), 4u);
  EXPECT_EQ(log.Infos[0].Item, 1);
  EXPECT_EQ(log.Infos[0].Text, QStringLiteral("TP20"));
  EXPECT_EQ(log.Infos[1].Item, 2);
  EXPECT_EQ(log.Infos[1].Text, QStringLiteral("020514"));
  // A time-out comes back as a reply without text: item 0.
  EXPECT_EQ(log.Infos[2].Block.Result, kResultNoReply);
  EXPECT_EQ(log.Infos[2].Block.Data, QStringLiteral("03"));
  EXPECT_EQ(log.Infos[2].Item, 0);
  EXPECT_TRUE(log.Infos[2].Text.isEmpty());
  EXPECT_EQ(log.Infos[3].Item, 4);
  EXPECT_EQ(log.Infos[3].Block.Result, kResultOk);
  EXPECT_TRUE(log.OnMainThread);
}

const std::string kGoodPayload =
    "02EE00000BB8000000FA0104000003E800641388000003E80000000A03";  // 0.75 V, 30 A, ...
const std::string kOtherPayload =
    "2B5C000001F4000000E600F0000013880032157C000007D00000001405";  // 11.1 V, 5 A, ...

TEST_F(UsbLink, StreamFrameDuringARequestLeavesItsTimerRunning) {
  TScriptedMeter meter;
  ASSERT_TRUE(meter.Valid());
  meter.SetScript([&](TScriptedMeter& m, const TScriptedMeter::TRequest& r) {
    m.Send(':', 0x80, kGoodPayload);          // a stream frame first
    m.Send(':', 0x55, "0102");                // a code nobody asked for: dropped
    if (r.Body.substr(2, 2) == "01") return;  // then silence
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    m.Send(':', 0x01, "02020514");
  });
  TEventLog log;
  TQMIIInterface link;
  log.Attach(link);
  ASSERT_TRUE(link.OpenPort(QStringLiteral("QPRO0001")));

  link.PostRequest(kCmdDeviceInfo, QStringLiteral("01"));
  ASSERT_TRUE(PumpUntil([&] { return log.Infos.size() == 1; }));
  EXPECT_EQ(log.Order, "ri");
  EXPECT_DOUBLE_EQ(log.Readings[0].Volts, 0.75);
  EXPECT_EQ(log.Infos[0].Block.Result, kResultNoReply);  // the stream did not answer it

  link.PostRequest(kCmdDeviceInfo, QStringLiteral("02"));
  ASSERT_TRUE(PumpUntil([&] { return log.Infos.size() == 2; }));
  PumpFor(300);  // nothing more comes: no late time-out, no stray reply
  EXPECT_EQ(log.Order, "riri");
  EXPECT_EQ(log.Infos[1].Block.Result, kResultOk);
  EXPECT_EQ(log.Infos[1].Item, 2);
  EXPECT_EQ(log.Infos[1].Text, QStringLiteral("020514"));
}

TEST_F(UsbLink, AFrameLeftUnfinishedTimesOutTheRequestAndMatchingGoesOn) {
  TScriptedMeter meter;
  ASSERT_TRUE(meter.Valid());
  meter.SetScript([&](TScriptedMeter& m, const TScriptedMeter::TRequest& r) {
    if (r.Body.substr(2, 2) == "01") {
      // Late enough that the request's reply timer runs out while the frame is still open: the
      // next request's reply must not join the unfinished text.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      m.SendRaw(":0101TP");  // no carriage return follows
    } else
      m.Send(':', 0x01, "02020514");
  });
  TEventLog log;
  TQMIIInterface link;
  log.Attach(link);
  ASSERT_TRUE(link.OpenPort(QStringLiteral("QPRO0001")));
  link.PostRequest(kCmdDeviceInfo, QStringLiteral("01"));
  link.PostRequest(kCmdDeviceInfo, QStringLiteral("02"));
  ASSERT_TRUE(PumpUntil([&] { return log.Infos.size() == 2; }));
  EXPECT_EQ(log.Infos[0].Block.Result, kResultNoReply);
  EXPECT_EQ(log.Infos[0].Block.Data, QStringLiteral("01"));
  EXPECT_EQ(log.Infos[1].Block.Result, kResultOk);
  EXPECT_EQ(log.Infos[1].Text, QStringLiteral("020514"));
  // A broken stream frame while nothing is outstanding answers nobody; the next one arrives.
  meter.SendRaw(":80");
  PumpFor(400);
  meter.Send(':', 0x80, kGoodPayload);
  ASSERT_TRUE(PumpUntil([&] { return log.Readings.size() == 1; }));
  EXPECT_EQ(log.Order, "iir");
}

TEST_F(UsbLink, WrongChecksumsAreDeliveredAndReplayTheLastGoodReadings) {
  TScriptedMeter meter;
  ASSERT_TRUE(meter.Valid());
  meter.SetScript([&](TScriptedMeter& m, const TScriptedMeter::TRequest&) {
    m.Send(':', 0x01, "02020514", /*badChecksum=*/true);
  });
  TEventLog log;
  TQMIIInterface link;
  log.Attach(link);
  ASSERT_TRUE(link.OpenPort(QStringLiteral("QPRO0001")));
  auto stream = [&](const std::string& payload, bool bad) {
    const std::size_t before = log.Readings.size();
    meter.Send(':', 0x80, payload, bad);
    return PumpUntil([&] { return log.Readings.size() == before + 1; });
  };

  // The first frame of the run is bad: zeros, with its own text.
  ASSERT_TRUE(stream(kOtherPayload, true));
  EXPECT_DOUBLE_EQ(log.Readings[0].Volts, 0);
  EXPECT_EQ(log.Readings[0].RPM, 0);
  EXPECT_EQ(log.Readings[0].RawText, QString::fromStdString(kOtherPayload));

  ASSERT_TRUE(stream(kGoodPayload, false));
  EXPECT_DOUBLE_EQ(log.Readings[1].Volts, 0.75);

  // Two bad frames in a row both repeat the last good values, each with its own text.
  ASSERT_TRUE(stream(kOtherPayload, true));
  ASSERT_TRUE(stream(kOtherPayload.substr(0, 56) + "07", true));
  for (int i : {2, 3}) {
    EXPECT_DOUBLE_EQ(log.Readings[i].Volts, 0.75);
    EXPECT_DOUBLE_EQ(log.Readings[i].Amps, 30.0);
    EXPECT_EQ(log.Readings[i].RPM, 5000);
    EXPECT_EQ(log.Readings[i].AuxWord, 3);
  }
  EXPECT_EQ(log.Readings[2].RawText, QString::fromStdString(kOtherPayload));
  EXPECT_EQ(log.Readings[3].RawText, QString::fromStdString(kOtherPayload.substr(0, 56) + "07"));

  ASSERT_TRUE(stream(kOtherPayload, false));
  EXPECT_DOUBLE_EQ(log.Readings[4].Volts, 11.1);
  EXPECT_DOUBLE_EQ(log.Readings[4].Amps, 5.0);

  // A reply with a wrong checksum still reaches the requester, with its text.
  link.PostRequest(kCmdDeviceInfo, QStringLiteral("02"));
  ASSERT_TRUE(PumpUntil([&] { return log.Infos.size() == 1; }));
  EXPECT_EQ(log.Infos[0].Block.Result, kResultChecksum);
  EXPECT_EQ(log.Infos[0].Block.ReplyText, QStringLiteral("02020514"));
  EXPECT_EQ(log.Infos[0].Block.ReplyLength, 8);
  EXPECT_EQ(log.Infos[0].Item, 2);
  EXPECT_EQ(log.Infos[0].Text, QStringLiteral("020514"));
}

// A meter gone wrong: random bytes with framing characters among them, then a flood of
// stream frames as fast as the terminal takes them. Nothing crashes, the stream stays
// readable (the frame after the garbage arrives with its own values) and no flooded frame is
// lost. How long the main thread was held up is recorded for the report, not asserted.
TEST_F(UsbLink, GarbageAndAFloodLeaveTheStreamReadable) {
  TScriptedMeter meter;
  ASSERT_TRUE(meter.Valid());
  TEventLog log;
  TQMIIInterface link;
  log.Attach(link);
  ASSERT_TRUE(link.OpenPort(QStringLiteral("QPRO0001")));
  testing::TStallMeter stalls;
  const QString good = QString::fromStdString(kGoodPayload);
  auto lastIsGood = [&] { return !log.Readings.empty() && log.Readings.back().RawText == good; };

  std::minstd_rand random(11);
  std::string garbage(16384, '\0');
  for (char& c : garbage) {
    const unsigned v = random() % 64;
    c = v == 0 ? ':' : v == 1 ? '\r' : static_cast<char>(random());
  }
  // Written from a thread, as a meter writes: the packets are delivered on this thread, and
  // the link reads no more than its buffer holds, so a write the main thread waited for, or
  // one still running when the main thread stopped pumping, would never finish. The pump
  // therefore waits for the writer too, and a writer left over is told to give up.
  auto sendWhilePumping = [&](const std::string& bytes, const std::function<bool()>& arrived) {
    std::atomic<bool> sent{false};
    std::atomic<bool> done{false};
    std::thread writer([&] {
      sent = meter.SendRaw(bytes);
      done = true;
    });
    const bool ok = PumpUntil([&] { return done.load() && arrived(); }, 60000);
    const bool finished = done.load();
    if (!finished) meter.Abandon();
    writer.join();
    return ::testing::AssertionResult(ok && sent.load())
           << "writer finished " << finished << ", all written " << sent.load() << ", "
           << log.Readings.size() << " readings";
  };
  ASSERT_TRUE(sendWhilePumping(garbage + "\r" + sim::TSimMeterII::Frame(':', 0x80, kGoodPayload),
                               lastIsGood));
  EXPECT_DOUBLE_EQ(log.Readings.back().Volts, 0.75);

  // Back to back, far more than the adapter's receive buffer holds, each frame with a voltage
  // of its own. The link reads no more than its buffer holds, so nothing overflows: every frame
  // is read, whole and in order. Only on a machine so busy that the rest of a frame the
  // terminal cut reaches the link more than a frame time-out later is that frame dropped, as
  // any frame that stalls halfway is; so a few losses are allowed and recorded, nothing else.
  constexpr int kFlood = 3000;
  const std::size_t before = log.Readings.size();
  std::vector<std::string> payloads;
  std::string flood;
  for (int i = 0; i < kFlood; ++i) {
    sim::TSimReadings r;
    r.Volts = 5.0 + i * 0.001;
    r.Amps = 2.5;
    payloads.push_back(sim::TSimMeterII::StreamPayload(r));
    flood += sim::TSimMeterII::Frame(':', 0x80, payloads.back());
  }
  std::size_t seen = before;
  QElapsedTimer quiet;
  quiet.start();
  const auto allOrQuiet = [&] {
    if (log.Readings.size() != seen) {
      seen = log.Readings.size();
      quiet.restart();
    }
    return seen >= before + kFlood || quiet.elapsed() > 1000;
  };
  ASSERT_TRUE(sendWhilePumping(flood, allOrQuiet));
  int next = 0;  // the index the next reading may have at the least
  for (std::size_t k = before; k < log.Readings.size(); ++k) {
    const QString text = log.Readings[k].RawText;
    int i = next;
    while (i < kFlood && text != QString::fromStdString(payloads[static_cast<std::size_t>(i)])) ++i;
    ASSERT_LT(i, kFlood) << "reading " << k - before
                         << " is no flooded frame, or out of order: " << text.toStdString();
    ASSERT_NEAR(log.Readings[k].Volts, 5.0 + i * 0.001, 1e-9) << i;
    next = i + 1;
  }
  const int lost = kFlood - static_cast<int>(log.Readings.size() - before);
  EXPECT_LE(lost, kFlood / 200);
  RecordProperty("flood_frames_lost", lost);
  RecordProperty("flood_frames_sent", kFlood);
  RecordProperty("largest_main_thread_gap_ms", static_cast<int>(stalls.WorstMs()));
  link.ClosePort();
}

TEST_F(UsbLink, CableFramingWritesLessThanAndHearsOnlyGreaterThan) {
  TScriptedMeter meter("QCBL0001", "Quandrelo USB Cable");
  ASSERT_TRUE(meter.Valid());
  meter.SetScript([&](TScriptedMeter& m, const TScriptedMeter::TRequest&) {
    m.Send(':', 0x02, "X");   // Pro framing: not for the cable
    m.Send('>', 0x02, kAck);  // the cable's answer
  });
  TEventLog log;
  TQMIIInterface link;
  log.Attach(link);
  ASSERT_TRUE(link.OpenPort(QStringLiteral("QCBL0001")));
  EXPECT_EQ(link.CommThread().Baud(), 250000);
  link.UseCableFraming();  // switching reopens the open port
  EXPECT_TRUE(link.IsPortOpen());
  EXPECT_EQ(link.CommThread().Baud(), 19200);
  EXPECT_EQ(link.CommThread().Prefix(), QStringLiteral("<"));

  link.StopStream();
  ASSERT_TRUE(PumpUntil([&] { return log.StreamReplies.size() == 1; }));
  PumpFor(300);
  EXPECT_EQ(meter.RawReceived(), "<02092\r");
  ASSERT_EQ(meter.Requests().size(), 1u);
  EXPECT_EQ(meter.Requests()[0].Baud, 19200u);
  ASSERT_EQ(log.StreamReplies.size(), 1u);
  EXPECT_EQ(log.StreamReplies[0].ReplyText, QString::fromStdString(kAck));
  EXPECT_TRUE(log.StreamReplies[0].Ack);
  EXPECT_FALSE(log.StreamReplies[0].Nak);
  EXPECT_EQ(log.StreamReplies[0].Result, kResultOk);
}

TEST_F(UsbLink, CableMeterHearsRequestsOnlyAtItsBitRate) {
  sim::TSimMeterIIPty meter(sim::TSimMeterII::TFraming::Cable);
  ASSERT_TRUE(meter.Start());
  Env.Set("GRENDALUX_USB_DEVICES", meter.DeviceEntry());
  TEventLog log;
  TQMIIInterface link;
  log.Attach(link);
  ASSERT_TRUE(link.OpenPort(QStringLiteral("QCBL0001")));
  // Pro framing at 250000 baud: the cable meter hears noise and every request times out.
  link.RequestDeviceInfo();
  ASSERT_TRUE(PumpUntil([&] { return log.Infos.size() == 4; }));
  for (const auto& info : log.Infos) {
    EXPECT_EQ(info.Block.Result, kResultNoReply);
    EXPECT_EQ(info.Item, 0);
  }
  log.Infos.clear();
  link.UseCableFraming();
  link.RequestDeviceInfo();
  ASSERT_TRUE(PumpUntil([&] { return log.Infos.size() == 4; }));
  const char* texts[] = {"TQ11", "010907", "0102", "QCBL0001"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(log.Infos[i].Item, i + 1);
    EXPECT_EQ(log.Infos[i].Text, QLatin1String(texts[i]));
  }
  link.StartStream();
  ASSERT_TRUE(PumpUntil([&] { return log.Readings.size() >= 2; }));
  EXPECT_EQ(meter.LineBaud(), 19200u);
}

TEST_F(UsbLink, ClosingDropsQueuedRequestsUnanswered) {
  TScriptedMeter meter;
  ASSERT_TRUE(meter.Valid());
  TEventLog log;
  TQMIIInterface link;
  log.Attach(link);
  ASSERT_TRUE(link.OpenPort(QStringLiteral("QPRO0001")));
  link.RequestDeviceInfo();  // the meter stays silent
  ASSERT_TRUE(PumpUntil([&] { return meter.Requests().size() == 1; }));
  PumpUntil([&] { return link.CommThread().QueuedCount() == 3; }, 1000);
  EXPECT_EQ(link.CommThread().QueuedCount(), 3u);
  link.ClosePort();
  EXPECT_FALSE(link.IsPortOpen());
  EXPECT_EQ(link.CommThread().QueuedCount(), 0u);
  PumpFor(600);  // longer than a reply time-out
  EXPECT_TRUE(log.Infos.empty());
  EXPECT_EQ(meter.Requests().size(), 1u);

  // On a closed port a request is answered at once with -11.
  link.StopStream();
  link.Tare();  // answered as well, but no event is raised for it
  ASSERT_TRUE(PumpUntil([&] { return log.StreamReplies.size() == 1; }));
  EXPECT_EQ(log.StreamReplies[0].Result, kResultPortClosed);
  EXPECT_TRUE(log.StreamReplies[0].ReplyText.isEmpty());
  EXPECT_EQ(log.StreamReplies[0].Data, QStringLiteral("0"));
  PumpFor(100);
  EXPECT_EQ(log.Order, "s");

  // Open again: the pipeline is not left busy.
  meter.SetScript([](TScriptedMeter& m, const TScriptedMeter::TRequest& r) {
    m.Send(':', 0x01, r.Body.substr(2, 2) + "ABCDEFGH");
  });
  ASSERT_TRUE(link.OpenPort(QStringLiteral("QPRO0001")));
  link.RequestDeviceInfo();
  ASSERT_TRUE(PumpUntil([&] { return log.Infos.size() == 4; }));
  EXPECT_EQ(log.Infos[3].Text, QStringLiteral("ABCDEFGH"));
  EXPECT_EQ(log.Infos[0].Text, QStringLiteral("ABCD"));
}

TEST_F(UsbLink, SettingsAndTareFramesReachTheMeter) {
  sim::TSimMeterIIPty meter(sim::TSimMeterII::TFraming::Pro);
  ASSERT_TRUE(meter.Start());
  Env.Set("GRENDALUX_USB_DEVICES", meter.DeviceEntry());
  TEventLog log;
  TQMIIInterface link;
  log.Attach(link);
  ASSERT_TRUE(link.OpenPort(QStringLiteral("QPRO0001")));
  link.SetBlades(5);
  link.Tare();
  link.StopStream();  // its reply tells the two before it were served
  ASSERT_TRUE(PumpUntil([&] { return log.StreamReplies.size() == 1; }));
  EXPECT_EQ(meter.Blades(), 5);
  EXPECT_EQ(meter.Tares(), 1);
  EXPECT_EQ(log.Order, "s");  // tare and settings raise nothing
}

TEST_F(UsbLink, OpeningFailsForBlankOrUnknownSerials) {
  TScriptedMeter meter;
  ASSERT_TRUE(meter.Valid());
  TQMIIInterface link;
  EXPECT_FALSE(link.OpenPort(QStringLiteral("   ")));
  EXPECT_FALSE(link.OpenPort(QStringLiteral("NOSUCH01")));  // reported on stderr here
  EXPECT_FALSE(link.IsPortOpen());
  EXPECT_TRUE(link.OpenPort(QStringLiteral("QPRO0001")));
}

}  // namespace
}  // namespace grendalux
