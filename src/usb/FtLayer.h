#pragma once
// The FT_* calls the USB port layer is built on, with the results its callers rely on.
//
// Three kinds of device answer behind them, enumerated afresh on every listing:
//  - FTDI adapters (USB vendor 0x0403) bound to the kernel's ftdi_sio driver, found in sysfs
//    and opened as their /dev/ttyUSB* device;
//  - devices declared in GRENDALUX_USB_DEVICES as "SERIAL|DESCRIPTION|PATH;..." (serial-device
//    servers, pseudo-terminals), opened like the adapters;
//  - virtual devices registered by the program (the built-in simulated meters).
// Waits are done with poll() and cancelled through an eventfd, so no thread spins.
//
// Written in three parts: the devices (FtDevices.h, the layer's own), their listing
// (FtEnumeration.cpp) and the calls on open handles (FtCalls.cpp).

#include "usb/UsbPrimitives.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace grendalux::usb {

using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using BOOL = int;
using FT_STATUS = std::uint32_t;
using FT_HANDLE = std::intptr_t;

constexpr FT_HANDLE kInvalidFtHandle = -1;
constexpr FT_STATUS FT_OK = 0;
constexpr FT_STATUS FT_INVALID_HANDLE = 1;
constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
constexpr FT_STATUS FT_INVALID_PARAMETER = 6;

constexpr DWORD FT_LIST_NUMBER_ONLY = 0x80000000;
constexpr DWORD FT_LIST_BY_INDEX = 0x40000000;
constexpr DWORD FT_OPEN_BY_SERIAL_NUMBER = 1;
constexpr DWORD FT_OPEN_BY_DESCRIPTION = 2;
constexpr std::size_t kFtListBufferSize = 50;  // holds the longest text the listing writes

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
constexpr DWORD ERROR_IO_PENDING = 997;

// Event mask bits.
constexpr DWORD EV_RXCHAR = 0x0001;
constexpr DWORD EV_CTS = 0x0008;
constexpr DWORD EV_DSR = 0x0010;
constexpr DWORD EV_RLSD = 0x0020;
constexpr DWORD EV_BREAK = 0x0040;
constexpr DWORD EV_ERR = 0x0080;

// Modem status bits.
constexpr DWORD MS_CTS_ON = 0x10;
constexpr DWORD MS_DSR_ON = 0x20;
constexpr DWORD MS_RING_ON = 0x40;
constexpr DWORD MS_RLSD_ON = 0x80;

// Escape functions and purge flags.
constexpr DWORD SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6;
constexpr DWORD PURGE_TXABORT = 1, PURGE_RXABORT = 2, PURGE_TXCLEAR = 4, PURGE_RXCLEAR = 8;

// The device control block, in the Win32 layout.
struct FTDCB {
  DWORD DCBlength = sizeof(FTDCB);
  DWORD BaudRate = 9600;
  DWORD Flags = 1;  // bit field, see the dcb_* constants
  WORD wReserved = 0;
  WORD XonLim = 0;
  WORD XoffLim = 0;
  BYTE ByteSize = 8;
  BYTE Parity = 0;
  BYTE StopBits = 0;  // 0 = one, 1 = one and a half, 2 = two
  char XonChar = 17;
  char XoffChar = 19;
  char ErrorChar = 0;
  char EofChar = 0;
  char EvtChar = 0;
  WORD wReserved1 = 0;
};
constexpr DWORD dcb_Binary = 0x0001;
constexpr DWORD dcb_Parity = 0x0002;
constexpr DWORD dcb_OutxCtsFlow = 0x0004;
constexpr DWORD dcb_OutxDsrFlow = 0x0008;
constexpr DWORD dcb_DtrControlMask = 0x0030;
constexpr DWORD dcb_DtrControlEnable = 0x0010;
constexpr DWORD dcb_DtrControlHandshake = 0x0020;
constexpr DWORD dcb_DsrSensitivity = 0x0040;
constexpr DWORD dcb_TXContinueOnXoff = 0x0080;
constexpr DWORD dcb_OutX = 0x0100;
constexpr DWORD dcb_InX = 0x0200;
constexpr DWORD dcb_Null = 0x0800;
constexpr DWORD dcb_RtsControlMask = 0x3000;
constexpr DWORD dcb_RtsControlEnable = 0x1000;
constexpr DWORD dcb_RtsControlHandshake = 0x2000;

struct FTCOMSTAT {
  DWORD Flags = 0;
  DWORD cbInQue = 0;
  DWORD cbOutQue = 0;
};

