// The first-generation link over a pseudo-terminal with the real QSerialPort.

#include "StallMeter.h"
#include "link/MeterFrames.h"
#include "link/PtyPair.h"
#include "link/SerialMeterLink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace grendalux {
namespace {

using testing::Bytes;
using testing::Frame;

// ---- decoding ------------------------------------------------------------------------

struct TRoundCase {
  // The number as it sits in the frame's two-byte field: hundredths of a volt in the voltage test,
  // hundredths of an amp in the current test.
  std::uint32_t Raw;
  float Expected;
};

// 1235 is 12.35 V and goes up to 12.40, while 4 is 0.04 V and falls to zero. 65535 is the largest
// value the field can hold; rounding it up passes 65535 hundredths, so arithmetic kept in 16 bits
// would wrap round to almost nothing.
TEST(DecodeFrame, VoltageRoundsToTenthsHalvesUp) {
  for (const TRoundCase& c : {TRoundCase{1234, 12.30f},
                              {1235, 12.40f},
                              {1230, 12.30f},
                              {1239, 12.40f},
                              {4, 0.0f},
                              {65535, 655.40f}}) {
    const Bytes f = Frame('A', c.Raw, 0);
    EXPECT_FLOAT_EQ(DecodeFrame(f.data(), 'A').Volts, c.Expected) << "raw " << c.Raw;
  }
}

// Below 19 A the last raw digit decides: 1212 falls to 12.10, 1213 and 1216 give 12.15, and 1217
// goes up to 12.20 although 12.17 lies nearer 12.15. Plain rounding to the nearest twentieth would
// therefore fail here. From 19 A on, tenths apply: 1904 gives 19.00, not 19.05, and 1905 gives
// 19.10.
TEST(DecodeFrame, CurrentRoundsToTwentiethsBelowNineteenAmpsAndTenthsAbove) {
  for (const TRoundCase& c : {TRoundCase{1212, 12.10f},
                              {1213, 12.15f},
                              {1216, 12.15f},
                              {1217, 12.20f},
                              {1897, 19.00f},
                              {1904, 19.00f},
                              {1905, 19.10f},
                              {2500, 25.00f}}) {
    for (char v : {'A', 'B'}) {
      const Bytes f = Frame(v, 0, c.Raw);
      EXPECT_FLOAT_EQ(DecodeFrame(f.data(), v).Amps, c.Expected) << "raw " << c.Raw << " " << v;
    }
  }
}

// The units differ by field: amp-hours come in thousandths (65535 is 65.535), watts are whole, and
// watt-hours come in tenths (4321 is 432.1).
TEST(DecodeFrame, CountersAndPowerByVersion) {
  const Bytes a = Frame('A', 1200, 1000, 65535, 120, 4321);
  const TSample sa = DecodeFrame(a.data(), 'A');
  EXPECT_FLOAT_EQ(sa.AmpHours, 65.535f);
  EXPECT_FLOAT_EQ(sa.Watts, 120.0f);
  EXPECT_FLOAT_EQ(sa.WattHours, 432.1f);

  // Version "B" widens the counters to 24 bits: A0 86 01 is 100000, 100.000 Ah.
  Bytes b = Frame('B', 1200, 1000, 0, 65535, 1234567);
  // These bytes replace the zero count after Frame has already summed them, so the stored checksum
  // no longer matches. The values are still expected, because decoding and FrameChecksumOk are
  // separate steps.
  b[6] = 0xA0;
  b[7] = 0x86;
  b[8] = 0x01;
  const TSample sb = DecodeFrame(b.data(), 'B');
  EXPECT_FLOAT_EQ(sb.AmpHours, 100.0f);
  EXPECT_FLOAT_EQ(sb.Watts, 65535.0f);
  EXPECT_FLOAT_EQ(sb.WattHours, 123456.7f);
  // A first-generation frame has no place for these values. Frame fills the unused bytes before
  // the checksum with non-zero filler, so the zeros also show that none of it leaks into the
  // sample.
  EXPECT_EQ(sb.RPM, 0.0f);
  EXPECT_EQ(sb.Temp1, 0.0f);
  EXPECT_EQ(sb.Temp2, 0.0f);
  EXPECT_EQ(sb.Thrust, 0.0f);
  EXPECT_EQ(sb.AuxByte, 0);
  EXPECT_EQ(sb.Time, 0u);
}

TEST(DecodeFrame, ChecksumCoversLetterToLastDataByte) {
  // 'A' (0x41) + 0xE8 0x03 (1000) = 0x12C -> 0x2C, plus the filler bytes.
  Bytes f = Frame('A', 1000, 0);
  unsigned sum = 0x41 + 0xE8 + 0x03;
  // Bytes 12 to 17 hold 0x3C to 0x41, which add up to 0x177. With 0x12C that makes 0x2A3, and the
  // low byte 0xA3 is the checksum.
  for (std::size_t i = 12; i < 18; ++i) sum += f[i];
  EXPECT_EQ(f[18], static_cast<std::uint8_t>(sum));
  EXPECT_TRUE(FrameChecksumOk(f.data(), 19));
  f[0] = 0x55;  // the start byte does not count
  EXPECT_TRUE(FrameChecksumOk(f.data(), 19));
  // Byte 5 is the high byte of the current, inside the summed range. Flipping its lowest bit moves
  // the sum by one, so the stored checksum cannot match any more.
  f[5] ^= 1;
  EXPECT_FALSE(FrameChecksumOk(f.data(), 19));
}

// The version letter matters for the panel text while receiving, and the port number for the two
// texts that name a COM port. The other rows pass version 0.
TEST(LinkStatusView, TextsHintsAndColoursOfEveryState) {
  struct TCase {
    TLinkState State;
    char Version;
    const char* Panel;
    const char* Hint;
    TLinkColor Color;
  };
  const TCase cases[] = {
      {lsIdle, 0, "Idle",
       "The Tolvandrimeter connection is idle, use the \"Connect\" command to continue",
       TLinkColor::lcNeutral},
      {lsWaitingForData, 0, "Waiting for data...",
       "No data has been received on the selected COM port.  If this is an error, check your "
       "connections and COM port selection.",
       TLinkColor::lcNeutral},
      {lsNegotiating, 0, "Negotiating connection...",
       "Determining the version of the connected Tolvandrimeter, please wait...",
       TLinkColor::lcWorking},
      {lsReceiving, 'A', "Receiving Data... Tolvandrimeter V1.15", "Receiving Data...",
       TLinkColor::lcConnected},
      {lsReceiving, 'B', "Receiving Data... Tolvandrimeter V1.18", "Receiving Data...",
       TLinkColor::lcConnected},
      {lsDisconnected, 0, "Disconnected",
       "Disconnected from the Tolvandrimeter.  Use the \"Connect\" command to continue",
       TLinkColor::lcNeutral},
      {lsPortOpen, 0, "COM 3",
       "Successfully open the selected COM port, use the \"Connect\" command to start "
       "receiving data",
       TLinkColor::lcNeutral},
      {lsNegotiateFailed, 0, "ERR: Negotiate Failed",
       "Data was received on the selected port, but Grendalux was unable to establish a "
       "connection.  Try again, or see the \"Support\" section of your manual for more help",
       TLinkColor::lcFailed},
      {lsConnectionLost, 0, "ERR: Connection Lost",
       "Connection with the Tolvandrimeter has timed out.  Check your hardware.",
       TLinkColor::lcFailed},
      {lsPortOpenFailed, 0, "ERR: Cannot open COM 3",
       "Cannot open the selected comport.  Check your selection and try again.",
       TLinkColor::lcFailed},
  };
  for (const TCase& c : cases) {
    // The port number is 3 for every row, which is where "COM 3" in the expected texts comes from.
    const TLinkStatusView v = LinkStatusView(c.State, c.Version, 3);
    EXPECT_EQ(v.PanelText, QString::fromLatin1(c.Panel));
    EXPECT_EQ(v.Hint, QString::fromLatin1(c.Hint)) << c.Panel;
    EXPECT_EQ(v.Color, c.Color) << c.Panel;
  }
}

// ---- the link on a pseudo-terminal ----------------------------------------------------

constexpr TLinkTimings kFast{/*BurstMs=*/40, /*WatchdogMs=*/500, /*TickMs=*/20};

// Link and test share one thread, so the link makes progress only while a wait such as qWaitFor
// runs the event loop. The callbacks log what the link reports, and the tests compare those logs.
class SerialLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Pty.Ok());
    Make(kFast);
  }

  // Also called by tests that need other timings or a new link in place of the one from SetUp. The
  // logs are not cleared, so entries made through an earlier link would stay in them.
  void Make(const TLinkTimings& timings) {
    Link = std::make_unique<TQM_RS232>(nullptr, timings);
    const QString path = Pty.Path();
    // Only port 1 leads to the terminal. Any other number resolves to an empty path, which the
    // open-failure test uses to make a port change fail.
    Link->SetPortResolver([path](int n) { return n == 1 ? path : QString(); });
    Link->SetComNumber(1);
    Link->OnStatus = [this](TLinkState s) { States.push_back(s); };
    // The frame's bytes and its reading are logged together, so Frames[i] and Readings[i] belong
    // to the same frame.
    Link->OnData = [this](const std::uint8_t* frame, int size, const TSample& r) {
      Frames.emplace_back(frame, frame + size);
      Readings.push_back(r);
    };
  }

  // Writes one burst and waits until the link has evaluated it.
  void Burst(const Bytes& bytes) {
    // The count is taken before the write, so an evaluation cannot slip by unnoticed. It rises for
    // rejected bursts too, which lets the bad-burst tests wait here as well. Returning only after
    // the evaluation keeps one burst apart from the next. A failed ASSERT in this helper leaves
    // the helper, not the calling test.
    const int before = Link->BurstsEvaluated();
    ASSERT_TRUE(Pty.Write(bytes));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Link->BurstsEvaluated() > before; }, 5000));
  }

  // Three valid bursts of one version complete the negotiation. They add nothing to Readings, so a
  // test starts counting from the frames it sends afterwards.
  void Negotiate(char version) {
    Link->Connect();
    for (int i = 0; i < 3; ++i) Burst(Frame(version, 1200 + i, 500));
    ASSERT_EQ(Link->State(), lsReceiving);
  }

  // Writes a good frame and waits for its reading.
  void GoodFrame(const Bytes& f) {
    // Works only once the link is receiving: while it negotiates, valid frames count as bursts and
    // give no reading, so the wait would run out after five seconds.
    const std::size_t before = Readings.size();
    ASSERT_TRUE(Pty.Write(f));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Readings.size() > before; }, 5000));
  }

  // Looks at the current state only. A state that is passed through quickly, such as
  // lsDisconnected just before an error state, has to be checked in States.
  bool WaitForState(TLinkState s, int ms = 5000) {
    return QTest::qWaitFor([&] { return Link->State() == s; }, ms);
  }

  // Declared before Link and so destroyed after it: the terminal outlasts the link that opened it.
  testing::TPtyPair Pty;
  std::unique_ptr<TQM_RS232> Link;
  std::vector<TLinkState> States;
  std::vector<Bytes> Frames;
  std::vector<TSample> Readings;
};

