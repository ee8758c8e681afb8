// record: a meter's readings into a data file, from the command line.

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/SignalQuit.h"
#include "core/NumberFormat.h"
#include "files/DataFile.h"
#include "link/MeterLink.h"
#include "link/SerialMeterLink.h"
#include "link/UsbMeterLink.h"
#include "plot/GraphScale.h"
#include "publish/MqttPublisher.h"
#include "publish/ReadingStream.h"
#include "record/RecordingConditions.h"
#include "record/RecordingModel.h"
#include "record/RecordingSession.h"
#include "record/RecordingTrigger.h"
#include "sim/SimMeterII.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <csignal>

#include <unistd.h>

namespace grendalux::cli {
namespace {

// The recording gives up when a device stays silent this long after Connect; the link
// itself waits for a first byte without limit, as the window does.
constexpr int kFirstByteWaitMs = 10000;
// The longest wait for a link's stop to complete before leaving.
constexpr int kStopWaitMs = 3000;
// How often the MQTT publisher's state is looked at for a change worth a line on stderr.
constexpr int kMqttWatchMs = 100;

// What `record` needs of a meter: its link, how to get the link ready to connect, how one
// of its states reads on stderr, and its settings commands (none for the serial meter).
struct TRecordMeter {
  std::unique_ptr<IMessageService> Messages;  // outlives the link that shows through it
  std::unique_ptr<IMeterLink> Link;
  std::function<void()> Prepare;
  std::function<QString(const TLinkStatus&)> StateLine;
  std::function<bool()> Tare;
  std::function<bool(int count)> SetBlades;
};

// The first-generation meter on the serial device at `device`, as COM 1.
TRecordMeter SerialRecordMeter(const QString& device) {
  constexpr int kComNumber = 1;
  auto link = std::make_unique<TQM_RS232>();
  link->SetPortResolver([device](int n) { return n == kComNumber ? device : QString(); });
  link->SetComNumber(kComNumber);
  TQM_RS232* serial = link.get();
  TRecordMeter meter;
  meter.Link = std::move(link);
  meter.Prepare = [serial] { serial->OpenPort(); };
  meter.StateLine = [device](const TLinkStatus& s) {
    QString text = s.View.PanelText;
    if (s.Code == lsPortOpen || s.Code == lsPortOpenFailed)
      text += QStringLiteral(" (%1)").arg(device);
    return text;
  };
  return meter;
}

// A second-generation meter of `kind` on the USB adapter with serial number `serial`.
TRecordMeter UsbRecordMeter(TConnectionKind kind, const QString& serial) {
  TRecordMeter meter;
  meter.Messages = std::make_unique<TStderrMessages>();
  auto link = std::make_unique<TUsbMeterLink>(meter.Messages.get());
  link->SelectKind(kind);
  link->SelectDevice(serial);
  TUsbMeterLink* usb = link.get();
  meter.Link = std::move(link);
  meter.Prepare = [] {};
  meter.StateLine = [serial](const TLinkStatus& s) {
    QString text = s.View.PanelText;
    if (!text.isEmpty() && s.Code == usWaitDevice && s.Activity == TLinkActivity::laWaiting)
      text += QStringLiteral(" (%1)").arg(serial);
    return text;
  };
  meter.Tare = [usb] { return usb->Tare(); };
  if (kind == ckProMeter) meter.SetBlades = [usb](int count) { return usb->SetBlades(count); };
  return meter;
}

TRecordMeter ProRecordMeter(const QString& serial) { return UsbRecordMeter(ckProMeter, serial); }
TRecordMeter CableRecordMeter(const QString& serial) { return UsbRecordMeter(ckUsbCable, serial); }

struct TRecordMeterChoice {
  const char* Name;  // the value of --meter
  TRecordMeter (*Make)(const QString& device);
  bool Usb;  // --device is a USB serial number; --tare works
};
constexpr TRecordMeterChoice kRecordMeters[] = {
    {"serial", SerialRecordMeter, false},
    {"pro", ProRecordMeter, true},
    {"cable", CableRecordMeter, true},
};

const TRecordMeterChoice* FindRecordMeter(const QString& name) {
  for (const TRecordMeterChoice& choice : kRecordMeters)
    if (name == QLatin1String(choice.Name)) return &choice;
  return nullptr;
}

// What the command line asked of `record`.
struct TRecordOptions {
  const TRecordMeterChoice* Meter = nullptr;
  QString Device, Name, Out;
  std::optional<int> Samples;
  std::optional<double> Seconds;
  bool Tare = false;
  bool Demo = false;
  bool Reconnect = false;  // a lost meter is waited for, the recording paused
  std::optional<int> Blades;
  TStartCondition Start;
  TStopConditions Stop;
  std::optional<publish::TStreamFormat> Stream;  // each sample as a line on stdout
  std::optional<publish::TMqttSettings> Mqtt;    // each sample to a broker
  // Streaming with no count, time or stop condition: it runs until interrupted or until
  // the stream's reader goes away, and either is a normal end.
  [[nodiscard]] bool Endless() const { return !Samples && !Seconds && !Stop.Any(); }
};

// The reasons and the description are written the same wherever the tool runs.
QLocale ReasonLocale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

// The start and stop conditions; the hold time goes to each condition that holds.
void ParseConditions(const TArgs& args, TRecordOptions& o) {
  constexpr double kMaxAmps = 10000;
  constexpr double kMaxVolts = 1000;
  const double hold = args.Number("hold", 0, 86400).value_or(1.0);
  const auto held = [hold](std::optional<double> value) {
    return value ? THeldLimit{true, *value, hold} : THeldLimit{false, 0, hold};
  };
  o.Start.AboveAmps = held(args.Number("start-above-amps", 0, kMaxAmps));
  o.Start.PreSeconds = args.Number("pre-seconds", 0, kMaxPreSeconds).value_or(0.0);
  if (args.Has("pre-seconds") && !o.Start.AboveAmps.Enabled)
    args.Fail("--pre-seconds needs --start-above-amps");

  const std::optional<int> cells = args.Whole("cells", 1, 100);
  const std::optional<double> perCell = args.Number("cutoff-per-cell", 0, 10);
  std::optional<double> cutoff = args.Number("stop-below-volts", 0, kMaxVolts);
  if (cells.has_value() != perCell.has_value())
    args.Fail("--cells N and --cutoff-per-cell V go together");
  if (cells && cutoff)
    args.Fail("give either --stop-below-volts V or --cells N --cutoff-per-cell V");
  if (cells) cutoff = CutoffVolts(*cells, *perCell);
  o.Stop.BelowVolts = held(cutoff);
  o.Stop.BelowAmps = held(args.Number("stop-below-amps", 0, kMaxAmps));
  if (const auto ah = args.Number("stop-after-ah", 0, 1e6)) o.Stop.ChargeAh = {true, *ah};
  if (const auto wh = args.Number("stop-after-wh", 0, 1e9)) o.Stop.EnergyWh = {true, *wh};
  if (args.Has("hold") && !o.Start.AboveAmps.Enabled && !o.Stop.BelowVolts.Enabled &&
      !o.Stop.BelowAmps.Enabled)
    args.Fail("--hold needs --start-above-amps, --stop-below-volts, --cells or --stop-below-amps");
}

TRecordOptions ParseRecordOptions(const TArgs& args) {
  TRecordOptions o;
  const QString meterName = args.Text("meter");
  o.Device = args.Text("device");
  o.Name = args.Text("name");
  o.Tare = args.Has("tare");
  o.Demo = args.Has("demo");
  o.Reconnect = args.Has("reconnect");
  o.Blades = args.Whole("blades", 2, 7);
  o.Samples = args.Whole("samples", 1, std::numeric_limits<int>::max());
  if (args.Has("seconds")) {
    double s = 0;
    if (!ParseNumber(args.Text("seconds"), s) || !(s > 0) || s > 2000000.0)
      args.Fail("--seconds needs a positive number");
    o.Seconds = s;
  }
  if (args.Has("stream")) {
    o.Stream = publish::StreamFormatNamed(args.Text("stream"));
    if (!o.Stream) args.Fail("--stream is jsonl, csv or influx");
  }
  if (args.Has("mqtt")) {
    const auto hostPort =
        publish::SplitHostPort(args.Text("mqtt").toStdString(), publish::kMqttPort);
    if (!hostPort) args.Fail("--mqtt needs HOST or HOST:PORT");
    publish::TMqttSettings mqtt;
    mqtt.Host = hostPort->first;
    mqtt.Port = hostPort->second;
    if (args.Has("topic")) mqtt.Prefix = args.Text("topic").toStdString();
    // Refused here rather than by the broker, which would drop every reading unseen.
    const std::string problem = publish::TopicPrefixProblem(mqtt.Prefix, o.Device.toStdString());
    if (!problem.empty()) args.Fail(problem);
    mqtt.User = args.Text("mqtt-user").toStdString();
    // Never on the command line, where every user of the machine could read it.
    if (const char* password = std::getenv("GRENDALUX_MQTT_PASSWORD")) mqtt.Password = password;
    o.Mqtt = mqtt;
  } else if (args.Has("topic") || args.Has("mqtt-user")) {
    args.Fail("--topic and --mqtt-user need --mqtt HOST");
  }
  if (!args.Operands().isEmpty()) o.Out = args.Operands().at(0);
  if (o.Out.isEmpty() && !o.Stream) args.Fail("OUT is missing");
  o.Meter = FindRecordMeter(meterName);
  if (!o.Meter) args.Fail("--meter serial, pro or cable is needed");
  if (o.Device.isEmpty())
    args.Fail(o.Meter->Usb ? "--device SERIAL is needed" : "--device PATH is needed");
  if (o.Tare && !o.Meter->Usb) args.Fail("--tare needs --meter pro or cable");
  if (o.Blades && std::string(o.Meter->Name) != "pro") args.Fail("--blades needs --meter pro");
  ParseConditions(args, o);
  if (o.Samples && o.Seconds) args.Fail("give either --samples N or --seconds S");
  if (o.Endless() && !o.Stream) args.Fail("give --samples N, --seconds S or a stop condition");
  return o;
}

// How a run ended: the data set (none when the stream never came up), the scale widened
// along it, and the failure that ended it early (result kExitFailure).
struct TRecordOutcome {
  std::unique_ptr<TDataSet> DataSet;
  TGraphScale Scale;
  int Result = kExitOk;
  QString Failure;
  std::optional<TConditionalStop> StoppedBy;  // the stop condition that ended the run
};

// One run of `record`: connects, gives the settings asked for, records (from the start
// trigger when one is set) until the count or time is reached, a stop condition is met or
// the link fails, then stops the link.
class TRecorder {
 public:
  TRecorder(const TRecordOptions& options, TRecordMeter& meter, TRecordingSession& session,
            publish::TMqttPublisher* mqtt);
  TRecorder(const TRecorder&) = delete;
  TRecorder& operator=(const TRecorder&) = delete;
  // The handlers hold this run.
  ~TRecorder();

