#pragma once
// A broker of the test's own (Debian's mosquitto on a free port of 127.0.0.1, with a
// configuration written by the test) and a subscriber through libmosquitto.

#include "support/ChildProcess.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <mosquitto.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace grendalux::testing {

inline const QString kBroker = QStringLiteral("/usr/sbin/mosquitto");

inline int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  ::close(fd);
  return bound ? ntohs(a.sin_port) : 0;
}

inline bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A broker of our own; with a login, only that user may connect.
class TBroker {
 public:
  explicit TBroker(const char* user = nullptr, const char* password = nullptr) : FPort(FreePort()) {
    // Started as root, the broker would become the user `mosquitto`, who may not read the
    // files here.
    QString conf = QStringLiteral("listener %1 127.0.0.1\npersistence false\nuser %2\n")
                       .arg(FPort)
                       .arg(QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name));
    if (user) {
      const QString file = FDir.filePath(QStringLiteral("passwords"));
      TChildProcess passwd(QStringLiteral("/usr/bin/mosquitto_passwd"),
                           {"-b", "-c", file, user, password});
      EXPECT_TRUE(passwd.WaitForFinished(10000) && passwd.ExitCode() == 0)
          << passwd.Err().constData();
      conf += QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(file);
    } else {
      conf += QStringLiteral("allow_anonymous true\n");
    }
    QFile f(FDir.filePath(QStringLiteral("broker.conf")));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conf.toUtf8());
    f.close();
    Start();
  }
  void Start() {
    FProcess = std::make_unique<TChildProcess>(
        kBroker, QStringList{"-c", FDir.filePath(QStringLiteral("broker.conf"))});
    for (int i = 0; i < 200 && !Accepts(FPort); ++i) FProcess->Collect(25);
    ASSERT_TRUE(Accepts(FPort)) << FProcess->Err().constData();
  }
  void Stop() {
    FProcess->Terminate();
    ASSERT_TRUE(FProcess->WaitForFinished(10000));
  }
  [[nodiscard]] int Port() const { return FPort; }
  [[nodiscard]] QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }

 private:
  QTemporaryDir FDir;
  int FPort;
  std::unique_ptr<TChildProcess> FProcess;
};

struct TMessage {
  std::string Topic;
  std::string Payload;
  bool Retained = false;
};

// A subscriber to `filter` on its own network thread; it subscribes again after each
// reconnection (the broker keeps no sessions).
class TSubscriber {
 public:
  TSubscriber(int port, std::string filter, const char* user = nullptr,
              const char* password = nullptr)
      : FFilter(std::move(filter)) {
    mosquitto_lib_init();
    FMosq = mosquitto_new(nullptr, true, this);
    if (user) mosquitto_username_pw_set(FMosq, user, password);
    mosquitto_reconnect_delay_set(FMosq, 1, 1, false);
    mosquitto_connect_callback_set(FMosq, [](mosquitto* m, void* self, int rc) {
      auto* s = static_cast<TSubscriber*>(self);
      if (rc == 0) mosquitto_subscribe(m, nullptr, s->FFilter.c_str(), 0);
    });
    mosquitto_subscribe_callback_set(FMosq, [](mosquitto*, void* self, int, int, const int*) {
      auto* s = static_cast<TSubscriber*>(self);
      std::lock_guard lock(s->FMutex);
      ++s->FSubscriptions;
      s->FChanged.notify_all();
    });
    mosquitto_message_callback_set(FMosq, [](mosquitto*, void* self, const mosquitto_message* m) {
      auto* s = static_cast<TSubscriber*>(self);
      std::lock_guard lock(s->FMutex);
      s->FMessages.push_back({m->topic,
                              std::string(static_cast<const char*>(m->payload),
                                          static_cast<std::size_t>(m->payloadlen)),
                              m->retain});
      s->FChanged.notify_all();
    });
    EXPECT_EQ(mosquitto_connect(FMosq, "127.0.0.1", port, 30), MOSQ_ERR_SUCCESS);
    mosquitto_loop_start(FMosq);
    EXPECT_TRUE(WaitFor([this] { return FSubscriptions > 0; }));
  }
  ~TSubscriber() {
    mosquitto_disconnect(FMosq);
    mosquitto_loop_stop(FMosq, false);
    mosquitto_destroy(FMosq);
  }
  TSubscriber(const TSubscriber&) = delete;
  TSubscriber& operator=(const TSubscriber&) = delete;

  // Waits (at most 20 s) until `done` holds; it is called with the lock held.
  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, std::chrono::seconds(20), done);
  }
  [[nodiscard]] std::vector<TMessage> Messages() {
    std::lock_guard lock(FMutex);
    return FMessages;
  }
  // Messages on `topic` so far (for waits that must keep an event loop running).
  [[nodiscard]] std::size_t Received(const std::string& topic) {
    std::lock_guard lock(FMutex);
    return Count(topic);
  }
  // Count and LastOn are for the conditions of WaitFor, which hold the lock.
  [[nodiscard]] std::size_t Count(const std::string& topic) const {
    std::size_t n = 0;
    for (const TMessage& m : FMessages) n += m.Topic == topic;
    return n;
  }
  // The payload of the last message on `topic` from its second character (past "{").
  [[nodiscard]] std::string LastOn(const std::string& topic) const {
    for (auto it = FMessages.rbegin(); it != FMessages.rend(); ++it)
      if (it->Topic == topic) return it->Payload.substr(1);
    return {};
  }

 private:
  std::string FFilter;
  mosquitto* FMosq = nullptr;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<TMessage> FMessages;
  int FSubscriptions = 0;
};

}  // namespace grendalux::testing