class SerialLinkVersion : public SerialLink, public ::testing::WithParamInterface<char> {};

TEST_P(SerialLinkVersion, ThreeValidBurstsConnectThenFramesAreDecoded) {
  const char v = GetParam();
  // Opening the port and listening to the meter are separate steps: OpenPort ends in lsPortOpen,
  // and only Connect starts the wait for data.
  Link->OpenPort();
  EXPECT_EQ(States, (std::vector<TLinkState>{lsPortOpen}));
  EXPECT_EQ(LinkStatusView(Link->State(), Link->GetVersion(), Link->GetComNumber()).PanelText,
            QStringLiteral("COM 1"));

  Link->Connect();
  EXPECT_EQ(Link->State(), lsWaitingForData);
  Burst(Frame(v, 1200, 500));
  EXPECT_EQ(Link->State(), lsNegotiating);
  EXPECT_EQ(Link->GoodBursts(), 1);
  Burst(Frame(v, 1201, 500));
  EXPECT_EQ(Link->State(), lsNegotiating);
  EXPECT_EQ(Link->GetVersion(), 0);  // only known once receiving
  Burst(Frame(v, 1202, 500));
  EXPECT_EQ(Link->State(), lsReceiving);
  EXPECT_EQ(Link->GetVersion(), v);
  EXPECT_EQ(States,
            (std::vector<TLinkState>{lsPortOpen, lsWaitingForData, lsNegotiating, lsReceiving}));
  EXPECT_EQ(LinkStatusView(lsReceiving, Link->GetVersion(), 1).PanelText,
            v == 'A' ? QStringLiteral("Receiving Data... Tolvandrimeter V1.15")
                     : QStringLiteral("Receiving Data... Tolvandrimeter V1.18"));
  EXPECT_TRUE(Readings.empty());  // negotiation bursts are not readings

  // Expected as Readings[0]: 1235 becomes 12.40 V, 1213 becomes 12.15 A, 2500 becomes 2.5 Ah, 15
  // stays 15 W and 37 becomes 3.7 Wh.
  GoodFrame(Frame(v, 1235, 1213, 2500, 15, 37));
  // Two frames in one write are cut apart.
  Bytes two = Frame(v, 1100, 1905);
  const Bytes second = Frame(v, 1000, 100);
  two.insert(two.end(), second.begin(), second.end());
  // The pair is 38 bytes for 'A' and 42 for 'B', with no pause inside it, so the boundary has to
  // come from the version's frame length.
  ASSERT_TRUE(Pty.Write(two));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Readings.size() == 3; }, 5000));
  EXPECT_FLOAT_EQ(Readings[0].Volts, 12.40f);
  EXPECT_FLOAT_EQ(Readings[0].Amps, 12.15f);
  EXPECT_FLOAT_EQ(Readings[0].AmpHours, 2.5f);
  EXPECT_FLOAT_EQ(Readings[0].Watts, 15.0f);
  EXPECT_FLOAT_EQ(Readings[0].WattHours, 3.7f);
  EXPECT_FLOAT_EQ(Readings[1].Amps, 19.10f);
  EXPECT_FLOAT_EQ(Readings[2].Volts, 10.0f);
  // OnData hands over the frame whole, with its start byte and checksum.
  EXPECT_EQ(Frames[0], Frame(v, 1235, 1213, 2500, 15, 37));
  EXPECT_EQ(Link->State(), lsReceiving);
}

