/*
 * Feeds bytes to a TPacketMatcher and checks which packets it delivers, when it times out and what
 * state it is left in. A test adds packet settings, enables the id it gets back and then feeds;
 * TRecorder gathers deliveries and timeouts and supplies a clock that stands still until the test
 * moves it. Two tables cover framing and settings that cannot be armed. The tests after them cover
 * timeouts, several packets competing for the same bytes, and handlers that call back into the
 * matcher during an event.
 */
#include "core/PacketMatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace grendalux::usb {
namespace {

// A packet from a start string to an end string, delivered without either. AutoEnable and
// IgnoreCase keep their defaults, and the cases below depend on both being on: ":01\r:02\r" gives
// two packets from one SetEnabled.
TPacketSettings Reply(std::string start = ":", std::string end = "\r") {
  TPacketSettings s;
  s.StartString = std::move(start);
  s.EndString = std::move(end);
  s.EndCond = EndBit(ecString);
  s.IncludeStrings = false;
  // Counted in ticks of kTickMs milliseconds.
  s.TimeOut = 4;
  return s;
}

// A packet that ends by length. With IncludeStrings on, the size counts the start byte too:
// Frame(3) is complete after 0x02 and two more bytes.
TPacketSettings Frame(std::int32_t size) {
  TPacketSettings s;
  s.StartString = "\x02";
  s.EndCond = EndBit(ecPacketSize);
  s.PacketSize = size;
  s.IncludeStrings = true;
  return s;
}

// Collects what a matcher delivers, with a clock the test moves.
struct TRecorder {
  TPacketMatcher M;
  std::vector<std::string> Packets;
  int Timeouts = 0;
  // In milliseconds; the tests add to it to let time pass.
  std::uint64_t Now = 1000;
  // The callbacks capture this, so a recorder has to stay where it was built; in a copy they would
  // still write to the old one.
  TRecorder() {
    M.SetClock([this] { return Now; });
    // The bytes lie in the matcher's own buffer, so they are copied while the event lasts.
    M.OnPacket = [this](int, const std::uint8_t* d, std::size_t n, TPacketEnd) {
      Packets.emplace_back(reinterpret_cast<const char*>(d), n);
    };
    M.OnTimeout = [this](int) { ++Timeouts; };
  }
};

// Chunks go in with one Feed call each, which lets a case split a packet at a chosen byte.
// Expected lists the deliveries in order.
struct TCase {
  const char* Name;
  TPacketSettings Settings;
  std::vector<std::string> Chunks;
  std::vector<std::string> Expected;
};

// Changes a copy of the settings, so a table entry can state just what differs from Reply or
// Frame. The lambdas passed in must capture nothing, or they would not convert to a function
// pointer.
TPacketSettings With(TPacketSettings s, void (*change)(TPacketSettings&)) {
  change(s);
  return s;
}

class PacketMatchTable : public ::testing::TestWithParam<TCase> {};

TEST_P(PacketMatchTable, DeliversExpectedPackets) {
  const TCase& c = GetParam();
  TRecorder r;
  const int id = r.M.AddPacket(c.Settings);
  r.M.SetEnabled(id, true);
  for (const std::string& chunk : c.Chunks) r.M.Feed(chunk);
  EXPECT_EQ(r.Packets, c.Expected);
  // The clock is not moved here, so no time limit can run out.
  EXPECT_EQ(r.Timeouts, 0);
}

// Some cases turn on a match that fails halfway. In "aab1" with start "ab" the first "a" is given
// up and the second one tried. In ":1aaab" with end "aab" the third "a" breaks the match, but the
// last two still count, which leaves "1a" as data. Literals such as "\x02" "ab" are split because
// a and b are hexadecimal digits and would be read as part of the escape.
const TCase kCases[] = {
    {"ColonToCarriageReturn", Reply(), {"junk:AB12\r"}, {"AB12"}},
    {"SplitAcrossBatches", Reply(), {"zz:A", "B", "12", "\r"}, {"AB12"}},
    {"SecondColonIsData", Reply(), {":AB:12\r"}, {"AB:12"}},
    {"TwoPacketsOneBatch", Reply(), {":01\r:02\rx:0"}, {"01", "02"}},
    {"AlternateFraming", Reply(">"), {"<x\r>80FF\r"}, {"80FF"}},
    {"IncludeStrings",
     With(Reply(), [](TPacketSettings& s) { s.IncludeStrings = true; }),
     {":AB\r"},
     {":AB\r"}},
    {"LowerCaseStartMatchesUpper", Reply("ab"), {"xxAB-\r"}, {"-"}},
    {"UpperCaseStartMatchesLower", Reply("AB"), {"ab-\r"}, {"-"}},
    {"CaseSensitiveRejects",
     With(Reply("ab"), [](TPacketSettings& s) { s.IgnoreCase = false; }),
     {"AB-\rab+\r"},
     {"+"}},
    {"WildcardMatchesAnyByte", Reply("A?C"), {"AxC1\rA?C2\r"}, {"1", "2"}},
    {"EscapedQuestionMarkIsLiteral", Reply("A\\?C"), {"AxC1\rA?C2\r"}, {"2"}},
    {"DoubleBackslashIsOneBackslash", Reply("\\\\"), {"\\z\r"}, {"z"}},
    {"TrailingBackslashDropped", Reply("A\\"), {"Az\r"}, {"z"}},
    {"RetriesEveryStart", Reply("ab"), {"aab1\r"}, {"1"}},
    {"PartialEndMatchResumes", Reply(":", "\r\n"), {":x\r\r\n"}, {"x\r"}},
    {"PartialEndMatchOverlaps", Reply(":", "aab"), {":1aaab"}, {"1a"}},
    {"SizeFrame19",
     Frame(19),
     {std::string("\x01\x02") + std::string(18, 'v') + "\x02"},
     {std::string("\x02") + std::string(18, 'v')}},
    {"SizeFramesBackToBack",
     Frame(3),
     {"\x02"
      "ab\x02"
      "cd\x02"
      "e"},
     {"\x02"
      "ab",
      "\x02"
      "cd"}},
    {"SizeWithoutStringsCountsPayload",
     With(Frame(2), [](TPacketSettings& s) { s.IncludeStrings = false; }),
     {"\x02"
      "abc"},
     {"ab"}},
    {"AnyDataBySize",
     With(Frame(3), [](TPacketSettings& s) { s.StartCond = TPacketStartCond::scAnyData; }),
     {"abcdefg"},
     {"abc", "def"}},
    {"StartOnlyPacket",
     With(Reply("OK"),
          [](TPacketSettings& s) {
            // With no end condition the start string alone completes the packet, and
            // IncludeStrings makes it the content: "xOKyOK" gives "OK" twice.
            s.EndCond = 0;
            s.IncludeStrings = true;
          }),
     {"xOKyOK"},
     {"OK", "OK"}},
    {"AutoEnableOff",
     With(Reply(), [](TPacketSettings& s) { s.AutoEnable = false; }),
     {":1\r:2\r"},
     {"1"}},
};

// GoogleTest takes the case's Name as part of the test name, so it must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PacketMatchTable, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST(PacketMatch, BytesBeforeAStartAreDroppedAtOnce) {
  TRecorder r;
  const int id = r.M.AddPacket(Reply());
  r.M.SetEnabled(id, true);
  r.M.Feed("no start here");
  EXPECT_EQ(r.M.BufferLength(), 0u);
  r.M.Feed("x:12");
  EXPECT_EQ(r.M.BufferLength(), 4u);  // kept from the colon on while collecting
  EXPECT_EQ(r.M.State(id), TPacketState::psCollecting);
}

