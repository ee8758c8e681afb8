#pragma once
// Serves a simulated second-generation meter on a pseudo-terminal: the far end (DevicePath)
// behaves like the meter's USB serial adapter, to be declared in GRENDALUX_USB_DEVICES. The
// meter hears requests only when the terminal is set to its bit rate, as a real one does.
// A thread of its own answers, so the server works beside any event loop or none.

#include "sim/SimMeterII.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace grendalux::sim {

class TSimMeterIIPty {
 public:
  explicit TSimMeterIIPty(TSimMeterII::TFraming framing, std::uint32_t periodMs = kStreamPeriodMs,
                          TSimProfile profile = TSimProfile::Steady);
  ~TSimMeterIIPty();
  TSimMeterIIPty(const TSimMeterIIPty&) = delete;
  TSimMeterIIPty& operator=(const TSimMeterIIPty&) = delete;

  // Opens the terminal pair and starts answering; false with a reason when that failed.
  [[nodiscard]] bool Start(QString* error = nullptr);
  // Stops answering and closes the terminal (the adapter's side then hangs up).
  void Stop();
  // See TSimMeterII::SetFramesPerPeriod; also lets the terminal hold that many more frames.
  void SetFramesPerPeriod(int frames);

  [[nodiscard]] bool Running() const { return FThread.joinable(); }
  [[nodiscard]] QString DevicePath() const { return FDevicePath; }
  [[nodiscard]] TSimMeterII::TFraming Framing() const { return FFraming; }
  [[nodiscard]] const char* Serial() const;
  [[nodiscard]] const char* Description() const;
  // The GRENDALUX_USB_DEVICES entry that declares this meter.
  [[nodiscard]] QString DeviceEntry() const;

  // The meter's state, from any thread.
  [[nodiscard]] bool Streaming() const;
  [[nodiscard]] int Blades() const;
  [[nodiscard]] int Tares() const;
  [[nodiscard]] std::uint64_t FramesSent() const;  // stream frames written to the terminal
  [[nodiscard]] std::uint32_t LineBaud() const;    // the terminal's bit rate when last heard

 private:
  void Run();
  void Flush();  // writes what the meter has to say; under FLock

  TSimMeterII::TFraming FFraming;
  mutable std::mutex FLock;
  TSimMeterII FMeter;
  std::string FPendingOut;  // written as the terminal takes it
  std::size_t FPendingLimit = 4096;
  std::uint64_t FFramesSent = 0;
  std::uint32_t FLineBaud = 0;
  int FMaster = -1;
  int FSlave = -1;  // held so the terminal survives clients coming and going
  int FStopFd = -1;
  QString FDevicePath;
  std::thread FThread;
};

}  // namespace grendalux::sim
