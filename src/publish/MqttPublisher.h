#pragma once
// Readings out to an MQTT broker, for stands that gather many meters on one broker and on
// into a time-series database. Each reading goes as its JSON line to PREFIX/METER/readings
// (QoS 0), the link's state text to PREFIX/METER/status (retained).
//
// The caller is never kept waiting: a reading is copied into a bounded queue and the
// publisher's own thread formats and sends it, while libmosquitto's network thread talks to
// the broker and reconnects with back-off. While the broker is away, readings are dropped
// and counted rather than kept without bound; the caller's recording is not touched.

#include "core/Channels.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct mosquitto;

namespace grendalux::publish {

class TReadingLines;

constexpr int kMqttPort = 1883;
constexpr int kMqttTlsPort = 8883;

struct TMqttSettings {
  std::string Host;
  int Port = kMqttPort;
  std::string Prefix = "grendalux";
  std::string ClientId;  // empty: the library makes one up
  bool Tls = false;
  std::string CaFile;  // with Tls: the authority that signed the broker's certificate
  std::string User;    // empty: no login
  std::string Password;
};

enum class TMqttState {
  Connecting,    // the first attempt is under way
  Connected,     // readings go out
  Reconnecting,  // the broker went away or could not be reached; readings are dropped
  Refused,       // the broker turned the login down
  Stopped
};

struct TMqttStatus {
  TMqttState State = TMqttState::Stopped;
  std::uint64_t Published = 0;  // readings handed to the network library
  std::uint64_t Dropped = 0;    // readings that never left
  std::string Detail;           // why the broker is not reachable, when known
};

// "grendalux" from " grendalux/ " : a topic prefix without surrounding slashes or blanks.
[[nodiscard]] std::string TopicPrefix(const std::string& prefix);
// A meter's name as one topic level: the wildcards '+' and '#' and the separator '/' become
// '_', a leading "/dev/" is left out ("/dev/ttyUSB0" -> "ttyUSB0"); never empty.
[[nodiscard]] std::string TopicLevel(const std::string& meter);
// Why a broker would refuse the topics a prefix gives for a meter (every reading then
// dropped): a wildcard, a control character, a leading '$' (the broker's own topics) or a
// topic past 65,535 bytes. Empty when the prefix is good.
[[nodiscard]] std::string TopicPrefixProblem(const std::string& prefix, const std::string& meter);
// "HOST" or "HOST:PORT" (and "[v6]:PORT", or a bare IPv6 address); empty when the port is
// not 1 to 65535 or several colons are not an IPv6 address ("broker:1883:x").
[[nodiscard]] std::optional<std::pair<std::string, int>> SplitHostPort(const std::string& text,
                                                                       int defaultPort);
// How a state reads in a status bar or on stderr: "MQTT: connected", "MQTT: reconnecting",
// with ", N dropped" when readings were dropped.
[[nodiscard]] std::string MqttStatusText(const TMqttStatus& status);

class TMqttPublisher {
 public:
  // `meter` names the stand in the topics (the device's serial number or its port); `pro`
  // adds the Pro meter's channels to each reading.
  TMqttPublisher(TMqttSettings settings, const std::string& meter, bool pro);
  ~TMqttPublisher();
  TMqttPublisher(const TMqttPublisher&) = delete;
  TMqttPublisher& operator=(const TMqttPublisher&) = delete;

  // Starts the threads and the first connection attempt; returns at once.
  void Start();
  // Sends what is queued while connected (for up to a second), leaves the broker and ends
  // the threads. Readings published afterwards are ignored.
  void Stop();

  // A reading with its wall clock (milliseconds since 1970, UTC): queued, or counted as
  // dropped when the broker is away or the queue is full. Never waits on the network.
  void Publish(const TSample& sample, std::int64_t utcMs);
  // The link's state text, kept on the broker (and sent again after each reconnection).
  void SetLinkState(const std::string& text);

  [[nodiscard]] TMqttStatus Status() const;
  [[nodiscard]] std::string ReadingsTopic() const { return FBase + "/readings"; }
  [[nodiscard]] std::string StatusTopic() const { return FBase + "/status"; }

 private:
  struct TQueued {
    TSample Sample;
    std::int64_t UtcMs;
  };
  void Run();
  void SendStatus();
  void Flush(const TReadingLines& lines);
  void DropQueued();
  void OnConnect(int rc);
  void OnDisconnect(int rc);
  void OnPublish();

  const TMqttSettings FSettings;
  const std::string FBase;  // PREFIX/METER
  const bool FPro;
  mosquitto* FMosq = nullptr;
  std::thread FThread;

  mutable std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<TQueued> FQueue;
  TMqttStatus FStatus;
  std::string FLinkState;
  bool FLinkStateSent = true;  // nothing to send until a state is set
  bool FStopping = false;
  bool FEverConnected = false;
  std::uint64_t FInFlight = 0;  // handed to libmosquitto, not yet written to the socket
};

}  // namespace grendalux::publish