INSTANTIATE_TEST_SUITE_P(Versions, SerialLinkVersion, ::testing::Values('A', 'B'));

Bytes WrongChecksum() {
  // XOR with a non-zero value always changes the byte, so the checksum is wrong whatever it was
  // before.
  Bytes f = Frame('A', 1200, 500);
  f.back() ^= 0x5A;
  return f;
}
Bytes WrongLetter() {
  Bytes f = Frame('A', 1200, 500);
  f[1] = 'B';
  // Summing again after the letter is changed leaves one fault only: a 19-byte frame that claims
  // to be version 'B'.
  f[18] = FrameChecksum(f.data(), 19);
  return f;
}
Bytes Long70() {
  Bytes f;
  // Three good frames make 57 bytes and the padding adds 13. The burst starts with valid data, so
  // it is its length and tail that must get it rejected.
  for (int i = 0; i < 3; ++i) {
    const Bytes one = Frame('A', 1200, 500);
    f.insert(f.end(), one.begin(), one.end());
  }
  f.resize(70, 0x11);
  return f;
}

// Make builds the burst when the test runs. It is a plain function pointer, so both the named
// functions and the lambdas without captures fit.
struct TBadBurst {
  const char* Name;
  Bytes (*Make)();
};

// GoogleTest finds this by argument lookup and prints the name; otherwise it would print the
// struct's raw bytes.
void PrintTo(const TBadBurst& b, std::ostream* os) { *os << b.Name; }

