#pragma once
// The program's settings: named values in one section of the user's settings file,
// stored as strings (integers as decimal strings).

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace grendalux {

class TRegistryStore {
 public:
  // The user's settings file (ConfigFilePath()), section "Tolvandrimeter".
  TRegistryStore();
  // Another file, for tests and tools.
  explicit TRegistryStore(const QString& filePath,
                          const QString& section = QStringLiteral("Tolvandrimeter"));
  ~TRegistryStore();
  TRegistryStore(const TRegistryStore&) = delete;
  TRegistryStore& operator=(const TRegistryStore&) = delete;

  [[nodiscard]] QString ReadString(const QString& name, const QString& defaultValue = {}) const;
  void WriteString(const QString& name, const QString& value);
  // The default when the value is missing or is not a whole number.
  [[nodiscard]] int ReadInteger(const QString& name, int defaultValue) const;
  void WriteInteger(const QString& name, int value);
  [[nodiscard]] bool Contains(const QString& name) const;
  void Remove(const QString& name);
  // Writes pending changes to disk; false when the file could not be written.
  bool Flush();

  [[nodiscard]] QString FilePath() const;

 private:
  std::unique_ptr<QSettings> FSettings;
  QString FSection;
};

}  // namespace grendalux