TEST(PacketMatch, TimeoutFiresOnceFlushesAndLeavesPacketDisabled) {
  TRecorder r;
  std::vector<std::uint32_t> started;
  int stopped = 0;
  r.M.OnTimerStart = [&](std::uint32_t ticks) { started.push_back(ticks); };
  r.M.OnTimerStop = [&] { ++stopped; };
  const int id = r.M.AddPacket(Reply());
  r.M.SetEnabled(id, true);
  r.M.Feed(":12");
  // The timer is started once, by the start of the packet, with the limit from its settings.
  ASSERT_EQ(started, std::vector<std::uint32_t>{4});
  // One millisecond short of the limit nothing may happen; at exactly 4 ticks the packet expires.
  r.Now += 4 * kTickMs - 1;
  EXPECT_FALSE(r.M.CheckTimeout());
  r.Now += 1;
  EXPECT_TRUE(r.M.CheckTimeout());
  EXPECT_FALSE(r.M.CheckTimeout());
  EXPECT_EQ(r.Timeouts, 1);
  EXPECT_EQ(r.M.BufferLength(), 0u);
  // A timeout leaves the packet disabled although AutoEnable is on; that setting takes effect
  // after a delivery.
  EXPECT_FALSE(r.M.Enabled(id));
  EXPECT_EQ(r.M.State(id), TPacketState::psIdle);
  r.M.Feed(":34\r");  // ignored while disabled
  EXPECT_TRUE(r.Packets.empty());
  r.M.SetEnabled(id, true);
  r.M.Feed(":56\r");
  EXPECT_EQ(r.Packets, std::vector<std::string>{"56"});
}

