#pragma once
// Where the MQTT password is kept: the desktop's secret store (through libsecret), never the
// settings file. Behind an interface so the window's tests need no keyring.

#include <memory>
#include <optional>
#include <string>

namespace grendalux::publish {

class ISecretStore {
 public:
  virtual ~ISecretStore() = default;
  // False without a secret store to talk to (no desktop session bus): nothing is kept.
  [[nodiscard]] virtual bool Available() const = 0;
  // The password kept for `user` at `host`, if any.
  [[nodiscard]] virtual std::optional<std::string> Lookup(const std::string& host,
                                                          const std::string& user) = 0;
  // Keeps (or with an empty password forgets) it; false when the store refused.
  virtual bool Store(const std::string& host, const std::string& user,
                     const std::string& password) = 0;
};

// The desktop's secret store through libsecret; not available without a session bus.
[[nodiscard]] std::unique_ptr<ISecretStore> DesktopSecretStore();

}  // namespace grendalux::publish
