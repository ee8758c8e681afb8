#pragma once
// TUSBDeviceInfo: which FTDI devices are attached, filtered by description or serial number.
// Nothing is cached: every query enumerates the devices afresh.

#include <QObject>
#include <QString>
#include <QStringList>

namespace grendalux::usb {

enum TUSBFilterTypes { usbftNone, usbftStartsWith, usbftContains, usbftExactMatch };
enum TUSBFilterOn { usbfoDesc, usbfoSerialNum };

class TUSBDeviceInfo : public QObject {
 public:
  explicit TUSBDeviceInfo(QObject* owner = nullptr);

  void SetFilter(const QString& text);
  [[nodiscard]] QString GetFilter() const;
  [[nodiscard]] const QStringList& Filters() const { return FFilters; }
  TUSBFilterTypes FilterType = usbftNone;
  TUSBFilterOn FilterOn = usbfoDesc;

  // The raw listing.
  [[nodiscard]] static int LibraryDeviceCount();
  [[nodiscard]] static QString LibrarySerialNumber(int index);
  [[nodiscard]] static QString LibraryDescription(int index);

  void RefreshDeviceList();
  [[nodiscard]] int DeviceCount();
  [[nodiscard]] QString DeviceSerial(int index);

  // Matching devices at the last refresh, in listing order.
  [[nodiscard]] const QStringList& SerialNumbers() const { return FSerialNumbers; }
  [[nodiscard]] const QStringList& Descriptions() const { return FDescriptions; }

 private:
  [[nodiscard]] bool Matches(const QString& subject) const;

  QStringList FFilters;
  QStringList FSerialNumbers;
  QStringList FDescriptions;
};

}  // namespace grendalux::usb
