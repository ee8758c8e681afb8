// Packets cut out of what a port receives, over pseudo-terminals and the simulated meters.
#include "UsbTestSupport.h"
#include "sim/SimMeterII.h"
#include "usb/UsbErrors.h"
#include "usb/UsbPacket.h"

#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace grendalux::usb {
namespace {

using test::EnsureApp;
using test::PumpFor;
using test::PumpUntil;
using test::TPtyAdapter;

// The protocol thread's packet: ":" to carriage return, strings left out, 4 ticks.
void SetUpReplyPacket(TUsbDataPacket& packet, TUsbComPort& port,
                      const QString& start = QStringLiteral(":")) {
  packet.SetComPort(&port);
  packet.SetStartCond(TPacketStartCond::scString);
  packet.SetStartString(start);
  packet.SetEndString(QStringLiteral("\r"));
  packet.SetEndCond(EndBit(ecString));
  packet.SetIncludeStrings(false);
  packet.SetTimeOut(4);
  // With AutoEnable the packet goes on matching after a frame is found, so tests that send several
  // frames enable it once. A time-out ends this: the packet then stays disabled until SetEnabled
  // is called again.
  packet.SetAutoEnable(true);
}

// Ties one packet to one port on a pseudo-terminal: a test writes bytes to Pty and finds what was
// cut out of them in Frames. SetUp leaves the port closed and the packet not yet enabled, because
// the tests differ in which of the two they switch on first.
class UsbPacket : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    FT_SetSysfsRoot("/nonexistent-sysfs");
    ASSERT_TRUE(Pty.Valid());
    Port.SetUSBReference(QString::fromStdString(Pty.Serial));
    Port.SetBaud(250000);
    SetUpReplyPacket(Packet, Port);
    Packet.OnStringPacket = [this](TUsbDataPacket*, const QString& s) {
      Frames.push_back(s.toStdString());
      // And-ing makes one frame delivered on another thread turn the flag false for good. It
      // starts as true, so it proves something only after a frame has come.
      OnMainThread =
          OnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    Packet.OnTimeout = [this](TUsbDataPacket*) { ++Timeouts; };
  }
  // Declared first: the port and packet may still raise events while they go.
  std::vector<std::string> Frames;
  int Timeouts = 0;
  bool OnMainThread = true;
  TPtyAdapter Pty;
  TUsbComPort Port;
  TUsbDataPacket Packet;
};

TEST_F(UsbPacket, ReplyIsCutOutOnTheMainThread) {
  Port.SetOpen(true);
  Packet.SetEnabled(true);
  Pty.Write("noise:AB12\r");
  ASSERT_TRUE(PumpUntil([&] { return !Frames.empty(); }));
  EXPECT_EQ(Frames, std::vector<std::string>{"AB12"});
  EXPECT_TRUE(OnMainThread);
}

TEST_F(UsbPacket, SplitInputIsJoinedAndBatchesKeepOrder) {
  Packet.SetEnabled(true);  // before the port opens: armed when it does
  Port.SetOpen(true);
  // The pieces join to ":01AB:x\r". The second ":" comes after the packet has started, so it
  // counts as content and does not start a new one. The pauses let each piece arrive by itself,
  // but must stay short enough that the 4-tick time-out doesn't fire, as that would disable the
  // packet.
  Pty.Write(":01");
  PumpFor(80);
  Pty.Write("AB:");
  PumpFor(80);
  Pty.Write("x\r:02\r:03\r");
  ASSERT_TRUE(PumpUntil([&] { return Frames.size() >= 3; }));
  EXPECT_EQ(Frames, (std::vector<std::string>{"01AB:x", "02", "03"}));
}

TEST_F(UsbPacket, TimeoutFiresOnceAndLeavesThePacketDisabled) {
  Port.SetOpen(true);
  Packet.SetEnabled(true);
  Pty.Write(":12");
  ASSERT_TRUE(PumpUntil([&] { return Timeouts > 0; }));
  // Long enough for a second time-out to show if the first had left the timer running.
  PumpFor(400);
  EXPECT_EQ(Timeouts, 1);
  EXPECT_FALSE(Packet.Enabled());
  // Holds a complete frame, ":45\r", which a disabled packet must not report. The exact comparison
  // at the end of the test also shows that it doesn't turn up after the packet is enabled again.
  Pty.Write("3\r:45\r");
  PumpFor(200);
  EXPECT_TRUE(Frames.empty());
  // Re-enabled from its own time-out handler, as the protocol thread does.
  Packet.OnTimeout = [this](TUsbDataPacket* p) {
    ++Timeouts;
    p->SetEnabled(true);
  };
  Packet.SetEnabled(true);
  // Another packet without an end. Its time-out is the second one counted, and the "9" must not
  // become part of the "77" that follows.
  Pty.Write(":9");
  ASSERT_TRUE(PumpUntil([&] { return Timeouts == 2; }));
  Pty.Write(":77\r");
  ASSERT_TRUE(PumpUntil([&] { return !Frames.empty(); }));
  EXPECT_EQ(Frames, std::vector<std::string>{"77"});
}