class SerialLinkBadBurst : public SerialLink, public ::testing::WithParamInterface<TBadBurst> {};

// Valid bursts must be consecutive and of one version. A complete 'B' frame after two 'A' bursts
// therefore resets the count just as a damaged one does.
TEST_P(SerialLinkBadBurst, ResetsTheCountOfValidBursts) {
  Link->Connect();
  Burst(Frame('A', 1200, 500));
  Burst(Frame('A', 1200, 500));
  EXPECT_EQ(Link->GoodBursts(), 2);
  Burst(GetParam().Make());
  EXPECT_EQ(Link->GoodBursts(), 0);
  // Had the two bursts from before the fault still counted, the first of these would already be
  // the third and would connect.
  Burst(Frame('A', 1200, 500));
  Burst(Frame('A', 1200, 500));
  EXPECT_EQ(Link->State(), lsNegotiating);  // two fresh bursts are not enough
  Burst(Frame('A', 1200, 500));
  EXPECT_EQ(Link->State(), lsReceiving);
}

// The last argument names each test after its burst instead of its index. GoogleTest accepts only
// letters, digits and underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(
    Bursts, SerialLinkBadBurst,
    ::testing::Values(TBadBurst{"Twenty",
                                [] {
                                  // Twenty bytes fit neither version, since an 'A' frame has 19
                                  // and a 'B' frame 21.
                                  Bytes f = Frame('A', 1200, 500);
                                  f.push_back(0);
                                  return f;
                                }},
                      TBadBurst{"NineteenWithB",
                                [] {
                                  // The letter goes up by one but the sum is not redone, so this
                                  // burst has a wrong checksum as well as a wrong letter for its
                                  // length.
                                  Bytes f = Frame('A', 1200, 500);
                                  f[1] = 'B';
                                  return f;
                                }},
                      TBadBurst{"WrongLetterForSize", [] { return Frame('B', 1200, 500); }},
                      TBadBurst{"WrongChecksum", WrongChecksum},
                      TBadBurst{"OverSixtyFour", Long70}),
    [](const ::testing::TestParamInfo<TBadBurst>& p) { return std::string(p.param.Name); });

