#include "publish/MqttPublisher.h"

#include "publish/ReadingStream.h"

#include <arpa/inet.h>
#include <mosquitto.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <utility>

namespace grendalux::publish {
namespace {

// Readings waiting for the publisher's thread; at the Pro meter's rate this is a minute.
constexpr std::size_t kQueueLimit = 256;
// Readings handed to libmosquitto and not yet on the wire (a slow broker or network): past
// this, new ones are dropped rather than piling up in the library's queue.
constexpr std::uint64_t kInFlightLimit = 1024;
constexpr int kKeepAliveSeconds = 30;
// Reconnection attempts 1, 2, 4, 8, 8... seconds apart.
constexpr unsigned kReconnectFirstSeconds = 1;
constexpr unsigned kReconnectMaxSeconds = 8;
// How long Stop waits for queued readings to reach the wire.
constexpr auto kFlushWait = std::chrono::seconds(1);
// CONNACK codes of MQTT 3.1.1: bad user name or password, not authorised.
constexpr int kConnackBadLogin = 4;
constexpr int kConnackNotAuthorised = 5;

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string TopicPrefix(const std::string& prefix) {
  std::size_t b = 0;
  std::size_t e = prefix.size();
  while (b < e && (IsBlank(prefix[b]) || prefix[b] == '/')) ++b;
  while (e > b && (IsBlank(prefix[e - 1]) || prefix[e - 1] == '/')) --e;
  std::string out = prefix.substr(b, e - b);
  // Wildcards may not appear in a topic that is published to.
  for (char& c : out)
    if (c == '+' || c == '#') c = '_';
  return out.empty() ? std::string("grendalux") : out;
}

std::string TopicLevel(const std::string& meter) {
  std::string text = meter;
  if (text.rfind("/dev/", 0) == 0) text.erase(0, 5);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '+' || c == '#' || c == '/') {
      out += '_';
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      out += c;
    }
  }
  return out.empty() ? std::string("meter") : out;
}

std::string TopicPrefixProblem(const std::string& prefix, const std::string& meter) {
  if (prefix.find_first_of("+#") != std::string::npos)
    return "the topic prefix may not hold the wildcards + and #";
  // Blanks at either end are trimmed; anything inside would reach the broker.
  const std::string trimmed = TopicPrefix(prefix);
  for (const char c : trimmed) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return "the topic prefix may not hold control characters";
  }
  if (trimmed.front() == '$')
    return "the topic prefix may not start with $ (the broker's own topics)";
  // The longest topic published: PREFIX/METER/readings.
  constexpr std::size_t kMaxTopic = 65535;
  if (trimmed.size() + 1 + TopicLevel(meter).size() + std::strlen("/readings") > kMaxTopic)
    return "the topic prefix is too long (a topic has at most 65535 bytes)";
  return {};
}

std::optional<std::pair<std::string, int>> SplitHostPort(const std::string& text, int defaultPort) {
  std::string host = text;
  std::string port;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string::npos) return std::nullopt;
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return std::nullopt;
      port = host.substr(close + 2);
    }
    host = host.substr(1, close - 1);
  } else if (const std::size_t colon = host.rfind(':');
             colon != std::string::npos && host.find(':') == colon) {
    port = host.substr(colon + 1);
    host.erase(colon);
  } else if (colon != std::string::npos) {
    // Several colons: a bare IPv6 address, or a mistyped "HOST:PORT:..." that no name
    // lookup should be asked about.
    in6_addr address{};
    if (::inet_pton(AF_INET6, host.c_str(), &address) != 1) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  int number = defaultPort;
  if (!port.empty() || text.back() == ':') {
    const auto res = std::from_chars(port.data(), port.data() + port.size(), number);
    if (port.empty() || res.ec != std::errc() || res.ptr != port.data() + port.size())
      return std::nullopt;
  }
  if (number < 1 || number > 65535) return std::nullopt;
  return std::make_pair(host, number);
}

std::string MqttStatusText(const TMqttStatus& status) {
  std::string text = "MQTT: ";
  switch (status.State) {
    case TMqttState::Connecting:
      text += "connecting";
      break;
    case TMqttState::Connected:
      text += "connected";
      break;
    case TMqttState::Reconnecting:
      text += "reconnecting";
      break;
    case TMqttState::Refused:
      text += status.Detail;
      break;
    case TMqttState::Stopped:
      text += "off";
      break;
  }
  if (status.Dropped > 0) text += ", " + std::to_string(status.Dropped) + " dropped";
  return text;
}

