#include "usb/ByteRing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace grendalux::usb {
namespace {

constexpr std::size_t kCapacity = 8;

// Bytes are numbered as they are put, so every read can be checked for order.
struct TStep {
  char Op;         // 'P' put, 'G' get, 'F' flush
  std::size_t N;   // bytes to put or get
  bool Ok = true;  // what Get answers
};

struct TRingCase {
  const char* Name;
  std::vector<TStep> Steps;
  std::size_t Used;
  bool Full;
  std::size_t ContiguousFree;
};

void PrintTo(const TRingCase& c, std::ostream* os) { *os << c.Name; }

class ByteRingSteps : public ::testing::TestWithParam<TRingCase> {};

TEST_P(ByteRingSteps, KeepsOrderAndFill) {
  TByteRing ring(kCapacity);
  std::uint8_t written = 0, read = 0;
  for (const TStep& step : GetParam().Steps) {
    std::vector<std::uint8_t> bytes(step.N);
    if (step.Op == 'P') {
      for (std::uint8_t& b : bytes) b = written++;
      ring.Put(bytes.data(), bytes.size());
    } else if (step.Op == 'G') {
      const std::size_t before = ring.Used();
      ASSERT_EQ(ring.Get(bytes.data(), bytes.size()), step.Ok);
      if (!step.Ok) {
        EXPECT_EQ(ring.Used(), before);  // a failed read takes nothing
        continue;
      }
      for (std::uint8_t b : bytes) EXPECT_EQ(b, read++);
    } else {
      ring.Flush();
      read = written;
    }
  }
  const TRingCase& c = GetParam();
  EXPECT_EQ(ring.Used(), c.Used);
  EXPECT_EQ(ring.Unread(), c.Used);
  EXPECT_EQ(ring.Free(), kCapacity - c.Used);
  EXPECT_EQ(ring.Full(), c.Full);
  EXPECT_EQ(ring.ContiguousFree(), c.ContiguousFree);
  // Whatever is left comes out in order, and then the ring is empty.
  std::vector<std::uint8_t> rest(c.Used);
  ASSERT_TRUE(ring.Get(rest.data(), rest.size()));
  for (std::uint8_t b : rest) EXPECT_EQ(b, read++);
  EXPECT_EQ(ring.Used(), 0u);
  EXPECT_FALSE(ring.Full());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByteRingSteps,
    ::testing::Values(
        TRingCase{"Empty", {{'G', 1, false}}, 0, false, 8},
        TRingCase{"ZeroLengthReadOfEmpty", {{'G', 0, true}}, 0, false, 8},
        TRingCase{"PartialReads", {{'P', 5}, {'G', 2}, {'G', 2}}, 1, false, 3},
        TRingCase{"ReadPastFillFails", {{'P', 3}, {'G', 4, false}, {'G', 2}}, 1, false, 5},
        TRingCase{"Full", {{'P', 8}}, 8, true, 0},
        TRingCase{"FullInTwoPuts", {{'P', 3}, {'P', 5}}, 8, true, 0},
        TRingCase{"OneReadFromFull", {{'P', 8}, {'G', 1}}, 7, false, 1},
        TRingCase{"WrapAround", {{'P', 6}, {'G', 5}, {'P', 6}}, 7, false, 1},
        TRingCase{"ReadAcrossTheEnd", {{'P', 6}, {'G', 5}, {'P', 6}, {'G', 4}}, 3, false, 4},
        TRingCase{"FullAfterWrap", {{'P', 6}, {'G', 6}, {'P', 8}}, 8, true, 0},
        TRingCase{"EmptiedAfterWrap", {{'P', 6}, {'G', 6}, {'P', 5}, {'G', 5}}, 0, false, 5},
        TRingCase{"FlushOfFull", {{'P', 8}, {'F', 0}}, 0, false, 8},
        TRingCase{"FlushThenMore", {{'P', 5}, {'F', 0}, {'P', 4}, {'G', 1}}, 3, false, 5}),
    [](const auto& p) { return std::string(p.param.Name); });

// A notice handed round: each reader starts at the tail, the ring gives up what the furthest
// one read.
TEST(ByteRingPeek, ReadersShareTheBytesUntilThePeekEnds) {
  TByteRing ring(kCapacity);
  const std::uint8_t earlier[6] = {};
  std::uint8_t out[6] = {};
  ring.Put(earlier, 6);
  ASSERT_TRUE(ring.Get(out, 6));
  const std::uint8_t in[] = {12, 13, 14, 15};
  ring.Put(in, 4);  // across the buffer's end
  ring.BeginPeek();
  ASSERT_TRUE(ring.Get(out, 1));
  EXPECT_EQ(out[0], 12);
  EXPECT_EQ(ring.Unread(), 3u);
  EXPECT_EQ(ring.Used(), 4u);
  EXPECT_EQ(ring.TakePeeked(), 1u);
  ASSERT_TRUE(ring.Get(out, 3));
  EXPECT_EQ(out[0], 12);
  EXPECT_EQ(out[2], 14);
  EXPECT_FALSE(ring.Get(out, 2));  // only 15 is left past this reader
  const std::size_t furthest = ring.TakePeeked();
  EXPECT_EQ(furthest, 3u);
  ring.EndPeek(furthest);
  EXPECT_FALSE(ring.Peeking());
  EXPECT_EQ(ring.Used(), 1u);
  ASSERT_TRUE(ring.Get(out, 1));
  EXPECT_EQ(out[0], 15);
}

TEST(ByteRingPeek, FlushDuringPeekDropsAllWhenThePeekEnds) {
  TByteRing ring(kCapacity);
  const std::uint8_t in[8] = {};
  ring.Put(in, 8);
  ring.BeginPeek();
  ring.Flush();
  EXPECT_EQ(ring.Unread(), 0u);
  ring.EndPeek(ring.TakePeeked());
  EXPECT_EQ(ring.Used(), 0u);
  EXPECT_FALSE(ring.Full());
}

TEST(ByteRingPeek, EndingWithoutConsumingKeepsEverything) {
  TByteRing ring(kCapacity);
  const std::uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ring.Put(in, 8);
  ring.BeginPeek();
  std::uint8_t out[8] = {};
  ASSERT_TRUE(ring.Get(out, 5));
  ring.EndPeek(0);  // as when the port closes during the notice
  EXPECT_TRUE(ring.Full());
  ASSERT_TRUE(ring.Get(out, 8));
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[7], 8);
}

}  // namespace
}  // namespace grendalux::usb
