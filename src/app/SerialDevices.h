#pragma once
// The serial devices behind the COM numbers of the Port menu. A device gets a number from
// 1 to 16 the first time it is seen and keeps it in the settings, so a number names the
// same adapter from one start to the next.

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace grendalux {

class TRegistryStore;

enum class TPortProbe {
  ppAvailable,  // opened and closed again
  ppHeld,       // present, but another program holds it or access is denied
  ppAbsent,     // cannot be opened for another reason
};

class ISerialDeviceSource {
 public:
  virtual ~ISerialDeviceSource() = default;
  // Device paths present now (for example /dev/ttyUSB0), in any order.
  virtual QStringList Devices() = 0;
  // The availability test: open the port and close it again.
  virtual TPortProbe Probe(const QString& path) = 0;
};

// The machine's serial ports (QSerialPortInfo), the paths in GRENDALUX_COM_PORTS
// (separated by ':') and the paths given to AddExtraComDevice.
class TSystemSerialDevices : public ISerialDeviceSource {
 public:
  // The environment is read here, on the creating thread; the scan may run on another.
  TSystemSerialDevices();
  QStringList Devices() override;
  TPortProbe Probe(const QString& path) override;

 private:
  QString FEnvPorts;
};

// Offers one more device path in the Port menus built after this call (the demo meter's
// pseudo-terminal, for instance).
void AddExtraComDevice(const QString& path);
[[nodiscard]] QStringList ExtraComDevices();

// Settings section holding the number of each device: value "COM<n>" = device path.
inline constexpr const char kComPortsSection[] = "ComPorts";

// Numbers the devices present: saved numbers are kept; a new device takes the lowest number
// no saved device holds, or else the lowest number whose device is not present. Devices
// beyond 16 get no number. Returns number -> path; `saved` is updated in place.
std::map<int, QString> AssignComNumbers(const QStringList& present, std::map<int, QString>& saved);

std::map<int, QString> LoadComNumbers(const TRegistryStore& store);

// What the Port menu's COM items are made of: the numbered devices and how each answered
// the availability test.
struct TPortScanResult {
  std::map<int, QString> Numbers;        // number -> device path
  std::map<QString, TPortProbe> Probes;  // device path -> answer
};

// Lists the devices once, tests each, numbers those present and stores new numbers in the
// settings file. Slow (each test opens a port, new numbers are written to disk), so the
// window runs it on a worker thread.
TPortScanResult ScanComPorts(ISerialDeviceSource& devices, const QString& settingsFile);
void SaveComNumbers(TRegistryStore& store, const std::map<int, QString>& numbers);

}  // namespace grendalux