TMqttPublisher::TMqttPublisher(TMqttSettings settings, const std::string& meter, bool pro)
    : FSettings(std::move(settings)),
      FBase(TopicPrefix(FSettings.Prefix) + '/' + TopicLevel(meter)),
      FPro(pro) {}

TMqttPublisher::~TMqttPublisher() {
  Stop();
  if (FMosq) mosquitto_destroy(FMosq);
}

void TMqttPublisher::Start() {
  if (FMosq) return;
  InitLibrary();
  FMosq =
      mosquitto_new(FSettings.ClientId.empty() ? nullptr : FSettings.ClientId.c_str(), true, this);
  {
    std::lock_guard lock(FMutex);
    FStatus.State = TMqttState::Connecting;
  }
  if (!FMosq) {
    std::lock_guard lock(FMutex);
    FStatus.State = TMqttState::Refused;
    FStatus.Detail = "the MQTT client could not be made";
    return;
  }
  mosquitto_connect_callback_set(FMosq, [](mosquitto*, void* self, int rc) {
    static_cast<TMqttPublisher*>(self)->OnConnect(rc);
  });
  mosquitto_disconnect_callback_set(FMosq, [](mosquitto*, void* self, int rc) {
    static_cast<TMqttPublisher*>(self)->OnDisconnect(rc);
  });
  mosquitto_publish_callback_set(
      FMosq, [](mosquitto*, void* self, int) { static_cast<TMqttPublisher*>(self)->OnPublish(); });
  mosquitto_reconnect_delay_set(FMosq, kReconnectFirstSeconds, kReconnectMaxSeconds, true);
  if (!FSettings.User.empty())
    mosquitto_username_pw_set(FMosq, FSettings.User.c_str(),
                              FSettings.Password.empty() ? nullptr : FSettings.Password.c_str());
  // A stand that vanishes without leaving says so to whoever watches its status.
  static constexpr char kGone[] = "offline";
  const std::string status = StatusTopic();
  mosquitto_will_set(FMosq, status.c_str(), sizeof kGone - 1, kGone, 0, true);
  if (FSettings.Tls) {
    const int rc = mosquitto_tls_set(
        FMosq, FSettings.CaFile.empty() ? nullptr : FSettings.CaFile.c_str(),
        FSettings.CaFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      std::lock_guard lock(FMutex);
      FStatus.State = TMqttState::Refused;
      FStatus.Detail = "the CA file " + FSettings.CaFile + " cannot be read";
      return;
    }
  }
  mosquitto_loop_start(FMosq);
  FThread = std::thread([this] { Run(); });
}

