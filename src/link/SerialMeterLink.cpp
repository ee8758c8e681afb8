/*
 * Turns the byte stream of a serial port into samples and link states. PortReadyRead is the entry
 * for received data: while FListening is set the bytes gather in FCollect, and BurstTimerFired
 * judges them as one burst; after enough good bursts EnterFrameMode arms the packet matcher, and
 * FrameArrived reuses FCollect to check and decode each frame. FState decides what the shared
 * watchdog means when it fires: failed negotiation, lost meter or a restarted count. State changes
 * are silent until RaiseStatus runs, and its handlers may call back into the link, so several
 * methods test the state or the port again afterwards.
 */
#include "link/SerialMeterLink.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <cstring>

namespace grendalux {

namespace {

constexpr int kInputBufferSize = 8192;
// Counted in matcher ticks, not milliseconds; the OnTimerStart handler multiplies ticks by
// FTimings.TickMs.
constexpr std::int32_t kFrameTimeoutTicks = 3;

// Low byte first: the bytes 0x34 0x12 give 0x1234. Assembling the value byte by byte keeps it
// independent of the host's byte order and of alignment.
std::uint32_t U16(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8); }
std::uint32_t U24(const std::uint8_t* p) { return U16(p) | (std::uint32_t{p[2]} << 16); }

// Nearest 0.1 V (halves up), in units of 0.01 V.
std::uint32_t RoundVoltage(std::uint32_t raw) {
  // 1234 has remainder 4 and becomes 1230; 1235 has remainder 5 and becomes 1240.
  const std::uint32_t r = raw % 10;
  return r < 5 ? raw - r : raw - r + 10;
}

// Below 19 A the meter resolves 0.05 A, from 19 A on 0.1 A; in units of 0.01 A.
std::uint32_t RoundCurrent(std::uint32_t raw) {
  std::uint32_t v = raw;
  if (v < 1900) {
    const std::uint32_t r = v % 10;
    // Nearest multiple of 5: 1232 becomes 1230, 1233 and 1236 become 1235, 1237 becomes 1240.
    v = r < 3 ? v - r : (r < 7 ? v - r + 5 : v - r + 10);
  }
  // Tests the rounded value, not the raw one. 1897 was lifted to 1900 above and passes here
  // unchanged, because its remainder is now 0.
  if (v >= 1900) {
    const std::uint32_t r = v % 10;
    v = r < 5 ? v - r : v - r + 10;
  }
  return v;
}

}  // namespace

int FrameSizeOfVersion(char version) {
  if (version == kVersionA) return kFrameSizeA;
  if (version == kVersionB) return kFrameSizeB;
  return 0;
}

std::uint8_t FrameChecksum(const std::uint8_t* frame, int size) {
  std::uint32_t sum = 0;
  // For a 19-byte frame this adds bytes 1 to 17; byte 18 holds the checksum itself. A sum of 0x1A3
  // is stored as 0xA3.
  for (int i = 1; i < size - 1; ++i) sum += frame[i];
  return static_cast<std::uint8_t>(sum & 0xFF);
}

bool FrameChecksumOk(const std::uint8_t* frame, int size) {
  // The size test comes first so that the checksum byte exists and is not the start byte.
  return size >= 2 && FrameChecksum(frame, size) == frame[size - 1];
}

char BurstVersion(const std::uint8_t* burst, int count) {
  // The length is compared before byte 1 is read, so a burst of 0 or 1 bytes is rejected without
  // touching its contents.
  if (count == kFrameSizeA && burst[1] == static_cast<std::uint8_t>(kVersionA)) return kVersionA;
  if (count == kFrameSizeB && burst[1] == static_cast<std::uint8_t>(kVersionB)) return kVersionB;
  return 0;
}

