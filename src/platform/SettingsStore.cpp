/*
 * Every access by name joins section and name into one key, as "section/name", and goes to a
 * single INI-format QSettings object. That object may hold changes in memory until Flush or the
 * destructor syncs them.
 */
#include "platform/SettingsStore.h"

#include "platform/AppPaths.h"

#include <QSettings>

namespace grendalux {

TRegistryStore::TRegistryStore() : TRegistryStore(ConfigFilePath()) {}

TRegistryStore::TRegistryStore(const QString& filePath, const QString& section)
    : FSettings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)), FSection(section) {}

// Pending changes are written here at the latest, but the outcome is not looked at; Flush is the
// call that reports it.
TRegistryStore::~TRegistryStore() { FSettings->sync(); }

QString TRegistryStore::ReadString(const QString& name, const QString& defaultValue) const {
  const QVariant v = FSettings->value(FSection + QLatin1Char('/') + name);
  // An invalid value means the key is missing, so a stored text is never swapped for the default.
  return v.isValid() ? v.toString() : defaultValue;
}

void TRegistryStore::WriteString(const QString& name, const QString& value) {
  FSettings->setValue(FSection + QLatin1Char('/') + name, value);
}

int TRegistryStore::ReadInteger(const QString& name, int defaultValue) const {
  bool ok = false;
  // A missing name reads as empty text, which fails to parse just as "12x" does; " 42 " gives 42.
  const int v = ReadString(name).trimmed().toInt(&ok, 10);
  return ok ? v : defaultValue;
}

void TRegistryStore::WriteInteger(const QString& name, int value) {
  WriteString(name, QString::number(value));
}

bool TRegistryStore::Contains(const QString& name) const {
  return FSettings->contains(FSection + QLatin1Char('/') + name);
}

void TRegistryStore::Remove(const QString& name) {
  FSettings->remove(FSection + QLatin1Char('/') + name);
}

bool TRegistryStore::Flush() {
  FSettings->sync();
  return FSettings->status() == QSettings::NoError;
}

QString TRegistryStore::FilePath() const { return FSettings->fileName(); }

}  // namespace grendalux