struct FTTIMEOUTS {
  DWORD ReadIntervalTimeout = 0;
  DWORD ReadTotalTimeoutMultiplier = 0;
  DWORD ReadTotalTimeoutConstant = 0;
  DWORD WriteTotalTimeoutMultiplier = 0;
  DWORD WriteTotalTimeoutConstant = 0;
};

// An overlapped record: the event is set when the operation completes.
struct FT_OVERLAPPED {
  TEvent* hEvent = nullptr;
  DWORD* EventMask = nullptr;  // where a pending event wait stores its mask
  bool Pending = false;
};

FT_STATUS FT_ListDevices(void* arg1, void* arg2, DWORD flags);
FT_HANDLE FT_W32_CreateFile(const char* reference, DWORD access, DWORD share, void* security,
                            DWORD create, DWORD flags, void* templ);
FT_STATUS FT_SetDivisor(FT_HANDLE handle, WORD divisor);
BOOL FT_W32_SetupComm(FT_HANDLE handle, DWORD inSize, DWORD outSize);
BOOL FT_W32_GetCommState(FT_HANDLE handle, FTDCB* dcb);
BOOL FT_W32_SetCommState(FT_HANDLE handle, const FTDCB* dcb);
BOOL FT_W32_EscapeCommFunction(FT_HANDLE handle, DWORD function);
BOOL FT_W32_SetCommMask(FT_HANDLE handle, DWORD mask);
BOOL FT_W32_SetCommTimeouts(FT_HANDLE handle, const FTTIMEOUTS* timeouts);
BOOL FT_W32_WaitCommEvent(FT_HANDLE handle, DWORD* mask, FT_OVERLAPPED* overlapped);
FT_STATUS FT_GetStatus(FT_HANDLE handle, DWORD* rxCount, DWORD* txCount, DWORD* eventStatus);
BOOL FT_W32_ReadFile(FT_HANDLE handle, void* buffer, DWORD count, DWORD* done,
                     FT_OVERLAPPED* overlapped);
BOOL FT_W32_WriteFile(FT_HANDLE handle, const void* data, DWORD count, DWORD* done,
                      FT_OVERLAPPED* overlapped);
BOOL FT_W32_GetOverlappedResult(FT_HANDLE handle, FT_OVERLAPPED* overlapped, DWORD* done,
                                BOOL wait);
BOOL FT_W32_ClearCommError(FT_HANDLE handle, DWORD* errors, FTCOMSTAT* comstat);
BOOL FT_W32_GetCommModemStatus(FT_HANDLE handle, DWORD* status);
BOOL FT_W32_PurgeComm(FT_HANDLE handle, DWORD flags);
BOOL FT_W32_CloseHandle(FT_HANDLE handle);
DWORD FT_W32_GetLastError(FT_HANDLE handle);

// A device inside the program. Its methods are called under the layer's lock for that device.
class IFtVirtualDevice {
 public:
  virtual ~IFtVirtualDevice() = default;
  virtual void Receive(const std::uint8_t* data, std::size_t size) = 0;      // the program wrote
  virtual std::size_t Transmit(std::uint8_t* buffer, std::size_t size) = 0;  // to the program
  [[nodiscard]] virtual std::size_t Pending() const = 0;
  // Brings the device up to nowMs (e.g. due stream frames) and returns the milliseconds until
  // it next has something to do by itself, or -1.
  virtual int Advance(std::uint64_t nowMs) = 0;
  virtual void SetBaud(std::uint32_t /*baud*/) {}
};

struct TFtVirtualEntry {
  std::string Serial;
  std::string Description;
  std::function<std::unique_ptr<IFtVirtualDevice>()> Create;
};

// Replaces the registered virtual devices (an empty list removes them).
void FT_SetVirtualDevices(std::vector<TFtVirtualEntry> entries);
// A new instance of the registered virtual device with this serial; nullptr when there is
// none or it could not be made.
std::unique_ptr<IFtVirtualDevice> FT_MakeVirtualDevice(const std::string& serial);

// The sysfs root searched for ftdi_sio adapters ("/sys" unless changed, for tests).
void FT_SetSysfsRoot(const std::string& root);

// One device as the listing sees it.
struct TFtDeviceEntry {
  std::string Serial;
  std::string Description;
  std::string Path;  // empty for a virtual device
};
std::vector<TFtDeviceEntry> FT_EnumerateDevices();

}  // namespace grendalux::usb
