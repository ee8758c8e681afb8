#pragma once
// The devices behind the FT calls: a tty (an adapter's /dev/ttyUSB* device, a declared
// serial-device server or pseudo-terminal) or a virtual device inside the program. The
// calls reach either through TFtDevice; this header is the FT layer's own.

#include "usb/FtLayer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace grendalux::usb {

// One open device.
class TFtDevice {
 public:
  TFtDevice();
  virtual ~TFtDevice();
  TFtDevice(const TFtDevice&) = delete;
  TFtDevice& operator=(const TFtDevice&) = delete;
  [[nodiscard]] bool Valid() const { return FCancelFd >= 0 && FAbortFd >= 0; }

  virtual DWORD Available() = 0;
  virtual long Read(std::uint8_t* buffer, DWORD count) = 0;  // never blocks; -1 on error
  virtual bool Write(const std::uint8_t* data, DWORD count, DWORD& done) = 0;
  // Blocks until received data waits (true, with the mask) or the wait is released (false).
  virtual bool WaitEvent(DWORD& mask) = 0;
  virtual bool ApplyDcb(const FTDCB& dcb) = 0;
  virtual DWORD ModemStatus() = 0;
  virtual void Escape(DWORD function) = 0;
  virtual void Purge(DWORD flags) = 0;

  void SetMask(DWORD mask);
  // Releases the waits and writes still running on other threads.
  void MarkClosed();
  void AbortWrites();

  std::string Key;  // what makes it exclusive (path or virtual serial)
  std::atomic<DWORD> LastError{0};
  std::mutex DcbLock;
  FTDCB Dcb;

 protected:
  bool Released() const { return FClosed.load() || FMask.load() == 0; }
  int FCancelFd = -1;
  int FAbortFd = -1;
  std::atomic<DWORD> FMask{0};
  std::atomic<bool> FClosed{false};
};

// Opens a tty exclusively, at 9600 baud; nullptr, with `error` set, when it cannot be opened.
std::shared_ptr<TFtDevice> OpenTtyDevice(const std::string& path, DWORD& error);
// The FT side of a virtual device.
std::shared_ptr<TFtDevice> OpenVirtualDevice(std::unique_ptr<IFtVirtualDevice> device);

}  // namespace grendalux::usb
