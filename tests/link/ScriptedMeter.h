#pragma once
// A second-generation meter played by the test on a pseudo-terminal declared as a USB
// adapter: it logs every request frame it receives (with its time and the line's bit rate)
// and answers through a script run on its own thread.

#include "sim/SimMeterII.h"
#include "sim/SimMeterIIPty.h"
#include "sim/SimPty.h"
#include "support/ScopedEnv.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace grendalux::testing {

class TScriptedMeter {
 public:
  struct TRequest {
    std::string Body;  // between the start character and the carriage return
    char Start = 0;
    std::uint32_t Baud = 0;
    std::int64_t AtMs = 0;  // since the meter started
  };
  // Called on the meter's thread for each request; answers with Send.
  using TScript = std::function<void(TScriptedMeter& meter, const TRequest& request)>;

  explicit TScriptedMeter(const std::string& serial = "QPRO0001",
                          const std::string& description = "Tolvandrimeter Pro") {
    QString name;
    if (!sim::OpenRawPty(&FMaster, &FSlave, &name, nullptr)) return;
    FStopFd = eventfd(0, EFD_NONBLOCK);
    FEnv.Set("GRENDALUX_USB_DEVICES",
             (serial + "|" + description + "|" + name.toStdString()).c_str());
    FClock.start();
    FThread = std::thread([this] { Run(); });
  }
  ~TScriptedMeter() {
    if (FThread.joinable()) {
      const std::uint64_t one = 1;
      // An eventfd takes an 8-byte write unless its counter would overflow.
      [[maybe_unused]] const ssize_t written = ::write(FStopFd, &one, sizeof one);
      FThread.join();
    }
    if (FSlave >= 0) ::close(FSlave);
    if (FMaster >= 0) ::close(FMaster);
    if (FStopFd >= 0) ::close(FStopFd);
  }
  TScriptedMeter(const TScriptedMeter&) = delete;
  TScriptedMeter& operator=(const TScriptedMeter&) = delete;

  [[nodiscard]] bool Valid() const { return FMaster >= 0; }

  // Set before the first request arrives.
  void SetScript(TScript script) {
    std::lock_guard<std::mutex> g(FLock);
    FScript = std::move(script);
  }

  // Writes a whole frame: start, code, payload, checksum (wrong when asked), carriage return.
  void Send(char start, int code, const std::string& payload, bool badChecksum = false) {
    std::string f = sim::TSimMeterII::Frame(start, code, payload);
    if (badChecksum) f[f.size() - 2] = f[f.size() - 2] == '0' ? '1' : '0';
    SendRaw(f);
  }
  // Writes all the bytes, as a meter does: when the terminal is full it waits for the link to
  // read (the link reads only what its buffer holds and hands each packet to the main thread,
  // so a writer on the main thread, or one nobody pumps for, never finishes). Gives up, false,
  // on a write error, after `timeoutMs` without progress, or once Abandon was called.
  bool SendRaw(const std::string& bytes, int timeoutMs = 30000) {
    std::size_t done = 0;
    QElapsedTimer idle;
    idle.start();
    while (done < bytes.size()) {
      if (FAbandon.load() || idle.elapsed() > timeoutMs) return false;
      const ssize_t r = ::write(FMaster, bytes.data() + done, bytes.size() - done);
      if (r > 0) {
        done += static_cast<std::size_t>(r);
        idle.restart();
      } else if (r < 0 && errno == EAGAIN) {
        pollfd out{FMaster, POLLOUT, 0};
        (void)::poll(&out, 1, 20);  // short, so Abandon is seen
      } else if (r < 0 && errno != EINTR) {
        return false;
      }
    }
    std::lock_guard<std::mutex> g(FLock);
    FSentAtMs.push_back(FClock.elapsed());
    return true;
  }
  // Makes a SendRaw running on another thread give up, so it can be joined.
  void Abandon() { FAbandon = true; }
  [[nodiscard]] std::int64_t NowMs() const { return FClock.elapsed(); }

  [[nodiscard]] std::vector<TRequest> Requests() const {
    std::lock_guard<std::mutex> g(FLock);
    return FRequests;
  }
  // When each Send finished, since the meter started.
  [[nodiscard]] std::vector<std::int64_t> SentAtMs() const {
    std::lock_guard<std::mutex> g(FLock);
    return FSentAtMs;
  }
  [[nodiscard]] std::string RawReceived() const {
    std::lock_guard<std::mutex> g(FLock);
    return FRaw;
  }

 private:
  void Run() {
    std::string line;
    bool inFrame = false;
    char start = 0;
    for (;;) {
      pollfd fds[2] = {{FStopFd, POLLIN, 0}, {FMaster, POLLIN, 0}};
      if (::poll(fds, 2, 50) < 0 && errno != EINTR) return;
      if (fds[0].revents & POLLIN) return;
      if (!(fds[1].revents & POLLIN)) continue;
      char buffer[256];
      const ssize_t n = ::read(FMaster, buffer, sizeof buffer);
      if (n <= 0) continue;
      const std::uint32_t baud = sim::PtyLineBaud(FMaster);
      {
        std::lock_guard<std::mutex> g(FLock);
        FRaw.append(buffer, static_cast<std::size_t>(n));
      }
      for (ssize_t i = 0; i < n; ++i) {
        const char c = buffer[i];
        if (c == ':' || c == '<') {
          inFrame = true;
          start = c;
          line.clear();
        } else if (c == '\r' && inFrame) {
          inFrame = false;
          TRequest request{line, start, baud, FClock.elapsed()};
          TScript script;
          {
            std::lock_guard<std::mutex> g(FLock);
            FRequests.push_back(request);
            script = FScript;
          }
          if (script) script(*this, request);
        } else if (inFrame) {
          line.push_back(c);
        }
      }
    }
  }

  int FMaster = -1;
  int FSlave = -1;
  int FStopFd = -1;
  std::atomic<bool> FAbandon{false};
  QElapsedTimer FClock;
  mutable std::mutex FLock;
  TScript FScript;
  std::vector<TRequest> FRequests;
  std::string FRaw;
  std::vector<std::int64_t> FSentAtMs;
  std::thread FThread;
  TScopedEnv FEnv;  // the meter declared as an adapter while it exists
};

}  // namespace grendalux::testing