TSample DecodeFrame(const std::uint8_t* frame, char version) {
  TSample s{};
  // Version B widens amp-hours and watt-hours from two bytes to three. Each widening moves what
  // follows by one byte: watts start at 9 instead of 8, watt-hours at 11 instead of 10. The two
  // added bytes are the difference between 19 and 21.
  const bool wide = version == kVersionB;
  const std::uint32_t volts = U16(frame + 2);
  const std::uint32_t amps = U16(frame + 4);
  const std::uint32_t ampHours = wide ? U24(frame + 6) : U16(frame + 6);
  const std::uint32_t watts = wide ? U16(frame + 9) : U16(frame + 8);
  const std::uint32_t wattHours = wide ? U24(frame + 11) : U16(frame + 10);
  // The raw unit is 0.01 V: 1234 is rounded to 1230 and gives 12.3. Amp-hours count thousandths
  // and watt-hours tenths, and neither is rounded to a step first.
  s.Volts = static_cast<float>(RoundVoltage(volts) / 100.0);
  s.Amps = static_cast<float>(RoundCurrent(amps) / 100.0);
  s.AmpHours = static_cast<float>(ampHours / 1000.0);
  s.Watts = static_cast<float>(watts);
  s.WattHours = static_cast<float>(wattHours / 10.0);
  return s;
}

TLinkActivity SerialLinkActivity(TLinkState state) {
  switch (state) {
    case lsWaitingForData:
      return TLinkActivity::laWaiting;
    case lsNegotiating:
      return TLinkActivity::laConnecting;
    case lsReceiving:
      return TLinkActivity::laStreaming;
    case lsDisconnected:
      return TLinkActivity::laStopped;
    case lsNegotiateFailed:
    case lsConnectionLost:
      return TLinkActivity::laFailed;
    case lsPortOpenFailed:
      return TLinkActivity::laUnavailable;
    case lsReconnecting:
      return TLinkActivity::laReconnecting;
    // A port that is open but not listened to counts as idle, the same as a link that has done
    // nothing yet.
    case lsIdle:
    case lsPortOpen:
      break;
  }
  return TLinkActivity::laIdle;
}

TLinkStatusView LinkStatusView(TLinkState state, char version, int comNumber) {
  TLinkStatusView v;
  switch (state) {
    case lsIdle:
      v.PanelText = QStringLiteral("Idle");
      v.Hint = QStringLiteral(
          "The Tolvandrimeter connection is idle, use the \"Connect\" command to continue");
      break;
    case lsWaitingForData:
      v.PanelText = QStringLiteral("Waiting for data...");
      v.Hint = QStringLiteral(
          "No data has been received on the selected COM port.  If this is an error, check "
          "your connections and COM port selection.");
      break;
    case lsNegotiating:
      v.PanelText = QStringLiteral("Negotiating connection...");
      v.Hint =
          QStringLiteral("Determining the version of the connected Tolvandrimeter, please wait...");
      v.Color = TLinkColor::lcWorking;
      break;
    case lsReceiving:
      v.PanelText = QStringLiteral("Receiving Data...");
      // GetVersion yields 0 outside lsReceiving, and an unknown letter adds no name to the text.
      if (version == kVersionA) v.PanelText += QStringLiteral(" Tolvandrimeter V1.15");
      if (version == kVersionB) v.PanelText += QStringLiteral(" Tolvandrimeter V1.18");
      v.Hint = QStringLiteral("Receiving Data...");
      v.Color = TLinkColor::lcConnected;
      break;
    case lsDisconnected:
      v.PanelText = QStringLiteral("Disconnected");
      v.Hint = QStringLiteral(
          "Disconnected from the Tolvandrimeter.  Use the \"Connect\" command to continue");
      break;
    case lsPortOpen:
      v.PanelText = QStringLiteral("COM ") + QString::number(comNumber);
      v.Hint = QStringLiteral(
          "Successfully open the selected COM port, use the \"Connect\" command to start "
          "receiving data");
      break;
    case lsNegotiateFailed:
      v.PanelText = QStringLiteral("ERR: Negotiate Failed");
      v.Hint = QStringLiteral(
          "Data was received on the selected port, but Grendalux was unable to establish a "
          "connection.  Try again, or see the \"Support\" section of your manual for more "
          "help");
      v.Color = TLinkColor::lcFailed;
      break;
    case lsConnectionLost:
      v.PanelText = QStringLiteral("ERR: Connection Lost");
      v.Hint =
          QStringLiteral("Connection with the Tolvandrimeter has timed out.  Check your hardware.");
      v.Color = TLinkColor::lcFailed;
      break;
    case lsPortOpenFailed:
      v.PanelText = QStringLiteral("ERR: Cannot open COM ") + QString::number(comNumber);
      v.Hint =
          QStringLiteral("Cannot open the selected comport.  Check your selection and try again.");
      v.Color = TLinkColor::lcFailed;
      break;
    case lsReconnecting:
      v.PanelText = QLatin1String(kTextWaitingForMeter);
      v.Hint = QStringLiteral(
                   "The Tolvandrimeter stopped sending during the recording.  COM %1 is tried "
                   "again until it is back; the recording then goes on.")
                   .arg(comNumber);
      v.Color = TLinkColor::lcWarning;
      break;
  }
  return v;
}

