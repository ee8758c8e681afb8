#pragma once
// TQM_RS232: the first-generation meter on a serial port. The meter streams fixed-size
// binary frames and takes no commands; the link learns the frame version from bursts of
// bytes, then cuts, checks and decodes frame after frame. Everything runs on the thread
// that owns the object (the main thread).

#include "core/Channels.h"
#include "core/PacketMatcher.h"
#include "link/LinkTimings.h"
#include "link/MeterLink.h"

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace grendalux {

enum TLinkState : int {
  lsIdle = 0,             // created, nothing done yet
  lsWaitingForData = 1,   // listening, no byte received yet
  lsNegotiating = 2,      // bytes arrive; learning the frame version
  lsReceiving = 3,        // connected; frames are decoded
  lsDisconnected = 4,     // stopped by command or before an error state
  lsPortOpen = 5,         // the selected port was opened
  lsNegotiateFailed = 6,  // no valid version found in time
  lsConnectionLost = 7,   // frames stopped arriving
  lsPortOpenFailed = 8,   // opening the selected port failed
  lsReconnecting = 9,     // frames stopped during a recording that rides through: the port
                          // is opened and listened to again until the meter is back
};

// The panel text while a lost meter is looked for again, for both links.
inline constexpr const char* kTextWaitingForMeter = "Waiting for the meter to come back...";

// Frame layout: 0x02, version letter, five little-endian measurements, six undecoded
// bytes and a checksum over everything but the start byte.
inline constexpr std::uint8_t kFrameStart = 0x02;
inline constexpr char kVersionA = 'A';  // " Tolvandrimeter V1.15", 19-byte frames
inline constexpr char kVersionB = 'B';  // " Tolvandrimeter V1.18", 21-byte frames
inline constexpr int kFrameSizeA = 19;
inline constexpr int kFrameSizeB = 21;
inline constexpr int kCollectLimit = 64;  // longest burst kept while negotiating

// 19 for "A", 21 for "B", 0 for anything else.
[[nodiscard]] int FrameSizeOfVersion(char version);
// Low 8 bits of the sum of bytes 1 .. size-2.
[[nodiscard]] std::uint8_t FrameChecksum(const std::uint8_t* frame, int size);
[[nodiscard]] bool FrameChecksumOk(const std::uint8_t* frame, int size);
// The version of a whole burst: exactly 19 bytes with "A" in byte 1, or exactly 21 with
// "B"; character 0 for anything else.
[[nodiscard]] char BurstVersion(const std::uint8_t* burst, int count);
// Decodes a checked frame of the given version. Voltage is rounded to 0.1 V; current to
// 0.05 A below 19 A and to 0.1 A from there on. Fields the meter lacks are 0.
[[nodiscard]] TSample DecodeFrame(const std::uint8_t* frame, char version);

// Thrown when the port cannot be opened by Connect or SetComNumber.
class EPortOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The generic form of a serial link state: what its users do, and how it is shown.
[[nodiscard]] TLinkActivity SerialLinkActivity(TLinkState state);

class TQM_RS232 : public QObject, public IMeterLink {
  Q_OBJECT

 public:
  // Maps a COM number (1..) to a device path; empty when there is no such port.
  using TPortResolver = std::function<QString(int comNumber)>;
  using TDataEvent =
      std::function<void(const std::uint8_t* frame, int frameSize, const TSample& reading)>;
  using TStatusEvent = std::function<void(TLinkState state)>;

  // The timings default to SerialLinkTimings(): the production values unless a test run sets
  // them.
  explicit TQM_RS232(QObject* owner = nullptr, const TLinkTimings& timings = SerialLinkTimings());
  ~TQM_RS232() override;

  // Port numbers map to devices through this; the default numbers the serial devices
  // present (AvailableComPorts).
  void SetPortResolver(TPortResolver resolver);

  // Opens the port: lsPortOpen, or lsPortOpenFailed when it cannot be opened; reports.
  void OpenPort();
  // Closes the port, takes the number and reopens it only if it was open before.
  // Throws EPortOpenError when that reopening fails.
  void SetComNumber(int number);
  [[nodiscard]] int GetComNumber() const { return FComNumber; }
  // Starts listening for the meter (opening the port if needed; throws EPortOpenError).
  void Connect();
  // Stops listening and receiving; the port stays open.
  void Disconnect();
  // The negotiated version letter while receiving, else character 0.
  [[nodiscard]] char GetVersion() const;
  // Raises OnStatus and OnLinkState with the current state.
  void ReportStatus() override;

  // The meter link: a COM port meter; ConnectLink refuses without a port number or when
  // the port does not open, DisconnectLink is Disconnect.
  [[nodiscard]] TConnectionKind Kind() const override { return ckComPort; }
  [[nodiscard]] std::optional<TLinkRefusal> ConnectLink() override;
  void DisconnectLink() override { Disconnect(); }
  [[nodiscard]] TLinkStatus LinkStatus() const override;
  void SetRetryWhenLost(bool retry) override;

  [[nodiscard]] TLinkState State() const { return FState; }
  [[nodiscard]] bool PortIsOpen() const { return FComPort.isOpen(); }
  // The device the port number resolved to when the port was last opened.
  [[nodiscard]] QString DevicePath() const { return FDevicePath; }
  // Consecutive valid bursts counted so far, and bursts evaluated since creation (tests).
  [[nodiscard]] int GoodBursts() const { return FGoodBursts; }
  [[nodiscard]] int BurstsEvaluated() const { return FBurstsEvaluated; }

  TDataEvent OnData;
  TStatusEvent OnStatus;

 private:
  void OpenComPort();  // throws EPortOpenError
  void CloseComPort();
  void SetState(TLinkState state);
  void RaiseStatus();
  void PortReadyRead();
  void PortError(QSerialPort::SerialPortError error);
  void BytesWhileListening(const QByteArray& bytes);
  void BurstTimerFired();
  void WatchdogFired();
  void EnterFrameMode();
  void FrameArrived(const std::uint8_t* data, std::size_t size);
  void FrameTimedOut();
  void StopReception();
  void LoseMeter();
  void RetryTimerFired();
  void ListenAgain();

  QSerialPort FComPort;
  TPacketMatcher FPacket;
  TPacketMatcher::TPacketId FFramePacket = 0;
  QTimer FPacketTimer;  // the matcher's time-out
  TLinkState FState = lsIdle;
  char FVersion = 0;
  int FCollected = 0;
  std::array<std::uint8_t, kCollectLimit + 1> FCollect{};
  int FGoodBursts = 0;
  int FBurstsNeeded = 3;
  QTimer FBurstTimer;
  QTimer FWatchdog;
  QTimer FRetryTimer;             // looks for a lost meter again (lsReconnecting)
  bool FBytesSinceRetry = false;  // the reopened port heard something since the last look
  bool FListening = false;        // the byte-arrival handler is attached
  int FComNumber = 0;
  QString FDevicePath;
  TLinkTimings FTimings;
  int FBurstsEvaluated = 0;
  TPortResolver FResolver;
};

// The panel text carries the version name when receiving and the port number for the
// port states.
[[nodiscard]] TLinkStatusView LinkStatusView(TLinkState state, char version, int comNumber);

// The serial devices present, in a stable order (by device path); COM n is entry n - 1,
// at most 16 entries.
[[nodiscard]] QStringList AvailableComPorts();

}  // namespace grendalux
