#include "usb/UsbMessages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace grendalux::usb {

namespace {

struct TStrEntry {
  int Code;
  const char* Text;
};

// Sorted by code.
constexpr TStrEntry kStrings[] = {
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {15, "Invalid drive"},
    {18, "No more files"},
    {100, "Attempt to read beyond end of file"},
    {101, "Disk is full"},
    {102, "File/device not assigned"},
    {103, "File/device not open"},
    {104, "File/device not open for input"},
    {105, "File/device not open for output"},
    {150, "Disk is write-protected"},
    {151, "Unknown disk unit"},
    {152, "Drive is not ready"},
    {153, "Unknown command"},
    {154, "Data error"},
    {155, "Bad request structure length"},
    {156, "Seek error"},
    {157, "Unknown media type"},
    {158, "Disk sector not found"},
    {159, "Printer is out of paper"},
    {160, "Device write error"},
    {161, "Device read error"},
    {162, "General failure"},
    {1002, "Bad argument passed to function"},
    {2001, "ie_BadId - Specified USB Device doesn't exist"},
    {2007, "ie_NOpen - device not open"},
    {2008, "ie_Open - device already open"},
    {2011, "The USB Ref property of the TUSBComPort has not been set"},
    {3004, "Failed to put entire block"},
    {3006, "Output buffer too small for block"},
    {5001, "No more trigger slots"},
    {5003, "Bad trigger handle"},
    {5501, "Start string is empty"},
    {5502, "Packet size cannot be smaller than start string"},
    {5503, "CharCount packets must have an end-condition"},
    {5504, "End string is empty"},
    {5505, "Packet size cannot be zero"},
    {5506, "Packet too long"},
    // Dispatch-log entry types (15001 + type).
    {15002, "Dispatch"},
    {15003, "Trigger"},
    {15006, "TrigAllc"},
    {15007, "TrigDisp"},
    {15008, "TrgHdAlc"},
    {15009, "TrgHdDsp"},
    {15010, "TrDatChg"},
    {15019, "Packet"},
    {15022, "DispBufr"},
    // Dispatch-log entry subtypes (15100 + subtype).
    {15101, "ReadCom"},
    {15102, "WriteCom"},
    {15105, "Avail"},
    {15106, "Timer"},
    {15114, "Timer"},
    {15116, "Avail"},
    {15117, "Window"},
    {15119, "Method"},
    {15342, "Enable"},
    {15343, "Disable"},
    {15344, "StringPacket"},
    {15345, "SizePacket"},
    {15346, "PcktTimeout"},
    {15347, "StartStr"},
    {15348, "EndStr"},
    {15349, "Idle"},
    {15350, "Waiting"},
    {15351, "Collecting"},
    {15352, "BeginFree"},
    {15353, "EndFree"},
    {15354, "BufOverflow"},
    {15355, "Head"},
    {15356, "Tail"},
};

static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const TStrEntry& a, const TStrEntry& b) {
                               return a.Code < b.Code;
                             }));

}  // namespace

std::string UsbMessageText(int code) {
  const int key = std::abs(code);
  int lo = 0;
  int hi = static_cast<int>(std::size(kStrings)) - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (kStrings[mid].Code == key) return kStrings[mid].Text;
    if (kStrings[mid].Code < key)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return {};
}

std::string UsbErrorMessage(int code) {
  std::string text = UsbMessageText(code);
  if (text.empty()) text = std::strerror(std::abs(code));
  std::string out;
  for (char c : text) {
    const char b = static_cast<unsigned char>(c) < 32 ? ' ' : c;
    if (b == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(b);
  }
  if (out.size() > 255) out.resize(255);
  return out;
}

std::string LogTypeName(int type) { return UsbMessageText(15001 + type); }

std::string LogSubtypeName(int subtype) {
  return subtype == 0 ? std::string() : UsbMessageText(15100 + subtype);
}

}  // namespace grendalux::usb