QStringList AvailableComPorts() {
  QStringList paths;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    paths << info.systemLocation();
  // Plain text order, so a path ending in ttyS10 sorts before one ending in ttyS2. The default
  // resolver takes the position in this list as the COM number.
  std::sort(paths.begin(), paths.end());
  if (paths.size() > 16) paths.resize(16);
  return paths;
}

TQM_RS232::TQM_RS232(QObject* owner, const TLinkTimings& timings)
    : QObject(owner), FTimings(timings) {
  FBurstTimer.setInterval(FTimings.BurstMs);
  FWatchdog.setInterval(FTimings.WatchdogMs);
  FPacketTimer.setSingleShot(true);
  connect(&FBurstTimer, &QTimer::timeout, this, &TQM_RS232::BurstTimerFired);
  connect(&FWatchdog, &QTimer::timeout, this, &TQM_RS232::WatchdogFired);
  FRetryTimer.setInterval(FTimings.RetryMs);
  connect(&FRetryTimer, &QTimer::timeout, this, &TQM_RS232::RetryTimerFired);
  connect(&FPacketTimer, &QTimer::timeout, this, [this] { FPacket.TimerExpired(); });

  FComPort.setBaudRate(QSerialPort::Baud19200);
  FComPort.setParity(QSerialPort::NoParity);
  FComPort.setDataBits(QSerialPort::Data8);
  FComPort.setStopBits(QSerialPort::OneStop);
  FComPort.setFlowControl(QSerialPort::NoFlowControl);
  FComPort.setReadBufferSize(kInputBufferSize);
  connect(&FComPort, &QSerialPort::readyRead, this, &TQM_RS232::PortReadyRead);
  connect(&FComPort, &QSerialPort::errorOccurred, this, &TQM_RS232::PortError);

  TPacketSettings settings;
  settings.TimeOut = kFrameTimeoutTicks;
  // Registers the packet with nothing but a time-out; EnterFrameMode supplies the start byte and
  // size once the version is known.
  FFramePacket = FPacket.AddPacket(settings);
  FPacket.SetListening(false);  // until the port opens
  FPacket.OnPacket = [this](TPacketMatcher::TPacketId, const std::uint8_t* data, std::size_t size,
                            TPacketEnd) { FrameArrived(data, size); };
  FPacket.OnTimeout = [this](TPacketMatcher::TPacketId) { FrameTimedOut(); };
  FPacket.OnTimerStart = [this](std::uint32_t ticks) {
    FPacketTimer.start(static_cast<int>(ticks) * FTimings.TickMs);
  };
  FPacket.OnTimerStop = [this] { FPacketTimer.stop(); };

  // Lists the ports afresh on each call. Number 1 is entry 0; a number outside the list gives an
  // empty path, which OpenComPort turns into EPortOpenError.
  FResolver = [](int number) {
    const QStringList ports = AvailableComPorts();
    return number >= 1 && number <= ports.size() ? ports[number - 1] : QString();
  };
}

TQM_RS232::~TQM_RS232() {
  // The handlers go first, so that nothing raised during the teardown reaches an owner that may
  // itself be going away.
  OnData = nullptr;
  OnStatus = nullptr;
  OnReading = nullptr;
  OnLinkState = nullptr;
  FBurstTimer.stop();
  FWatchdog.stop();
  FRetryTimer.stop();
  CloseComPort();
}

// Takes effect at the next opening; a port already open stays on its device. With an empty
// function every opening of a closed port fails.
void TQM_RS232::SetPortResolver(TPortResolver resolver) { FResolver = std::move(resolver); }