void TMqttPublisher::Stop() {
  {
    std::lock_guard lock(FMutex);
    if (FStopping) return;
    FStopping = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
  std::lock_guard lock(FMutex);
  FStatus.State = TMqttState::Stopped;
}

void TMqttPublisher::Publish(const TSample& sample, std::int64_t utcMs) {
  {
    std::lock_guard lock(FMutex);
    const bool accepting =
        FStatus.State == TMqttState::Connecting || FStatus.State == TMqttState::Connected;
    if (FStopping || !accepting || FQueue.size() >= kQueueLimit || FInFlight >= kInFlightLimit) {
      ++FStatus.Dropped;
      return;
    }
    FQueue.push_back({sample, utcMs});
  }
  FWake.notify_one();
}

void TMqttPublisher::SetLinkState(const std::string& text) {
  {
    std::lock_guard lock(FMutex);
    // The passing states without a text (a link stopping) would blank the status.
    if (text.empty() || text == FLinkState) return;
    FLinkState = text;
    FLinkStateSent = false;
  }
  FWake.notify_one();
}

TMqttStatus TMqttPublisher::Status() const {
  std::lock_guard lock(FMutex);
  return FStatus;
}

void TMqttPublisher::Run() {
  // The lookup and the connection's start happen here, never on the caller's thread.
  const int rc =
      mosquitto_connect_async(FMosq, FSettings.Host.c_str(), FSettings.Port, kKeepAliveSeconds);
  if (rc != MOSQ_ERR_SUCCESS) {
    // The network thread keeps trying with back-off.
    std::lock_guard lock(FMutex);
    if (FStatus.State == TMqttState::Connecting) FStatus.State = TMqttState::Reconnecting;
    FStatus.Detail = rc == MOSQ_ERR_EAI     ? "the broker's name cannot be looked up"
                     : rc == MOSQ_ERR_ERRNO ? "the broker cannot be reached"
                                            : mosquitto_strerror(rc);
  }
  TReadingLines lines(TStreamFormat::Jsonl, TStreamSource{{}, {}, FPro});
  std::unique_lock lock(FMutex);
  for (;;) {
    FWake.wait(lock, [this] {
      return FStopping || !FQueue.empty() ||
             (!FLinkStateSent && FStatus.State == TMqttState::Connected);
    });
    if (FStopping) break;
    lock.unlock();
    Flush(lines);
    lock.lock();
  }
  // Last readings out, then a clean goodbye.
  const bool connected = FStatus.State == TMqttState::Connected;
  lock.unlock();
  if (connected) {
    Flush(lines);
    lock.lock();
    FWake.wait_for(lock, kFlushWait, [this] { return FInFlight == 0; });
    lock.unlock();
  }
  DropQueued();
  mosquitto_disconnect(FMosq);
  // Not connected, the network thread may be inside a connection attempt that could take
  // the system's whole connect time-out: it is cancelled rather than waited for.
  mosquitto_loop_stop(FMosq, !connected);
}

void TMqttPublisher::Flush(const TReadingLines& lines) {
  // libmosquitto is never called with the mutex held: its thread calls back into it.
  std::deque<TQueued> batch;
  std::string state;
  bool sendState = false;
  {
    std::lock_guard lock(FMutex);
    batch.swap(FQueue);
    if (!FLinkStateSent && FStatus.State == TMqttState::Connected) {
      state = FLinkState;
      sendState = true;
      FLinkStateSent = true;
    }
  }
  if (sendState) {
    const std::string topic = StatusTopic();
    {
      std::lock_guard lock(FMutex);
      ++FInFlight;
    }
    if (mosquitto_publish(FMosq, nullptr, topic.c_str(), static_cast<int>(state.size()),
                          state.data(), 0, true) != MOSQ_ERR_SUCCESS) {
      std::lock_guard lock(FMutex);
      if (FInFlight > 0) --FInFlight;
    }
  }
  if (batch.empty()) return;
  // Formatted here, off the caller's thread.
  const std::string topic = ReadingsTopic();
  std::uint64_t failed = 0;
  for (const TQueued& q : batch) {
    std::string json = lines.Line(q.Sample, q.UtcMs);
    if (!json.empty() && json.back() == '\n') json.pop_back();
    {
      std::lock_guard lock(FMutex);
      ++FInFlight;  // before the call: the write may be reported before it returns
    }
    const int rc = mosquitto_publish(FMosq, nullptr, topic.c_str(), static_cast<int>(json.size()),
                                     json.data(), 0, false);
    if (rc != MOSQ_ERR_SUCCESS) ++failed;
  }
  std::lock_guard lock(FMutex);
  FInFlight -= std::min(FInFlight, failed);
  FStatus.Dropped += failed;
  FStatus.Published += batch.size() - failed;
}

void TMqttPublisher::DropQueued() {
  std::lock_guard lock(FMutex);
  FStatus.Dropped += FQueue.size();
  FQueue.clear();
}

void TMqttPublisher::OnConnect(int rc) {
  {
    std::lock_guard lock(FMutex);
    if (rc == 0) {
      FStatus.State = TMqttState::Connected;
      FStatus.Detail.clear();
      FEverConnected = true;
      FLinkStateSent = FLinkState.empty();
      FInFlight = 0;
    } else if (rc == kConnackBadLogin || rc == kConnackNotAuthorised) {
      FStatus.State = TMqttState::Refused;
      FStatus.Detail = "the broker refused the user name or password";
    } else {
      FStatus.State = TMqttState::Reconnecting;
      FStatus.Detail = mosquitto_connack_string(rc);
    }
    if (rc != 0) {
      FStatus.Dropped += FQueue.size();
      FQueue.clear();
    }
  }
  FWake.notify_all();
}

void TMqttPublisher::OnDisconnect(int rc) {
  {
    std::lock_guard lock(FMutex);
    if (FStopping && rc == 0) return;
    // A refused login stays refused through the disconnection that follows it.
    if (FStatus.State != TMqttState::Refused) {
      FStatus.State = TMqttState::Reconnecting;
      FStatus.Detail =
          FEverConnected ? "the connection to the broker was lost" : "the broker cannot be reached";
    }
    // What libmosquitto had not yet written goes with the connection, unknown to us.
    FStatus.Dropped += FQueue.size();
    FQueue.clear();
    FInFlight = 0;
  }
  FWake.notify_all();
}

void TMqttPublisher::OnPublish() {
  {
    std::lock_guard lock(FMutex);
    if (FInFlight > 0) --FInFlight;
  }
  FWake.notify_all();
}

}  // namespace grendalux::publish
