// libsecret, kept apart from Qt: GLib's headers and Qt's keywords do not mix.
#include "publish/SecretStore.h"

#include <libsecret/secret.h>

#include <cstdlib>

namespace grendalux::publish {
namespace {

// The schema is static because libsecret is handed a pointer to it. Its name and the two
// attributes identify a stored password: change any of them and passwords kept earlier are no
// longer found.
const SecretSchema* MqttSchema() {
  static const SecretSchema schema = {"org.quillonbergwerk.Grendalux.Mqtt",
                                      SECRET_SCHEMA_NONE,
                                      {{"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// Holds no state: the session bus is looked for again on each call. libsecret's errors are freed
// here and reach the caller only as nullopt or false.
class TDesktopSecretStore : public ISecretStore {
 public:
  [[nodiscard]] bool Available() const override {
    // Without a session bus GLib would try to start one; there is no store to reach.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus && *bus;
  }

  std::optional<std::string> Lookup(const std::string& host, const std::string& user) override {
    if (!Available()) return std::nullopt;
    GError* error = nullptr;
    // Waits for the secret service on the calling thread. The attribute list must end with a null
    // pointer. No match and a failure both return null, so the caller cannot tell them apart.
    gchar* found = secret_password_lookup_sync(MqttSchema(), nullptr, &error, "host", host.c_str(),
                                               "user", user.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!found) return std::nullopt;
    // Copied first, since the buffer belongs to libsecret and has to go back through its own free
    // function.
    std::string password(found);
    secret_password_free(found);
    return password;
  }

  bool Store(const std::string& host, const std::string& user,
             const std::string& password) override {
    if (!Available()) return false;
    GError* error = nullptr;
    gboolean ok = FALSE;
    if (password.empty()) {
      secret_password_clear_sync(MqttSchema(), nullptr, &error, "host", host.c_str(), "user",
                                 user.c_str(), nullptr);
      // The clear call also returns FALSE when nothing matched, so success is judged by the error
      // alone: forgetting a password that was never stored gives true.
      ok = error == nullptr;
    } else {
      // The label is what a keyring manager displays; lookups go by host and user.
      const std::string label = "Grendalux MQTT password for " + user + "@" + host;
      ok = secret_password_store_sync(MqttSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                      password.c_str(), nullptr, &error, "host", host.c_str(),
                                      "user", user.c_str(), nullptr);
    }
    if (error) g_error_free(error);
    return ok != FALSE;
  }
};

}  // namespace

// Gives a store even without a session bus; Available then tells the caller that nothing will be
// kept.
std::unique_ptr<ISecretStore> DesktopSecretStore() {
  return std::make_unique<TDesktopSecretStore>();
}

}  // namespace grendalux::publish
