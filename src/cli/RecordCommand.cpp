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
#include "record/RecordingSession.h"
#include "sim/SimMeterII.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <array>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace grendalux::cli {
namespace {

// The recording gives up when a device stays silent this long after Connect; the link
// itself waits for a first byte without limit, as the window does.
constexpr int kFirstByteWaitMs = 10000;
// The longest wait for a link's stop to complete before leaving.
constexpr int kStopWaitMs = 3000;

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
  std::optional<int> Blades;
};

TRecordOptions ParseRecordOptions(const TArgs& args) {
  TRecordOptions o;
  const QString meterName = args.Text("meter");
  o.Device = args.Text("device");
  o.Name = args.Text("name");
  o.Tare = args.Has("tare");
  o.Demo = args.Has("demo");
  o.Blades = args.Whole("blades", 2, 7);
  o.Samples = args.Whole("samples", 1, std::numeric_limits<int>::max());
  if (args.Has("seconds")) {
    double s = 0;
    if (!ParseNumber(args.Text("seconds"), s) || !(s > 0) || s > 2000000.0)
      args.Fail("--seconds needs a positive number");
    o.Seconds = s;
  }
  o.Out = args.Operands().at(0);
  o.Meter = FindRecordMeter(meterName);
  if (!o.Meter) args.Fail("--meter serial, pro or cable is needed");
  if (o.Device.isEmpty())
    args.Fail(o.Meter->Usb ? "--device SERIAL is needed" : "--device PATH is needed");
  if (o.Tare && !o.Meter->Usb) args.Fail("--tare needs --meter pro or cable");
  if (o.Blades && std::string(o.Meter->Name) != "pro") args.Fail("--blades needs --meter pro");
  if (o.Samples.has_value() == o.Seconds.has_value())
    args.Fail("give either --samples N or --seconds S");
  return o;
}

// How a run ended: the data set (none when the stream never came up), the scale widened
// along it, and the failure that ended it early (result kExitFailure).
struct TRecordOutcome {
  std::unique_ptr<TDataSet> DataSet;
  TGraphScale Scale;
  int Result = kExitOk;
  QString Failure;
};