void TQM_RS232::OpenComPort() {
  if (FComPort.isOpen()) return;
  const QString path = FComNumber > 0 && FResolver ? FResolver(FComNumber) : QString();
  if (path.isEmpty()) {
    throw EPortOpenError(QStringLiteral("COM %1 is not available").arg(FComNumber).toStdString());
  }
  // Stored before the open is tried, so after a failure DevicePath names the device that was
  // attempted.
  FDevicePath = path;
  FComPort.setPortName(path);
  if (!FComPort.open(QIODevice::ReadWrite)) {
    throw EPortOpenError(QStringLiteral("Cannot open COM %1 (%2): %3")
                             .arg(FComNumber)
                             .arg(path, FComPort.errorString())
                             .toStdString());
  }
  // PortError's queued check reads error() again later; with the old error cleared it leaves this
  // newly opened port alone.
  FComPort.clearError();
  FPacket.SetListening(true);
}

// Harmless on a closed port. FState and FListening stay as they are, so the caller must set the
// state that fits.
void TQM_RS232::CloseComPort() {
  FPacket.SetListening(false);
  if (FComPort.isOpen()) FComPort.close();
}

// Does not report. Callers can therefore finish their timers and port work before RaiseStatus lets
// handlers see the new state.
void TQM_RS232::SetState(TLinkState state) { FState = state; }

void TQM_RS232::RaiseStatus() {
  if (OnStatus) OnStatus(FState);
  // LinkStatus is built after OnStatus has returned, so if that handler changed the state, this
  // one receives the newer state.
  if (OnLinkState) OnLinkState(LinkStatus());
}

TLinkStatus TQM_RS232::LinkStatus() const {
  TLinkStatus status;
  status.Activity = SerialLinkActivity(FState);
  status.View = LinkStatusView(FState, GetVersion(), FComNumber);
  status.Code = FState;
  return status;
}

// An empty result means that listening has started, not that a meter was found. When the port does
// not open, Connect throws before it changes the state, so the previous state stands.
std::optional<TLinkRefusal> TQM_RS232::ConnectLink() {
  if (FComNumber == 0) {
    return TLinkRefusal{QStringLiteral("No port selected"),
                        QStringLiteral("Select a COM port from the \"Port\" menu first"),
                        TMsgIcon::Error};
  }
  try {
    Connect();
  } catch (const EPortOpenError& e) {
    return TLinkRefusal{QStringLiteral("Error"), QString::fromStdString(e.what()), TMsgIcon::Error};
  }
  return std::nullopt;
}

void TQM_RS232::OpenPort() {
  try {
    OpenComPort();
    SetState(lsPortOpen);
  } catch (const EPortOpenError&) {
    SetState(lsPortOpenFailed);
  }
  RaiseStatus();
}

void TQM_RS232::SetComNumber(int number) {
  const bool wasOpen = FComPort.isOpen();
  CloseComPort();
  // Stored before reopening: if that throws, the new number is kept and the port stays closed.
  FComNumber = number;
  if (wasOpen) OpenComPort();
}

void TQM_RS232::Connect() {
  FRetryTimer.stop();
  OpenComPort();
  FVersion = 0;
  FCollected = 0;
  FGoodBursts = 0;
  // Drops bytes that arrived before this call, so that negotiation judges only fresh bursts.
  FComPort.clear(QSerialPort::Input);
  FListening = true;
  SetState(lsWaitingForData);
  RaiseStatus();
}

void TQM_RS232::Disconnect() {
  StopReception();
  FRetryTimer.stop();
  SetState(lsDisconnected);
  RaiseStatus();
}

void TQM_RS232::StopReception() {
  FListening = false;
  TPacketSettings settings = FPacket.Settings(FFramePacket);
  // FrameTimedOut enables the packet again only while AutoEnable is set; clearing it keeps a
  // time-out from restarting frame reception.
  settings.AutoEnable = false;
  FPacket.SetSettings(FFramePacket, settings);
  FPacket.SetEnabled(FFramePacket, false);
  FWatchdog.stop();
  FBurstTimer.stop();
}

void TQM_RS232::SetRetryWhenLost(bool retry) {
  FRetryWhenLost = retry;
  // Switching retry on matters at the next loss. Switching it off acts at once only while the
  // meter is being looked for.
  if (retry || FState != lsReconnecting) return;
  // Nobody waits for the meter any more: lost, as without riding through.
  Disconnect();
  SetState(lsConnectionLost);
  RaiseStatus();
}