// With AutoEnable off, the packet goes on matching just because its handlers enable it again. Both
// kinds of event are tried: two deliveries, then a timeout while "3" is being collected.
TEST(PacketMatch, HandlersMayReEnableDuringTheirEvent) {
  TRecorder r;
  TPacketSettings settings = Reply();
  settings.AutoEnable = false;
  const int id = r.M.AddPacket(settings);
  r.M.OnTimeout = [&](int which) {
    ++r.Timeouts;
    EXPECT_TRUE(r.M.InEvent());
    r.M.SetEnabled(which, true);  // deferred until the event ends
  };
  r.M.OnPacket = [&](int which, const std::uint8_t* d, std::size_t n, TPacketEnd) {
    r.Packets.emplace_back(reinterpret_cast<const char*>(d), n);
    r.M.SetEnabled(which, true);
  };
  r.M.SetEnabled(id, true);
  r.M.Feed(":1\r:2\r:3");
  EXPECT_EQ(r.Packets, (std::vector<std::string>{"1", "2"}));
  // Reports the timeout directly, without moving the clock. The unfinished ":3" is dropped, so the
  // next packet is "4" alone.
  r.M.TimerExpired();
  EXPECT_EQ(r.Timeouts, 1);
  EXPECT_TRUE(r.M.Enabled(id));
  r.M.Feed(":4\r");
  EXPECT_EQ(r.Packets, (std::vector<std::string>{"1", "2", "4"}));
}

// Code is the ErrorCode expected in the exception that SetEnabled throws.
struct TErrorCase {
  const char* Name;
  TPacketSettings Settings;
  int Code;
};

class PacketArmErrors : public ::testing::TestWithParam<TErrorCase> {};

// AddPacket accepts unusable settings; they are checked when the packet is enabled. The throw must
// leave the packet idle and disabled, not half armed.
TEST_P(PacketArmErrors, RaiseCodeAndStayDisabled) {
  TPacketMatcher m;
  const int id = m.AddPacket(GetParam().Settings);
  try {
    m.SetEnabled(id, true);
    FAIL() << "no error";
  } catch (const TPacketMatchError& e) {
    EXPECT_EQ(e.ErrorCode, GetParam().Code);
  }
  EXPECT_FALSE(m.Enabled(id));
  EXPECT_EQ(m.State(id), TPacketState::psIdle);
}