TEST_F(UsbPacket, PacketsLongerThanTheRingArriveWhole) {
  Port.SetOpen(true);
  Packet.SetEnabled(true);
  const std::string body(20000, 'q');  // more than two rings' worth
  Pty.Write(":" + body + "\r:x\r");
  ASSERT_TRUE(PumpUntil([&] { return Frames.size() >= 2; }));
  // The exact count rules out a long body delivered in several pieces; the short frame behind it
  // shows that matching goes on at the right byte.
  ASSERT_EQ(Frames.size(), 2u);
  EXPECT_EQ(Frames[0], body);
  EXPECT_EQ(Frames[1], "x");
}

TEST_F(UsbPacket, InconsistentSettingsRaiseWhenEnabling) {
  TUsbDataPacket p;
  p.SetComPort(&Port);
  // Setting an empty start string raises nothing here: the settings are checked together when the
  // packet is enabled, so the setters may be called in any order.
  p.SetStartString(QString());
  p.SetEndCond(EndBit(ecString));
  p.SetEndString(QStringLiteral("\r"));
  try {
    p.SetEnabled(true);
    FAIL();
  } catch (const EInvalidProperty& e) {
    EXPECT_EQ(e.ErrorCode, -5501);
    EXPECT_STREQ(e.what(), "Start string is empty");
  }
  TUsbDataPacket any;
  any.SetStartCond(TPacketStartCond::scAnyData);
  EXPECT_THROW(any.SetEnabled(true), EInvalidProperty);
  // The failed attempt must not leave the packet marked as enabled.
  EXPECT_FALSE(any.Enabled());
}

TEST_F(UsbPacket, ClosingThePortStopsMatchingAndReopeningArmsAgain) {
  Port.SetOpen(true);
  Packet.SetEnabled(true);
  Pty.Write(":half");
  PumpFor(100);
  Port.SetOpen(false);
  Port.SetOpen(true);
  // If the match begun by ":half" outlived the close, this leading carriage return would complete
  // it and "half" would be the first frame. The packet isn't enabled again by the test: opening
  // the port arms it.
  Pty.Write("\r:ok\r");
  ASSERT_TRUE(PumpUntil([&] { return !Frames.empty(); }));
  EXPECT_EQ(Frames, std::vector<std::string>{"ok"});
}

class SimMeter : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    Env.Unset("GRENDALUX_USB_DEVICES");
    FT_SetSysfsRoot("/nonexistent-sysfs");
    sim::InstallSimulatedMeters();
  }
  // The simulated meters are installed outside the fixture object, so they have to be taken out
  // again before other tests run. The ports are locals of the test bodies and are gone by then.
  void TearDown() override { sim::RemoveSimulatedMeters(); }

  grendalux::testing::TScopedEnv Env;
};

TEST_F(SimMeter, ProMeterAnswersAndStreams) {
  std::vector<std::string> frames;  // outlives the port and the packet
  TUsbComPort port;
  TUsbDataPacket packet;
  port.SetUSBReference(QString::fromLatin1(sim::kProSerial));
  port.SetBaud(250000);
  SetUpReplyPacket(packet, port);
  packet.OnStringPacket = [&](TUsbDataPacket*, const QString& s) {
    frames.push_back(s.toStdString());
  };
  packet.SetEnabled(true);
  port.SetOpen(true);
  port.PutString(QStringLiteral(":0101C2\r"));
  ASSERT_TRUE(PumpUntil([&] { return !frames.empty(); }));
  EXPECT_EQ(frames[0].substr(0, 8), "0101TP20");
  // Drops the first reply, so that index 0 below is the answer to the next command.
  frames.clear();
  port.PutString(QStringLiteral(":02193\r"));
  ASSERT_TRUE(PumpUntil([&] { return frames.size() >= 3; }));
  // The literal is split because a hex escape takes in every hex digit after it: unsplit, the "68"
  // would be read as part of \x06. It is the checksum: 0x30 + 0x32 + 0x06 = 0x68.
  EXPECT_EQ(frames[0],
            "02\x06"
            "68");  // acknowledged
  for (std::size_t i = 1; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].substr(0, 2), "80");
    // Two characters of message number, 58 of payload and two of checksum; the start string and
    // the carriage return have already been left out.
    EXPECT_EQ(frames[i].size(), 2u + 58u + 2u);
  }
  port.PutString(QStringLiteral(":02092\r"));
  port.SetOpen(false);
}

