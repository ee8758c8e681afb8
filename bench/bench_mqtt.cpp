// What MQTT publishing adds to a recording, against a real broker (Debian's mosquitto,
// started here on a free port of 127.0.0.1).
//   BM_MqttPublishCall   the caller's share: one Publish() of a Pro sample (the recording's
//                        thread pays only this)
//   BM_MqttPerReading    cpu_us_per_reading: the whole process's CPU time (the caller, the
//                        publisher's thread and libmosquitto's network thread) per reading
//                        sent, readings 2 ms apart; core_pct_at_pro: that at the Pro
//                        meter's 229 ms, as a percentage of one core (the target: < 0.2)
#include "publish/MqttPublisher.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace grendalux {
namespace {

using namespace std::chrono_literals;

int FreePort() {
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

// A broker for the run, quiet and without persistence.
class TBroker {
 public:
  TBroker() : FPort(FreePort()) {
    char dir[] = "/tmp/bench_mqtt_XXXXXX";
    FConf = std::string(::mkdtemp(dir)) + "/broker.conf";
    if (FILE* f = std::fopen(FConf.c_str(), "w")) {
      std::fprintf(f,
                   "listener %d 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest "
                   "none\nuser %s\n",
                   FPort, ::getpwuid(::getuid())->pw_name);
      std::fclose(f);
    }
    char* argv[] = {const_cast<char*>("/usr/sbin/mosquitto"), const_cast<char*>("-c"), FConf.data(),
                    nullptr};
    posix_spawn(&FPid, argv[0], nullptr, nullptr, argv, environ);
    std::this_thread::sleep_for(300ms);
  }
  ~TBroker() {
    ::kill(FPid, SIGTERM);
    ::waitpid(FPid, nullptr, 0);
    std::remove(FConf.c_str());
  }
  [[nodiscard]] int Port() const { return FPort; }

 private:
  int FPort;
  std::string FConf;
  pid_t FPid = -1;
};

TSample ProSample(int i) {
  TSample s{};
  s.Volts = 11.336f + static_cast<float>(i % 7) * 0.001f;
  s.Amps = 6.79f;
  s.Watts = 77;
  s.AmpHours = 0.001f * static_cast<float>(i);
  s.WattHours = 0.01f * static_cast<float>(i);
  s.RPM = 5397;
  s.Temp1 = 25.2f;
  s.Temp2 = 25;
  s.Thrust = 505.4f;
  s.Time = static_cast<std::uint32_t>(i) * 229;
  return s;
}

std::unique_ptr<publish::TMqttPublisher> Connected(const TBroker& broker) {
  publish::TMqttSettings settings;
  settings.Host = "127.0.0.1";
  settings.Port = broker.Port();
  auto p = std::make_unique<publish::TMqttPublisher>(settings, "QPRO0001", true);
  p->Start();
  for (int i = 0; i < 500 && p->Status().State != publish::TMqttState::Connected; ++i)
    std::this_thread::sleep_for(10ms);
  return p;
}

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_MqttPublishCall(benchmark::State& state) {
  TBroker broker;
  auto publisher = Connected(broker);
  int i = 0;
  for (auto _ : state) {
    publisher->Publish(ProSample(i++), 1797446401352);
    // Paced so the queue never fills: a full queue's drop would be cheaper still.
    state.PauseTiming();
    std::this_thread::sleep_for(200us);
    state.ResumeTiming();
  }
  publisher->Stop();
  state.counters["dropped"] = static_cast<double>(publisher->Status().Dropped);
}
BENCHMARK(BM_MqttPublishCall)->Iterations(2000);

void BM_MqttPerReading(benchmark::State& state) {
  TBroker broker;
  auto publisher = Connected(broker);
  constexpr int kReadings = 2000;
  double cpu = 0;
  double idle = 0;
  for (auto _ : state) {
    // The pacing loop's own cost, without readings, is taken off.
    double t0 = CpuSeconds();
    for (int i = 0; i < kReadings; ++i) std::this_thread::sleep_for(2ms);
    idle += CpuSeconds() - t0;
    t0 = CpuSeconds();
    for (int i = 0; i < kReadings; ++i) {
      publisher->Publish(ProSample(i), 1797446401352 + i);
      std::this_thread::sleep_for(2ms);
    }
    cpu += CpuSeconds() - t0;
  }
  publisher->Stop();
  const publish::TMqttStatus status = publisher->Status();
  const double readings = static_cast<double>(state.iterations()) * kReadings;
  const double perReading = (cpu - idle) / readings;
  state.counters["cpu_us_per_reading"] = perReading * 1e6;
  state.counters["core_pct_at_pro"] = perReading / 0.229 * 100;
  state.counters["published"] = static_cast<double>(status.Published);
  state.counters["dropped"] = static_cast<double>(status.Dropped);
}
BENCHMARK(BM_MqttPerReading)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grendalux

BENCHMARK_MAIN();