// A lone backslash counts as an empty start string, because a trailing backslash is dropped.
// SizeBelowStart asks for 1 byte in all, which cannot hold the two bytes of "ab".
const TErrorCase kErrors[] = {
    {"EmptyStart", With(Reply(), [](TPacketSettings& s) { s.StartString.clear(); }), -5501},
    {"OnlyBackslashStart", With(Reply(), [](TPacketSettings& s) { s.StartString = "\\"; }), -5501},
    {"SizeBelowStart", With(Frame(1), [](TPacketSettings& s) { s.StartString = "ab"; }), -5502},
    {"AnyDataWithoutEnd",
     With(Reply(),
          [](TPacketSettings& s) {
            // A packet that starts on any data and has no end condition would have nothing to mark
            // where it stops.
            s.StartCond = TPacketStartCond::scAnyData;
            s.EndCond = 0;
          }),
     -5503},
    {"EmptyEnd", With(Reply(), [](TPacketSettings& s) { s.EndString.clear(); }), -5504},
    {"ZeroSize",
     With(Frame(0), [](TPacketSettings& s) { s.StartCond = TPacketStartCond::scAnyData; }), -5505},
};

INSTANTIATE_TEST_SUITE_P(Cases, PacketArmErrors, ::testing::ValuesIn(kErrors),
                         [](const auto& p) { return std::string(p.param.Name); });

// Two packets compete for the same bytes. The one that accepts any data may not take over while
// the other is collecting; once "\r" has completed "ab", it takes "XY".
TEST(PacketMatch, OneCollectorAtATimeAnyDataWaits) {
  TRecorder r;
  std::vector<int> who;
  r.M.OnPacket = [&](int id, const std::uint8_t* d, std::size_t n, TPacketEnd) {
    who.push_back(id);
    r.Packets.emplace_back(reinterpret_cast<const char*>(d), n);
  };
  const int reply = r.M.AddPacket(Reply());
  TPacketSettings any = Frame(2);
  any.StartCond = TPacketStartCond::scAnyData;
  // Keeps the raw packet from arming again after its two bytes.
  any.AutoEnable = false;
  r.M.SetEnabled(reply, true);
  r.M.Feed(":ab");  // the reply packet is collecting
  const int raw = r.M.AddPacket(any);
  r.M.SetEnabled(raw, true);
  EXPECT_EQ(r.M.State(raw), TPacketState::psIdle);  // waits for the collector
  r.M.Feed("\rXY");
  EXPECT_EQ(r.Packets, (std::vector<std::string>{"ab", "XY"}));
  EXPECT_EQ(who, (std::vector<int>{reply, raw}));
}

// Both the collected ":12" and the "3\r" fed while not listening are lost, so "123" is not
// delivered. The packet stays enabled throughout and waits for a start again without a new
// SetEnabled.
TEST(PacketMatch, StopListeningDropsEverythingAndRearmsOnStart) {
  TRecorder r;
  const int id = r.M.AddPacket(Reply());
  r.M.SetEnabled(id, true);
  r.M.Feed(":12");
  r.M.SetListening(false);
  EXPECT_EQ(r.M.State(id), TPacketState::psIdle);
  EXPECT_EQ(r.M.BufferLength(), 0u);
  r.M.Feed("3\r");
  r.M.SetListening(true);
  EXPECT_EQ(r.M.State(id), TPacketState::psWaiting);
  r.M.Feed(":9\r");
  EXPECT_EQ(r.Packets, std::vector<std::string>{"9"});
}

TEST(PacketMatch, LargePacketsGrowTheBuffer) {
  TRecorder r;
  const int id = r.M.AddPacket(Reply());
  r.M.SetEnabled(id, true);
  // Fed as 7000 and then 13000 bytes, so the buffer has to take more while the packet is half
  // collected, and the first part must survive that.
  const std::string body(20000, 'q');
  r.M.Feed(":" + body.substr(0, 7000));
  r.M.Feed(body.substr(7000) + "\r");
  ASSERT_EQ(r.Packets.size(), 1u);
  EXPECT_EQ(r.Packets[0], body);
}