TEST_F(SerialLink, AlternatingVersionsNeverConnectAndNegotiationFails) {
  Link->Connect();
  bool nextA = true;
  QTimer meter;
  QObject::connect(&meter, &QTimer::timeout, [&] {
    Pty.Write(nextA ? Frame('A', 1200, 500) : Frame('B', 1200, 500));
    nextA = !nextA;
  });
  // One frame every 80 ms, twice the burst interval, so that each is judged as a burst of its own.
  // The meter keeps sending until the failure, so silence is not what ends the negotiation.
  meter.start(kFast.BurstMs * 2);
  EXPECT_TRUE(WaitForState(lsNegotiateFailed));
  meter.stop();
  EXPECT_LE(Link->GoodBursts(), 1);
  // A failure is reported in two steps, first lsDisconnected and then the reason.
  EXPECT_EQ(States, (std::vector<TLinkState>{lsWaitingForData, lsNegotiating, lsDisconnected,
                                             lsNegotiateFailed}));
  EXPECT_EQ(LinkStatusView(Link->State(), 0, 1).PanelText, QStringLiteral("ERR: Negotiate Failed"));
}

TEST_F(SerialLink, NoDataMeansNoTimeLimit) {
  Link->Connect();
  // 750 ms against a 500 ms watchdog: the time limit must not run before the first data arrives.
  QTest::qWait(kFast.WatchdogMs * 3 / 2);
  EXPECT_EQ(Link->State(), lsWaitingForData);
}

TEST_F(SerialLink, DroppedFramesDoNotKeepTheConnectionAlive) {
  Negotiate('A');
  int n = 0;
  QTimer meter;
  QObject::connect(&meter, &QTimer::timeout, [&] {
    // Wrong letter with a right checksum, then a right letter with a wrong checksum.
    Pty.Write((n++ % 2) ? WrongChecksum() : WrongLetter());
  });
  // A frame every 25 ms keeps the line busy for the whole 500 ms watchdog interval. The connection
  // is still lost, because only accepted frames count as a sign of life.
  meter.start(25);
  EXPECT_TRUE(WaitForState(lsConnectionLost));
  meter.stop();
  EXPECT_GT(n, 3);
  EXPECT_TRUE(Readings.empty());
  const std::vector<TLinkState> tail(States.end() - 3, States.end());
  EXPECT_EQ(tail, (std::vector<TLinkState>{lsReceiving, lsDisconnected, lsConnectionLost}));
}

TEST_F(SerialLink, GoodFramesKeepTheConnectionUntilTheyStop) {
  Make({/*BurstMs=*/40, /*WatchdogMs=*/600, /*TickMs=*/20});
  Negotiate('B');
  QTimer meter;
  QObject::connect(&meter, &QTimer::timeout, [&] { Pty.Write(Frame('B', 1200, 500)); });
  meter.start(20);
  // Twice the watchdog interval with frames every 20 ms.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Readings.size() >= 60; }, 10000));
  EXPECT_EQ(Link->State(), lsReceiving);
  // From here the line is silent, so the loss must come from the 600 ms watchdog.
  meter.stop();
  EXPECT_TRUE(WaitForState(lsConnectionLost));
  EXPECT_EQ(LinkStatusView(Link->State(), 0, 1).PanelText, QStringLiteral("ERR: Connection Lost"));
  EXPECT_EQ(States[States.size() - 2], lsDisconnected);
}

