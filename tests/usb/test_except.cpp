/*
 * Checks how CheckException turns negative result codes into typed exceptions, and the lookups
 * that supply message texts and log names. Results of zero or more come back unchanged. Codes of
 * the USB layer keep their sign in ErrorCode, file errors lose it, and unknown codes end in the
 * base class.
 */
#include "usb/UsbErrors.h"
#include "usb/UsbMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <typeinfo>

namespace grendalux::usb {
namespace {

struct TCodeCase {
  int Code;
  const char* Message;
};

class CheckExceptionMessages : public ::testing::TestWithParam<TCodeCase> {};

TEST_P(CheckExceptionMessages, CarryCodeAndText) {
  try {
    CheckException(GetParam().Code);
    // FAIL leaves the test at once, so a call that raises nothing cannot pass for a success.
    FAIL() << "nothing raised";
  } catch (const EAPDException& e) {
    EXPECT_EQ(e.ErrorCode, GetParam().Code);
    EXPECT_STREQ(e.what(), GetParam().Message);
  }
}

const TCodeCase kCodes[] = {
    {-1002, "Bad argument passed to function"},
    {-2001, "ie_BadId - Specified USB Device doesn't exist"},
    {-2007, "ie_NOpen - device not open"},
    {-2008, "ie_Open - device already open"},
    {-2011, "The USB Ref property of the TUSBComPort has not been set"},
    {-3004, "Failed to put entire block"},
    {-3006, "Output buffer too small for block"},
    {-5001, "No more trigger slots"},
    {-5003, "Bad trigger handle"},
};

INSTANTIATE_TEST_SUITE_P(Reachable, CheckExceptionMessages, ::testing::ValuesIn(kCodes));

// Several codes are checked twice, against their own class and its base, because EXPECT_THROW also
// accepts derived classes. Handlers written for the base, such as EOpenComm for -2001, depend on
// this relation.
TEST(CheckException, ClassesFollowTheCode) {
  EXPECT_THROW(CheckException(-1002), EBadArgument);
  EXPECT_THROW(CheckException(-1002), EGeneral);
  EXPECT_THROW(CheckException(-2001), EBadId);
  EXPECT_THROW(CheckException(-2001), EOpenComm);
  EXPECT_THROW(CheckException(-2007), ECommNotOpen);
  EXPECT_THROW(CheckException(-2011), ENoPortSelected);
  EXPECT_THROW(CheckException(-3006), EOutputBufferTooSmall);
  EXPECT_THROW(CheckException(-3006), ESerialIO);
  EXPECT_THROW(CheckException(-5001), ENoMoreTriggers);
  EXPECT_THROW(CheckException(-5003), ETrigger);
  EXPECT_THROW(CheckException(-8), EOutOfMemory);
}

TEST(CheckException, PassesResultsThroughAndNothingWhileLoading) {
  EXPECT_EQ(CheckException(0), 0);
  EXPECT_EQ(CheckException(8), 8);
  // With true as second argument the same code that raises EBadId above is simply returned.
  EXPECT_EQ(CheckException(-2001, true), -2001);
}

TEST(CheckException, FileErrorsBecomeInputOutputErrors) {
  try {
    CheckException(-101);
    FAIL();
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 101);
    EXPECT_STREQ(e.what(), "Disk is full");
  }
  try {
    CheckException(-22);  // no table text: the system's, cleaned
    FAIL();
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 22);
    // Asking strerror here keeps the expected text in step with the system the test runs on.
    EXPECT_STREQ(e.what(), std::strerror(22));
  }
}

TEST(CheckException, UnknownCodesAreGeneric) {
  try {
    CheckException(-4242);
    FAIL();
  } catch (const EAPDException& e) {
    // The catch would also accept a derived class; typeid on the reference compares the actual
    // type. The code survives only in the text, whose trailing blank counts.
    EXPECT_EQ(typeid(e), typeid(EAPDException));
    EXPECT_EQ(e.ErrorCode, 0);
    EXPECT_STREQ(e.what(), "(-4242) USB unknown exception ");
  }
}

TEST(UsbStrMap, LogNamesAndBisection) {
  EXPECT_EQ(LogTypeName(1), "Dispatch");
  EXPECT_EQ(LogTypeName(21), "DispBufr");
  EXPECT_EQ(LogSubtypeName(0), "");
  EXPECT_EQ(LogSubtypeName(256), "Tail");
  EXPECT_EQ(LogSubtypeName(14), "Timer");
  EXPECT_EQ(UsbMessageText(-5506), "Packet too long");
  EXPECT_EQ(UsbMessageText(2), "File not found");
  // A code without an entry gives an empty text, not an error.
  EXPECT_EQ(UsbMessageText(7), "");
}

}  // namespace
}  // namespace grendalux::usb
