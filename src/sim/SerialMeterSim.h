#pragma once
// A simulated first-generation meter: a battery-powered motor run streamed as binary
// frames of version "A" or "B" on a pseudo-terminal, for demos, tests and the CLI.

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace grendalux::sim {

// Raw frame values in the meter's units: 0.01 V, 0.01 A, 0.001 Ah, 1 W, 0.1 Wh.
struct TFirstGenRaw {
  std::uint32_t Volts = 0;
  std::uint32_t Amps = 0;
  std::uint32_t AmpHours = 0;
  std::uint32_t Watts = 0;
  std::uint32_t WattHours = 0;
  std::array<std::uint8_t, 6> Extra{};  // covered by the checksum, decoded by nobody
};

// A whole frame: start byte, letter, values (16-bit, or 24-bit counters for "B"; wider
// values are cut to the field), the six extra bytes and the checksum.
[[nodiscard]] std::vector<std::uint8_t> EncodeFirstGenFrame(char version, const TFirstGenRaw& raw);

// The run: throttle steps between idle and full load, a battery voltage that sags with
// the load and falls as charge is used, counters that only grow. Deterministic per seed.
class TFirstGenMeterModel {
 public:
  explicit TFirstGenMeterModel(char version, std::uint32_t seed = 1);

  // Advances the run by periodMs and returns the frame describing it.
  [[nodiscard]] std::vector<std::uint8_t> NextFrame(int periodMs);
  [[nodiscard]] const TFirstGenRaw& Raw() const { return FRaw; }
  [[nodiscard]] char Version() const { return FVersion; }

 private:
  char FVersion;
  std::minstd_rand FRandom;
  double FTimeS = 0;
  double FAmpHours = 0;
  double FWattHours = 0;
  double FAmps = 0;
  TFirstGenRaw FRaw;
};

// Serves the model on a pseudo-terminal: the far end (DevicePath) behaves like the
// meter's serial port. Frames go out every period whether or not anyone listens, as a
// real meter's do; frames the terminal cannot take are dropped.
class TSerialMeterSim : public QObject {
  Q_OBJECT

 public:
  explicit TSerialMeterSim(char version, int periodMs = 320, QObject* parent = nullptr);
  ~TSerialMeterSim() override;

  // Opens the terminal pair and starts sending; false with a reason when that failed.
  [[nodiscard]] bool Start(QString* error = nullptr);
  void Stop();

  [[nodiscard]] bool Running() const { return FMaster >= 0; }
  [[nodiscard]] QString DevicePath() const { return FDevicePath; }
  [[nodiscard]] char Version() const { return FModel.Version(); }
  [[nodiscard]] long FramesSent() const { return FFramesSent; }

 private:
  void SendFrame();

  TFirstGenMeterModel FModel;
  int FPeriodMs;
  QTimer FTimer;
  int FMaster = -1;
  int FSlave = -1;  // kept open so the terminal survives clients coming and going
  QString FDevicePath;
  long FFramesSent = 0;
};

// The demo meter's stable name: a link in the user's runtime folder ($XDG_RUNTIME_DIR, or
// a private folder in the temporary folder), so it is the same device to the Port menu
// from one start to the next and keeps its COM number.
[[nodiscard]] QString DemoMeterLinkPath();
// Points that link at devicePath, replacing an older one; false with a reason on failure.
[[nodiscard]] bool LinkDemoMeter(const QString& devicePath, QString* error = nullptr);

}  // namespace grendalux::sim