// FVersion is already set while bursts are being counted and survives a disconnect, so it is
// hidden outside lsReceiving.
char TQM_RS232::GetVersion() const { return FState == lsReceiving ? FVersion : char{0}; }

void TQM_RS232::ReportStatus() { RaiseStatus(); }

void TQM_RS232::PortReadyRead() {
  const QByteArray bytes = FComPort.readAll();
  if (bytes.isEmpty()) return;
  // This can raise a status report whose handler closes the port, hence the open test before the
  // matcher is fed.
  if (FListening) BytesWhileListening(bytes);
  // The matcher drops at once whatever no enabled packet can use.
  if (FComPort.isOpen())
    FPacket.Feed(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                 static_cast<std::size_t>(bytes.size()));
}

void TQM_RS232::PortError(QSerialPort::SerialPortError error) {
  // The device went away (adapter unplugged, far end of a pseudo-terminal closed). Close
  // it so that the next Connect opens it afresh; the watchdog reports the lost meter.
  if (error != QSerialPort::ResourceError) return;
  // Queued so that the port is not closed from inside its own signal. The error is read again
  // because the port may have been reopened by the time the call runs.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (FComPort.error() == QSerialPort::ResourceError) CloseComPort();
      },
      Qt::QueuedConnection);
}

void TQM_RS232::BytesWhileListening(const QByteArray& bytes) {
  const int count = static_cast<int>(bytes.size());
  FBytesSinceRetry = true;
  if (FCollected == 0) {
    // Started only when idle: mere bytes must not extend the time allowed for finding a version.
    if (!FWatchdog.isActive()) FWatchdog.start();
    // Runs from the first byte of a burst and is not restarted by later ones, so a burst is
    // whatever arrives within BurstMs of that byte.
    if (!FBurstTimer.isActive()) FBurstTimer.start();
    // During lsReconnecting the state is left alone, and the user keeps seeing the waiting text
    // until the meter is recognised.
    if (FState == lsWaitingForData) {
      SetState(lsNegotiating);
      RaiseStatus();
    }
  }
  // A burst longer than the buffer is not kept; counting it still fails its length test.
  if (FCollected + count <= kCollectLimit)
    std::memcpy(FCollect.data() + FCollected, bytes.constData(), static_cast<std::size_t>(count));
  // With 60 bytes held and 10 arriving, nothing is copied but the count becomes 70.
  // BurstTimerFired then passes size 0, which matches no version.
  FCollected += count;
}

void TQM_RS232::BurstTimerFired() {
  ++FBurstsEvaluated;
  // Connect can reset the count while the burst timer is still running; such an empty firing
  // leaves the run of good bursts untouched.
  if (FCollected > 0) {
    const int size = FCollected <= kCollectLimit ? FCollected : 0;
    const char version = BurstVersion(FCollect.data(), size);
    const bool valid = version != 0 && FrameChecksumOk(FCollect.data(), size);
    if (valid && FGoodBursts == 0) {
      // Only the first valid burst of a negotiation re-arms the watchdog when a count
      // starts: a meter whose bursts keep changing version must not hold negotiation open
      // for ever; it fails 6 s after the last burst that continued a count.
      if (FVersion == 0) FWatchdog.start();
      FVersion = version;
      FGoodBursts = 1;
    } else if (valid && version == FVersion) {
      ++FGoodBursts;
      FWatchdog.start();
    } else {
      // A valid burst of another version also lands here and is not counted itself. After A, A, B
      // the count is 0; the next valid burst starts again at 1 with its own version.
      FGoodBursts = 0;
    }
    if (FGoodBursts >= FBurstsNeeded) {
      // A meter found during lsReconnecting arrives here too, going straight to lsReceiving, and
      // the search for it must end.
      FRetryTimer.stop();
      SetState(lsReceiving);
      RaiseStatus();
      EnterFrameMode();
    }
  }
  // Stopped until the next byte, so that the following burst gets a full window of its own.
  FBurstTimer.stop();
  FCollected = 0;
}