TEST_F(SerialLink, AFrameCutShortDoesNotEndReception) {
  Negotiate('A');
  const Bytes f = Frame('A', 1500, 700);
  // Seven of 19 bytes. If they stayed in the buffer, the next frame would be joined to them and
  // cut in the wrong place.
  ASSERT_TRUE(Pty.Write(Bytes(f.begin(), f.begin() + 7)));  // a frame that never completes
  // The wait is 240 ms: four times the three ticks after which a partial frame is dropped, yet
  // well under the 500 ms watchdog, so the connection itself is not at risk.
  QTest::qWait(kFast.TickMs * 3 * 4);
  GoodFrame(f);
  EXPECT_FLOAT_EQ(Readings.back().Volts, 15.0f);
  EXPECT_EQ(Link->State(), lsReceiving);
}

// A meter gone wrong for a moment, at the real timings: random bytes, frames with wrong
// checksums, frames cut short, runs of start bytes, and a flood of good frames as fast as the
// terminal takes them. Nothing crashes, the connection holds, the first good frame after each
// fault is read, and so is every flooded frame. How long the event loop was held up is
// recorded for the report, not asserted.
TEST_F(SerialLink, AFaultyMeterNeitherBreaksTheConnectionNorCostsTheFramesAfterIt) {
  // A default-constructed TLinkTimings holds the production values, among them a 6000 ms watchdog
  // and a 55 ms tick.
  const TLinkTimings real;
  Make(real);
  Negotiate('A');
  testing::TStallMeter stalls;
  // Written from a thread while the event loop reads, as a meter writes.
  auto write = [&](const Bytes& bytes) {
    // Both flags are shared with the writer thread by reference, which is sound only because the
    // thread is joined before this lambda returns.
    std::atomic<bool> done{false};
    std::atomic<bool> ok{true};
    std::thread meter([&] {
      for (std::size_t at = 0; at < bytes.size() && ok; at += 512) {
        const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(at);
        const auto to =
            bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + 512));
        ok = Pty.Write(Bytes(from, to));
      }
      done = true;
    });
    // The link reads on this thread: keep it running until the writer is through, and make a
    // writer left over give up, so the join cannot wait for ever.
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 60000);
    // Abandon is permanent for this terminal: nothing clears its flag, so every later Write on it
    // that has bytes to send fails as well.
    if (!finished) Pty.Abandon();
    meter.join();
    return finished && ok.load();
  };
  auto repeat = [](const Bytes& one, int times) {
    Bytes all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), one.begin(), one.end());
    return all;
  };
  const Bytes good = Frame('A', 1100, 400);
  Bytes badSum = good;
  badSum.back() ^= 0x5A;
  // The fixed seed gives the same garbage on every run, so a failure can be repeated.
  std::minstd_rand random(5);
  Bytes garbage(4096);
  for (std::uint8_t& b : garbage) b = static_cast<std::uint8_t>(random());
  // Each fault upsets the framing differently. Frames cut to 10 of 19 bytes put the next start
  // byte inside the frame being collected, and a run of 0x02 makes every byte look like a start.
  const struct {
    const char* Name;
    Bytes Fault;
  } faults[] = {
      {"garbage", garbage},
      {"wrong checksums", repeat(badSum, 200)},
      {"frames cut short", repeat(Bytes(good.begin(), good.begin() + 10), 200)},
      {"start bytes", Bytes(2000, 0x02)},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.Name);
    ASSERT_TRUE(write(f.Fault));
    // A frame the fault left unfinished times out after three ticks.
    QTest::qWait(real.TickMs * 3 * 2);
    // The voltage differs from the 11.00 V of the frames used for the faults, so 13.0 shows that
    // the last reading is this frame's.
    GoodFrame(Frame('A', 1300, 500));
    EXPECT_FLOAT_EQ(Readings.back().Volts, 13.0f);
    EXPECT_EQ(Link->State(), lsReceiving);
  }

  // Each flooded frame with a voltage of its own: every one is read, in order.
  constexpr int kFlood = 3000;
  // The fault rounds have already left readings behind, so the flood is counted from here.
  const std::size_t before = Readings.size();
  Bytes flood;
  for (int i = 0; i < kFlood; ++i) {
    // Steps of 10 are tenths of a volt, so rounding leaves each value distinct. The last frame
    // carries 30990, or 309.9 V, which still fits the two-byte field.
    const Bytes f = Frame('A', 1000 + 10 * static_cast<std::uint32_t>(i), 300);
    flood.insert(flood.end(), f.begin(), f.end());
  }
  ASSERT_TRUE(write(flood));
  // A finished write only means the terminal took the bytes; the link may still have some to read.
  // The exact comparison that follows catches surplus readings.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Readings.size() >= before + kFlood; }, 30000));
  ASSERT_EQ(Readings.size(), before + kFlood);
  for (int i = 0; i < kFlood; ++i)
    ASSERT_FLOAT_EQ(Readings[before + static_cast<std::size_t>(i)].Volts, (1000 + 10 * i) / 100.0f)
        << i;
  EXPECT_EQ(Link->State(), lsReceiving);
  RecordProperty("largest_event_loop_gap_ms", static_cast<int>(stalls.WorstMs()));
}

