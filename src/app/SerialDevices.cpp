/*
 * Lists the serial ports, tests each one by opening it, and ties those present to COM numbers 1 to
 * 16 kept in a settings section. A scan runs in one direction: paths are listed and probed, the
 * saved numbers are loaded, the present paths are matched against them, and the section is written
 * back only if the matching changed it. The extra paths are shared by the whole process behind a
 * mutex, so one thread may add a path while another scans.
 */
#include "app/SerialDevices.h"

#include "platform/SettingsStore.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>
#include <set>

namespace grendalux {
namespace {

constexpr int kMaxNumber = 16;

// A static inside a function is built on its first call, so lock and list are ready however early
// a path is added.
QMutex& ExtraLock() {
  static QMutex lock;
  return lock;
}

QStringList& ExtraList() {
  static QStringList list;
  return list;
}

}  // namespace

void AddExtraComDevice(const QString& path) {
  QMutexLocker lock(&ExtraLock());
  if (!path.isEmpty() && !ExtraList().contains(path)) ExtraList().append(path);
}

QStringList ExtraComDevices() {
  // The copy is made under the lock, so the caller can walk its list without holding it.
  QMutexLocker lock(&ExtraLock());
  return ExtraList();
}

TSystemSerialDevices::TSystemSerialDevices()
    : FEnvPorts(qEnvironmentVariable("GRENDALUX_COM_PORTS")) {}

QStringList TSystemSerialDevices::Devices() {
  QStringList paths;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    paths.append(info.systemLocation());
  }
  for (const QString& p : FEnvPorts.split(QLatin1Char(':'), Qt::SkipEmptyParts)) paths.append(p);
  paths.append(ExtraComDevices());
  // A port named in the environment may also be found by the system; the first mention stays, so
  // it is probed once.
  paths.removeDuplicates();
  return paths;
}

TPortProbe TSystemSerialDevices::Probe(const QString& path) {
  QSerialPort port;
  port.setPortName(path);
  if (port.open(QIODevice::ReadWrite)) {
    port.close();
    return TPortProbe::ppAvailable;
  }
  // Qt reports both "access denied" and "busy" (another program has it) as PermissionError.
  return port.error() == QSerialPort::PermissionError ? TPortProbe::ppHeld : TPortProbe::ppAbsent;
}

std::map<int, QString> AssignComNumbers(const QStringList& present, std::map<int, QString>& saved) {
  QStringList sorted = present;
  sorted.removeDuplicates();
  std::sort(sorted.begin(), sorted.end());

  std::map<int, QString> result;
  std::set<QString> numbered;
  // The map runs in ascending order, so a path saved under two numbers gets the lower one.
  for (const auto& [number, path] : saved) {
    if (number >= 1 && number <= kMaxNumber && sorted.contains(path) && !numbered.count(path)) {
      result[number] = path;
      numbered.insert(path);
    }
  }
  for (const QString& path : sorted) {
    if (numbered.count(path)) continue;
    int chosen = 0;
    // A number nobody has had yet ...
    for (int n = 1; n <= kMaxNumber && chosen == 0; ++n) {
      if (!saved.count(n)) chosen = n;
    }
    // ... or, when all are taken, one whose device is not here.
    for (int n = 1; n <= kMaxNumber && chosen == 0; ++n) {
      // If 1 to 16 are all saved and only the device of 3 is missing, the newcomer gets 3 and
      // replaces the saved path there.
      if (!result.count(n)) chosen = n;
    }
    if (chosen == 0) continue;
    saved[chosen] = path;
    result[chosen] = path;
    numbered.insert(path);
  }
  return result;
}

std::map<int, QString> LoadComNumbers(const TRegistryStore& store) {
  std::map<int, QString> numbers;
  std::set<QString> seen;
  for (int n = 1; n <= kMaxNumber; ++n) {
    const QString path = store.ReadString(QStringLiteral("COM%1").arg(n));
    // A path listed twice (edited by hand) keeps its lowest number.
    if (!path.isEmpty() && seen.insert(path).second) numbers[n] = path;
  }
  return numbers;
}

void SaveComNumbers(TRegistryStore& store, const std::map<int, QString>& numbers) {
  for (int n = 1; n <= kMaxNumber; ++n) {
    const auto it = numbers.find(n);
    if (it != numbers.end()) {
      // Numbers missing from the map are removed from the store below, so an old entry cannot
      // return at the next load.
      store.WriteString(QStringLiteral("COM%1").arg(n), it->second);
    } else if (store.Contains(QStringLiteral("COM%1").arg(n))) {
      store.Remove(QStringLiteral("COM%1").arg(n));
    }
  }
}

TPortScanResult ScanComPorts(ISerialDeviceSource& devices, const QString& settingsFile) {
  TPortScanResult result;
  // Only devices that exist take a number: those that open and those another program holds.
  QStringList present;
  for (const QString& path : devices.Devices()) {
    const TPortProbe probe = devices.Probe(path);
    if (probe == TPortProbe::ppAbsent) continue;
    result.Probes[path] = probe;
    present.append(path);
  }
  TRegistryStore store(settingsFile, QLatin1String(kComPortsSection));
  std::map<int, QString> saved = LoadComNumbers(store);
  const std::map<int, QString> before = saved;
  result.Numbers = AssignComNumbers(present, saved);
  if (saved != before) {
    SaveComNumbers(store, saved);
    store.Flush();
  }
  return result;
}

}  // namespace grendalux
