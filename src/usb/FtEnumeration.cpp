// Which devices the FT layer offers, enumerated afresh on every listing: ftdi_sio adapters
// found in sysfs, the devices declared in GRENDALUX_USB_DEVICES and the registered virtual
// devices.

#include "usb/FtLayer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace grendalux::usb {
namespace {

namespace fs = std::filesystem;

// Lock guards the other two members. Readers copy what they need under it and do the slow work
// after releasing it.
struct TListing {
  std::mutex Lock;
  std::vector<TFtVirtualEntry> Virtual;
  std::string SysfsRoot = "/sys";
};

TListing& Listing() {
  // Made on first use, so it is ready even for a caller that runs during static initialization.
  static TListing l;
  return l;
}

// A file that is missing or cannot be read gives an empty string, which the vendor test below then
// rejects.
std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return line;
}

// ftdi_sio adapters: /sys/bus/usb-serial/devices/ttyUSBn -> .../<usb device>/<interface>/ttyUSBn
void AddSysfsDevices(const std::string& root, std::vector<TFtDeviceEntry>& out) {
  // If the directory cannot be opened, the iterator starts at its end and no adapters are listed.
  std::error_code ec;
  const fs::path dir = fs::path(root) / "bus/usb-serial/devices";
  std::vector<std::pair<std::string, fs::path>> ttys;
  for (const auto& e : fs::directory_iterator(dir, ec))
    ttys.emplace_back(e.path().filename(), e.path());
  // Natural order: ttyUSB2 before ttyUSB10.
  std::sort(ttys.begin(), ttys.end(), [](const auto& a, const auto& b) {
    // A shorter name has fewer digits and so a smaller number; names of equal length compare as
    // text.
    return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
  });
  for (const auto& [name, link] : ttys) {
    // The entries are links, and the parent steps below need the real path. An adapter that
    // vanishes meanwhile sets ec and is skipped.
    const fs::path real = fs::canonical(link, ec);
    if (ec) continue;
    const fs::path driver = fs::read_symlink(real / "driver", ec);
    if (ec || driver.filename() != "ftdi_sio") continue;
    // Two steps up from .../<usb device>/<interface>/ttyUSBn, where the identity files are.
    const fs::path usbDevice = real.parent_path().parent_path();
    std::string vendor = ReadLine(usbDevice / "idVendor");
    std::transform(vendor.begin(), vendor.end(), vendor.begin(), ::tolower);
    // ftdi_sio also serves adapters with other vendor numbers; those are left out.
    if (vendor != "0403") continue;
    out.push_back(
        {ReadLine(usbDevice / "serial"), ReadLine(usbDevice / "product"), "/dev/" + name});
  }
}

void AddDeclaredDevices(std::vector<TFtDeviceEntry>& out) {
  const char* env = std::getenv("GRENDALUX_USB_DEVICES");
  if (!env) return;
  std::string text(env);
  std::size_t pos = 0;
  // The last item needs no semicolon: for "a;b" pos goes 0, 2, 4 and the loop ends, as 4 is past
  // the size of 3.
  while (pos <= text.size()) {
    std::size_t end = text.find(';', pos);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t a = item.find('|');
    // In "S1|Meter|/dev/pts/3" a is 2 and b is 8. A path may itself contain bars, as it takes
    // everything after the second.
    const std::size_t b = a == std::string::npos ? a : item.find('|', a + 1);
    if (b == std::string::npos) continue;  // not SERIAL|DESCRIPTION|PATH
    TFtDeviceEntry e{item.substr(0, a), item.substr(a + 1, b - a - 1), item.substr(b + 1)};
    // An empty path marks a virtual device in the listing, so a declared device must have one.
    if (!e.Path.empty()) out.push_back(std::move(e));
  }
}

void CopyText(const std::string& text, void* buffer) {
  char* out = static_cast<char*>(buffer);
  // At most 49 characters plus the closing zero; the caller's buffer must hold kFtListBufferSize
  // bytes.
  const std::size_t n = std::min(text.size(), kFtListBufferSize - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

// The order is fixed: adapters, declared devices, virtual devices. The index given to
// FT_ListDevices counts in this order.
std::vector<TFtDeviceEntry> FT_EnumerateDevices() {
  std::vector<TFtDeviceEntry> out;
  std::string root;
  // Copied under the lock so that sysfs is read without holding it.
  std::vector<std::pair<std::string, std::string>> virt;
  {
    TListing& l = Listing();
    std::lock_guard<std::mutex> g(l.Lock);
    root = l.SysfsRoot;
    for (const auto& v : l.Virtual) virt.emplace_back(v.Serial, v.Description);
  }
  AddSysfsDevices(root, out);
  AddDeclaredDevices(out);
  for (auto& [serial, description] : virt) out.push_back({serial, description, {}});
  return out;
}

void FT_SetVirtualDevices(std::vector<TFtVirtualEntry> entries) {
  TListing& l = Listing();
  std::lock_guard<std::mutex> g(l.Lock);
  l.Virtual = std::move(entries);
}

void FT_SetSysfsRoot(const std::string& root) {
  TListing& l = Listing();
  std::lock_guard<std::mutex> g(l.Lock);
  l.SysfsRoot = root;
}

std::unique_ptr<IFtVirtualDevice> FT_MakeVirtualDevice(const std::string& serial) {
  // The function is copied out and called after the lock is released, so it may use the listing
  // itself. If serials repeat, the last entry wins.
  std::function<std::unique_ptr<IFtVirtualDevice>()> create;
  {
    TListing& l = Listing();
    std::lock_guard<std::mutex> g(l.Lock);
    for (const auto& v : l.Virtual)
      if (v.Serial == serial) create = v.Create;
  }
  return create ? create() : nullptr;
}

FT_STATUS FT_ListDevices(void* arg1, void* arg2, DWORD flags) {
  // Each call enumerates afresh, so an index may mean another device once one has come or gone.
  const std::vector<TFtDeviceEntry> devices = FT_EnumerateDevices();
  if (flags == FT_LIST_NUMBER_ONLY) {
    if (!arg1) return FT_INVALID_PARAMETER;
    *static_cast<DWORD*>(arg1) = static_cast<DWORD>(devices.size());
    return FT_OK;
  }
  if ((flags & FT_LIST_BY_INDEX) && arg2) {
    // For a listing by index, arg1 carries the number itself and is not a pointer to it.
    const auto index = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(arg1));
    if (index >= devices.size()) return FT_DEVICE_NOT_FOUND;
    if ((flags & 0xFF) == FT_OPEN_BY_SERIAL_NUMBER) {
      CopyText(devices[index].Serial, arg2);
      return FT_OK;
    }
    if ((flags & 0xFF) == FT_OPEN_BY_DESCRIPTION) {
      CopyText(devices[index].Description, arg2);
      return FT_OK;
    }
  }
  return FT_INVALID_PARAMETER;
}

}  // namespace grendalux::usb