// Packets removed or reconfigured from inside the matcher's own events. Each case is the
// smallest input that once freed a packet still in use or wedged the matcher in its event.

TPacketSettings AnyData(std::int32_t size) {
  TPacketSettings s = Frame(size);
  s.StartCond = TPacketStartCond::scAnyData;
  s.TimeOut = 0;
  return s;
}

// Depends on the defaults of the settings: no end condition, and the start string included.
// StartOnly("x") therefore delivers "x" as soon as it arrives.
TPacketSettings StartOnly(std::string start) {
  TPacketSettings s;
  s.StartString = std::move(start);
  s.TimeOut = 0;
  return s;
}

TEST(PacketMatchReentry, RemovingTheCollectorWhileAnotherDeliversFreesIt) {
  // Removing the collecting packet rescans the buffer; the other packet's delivery re-armed
  // the one being removed, which became the collector again and was then freed.
  TRecorder r;
  std::vector<int> who;
  r.M.OnPacket = [&](int id, const std::uint8_t* d, std::size_t n, TPacketEnd) {
    who.push_back(id);
    r.Packets.emplace_back(reinterpret_cast<const char*>(d), n);
  };
  const int any = r.M.AddPacket(AnyData(4));
  const int x = r.M.AddPacket(StartOnly("x"));
  r.M.SetEnabled(any, true);
  r.M.SetEnabled(x, true);
  // The packet for any data takes this byte as the first of its four, so the other packet has not
  // matched it yet.
  r.M.Feed("x");
  ASSERT_EQ(r.M.State(any), TPacketState::psCollecting);
  // Gives the held "x" back to the buffer, where the rescan delivers it to the other packet: the
  // first of the two deliveries expected below.
  r.M.RemovePacket(any);
  // An id that has been removed is unknown to the matcher, and asking for it throws.
  EXPECT_THROW((void)r.M.Enabled(any), std::out_of_range);
  EXPECT_EQ(r.M.State(x), TPacketState::psWaiting);
  r.M.Feed("abxcd");
  // With the collector gone, a late timer must not report a timeout for it.
  r.M.TimerExpired();
  EXPECT_EQ(who, (std::vector<int>{x, x}));
  EXPECT_EQ(r.Timeouts, 0);
}

TEST(PacketMatchReentry, HandlerRemovesThePacketAnOuterCallIsWorkingOn) {
  // Disabling (or removing) the collector rescans; a delivery there whose handler removes
  // that same packet must not free it under the outer call.
  for (const bool outerRemoves : {false, true}) {
    SCOPED_TRACE(outerRemoves ? "outer RemovePacket" : "outer SetEnabled(false)");
    TRecorder r;
    const int any = r.M.AddPacket(AnyData(4));
    const int x = r.M.AddPacket(StartOnly("x"));
    r.M.OnPacket = [&](int id, const std::uint8_t* d, std::size_t n, TPacketEnd) {
      r.Packets.emplace_back(reinterpret_cast<const char*>(d), n);
      // Runs on each delivery of "x", so the second one, from "yx", asks to remove an id that is
      // already gone; that has to be harmless.
      if (id == x) r.M.RemovePacket(any);
    };
    r.M.SetEnabled(any, true);
    r.M.SetEnabled(x, true);
    r.M.Feed("x");
    if (outerRemoves)
      r.M.RemovePacket(any);
    else
      r.M.SetEnabled(any, false);
    EXPECT_EQ(r.Packets, std::vector<std::string>{"x"});
    EXPECT_THROW((void)r.M.State(any), std::out_of_range);
    r.M.Feed("yx");
    EXPECT_EQ(r.Packets, (std::vector<std::string>{"x", "x"}));
  }
}