  // Empty when the link could not even be started (the reason has been printed).
  std::optional<TRecordOutcome> Run();

 private:
  void Finish(int code, const QString& message);
  [[nodiscard]] bool Done() const;
  void StartRecording();
  void HandleLinkState(const TLinkStatus& s);
  void HandleLiveReading(const TSample& reading);
  void HandleSample(const TSample& sample);
  void StopLink();
  void StreamLine(const std::string& line);
  // Says on stderr when the publisher's connection changes.
  void WatchMqtt();
  // Says on stderr, once, that the journal could not be made or stopped being written.
  void WarnOfJournal();

  const TRecordOptions& FOptions;
  TRecordMeter& FMeter;
  TRecordingSession& FSession;
  IMeterLink& FLink;
  TRecordOutcome FOutcome;
  QEventLoop FLoop;
  TRecordingTrigger FTrigger;
  // The settings asked for, given one by one as the stream comes up, before recording.
  std::vector<std::function<bool()>> FSettings;
  std::size_t FSettingsGiven = 0;
  bool FReady = false;  // streaming with the settings given: recording may start
  bool FFinished = false;
  const bool FTty = ::isatty(STDERR_FILENO) != 0;
  bool FProgressLine = false;  // recording runs: a state line starts on a fresh line
  std::optional<publish::TReadingLines> FLines;  // with --stream
  // The readings a start trigger kept, recorded at once when it fired: their wall clock is
  // the trigger's, less the sample intervals still to come before the one that fired it.
  std::size_t FEarlierLeft = 0;
  std::int64_t FEarlierUtcMs = 0;
  bool FJournalWarned = false;
  publish::TMqttPublisher* FMqtt;  // with --mqtt
  std::optional<publish::TMqttState> FMqttState;
  bool FMeterLost = false;  // the recording waits for the meter to come back
};

TRecorder::TRecorder(const TRecordOptions& options, TRecordMeter& meter, TRecordingSession& session,
                     publish::TMqttPublisher* mqtt)
    : FOptions(options),
      FMeter(meter),
      FSession(session),
      FLink(*meter.Link),
      FTrigger(options.Start, options.Stop, SampleIntervalMs(meter.Link->Kind())),
      FMqtt(mqtt) {
  if (options.Stream) {
    FLines.emplace(*options.Stream,
                   publish::TStreamSource{options.Meter->Name, options.Device.toStdString(),
                                          meter.Link->Kind() == ckProMeter});
  }
  if (options.Tare) FSettings.emplace_back(meter.Tare);
  if (options.Blades)
    FSettings.emplace_back([&meter, n = *options.Blades] { return meter.SetBlades(n); });
  session.OnLinkState = [this](const TLinkStatus& s) { HandleLinkState(s); };
  session.OnRecordingStopped = [this](TStopReason reason) {
    // A link that ends reports why through its state; only memory is left to say.
    if (reason == TStopReason::srOutOfMemory)
      Finish(kExitFailure, QStringLiteral("Uh-oh!: Out of memory! Recording Stopped"));
  };
  session.OnLiveReading = [this](const TSample& reading) { HandleLiveReading(reading); };
  session.OnSampleRecorded = [this](const TSample& sample) { HandleSample(sample); };
}

TRecorder::~TRecorder() {
  FSession.Attach(nullptr);
  FSession.OnLinkState = nullptr;
  FSession.OnRecordingStopped = nullptr;
  FSession.OnSampleRecorded = nullptr;
  FSession.OnLiveReading = nullptr;
}

void TRecorder::Finish(int code, const QString& message) {
  if (FFinished) return;
  FFinished = true;
  FOutcome.Result = code;
  FOutcome.Failure = message;
  FProgressLine = false;
  FSession.Stop();
  FLoop.quit();
}

bool TRecorder::Done() const {
  const TDataSetRecord& rec = FOutcome.DataSet->Rec;
  if (FOptions.Samples) return rec.PointCount >= *FOptions.Samples;
  if (FOptions.Seconds)
    return rec.LastTime >= static_cast<std::int32_t>(*FOptions.Seconds * 1000.0);
  return false;
}

void TRecorder::StartRecording() {
  std::unique_ptr<TDataSet>& dataSet = FOutcome.DataSet;
  dataSet = FSession.Start(FLink.Kind());
  if (!FOptions.Name.isEmpty()) {
    dataSet->SetName(FOptions.Name);
    FSession.UpdateJournal(dataSet.get());
  }
  WarnOfJournal();
  FProgressLine = true;
  if (FLines) StreamLine(FLines->Header());
}

void TRecorder::StreamLine(const std::string& line) {
  if (line.empty() || FFinished) return;
  if (!publish::WriteLine(STDOUT_FILENO, line)) {
    // The reader went away (or the stream broke): the recording ends as if stopped by hand.
    Err(QStringLiteral("record: the stream's reader has gone; recording stopped"));
    Finish(kExitOk, {});
  }
}

void TRecorder::WarnOfJournal() {
  // Once: the recording goes on in memory, and OUT is still written at the end.
  if (FJournalWarned || FSession.JournalError().isEmpty()) return;
  FJournalWarned = true;
  if (FTty && FProgressLine) std::fputc('\n', stderr);
  Err(QStringLiteral("record: recording without a journal: ") + FSession.JournalError() +
      QStringLiteral(" (recording on in memory)"));
}

void TRecorder::WatchMqtt() {
  const publish::TMqttStatus status = FMqtt->Status();
  if (status.State == FMqttState) return;
  FMqttState = status.State;
  QString line = QStringLiteral("record: MQTT: ");
  switch (status.State) {
    case publish::TMqttState::Connected:
      line += QStringLiteral("connected to %1:%2, publishing to %3")
                  .arg(QString::fromStdString(FOptions.Mqtt->Host))
                  .arg(FOptions.Mqtt->Port)
                  .arg(QString::fromStdString(FMqtt->ReadingsTopic()));
      break;
    case publish::TMqttState::Reconnecting:
      line += QStringLiteral("reconnecting (%1); readings are dropped meanwhile")
                  .arg(QString::fromStdString(status.Detail));
      break;
    case publish::TMqttState::Refused:
      line += QString::fromStdString(status.Detail) + QStringLiteral("; recording goes on");
      break;
    case publish::TMqttState::Connecting:
    case publish::TMqttState::Stopped:
      return;
  }
  if (FTty && FProgressLine) std::fputc('\n', stderr);
  Err(line);
}

void TRecorder::HandleLinkState(const TLinkStatus& s) {
  const QString text = FMeter.StateLine(s);
  if (FMqtt && !text.isEmpty()) FMqtt->SetLinkState(text.toStdString());
  if (!text.isEmpty()) {
    if (FTty && FProgressLine) std::fputc('\n', stderr);
    Err(text);
  }
  const bool streaming = s.Activity == TLinkActivity::laStreaming && !FOutcome.DataSet;
  if (streaming && FSettingsGiven < FSettings.size()) {
    // The pause's own state follows from inside the command.
    if (!FSettings[FSettingsGiven++]())
      Finish(kExitFailure, QStringLiteral("the meter did not take the setting"));
  } else if (streaming && !FReady) {
    FReady = true;
    if (!FTrigger.WaitsForStart()) {
      StartRecording();
    } else {
      Err(QStringLiteral("record: waiting for the current to rise above %1 A for %2 s")
              .arg(ReasonLocale().toString(FOptions.Start.AboveAmps.Value, 'f', 2))
              .arg(FOptions.Start.AboveAmps.HoldSeconds));
    }
  } else if (IsLinkFailure(s.Activity)) {
    Finish(kExitFailure, text);
  } else if (s.Activity == TLinkActivity::laReconnecting && FSession.WaitingForMeter() &&
             !FMeterLost) {
    FMeterLost = true;
    Err(QStringLiteral("record: the meter is lost after %1 s; trying %2 again until it is back "
                       "(recording paused)")
            .arg(FormatFixed(FOutcome.DataSet->Rec.LastTime / 1000.0, 3, QLatin1Char('.')),
                 FOptions.Device));
  } else if (s.Activity == TLinkActivity::laStreaming && FMeterLost) {
    FMeterLost = false;
    Err(QStringLiteral("record: the meter is back; the recording goes on"));
  }
}

void TRecorder::HandleLiveReading(const TSample& reading) {
  if (!FReady || FOutcome.DataSet || !FTrigger.FeedLive(reading)) return;
  StartRecording();
  // The session records this reading after the kept ones.
  FEarlierLeft = FTrigger.Earlier().size();
  FEarlierUtcMs = QDateTime::currentMSecsSinceEpoch();
  FSession.RecordEarlier(FTrigger.Earlier());
  FEarlierLeft = 0;
}

void TRecorder::HandleSample(const TSample& sample) {
  const TDataSetRecord& rec = FOutcome.DataSet->Rec;
  if (FLines || FMqtt) {
    std::int64_t utc = QDateTime::currentMSecsSinceEpoch();
    if (FEarlierLeft > 0) {
      utc = FEarlierUtcMs -
            static_cast<std::int64_t>(FEarlierLeft--) * SampleIntervalMs(FLink.Kind());
    }
    if (FMqtt) FMqtt->Publish(sample, utc);
    if (FLines) StreamLine(FLines->Line(sample, utc));
    if (FFinished) return;
  }
  // The ranges widen as the window widens its graphs while recording, so the file opens
  // "with scale" as if it had been saved from the window.
  FOutcome.Scale.FollowRecording(rec.Stats, sample.Time / 1000.0);
  WarnOfJournal();  // a write or sync that failed during the recording (a full disk)
  const QString progress = FSession.StatusText() + QStringLiteral(", ") +
                           QString::number(rec.PointCount) + QStringLiteral(" points");
  if (FTty) {
    std::fprintf(stderr, "\r%s", progress.toLocal8Bit().constData());
    std::fflush(stderr);
  } else if (rec.PointCount % 10 == 0) {
    Err(progress);
  }
  if (const std::optional<TConditionalStop> stop = FTrigger.FeedRecorded(sample)) {
    FOutcome.StoppedBy = stop;
    Finish(kExitOk, {});
  } else if (Done()) {
    Finish(kExitOk, {});
  }
}

std::optional<TRecordOutcome> TRecorder::Run() {
  FSession.Attach(&FLink);
  FMeter.Prepare();
  if (FFinished) {
    Err(QStringLiteral("record: ") + FOutcome.Failure);
    return std::nullopt;
  }
  if (const std::optional<TLinkRefusal> refusal = FLink.ConnectLink()) {
    Err(QStringLiteral("record: ") + refusal->Text);
    return std::nullopt;
  }
  QTimer silence;
  silence.setSingleShot(true);
  QObject::connect(&silence, &QTimer::timeout, [this] {
    const TLinkStatus now = FLink.LinkStatus();
    if (now.Activity == TLinkActivity::laWaiting)
      Finish(kExitFailure, QStringLiteral("%1 no data from %2 within %3 seconds")
                               .arg(now.View.PanelText, FOptions.Device)
                               .arg(kFirstByteWaitMs / 1000));
  });
  silence.start(kFirstByteWaitMs);
  QTimer mqttWatch;
  if (FMqtt) {
    QObject::connect(&mqttWatch, &QTimer::timeout, [this] { WatchMqtt(); });
    mqttWatch.start(kMqttWatchMs);
  }
  TSignalQuit quit([this](int) {
    if (FOptions.Stream && FOptions.Endless() && FOutcome.DataSet)
      Finish(kExitOk, {});
    else
      Finish(kExitFailure, QStringLiteral("interrupted"));
  });
  FLoop.exec();
  if (FTty && FOutcome.DataSet) std::fputc('\n', stderr);
  FSession.Attach(nullptr);
  StopLink();
  return std::move(FOutcome);
}

void TRecorder::StopLink() {
  // A link that stops by asking the meter is given a moment for it, so the meter does not
  // go on streaming after we leave.
  QEventLoop stopping;
  FLink.OnLinkState = [&](const TLinkStatus& s) {
    if (FMqtt) FMqtt->SetLinkState(FMeter.StateLine(s).toStdString());
    if (s.Activity != TLinkActivity::laStopping) stopping.quit();
  };
  FLink.DisconnectLink();
  if (FLink.LinkStatus().Activity == TLinkActivity::laStopping) {
    QTimer::singleShot(kStopWaitMs, &stopping, &QEventLoop::quit);
    stopping.exec();
  }
  FLink.OnLinkState = nullptr;
}

// The colours of the other data files in OUT's folder (their records only): a recording there
// takes one none of them uses, as the window's does beside the listed data sets.
std::vector<std::uint32_t> ColorsBeside(const QString& out) {
  const QFileInfo target(out);
  std::vector<std::uint32_t> colors;
  const QFileInfoList others =
      target.absoluteDir().entryInfoList({QStringLiteral("*.qmd")}, QDir::Files | QDir::Readable);
  for (const QFileInfo& other : others) {
    if (other.absoluteFilePath() == target.absoluteFilePath() ||
        (target.exists() && other.canonicalFilePath() == target.canonicalFilePath()))
      continue;
    TDataSetRecord rec{};
    if (TFileRoutines::ReadDataFileRecord(other.filePath(), rec))
      colors.push_back(rec.LineColors[0]);
  }
  return colors;
}

// Writes what was recorded to OUT and closes its journal; a recording that cannot be
// written stays in its journal for `recover`.
int WriteRecording(const TRecordOptions& options, TRecordingSession& session,
                   TRecordOutcome& outcome) {
  TDataSet* dataSet = outcome.DataSet.get();
  const int stored = dataSet ? dataSet->Rec.PointCount : 0;
  if (stored == 0) {
    if (dataSet) session.FinishJournal(dataSet);  // nothing in it to recover
    Err(QStringLiteral("record: ") + outcome.Failure + QStringLiteral("; no samples recorded"));
    return kExitFailure;
  }
  if (outcome.StoppedBy) {
    const QString reason = outcome.StoppedBy->Text(ReasonLocale());
    Err(QStringLiteral("record: ") + reason);
    AppendDescriptionLine(*dataSet, reason);
    session.UpdateJournal(dataSet);
  }
  if (options.Out.isEmpty()) {
    // Streamed only: nothing to keep.
    session.FinishJournal(dataSet);
    if (outcome.Result != kExitOk) {
      Err(QStringLiteral("record: %1; streamed %2 samples").arg(outcome.Failure).arg(stored));
      return kExitFailure;
    }
    Err(QStringLiteral("record: streamed %1 samples (%2 s)")
            .arg(stored)
            .arg(FormatFixed(session.ElapsedSeconds(), 3)));
    return kExitOk;
  }
  StoreSavedScale(outcome.Scale, dataSet->Rec.LastTime, dataSet->Rec.SavedScale);
  // Chosen when written, so stands that finish one after another into one folder differ.
  dataSet->Rec.LineColors[0] =
      FreeRecordingColor(ColorsBeside(options.Out), session.NewGraphCount());
  TStderrMessages messages;
  TFileRoutines files(messages);
  if (files.WriteDataFile(*dataSet, options.Out) != frDone) {
    if (const TRecordingJournal* journal = session.JournalOf(dataSet)) {
      if (journal->Error().isEmpty())
        Err(QStringLiteral("record: the samples are kept in %1").arg(journal->Path()));
      else  // it stopped being written during the recording: not all are there
        Err(QStringLiteral("record: only the first %1 of the %2 samples are kept in %3")
                .arg(journal->SampleCount())
                .arg(stored)
                .arg(journal->Path()));
    }
    return kExitFailure;
  }
  session.FinishJournal(dataSet);
  if (outcome.Result != kExitOk) {
    Err(QStringLiteral("record: %1; wrote the %2 samples recorded so far to %3")
            .arg(outcome.Failure)
            .arg(stored)
            .arg(options.Out));
    return kExitFailure;
  }
  Err(QStringLiteral("record: wrote %1 samples (%2 s) to %3")
          .arg(stored)
          .arg(FormatFixed(session.ElapsedSeconds(), 3), options.Out));
  return kExitOk;
}

}  // namespace

int RunRecord(const TArgs& args) {
  const TRecordOptions options = ParseRecordOptions(args);
  // A reader that goes away must not kill the recorder before OUT is written: the failed
  // write ends the recording instead.
  if (options.Stream) std::signal(SIGPIPE, SIG_IGN);
  if (options.Demo) sim::InstallSimulatedMeters();
  TRecordMeter meter = options.Meter->Make(options.Device);
  TRecordingSession session;
  // The samples also go to a journal until OUT is written, so a crash or kill loses at most
  // the last second of them ("grendalux-cli recover" brings them back).
  session.SetJournalFolder(TRecordingJournal::DefaultFolder());
  session.SetKeepThroughReconnects(options.Reconnect);
  std::unique_ptr<publish::TMqttPublisher> mqtt;
  if (options.Mqtt) {
    mqtt = std::make_unique<publish::TMqttPublisher>(*options.Mqtt, options.Device.toStdString(),
                                                     meter.Link->Kind() == ckProMeter);
    mqtt->Start();
  }
  std::optional<TRecordOutcome> outcome = TRecorder(options, meter, session, mqtt.get()).Run();
  if (mqtt) {
    // What is still queued goes out before the summary counts it.
    mqtt->Stop();
    const publish::TMqttStatus status = mqtt->Status();
    Err(QStringLiteral("record: MQTT: %1 readings published, %2 dropped")
            .arg(status.Published)
            .arg(status.Dropped));
  }
  if (!outcome) return kExitFailure;
  return WriteRecording(options, session, *outcome);
}

}  // namespace grendalux::cli
