#include "usb/UsbDeviceInfo.h"

#include "platform/Win1252.h"
#include "usb/FtLayer.h"

#include <cstdint>

namespace grendalux::usb {

namespace {

// Upper-cases ASCII a to z only; other characters compare as they are.
QString AsciiUpper(const QString& s) {
  QString out = s;
  for (QChar& c : out)
    if (c.unicode() >= 'a' && c.unicode() <= 'z') c = QChar(c.unicode() - 32);
  return out;
}

QString LibraryText(int index, DWORD mode) {
  char buffer[kFtListBufferSize];
  // The library's calling convention: the index travels in the pointer argument.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (FT_ListDevices(reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)), buffer,
                     FT_LIST_BY_INDEX | mode) != FT_OK)
    return {};
  buffer[kFtListBufferSize - 1] = 0;
  return FromAnsi(buffer, static_cast<int>(qstrlen(buffer)));
}

}  // namespace

TUSBDeviceInfo::TUSBDeviceInfo(QObject* owner) : QObject(owner) {}

void TUSBDeviceInfo::SetFilter(const QString& text) {
  FFilters.clear();
  QString rest = text;
  while (!rest.trimmed().isEmpty()) {
    const int semi = rest.indexOf(QLatin1Char(';'));
    if (semi < 0) {
      FFilters.append(rest.trimmed());
      break;
    }
    const QString term = rest.left(semi).trimmed();
    rest.remove(0, semi + 1);
    if (!term.isEmpty()) FFilters.append(term);
  }
}

QString TUSBDeviceInfo::GetFilter() const {
  QString out;
  for (const QString& f : FFilters) out += f + QLatin1Char(';');
  out.chop(1);
  return out;
}

int TUSBDeviceInfo::LibraryDeviceCount() {
  DWORD count = 0;
  if (FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK) return -1;
  return static_cast<int>(count);
}

QString TUSBDeviceInfo::LibrarySerialNumber(int index) {
  return LibraryText(index, FT_OPEN_BY_SERIAL_NUMBER);
}

QString TUSBDeviceInfo::LibraryDescription(int index) {
  return LibraryText(index, FT_OPEN_BY_DESCRIPTION);
}

bool TUSBDeviceInfo::Matches(const QString& subject) const {
  if (FFilters.isEmpty() || FilterType == usbftNone) return true;
  const QString s = AsciiUpper(subject);
  for (const QString& f : FFilters) {
    const QString t = AsciiUpper(f);
    switch (FilterType) {
      case usbftStartsWith:
        if (t.size() <= s.size() && s.left(t.size()) == t) return true;
        break;
      case usbftContains:
        if (s.contains(t)) return true;
        break;
      case usbftExactMatch:
        if (s == t) return true;
        break;
      case usbftNone:
        return true;
    }
  }
  return false;
}

void TUSBDeviceInfo::RefreshDeviceList() {
  FSerialNumbers.clear();
  FDescriptions.clear();
  const int n = LibraryDeviceCount();
  for (int i = 0; i < n; ++i) {
    const QString description = LibraryDescription(i);
    const QString serial = LibrarySerialNumber(i);
    // A FilterOn outside the enumeration compares with the description.
    if (Matches(FilterOn == usbfoSerialNum ? serial : description)) {
      FSerialNumbers.append(serial);
      FDescriptions.append(description);
    }
  }
}

int TUSBDeviceInfo::DeviceCount() {
  RefreshDeviceList();
  return static_cast<int>(FSerialNumbers.size());
}

QString TUSBDeviceInfo::DeviceSerial(int index) {
  RefreshDeviceList();
  if (index < 0 || index >= FSerialNumbers.size()) return {};
  return FSerialNumbers.at(index);
}

}  // namespace grendalux::usb
