/*
 * Runs a simulated meter behind a pseudo-terminal on a thread of its own. Start opens the terminal
 * pair and the stop eventfd before the thread begins; Run then loops in poll, feeds received bytes
 * to the meter, advances its clock and lets Flush move its output to the master side. The meter,
 * the pending output and the counters are shared with the getters under FLock. Stop wakes the loop
 * through the eventfd and joins it before closing a descriptor.
 */
#include "sim/SimMeterIIPty.h"
#include "sim/SimPty.h"

#include <cerrno>
#include <chrono>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace grendalux::sim {

namespace {

std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// A stream frame as the meter writes it: start character, then code 80.
bool IsStreamFrame(const std::string& out, std::size_t at) {
  // The bound is tested first, so the two characters after the start are not read past the end:
  // ":80" at 0 passes with size 3, since 2 < 3.
  return at + 2 < out.size() && (out[at] == ':' || out[at] == '>') && out[at + 1] == '8' &&
         out[at + 2] == '0';
}

}  // namespace

TSimMeterIIPty::TSimMeterIIPty(TSimMeterII::TFraming framing, std::uint32_t periodMs,
                               TSimProfile profile)
    : FFraming(framing), FMeter(framing, periodMs, profile) {}

TSimMeterIIPty::~TSimMeterIIPty() { Stop(); }

const char* TSimMeterIIPty::Serial() const {
  return FFraming == TSimMeterII::TFraming::Pro ? kProSerial : kCableSerial;
}

const char* TSimMeterIIPty::Description() const {
  return FFraming == TSimMeterII::TFraming::Pro ? kProDescription : kCableDescription;
}

QString TSimMeterIIPty::DeviceEntry() const {
  return QStringLiteral("%1|%2|%3")
      .arg(QLatin1String(Serial()), QLatin1String(Description()), FDevicePath);
}

bool TSimMeterIIPty::Start(QString* error) {
  if (Running()) return true;
  if (!OpenRawPty(&FMaster, &FSlave, &FDevicePath, error)) return false;
  FStopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  FThread = std::thread([this] { Run(); });
  return true;
}

void TSimMeterIIPty::Stop() {
  // Also joinable when Run has returned on its own after a poll error, so the thread is joined in
  // that case too.
  if (FThread.joinable()) {
    const std::uint64_t one = 1;
    while (::write(FStopFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    FThread.join();
  }
  // Closed only after the join, because Run uses FMaster and FStopFd outside the lock.
  if (FSlave >= 0) ::close(FSlave);
  if (FMaster >= 0) ::close(FMaster);
  if (FStopFd >= 0) ::close(FStopFd);
  FMaster = FSlave = FStopFd = -1;
}

void TSimMeterIIPty::SetFramesPerPeriod(int frames) {
  std::lock_guard<std::mutex> g(FLock);
  FMeter.SetFramesPerPeriod(frames);
  // Three frames give 12288 bytes; zero or a negative count is taken as one, giving 4096.
  FPendingLimit = 4096 * static_cast<std::size_t>(frames > 0 ? frames : 1);
}

bool TSimMeterIIPty::Streaming() const {
  std::lock_guard<std::mutex> g(FLock);
  return FMeter.Streaming();
}

int TSimMeterIIPty::Blades() const {
  std::lock_guard<std::mutex> g(FLock);
  return FMeter.Blades();
}

int TSimMeterIIPty::Tares() const {
  std::lock_guard<std::mutex> g(FLock);
  return FMeter.Tares();
}

std::uint64_t TSimMeterIIPty::FramesSent() const {
  std::lock_guard<std::mutex> g(FLock);
  return FFramesSent;
}

std::uint32_t TSimMeterIIPty::LineBaud() const {
  std::lock_guard<std::mutex> g(FLock);
  return FLineBaud;
}

void TSimMeterIIPty::Flush() {
  std::string fresh;
  std::uint8_t buffer[512];
  for (std::size_t n; (n = FMeter.Transmit(buffer, sizeof buffer)) > 0;)
    fresh.append(reinterpret_cast<const char*>(buffer), n);
  // The meter hands over whole frames. A line nobody reads does not store the past: once a
  // few frames wait, new ones are lost.
  if (!fresh.empty() && FPendingOut.size() < FPendingLimit) {
    for (std::size_t i = 0; i < fresh.size(); ++i)
      if (IsStreamFrame(fresh, i)) ++FFramesSent;
    // The limit is tested before appending, so a batch goes in whole: with 4095 bytes waiting
    // under a limit of 4096, 100 more still make 4195.
    FPendingOut += fresh;
  }
  while (!FPendingOut.empty()) {
    const ssize_t r = ::write(FMaster, FPendingOut.data(), FPendingOut.size());
    if (r > 0) {
      FPendingOut.erase(0, static_cast<std::size_t>(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    break;  // the terminal is full: the rest waits for room
  }
}

void TSimMeterIIPty::Run() {
  int wait;
  {
    std::lock_guard<std::mutex> g(FLock);
    wait = FMeter.Advance(NowMs());
  }
  for (;;) {
    short out;
    {
      std::lock_guard<std::mutex> g(FLock);
      // POLLOUT is asked for only while output waits; a writable terminal would otherwise end each
      // poll at once and the loop would spin.
      out = FPendingOut.empty() ? 0 : POLLOUT;
    }
    pollfd fds[2] = {{FStopFd, POLLIN, 0}, {FMaster, static_cast<short>(POLLIN | out), 0}};
    // With output waiting the loop comes round within 20 ms even if the terminal stays full;
    // otherwise it sleeps for as long as the meter's Advance said.
    const int r = ::poll(fds, 2, out ? 20 : wait);
    if (r < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) return;
    std::lock_guard<std::mutex> g(FLock);
    if (fds[1].revents & POLLIN) {
      char buffer[512];
      const ssize_t n = ::read(FMaster, buffer, sizeof buffer);
      if (n > 0) {
        // The meter's clock and bit rate are brought up to date before it sees the bytes, as the
        // client may have changed the rate since the last request.
        FMeter.Advance(NowMs());
        FLineBaud = PtyLineBaud(FMaster);
        FMeter.SetBaud(FLineBaud);
        FMeter.Receive(reinterpret_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(n));
      }
    }
    wait = FMeter.Advance(NowMs());
    Flush();
  }
}

}  // namespace grendalux::sim
