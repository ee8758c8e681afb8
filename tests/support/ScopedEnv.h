#pragma once
// TScopedEnv: environment variables set (or unset) for one scope. Each variable gets back
// the value it had before, or is unset again if it had none, when the scope ends, even when
// an assertion leaves the test early.

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace grendalux::testing {

class TScopedEnv {
 public:
  TScopedEnv() = default;
  TScopedEnv(const char* name, const QByteArray& value) { Set(name, value); }
  TScopedEnv(const char* name, const QString& value) { Set(name, value); }
  TScopedEnv(const char* name, const char* value) { Set(name, value); }
  ~TScopedEnv() { Restore(); }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

  void Set(const char* name, const char* value) {
    Save(name);
    ::setenv(name, value, 1);
  }
  void Set(const char* name, const QByteArray& value) { Set(name, value.constData()); }
  void Set(const char* name, const QString& value) { Set(name, value.toLocal8Bit()); }
  void Unset(const char* name) {
    Save(name);
    ::unsetenv(name);
  }
  // Gives every variable back its value now, before the scope ends.
  void Restore() {
    // In reverse, so a variable changed twice ends with its first value.
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
    FSaved.clear();
  }

 private:
  void Save(const char* name) {
    const char* old = std::getenv(name);
    FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

}  // namespace grendalux::testing