// Connects, gives the settings asked for, records until the count or time is reached or
// the link fails, then stops the link. Empty when the link could not even be started
// (the reason has been printed).
std::optional<TRecordOutcome> Record(const TRecordOptions& options, TRecordMeter& meter,
                                     TRecordingSession& session) {
  IMeterLink& link = *meter.Link;
  TRecordOutcome outcome;
  std::unique_ptr<TDataSet>& dataSet = outcome.DataSet;
  QEventLoop loop;
  bool finished = false;
  const bool tty = ::isatty(STDERR_FILENO) != 0;
  bool progressLine = false;  // recording runs: a state line starts on a fresh line

  auto finish = [&](int code, const QString& message) {
    if (finished) return;
    finished = true;
    outcome.Result = code;
    outcome.Failure = message;
    progressLine = false;
    session.Stop();
    loop.quit();
  };
  auto done = [&] {
    if (options.Samples) return dataSet->Rec.PointCount >= *options.Samples;
    return dataSet->Rec.LastTime >= static_cast<std::int32_t>(*options.Seconds * 1000.0);
  };

  // The settings asked for, given one by one as the stream comes up, before recording.
  std::vector<std::function<bool()>> settings;
  if (options.Tare) settings.emplace_back(meter.Tare);
  if (options.Blades)
    settings.emplace_back([&meter, n = *options.Blades] { return meter.SetBlades(n); });
  std::size_t settingsGiven = 0;

  session.OnLinkState = [&](const TLinkStatus& s) {
    const QString text = meter.StateLine(s);
    if (!text.isEmpty()) {
      if (tty && progressLine) std::fputc('\n', stderr);
      Err(text);
    }
    if (s.Activity == TLinkActivity::laStreaming && !dataSet && settingsGiven < settings.size()) {
      // The pause's own state follows from inside the command.
      if (!settings[settingsGiven++]())
        finish(kExitFailure, QStringLiteral("the meter did not take the setting"));
    } else if (s.Activity == TLinkActivity::laStreaming && !dataSet) {
      dataSet = session.Start(link.Kind());
      if (!options.Name.isEmpty()) {
        dataSet->SetName(options.Name);
        session.UpdateJournal(dataSet.get());
      }
      if (!session.JournalError().isEmpty())
        Err(QStringLiteral("record: recording without a journal: ") + session.JournalError());
      progressLine = true;
    } else if (IsLinkFailure(s.Activity)) {
      finish(kExitFailure, text);
    }
  };
  session.OnRecordingStopped = [&](TStopReason reason) {
    // A link that ends reports why through its state; only memory is left to say.
    if (reason == TStopReason::srOutOfMemory)
      finish(kExitFailure, QStringLiteral("Uh-oh!: Out of memory! Recording Stopped"));
  };
  // The ranges widen as the window widens its graphs while recording, so
  // the file opens "with scale" as if it had been saved from the window.
  session.OnSampleRecorded = [&](const TSample& sample) {
    outcome.Scale.FollowRecording(dataSet->Rec.Stats, sample.Time / 1000.0);
    const QString progress = session.StatusText() + QStringLiteral(", ") +
                             QString::number(dataSet->Rec.PointCount) + QStringLiteral(" points");
    if (tty) {
      std::fprintf(stderr, "\r%s", progress.toLocal8Bit().constData());
      std::fflush(stderr);
    } else if (dataSet->Rec.PointCount % 10 == 0) {
      Err(progress);
    }
    if (done()) finish(kExitOk, {});
  };
  session.Attach(&link);

  meter.Prepare();
  if (finished) {
    Err(QStringLiteral("record: ") + outcome.Failure);
    return std::nullopt;
  }
  if (const std::optional<TLinkRefusal> refusal = link.ConnectLink()) {
    Err(QStringLiteral("record: ") + refusal->Text);
    return std::nullopt;
  }
  QTimer silence;
  silence.setSingleShot(true);
  QObject::connect(&silence, &QTimer::timeout, [&] {
    const TLinkStatus now = link.LinkStatus();
    if (now.Activity == TLinkActivity::laWaiting)
      finish(kExitFailure, QStringLiteral("%1 no data from %2 within %3 seconds")
                               .arg(now.View.PanelText, options.Device)
                               .arg(kFirstByteWaitMs / 1000));
  });
  silence.start(kFirstByteWaitMs);
  TSignalQuit quit([&](int) { finish(kExitFailure, QStringLiteral("interrupted")); });
  loop.exec();
  if (tty && dataSet) std::fputc('\n', stderr);

  session.Attach(nullptr);
  {
    // A link that stops by asking the meter is given a moment for it, so the meter does not
    // go on streaming after we leave.
    QEventLoop stopping;
    link.OnLinkState = [&](const TLinkStatus& s) {
      if (s.Activity != TLinkActivity::laStopping) stopping.quit();
    };
    link.DisconnectLink();
    if (link.LinkStatus().Activity == TLinkActivity::laStopping) {
      QTimer::singleShot(kStopWaitMs, &stopping, &QEventLoop::quit);
      stopping.exec();
    }
    link.OnLinkState = nullptr;
  }
  // The handlers hold this run's locals.
  session.OnLinkState = nullptr;
  session.OnRecordingStopped = nullptr;
  session.OnSampleRecorded = nullptr;
  return outcome;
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
  StoreSavedScale(outcome.Scale, dataSet->Rec.LastTime, dataSet->Rec.SavedScale);
  TStderrMessages messages;
  TFileRoutines files(messages);
  if (files.WriteDataFile(*dataSet, options.Out) != frDone) {
    if (const TRecordingJournal* journal = session.JournalOf(dataSet))
      Err(QStringLiteral("record: the samples are kept in %1").arg(journal->Path()));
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
  if (options.Demo) sim::InstallSimulatedMeters();
  TRecordMeter meter = options.Meter->Make(options.Device);
  TRecordingSession session;
  // The samples also go to a journal until OUT is written, so a crash or kill loses at most
  // the last second of them ("grendalux-cli recover" brings them back).
  session.SetJournalFolder(TRecordingJournal::DefaultFolder());
  std::optional<TRecordOutcome> outcome = Record(options, meter, session);
  if (!outcome) return kExitFailure;
  return WriteRecording(options, session, *outcome);
}

}  // namespace grendalux::cli
