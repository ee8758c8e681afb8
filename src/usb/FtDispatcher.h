/*
 * Declares the FT_* version of the operations that the base dispatcher calls while it opens, runs
 * and closes a port. The overrides are protected: the base class decides their order and holds the
 * handle and the threads.
 */
#pragma once
// TUsbWin32Dispatcher: the dispatcher's device operations over the FT_* layer.

#include "usb/PortDispatcher.h"

namespace grendalux::usb {

class TUsbWin32Dispatcher : public TUsbBaseDispatcher {
 public:
  explicit TUsbWin32Dispatcher(TUsbCustomComPort* port) : TUsbBaseDispatcher(port) {}
  ~TUsbWin32Dispatcher() override;

 protected:
  int EscapeComFunction(int function) override;
  int FlushCom(int queue) override;
  int GetComError(FTCOMSTAT& stat) override;
  int GetComState(FTDCB& dcb) override;
  int ReadCom(std::uint8_t* buffer, int size) override;
  int SetComState(FTDCB& dcb) override;
  int WriteCom(const std::uint8_t* data, int length) override;
  int SetupCom(int inSize, int outSize) override;
  FT_HANDLE OpenCom(const std::string& reference, int openMode, std::uint8_t divisor) override;
  int CloseCom() override;
  std::uint8_t ReadModemStatus() override;
  void ComThreadBody() override;
  void OutThreadWrite() override;
  void ReleaseComWait() override;

 private:
  // OpenCom makes both anew for each open and fails unless both are valid; ReadCom uses FReadEvent
  // for its overlapped read.
  std::unique_ptr<TEvent> FReadEvent, FReadDoneEvent;
};

}  // namespace grendalux::usb
