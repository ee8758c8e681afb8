#include "usb/UsbErrors.h"

#include "usb/UsbMessages.h"

namespace grendalux::usb {

int CheckException(int code, bool loading) {
  if (code >= 0 || loading) return code;
  const std::string m = UsbErrorMessage(code);
  switch (code) {
    case -1002:
      throw EBadArgument(code, m);
    case -1003:
      throw EGotQuitMsg(code, m);
    case -1004:
      throw EBufferTooBig(code, m);
    case -1005:
      throw EPortNotAssigned(code, m);
    case -1006:
      throw EInternal(code, m);
    case -2001:
      throw EBadId(code, m);
    case -2002:
      throw EBaudRate(code, m);
    case -2003:
      throw EByteSize(code, m);
    case -2004:
      throw EDefault(code, m);
    case -2005:
      throw EHardware(code, m);
    case -2006:
      throw EMemory(code, m);
    case -2007:
      throw ECommNotOpen(code, m);
    case -2008:
      throw EAlreadyOpen(code, m);
    case -2009:
      throw ENoHandles(code, m);
    case -2010:
      throw ENoTimers(code, m);
    case -2011:
      throw ENoPortSelected(code, m);
    case -3001:
      throw ENullApi(code, m);
    case -3003:
      throw ERegisterHandlerFailed(code, m);
    case -3004:
      throw EPutBlockFail(code, m);
    case -3005:
      throw EGetBlockFail(code, m);
    case -3006:
      throw EOutputBufferTooSmall(code, m);
    case -3007:
      throw EBufferIsEmpty(code, m);
    case -3008:
      throw ETracingNotEnabled(code, m);
    case -3009:
      throw ELoggingNotEnabled(code, m);
    case -5001:
      throw ENoMoreTriggers(code, m);
    case -5002:
      throw ETriggerTooLong(code, m);
    case -5003:
      throw EBadTriggerHandle(code, m);
    case -5501:
    case -5502:
    case -5503:
    case -5504:
    case -5505:
    case -5506:
      throw EInvalidProperty(code, m);
    case -8:
      throw EOutOfMemory();
    default:
      break;
  }
  if (code <= -2 && code >= -162) throw EInOutError(-code, m);
  throw EAPDException(0, "(" + std::to_string(code) + ") USB unknown exception ");
}

}  // namespace grendalux::usb