void TQM_RS232::EnterFrameMode() {
  // Ends burst collection, which frees FCollect for FrameArrived.
  FListening = false;
  TPacketSettings settings;
  settings.StartCond = TPacketStartCond::scString;
  settings.StartString = std::string(1, static_cast<char>(kFrameStart));
  settings.EndCond = EndBit(ecPacketSize);
  // Keeps the start byte in the delivered data, so the version letter is at index 1 and the
  // offsets in DecodeFrame hold.
  settings.IncludeStrings = true;
  settings.PacketSize = FrameSizeOfVersion(FVersion);
  settings.TimeOut = kFrameTimeoutTicks;
  settings.AutoEnable = true;
  FPacket.SetSettings(FFramePacket, settings);
  FPacket.SetEnabled(FFramePacket, true);
}

void TQM_RS232::FrameArrived(const std::uint8_t* data, std::size_t size) {
  const std::size_t n = std::min(size, FCollect.size());
  std::memcpy(FCollect.data(), data, n);
  const int frameSize = FrameSizeOfVersion(FVersion);
  // A frame that fails one of these three tests is dropped without a report and without restarting
  // the watchdog, so a stream of nothing but bad frames ends as a lost meter.
  if (static_cast<int>(n) != frameSize) return;
  if (FCollect[1] != static_cast<std::uint8_t>(FVersion)) return;
  if (!FrameChecksumOk(FCollect.data(), frameSize)) return;
  if (OnData || OnReading) {
    const TSample reading = DecodeFrame(FCollect.data(), FVersion);
    // The pointer leads into FCollect, which the next frame overwrites; a handler that needs the
    // bytes later must copy them.
    if (OnData) OnData(FCollect.data(), frameSize, reading);
    if (OnReading) OnReading(reading);
  }
  if (FState == lsReceiving) FWatchdog.start();  // unless the handler disconnected
}

void TQM_RS232::FrameTimedOut() {
  // A frame cut short (a byte lost on the line) must not end reception: look for the next
  // start byte again. A meter that really stopped is still caught by the watchdog.
  if (FState == lsReceiving && FPacket.Settings(FFramePacket).AutoEnable)
    FPacket.SetEnabled(FFramePacket, true);
}

void TQM_RS232::WatchdogFired() {
  if (FState == lsNegotiating) {
    // Stops the timers and reception first. Handlers therefore see lsDisconnected and then
    // lsNegotiateFailed.
    Disconnect();
    SetState(lsNegotiateFailed);
    RaiseStatus();
  } else if (FState == lsReceiving) {
    LoseMeter();
  } else if (FState == lsReconnecting) {
    // Bytes came back but no version was learnt in time: start the count afresh.
    FWatchdog.stop();
    // With the version back at 0, the next valid burst re-arms the watchdog in BurstTimerFired.
    // Listening goes on throughout.
    FVersion = 0;
    FGoodBursts = 0;
  }
}

void TQM_RS232::LoseMeter() {
  if (!FRetryWhenLost) {
    Disconnect();
    SetState(lsConnectionLost);
    RaiseStatus();
    return;
  }
  StopReception();
  // An adapter unplugged with the meter comes back as a new device under the same name:
  // the port is opened afresh at each look.
  CloseComPort();
  SetState(lsReconnecting);
  // Runs before the report, so that a handler calling Disconnect can stop it again.
  FRetryTimer.start();
  RaiseStatus();
  if (FState == lsReconnecting) ListenAgain();  // unless the handler gave up
}

void TQM_RS232::RetryTimerFired() {
  if (FState != lsReconnecting) {
    FRetryTimer.stop();
    return;
  }
  // Bytes heard since the last look: the meter is being recognised, give it time.
  if (FComPort.isOpen() && FBytesSinceRetry) {
    // Grants one more interval: if nothing arrives before the next look, the port is closed and
    // reopened.
    FBytesSinceRetry = false;
    return;
  }
  CloseComPort();
  ListenAgain();
}

void TQM_RS232::ListenAgain() {
  FBytesSinceRetry = false;
  try {
    OpenComPort();
  } catch (const EPortOpenError&) {
    // The retry timer is still running, so the failure needs no report.
    return;  // not back yet: the next look tries again
  }
  // Same reset as in Connect, but silent: the state stays lsReconnecting. The watchdog is stopped
  // too, and the first byte heard starts it.
  FVersion = 0;
  FCollected = 0;
  FGoodBursts = 0;
  FWatchdog.stop();
  FBurstTimer.stop();
  FComPort.clear(QSerialPort::Input);
  FListening = true;
}

}  // namespace grendalux