TEST_F(SerialLink, DisconnectKeepsThePortOpenAndConnectNegotiatesAfresh) {
  Negotiate('A');
  GoodFrame(Frame('A', 1200, 500));
  Link->Disconnect();
  EXPECT_EQ(Link->State(), lsDisconnected);
  EXPECT_EQ(States.back(), lsDisconnected);
  EXPECT_TRUE(Link->PortIsOpen());
  EXPECT_EQ(Link->GetVersion(), 0);

  // The port is still open, so these bytes do reach the terminal. They must give no reading, and
  // they must not count towards the next negotiation.
  ASSERT_TRUE(Pty.Write(Frame('A', 1200, 500)));
  QTest::qWait(kFast.BurstMs * 3);
  EXPECT_EQ(Readings.size(), 1u);  // nothing is received while disconnected

  Link->Connect();
  EXPECT_TRUE(Link->PortIsOpen());
  EXPECT_EQ(Link->State(), lsWaitingForData);
  // If the frame sent while disconnected had counted, the second of these bursts would be the
  // third and the state would already be lsReceiving.
  Burst(Frame('A', 1200, 500));
  Burst(Frame('A', 1200, 500));
  EXPECT_EQ(Link->State(), lsNegotiating);
  Burst(Frame('A', 1200, 500));
  EXPECT_EQ(Link->State(), lsReceiving);
  GoodFrame(Frame('A', 1300, 500));
  EXPECT_FLOAT_EQ(Readings.back().Volts, 13.0f);
}

TEST_F(SerialLink, PortThatCannotBeOpened) {
  Link->SetPortResolver([](int) { return QStringLiteral("/nonexistent/tty-grendalux"); });
  Link->OpenPort();
  EXPECT_EQ(Link->State(), lsPortOpenFailed);
  // OpenPort reports the failure through the state alone, while Connect, which has to open the
  // port first, throws.
  EXPECT_EQ(States, (std::vector<TLinkState>{lsPortOpenFailed}));
  EXPECT_EQ(LinkStatusView(Link->State(), 0, Link->GetComNumber()).PanelText,
            QStringLiteral("ERR: Cannot open COM 1"));
  EXPECT_THROW(Link->Connect(), EPortOpenError);

  // Changing the number of an open port reopens it, and that failure reaches the caller.
  Make(kFast);
  Link->OpenPort();
  ASSERT_TRUE(Link->PortIsOpen());
  // Port 2 resolves to an empty path, so the reopening fails. The new number is kept all the same
  // and the old port does not come back.
  EXPECT_THROW(Link->SetComNumber(2), EPortOpenError);
  EXPECT_FALSE(Link->PortIsOpen());
  EXPECT_EQ(Link->GetComNumber(), 2);
  // A closed port only takes the number.
  Link->SetComNumber(1);
  // Number 1 resolves to the terminal again, but setting it opens nothing; that is left to
  // Connect.
  EXPECT_FALSE(Link->PortIsOpen());
  Link->Connect();  // opens it
  EXPECT_TRUE(Link->PortIsOpen());
}

}  // namespace
}  // namespace grendalux