TEST_F(SimMeter, CableMeterAnswersWithItsOwnFraming) {
  std::vector<std::string> frames;
  TUsbComPort port;
  TUsbDataPacket packet;
  port.SetUSBReference(QString::fromLatin1(sim::kCableSerial));
  port.SetBaud(19200);
  // The cable's two directions start differently: commands with "<", replies with ">". The packet
  // has to look for the reply's character.
  SetUpReplyPacket(packet, port, QStringLiteral(">"));
  packet.OnStringPacket = [&](TUsbDataPacket*, const QString& s) {
    frames.push_back(s.toStdString());
  };
  packet.SetEnabled(true);
  port.SetOpen(true);
  port.PutString(QStringLiteral("<0102C3\r"));
  ASSERT_TRUE(PumpUntil([&] { return !frames.empty(); }));
  EXPECT_EQ(frames[0].substr(0, 10), "0102010907");
  port.SetOpen(false);
}

TEST(SimMeterProtocol, FramesAndRepliesByTheProtocol) {
  // The checksum is the low byte of the sum of the character codes after the lead character,
  // written as two hex digits. Here "0101" gives 0x30 + 0x31 + 0x30 + 0x31 = 0xC2. The longer
  // frame for 0x08 below sums to 0x36E, of which 6E is kept.
  EXPECT_EQ(sim::TSimMeterII::Frame(':', 0x01, "01"), ":0101C2\r");
  EXPECT_EQ(sim::TSimMeterII::Frame(':', 0x02, "1"), ":02193\r");
  EXPECT_EQ(sim::TSimMeterII::Frame('<', 0x02, "0"), "<02092\r");
  EXPECT_EQ(sim::TSimMeterII::Frame(':', 0x08, "0202000001100000"), ":0802020000011000006E\r");
  EXPECT_EQ(sim::TSimMeterII::Frame(':', 0x0B, "03"), ":0B03D5\r");
  EXPECT_EQ(sim::TSimMeterII::StreamPayload(sim::TSimMeterIIModel().Next()).size(), 58u);

  sim::TSimMeterII cable(sim::TSimMeterII::TFraming::Cable, 229);
  auto send = [&](const std::string& s) {
    cable.Receive(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  // Empties the meter's output. Replies pile up until they are taken, so a bare take() below
  // discards acknowledgements that would otherwise be counted with the stream.
  auto take = [&] {
    std::string out(cable.Pending(), '\0');
    cable.Transmit(reinterpret_cast<std::uint8_t*>(out.data()), out.size());
    return out;
  };
  cable.SetBaud(250000);
  send("<0101C2\r");
  EXPECT_EQ(take(), "");  // wrong bit rate: nothing understood
  cable.SetBaud(19200);
  send("<0104C5\r");
  EXPECT_EQ(take(), sim::TSimMeterII::Frame('>', 0x01, "04QCBL0001"));
  send("<0104C6\r");  // bad checksum
  EXPECT_EQ(take(), sim::TSimMeterII::Frame('>', 0x01, "\x15"));
  send("<0B03D5\r");
  EXPECT_EQ(cable.Tares(), 1);
  send(sim::TSimMeterII::Frame('<', 0x08, "0302000001100000"));
  EXPECT_EQ(cable.Blades(), 3);
  take();
  cable.Advance(1000);
  send("<02193\r");
  EXPECT_TRUE(cable.Streaming());
  take();
  // Advance gets an absolute time and returns the wait until the next reading. Streaming began at
  // 1000 with 229 between readings, so at 1458 two are due and the third is 229 away.
  EXPECT_EQ(cable.Advance(1000 + 229 * 2), 229);
  const std::string two = take();
  EXPECT_EQ(two.size(), 2u * (1 + 2 + 58 + 2 + 1));
  EXPECT_EQ(two.substr(0, 3), ">80");
  send("<02092\r");
  EXPECT_FALSE(cable.Streaming());
}

}  // namespace
}  // namespace grendalux::usb