TEST(PacketMatchReentry, AHandlerThatFeedsStillReadsItsBytes) {
  // The bytes fed from inside the handler outgrow the buffer the handler's packet lies in;
  // the packet's bytes are read after that feed (AddressSanitizer saw them freed).
  for (const bool twoStep : {false, true}) {
    SCOPED_TRACE(twoStep ? "AppendSpace and Appended" : "Feed");
    TRecorder r;
    const int id = r.M.AddPacket(Reply());
    r.M.SetEnabled(id, true);
    const std::string more = ":" + std::string(30000, 'm') + "\r";
    // The handler runs again for the packet it fed; without this flag it would feed another one
    // each time.
    bool fed = false;
    r.M.OnPacket = [&](int, const std::uint8_t* d, std::size_t n, TPacketEnd) {
      if (!fed) {
        fed = true;
        if (twoStep) {
          // The two-step way in: write into the space the matcher hands out, then tell it how many
          // bytes are there. Feed does the same job in one call.
          std::copy(more.begin(), more.end(), r.M.AppendSpace(more.size()));
          r.M.Appended(more.size());
        } else {
          r.M.Feed(more);
        }
      }
      // Has to come after the feed, since the point is that d still holds "first" then.
      r.Packets.emplace_back(reinterpret_cast<const char*>(d), n);
    };
    r.M.Feed(":first\r");
    ASSERT_EQ(r.Packets.size(), 2u);
    EXPECT_EQ(r.Packets[0], "first");
    EXPECT_EQ(r.Packets[1], std::string(30000, 'm'));  // matched once the handler was done
  }
}

TEST(PacketMatchReentry, ArmingErrorOnAutoEnableStaysInsideTheMatcher) {
  // A handler that leaves its packet with settings that cannot be armed: the automatic
  // re-enable fails, the packet ends disabled, and the matcher keeps matching.
  TRecorder r;
  const int reply = r.M.AddPacket(Reply());
  const int other = r.M.AddPacket(Reply("#"));
  r.M.OnPacket = [&](int id, const std::uint8_t* d, std::size_t n, TPacketEnd) {
    r.Packets.emplace_back(reinterpret_cast<const char*>(d), n);
    if (id == reply) {
      // Changes a copy and sets it back while the packet's own event is running, so the empty
      // start string is met when the packet is armed again after the handler.
      TPacketSettings broken = r.M.Settings(reply);
      broken.StartString.clear();
      r.M.SetSettings(reply, broken);
    }
  };
  r.M.SetEnabled(reply, true);
  r.M.SetEnabled(other, true);
  EXPECT_NO_THROW(r.M.Feed(":1\r"));
  // A failure that left the matcher marked as being in an event would hold up later work.
  EXPECT_FALSE(r.M.InEvent());
  EXPECT_FALSE(r.M.Enabled(reply));
  // The second packet still matches, while ":3" finds its packet disabled.
  r.M.Feed("#2\r:3\r");
  EXPECT_EQ(r.Packets, (std::vector<std::string>{"1", "2"}));
}

// The packet is armed to deliver on ":" alone and then given settings that need "\r\n" at the end.
// The first colon still completes a packet; under the new settings it would merely start one and
// be left out of the content.
TEST(PacketMatchReentry, SettingsChangedWhileArmedWaitForTheNextArming) {
  // An armed packet keeps matching with the conditions it was armed with; a new end
  // condition without its prepared end string once indexed past it.
  TRecorder r;
  const int id = r.M.AddPacket(StartOnly(":"));
  r.M.SetEnabled(id, true);
  TPacketSettings changed = Reply();
  changed.EndString = "\r\n";
  r.M.SetSettings(id, changed);
  r.M.Feed(":");
  EXPECT_EQ(r.Packets, std::vector<std::string>{":"});
  // The delivery re-armed it with the new settings.
  r.M.Feed(":ab\r\n");
  EXPECT_EQ(r.Packets, (std::vector<std::string>{":", "ab"}));
}

}  // namespace
}  // namespace grendalux::usb
