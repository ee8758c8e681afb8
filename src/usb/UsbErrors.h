#pragma once
// Exceptions of the USB port layer and CheckException, which turns a negative result code
// into the exception of its class.

#include <stdexcept>
#include <string>

namespace grendalux::usb {

// Result codes this layer produces.
constexpr int ecOK = 0;
constexpr int ecBadArgument = -1002;
constexpr int ecBadId = -2001;
constexpr int ecCommNotOpen = -2007;
constexpr int ecAlreadyOpen = -2008;
constexpr int ecNoPortSelected = -2011;
constexpr int ecPutBlockFail = -3004;
constexpr int ecBufferIsEmpty = -3007;
constexpr int ecOutputBufferTooSmall = -3006;
constexpr int ecNoMoreTriggers = -5001;
constexpr int ecBadTriggerHandle = -5003;
constexpr int ecOutOfMemory = -8;

class EAPDException : public std::runtime_error {
 public:
  EAPDException(int code, const std::string& message)
      : std::runtime_error(message), ErrorCode(code) {}
  int ErrorCode;
};

// NOLINTBEGIN(bugprone-macro-parentheses): type names cannot be parenthesised
#define GRENDALUX_USB_EXCEPTION(Name, Base)                             \
  class Name : public Base {                                            \
   public:                                                              \
    Name(int code, const std::string& message) : Base(code, message) {} \
  };
// NOLINTEND(bugprone-macro-parentheses)

GRENDALUX_USB_EXCEPTION(EGeneral, EAPDException)
GRENDALUX_USB_EXCEPTION(EOpenComm, EAPDException)
GRENDALUX_USB_EXCEPTION(ESerialIO, EAPDException)
GRENDALUX_USB_EXCEPTION(ETrigger, EAPDException)
GRENDALUX_USB_EXCEPTION(EPacket, EAPDException)
GRENDALUX_USB_EXCEPTION(EINI, EAPDException)

GRENDALUX_USB_EXCEPTION(EBadArgument, EGeneral)
GRENDALUX_USB_EXCEPTION(EGotQuitMsg, EGeneral)
GRENDALUX_USB_EXCEPTION(EBufferTooBig, EGeneral)
GRENDALUX_USB_EXCEPTION(EPortNotAssigned, EGeneral)
GRENDALUX_USB_EXCEPTION(EInternal, EGeneral)

GRENDALUX_USB_EXCEPTION(EBadId, EOpenComm)
GRENDALUX_USB_EXCEPTION(EBaudRate, EOpenComm)
GRENDALUX_USB_EXCEPTION(EByteSize, EOpenComm)
GRENDALUX_USB_EXCEPTION(EDefault, EOpenComm)
GRENDALUX_USB_EXCEPTION(EHardware, EOpenComm)
GRENDALUX_USB_EXCEPTION(EMemory, EOpenComm)
GRENDALUX_USB_EXCEPTION(ECommNotOpen, EOpenComm)
GRENDALUX_USB_EXCEPTION(EAlreadyOpen, EOpenComm)
GRENDALUX_USB_EXCEPTION(ENoHandles, EOpenComm)
GRENDALUX_USB_EXCEPTION(ENoTimers, EOpenComm)
GRENDALUX_USB_EXCEPTION(ENoPortSelected, EOpenComm)

GRENDALUX_USB_EXCEPTION(ENullApi, ESerialIO)
GRENDALUX_USB_EXCEPTION(ERegisterHandlerFailed, ESerialIO)
GRENDALUX_USB_EXCEPTION(EPutBlockFail, ESerialIO)
GRENDALUX_USB_EXCEPTION(EGetBlockFail, ESerialIO)
GRENDALUX_USB_EXCEPTION(EOutputBufferTooSmall, ESerialIO)
GRENDALUX_USB_EXCEPTION(EBufferIsEmpty, ESerialIO)
GRENDALUX_USB_EXCEPTION(ETracingNotEnabled, ESerialIO)
GRENDALUX_USB_EXCEPTION(ELoggingNotEnabled, ESerialIO)

GRENDALUX_USB_EXCEPTION(ENoMoreTriggers, ETrigger)
GRENDALUX_USB_EXCEPTION(ETriggerTooLong, ETrigger)
GRENDALUX_USB_EXCEPTION(EBadTriggerHandle, ETrigger)

GRENDALUX_USB_EXCEPTION(EInvalidProperty, EPacket)

#undef GRENDALUX_USB_EXCEPTION

// The runtime's input/output error: carries the positive code.
class EInOutError : public std::runtime_error {
 public:
  EInOutError(int code, const std::string& message)
      : std::runtime_error(message), ErrorCode(code) {}
  int ErrorCode;
};

// The runtime's out-of-memory error.
class EOutOfMemory : public std::runtime_error {
 public:
  EOutOfMemory() : std::runtime_error("Out of memory") {}
};

// Returns a result of 0 or more (and any result while loading) unchanged; raises the rest.
int CheckException(int code, bool loading = false);

}  // namespace grendalux::usb
