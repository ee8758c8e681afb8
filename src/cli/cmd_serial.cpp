// simulate and record: the first-generation meter from the command line.

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/SignalQuit.h"
#include "core/NumberFormat.h"
#include "files/uFileRoutines.h"
#include "link/uQM_RS232.h"
#include "plot/GraphScale.h"
#include "record/uRecording.h"
#include "sim/SerialMeterSim.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

namespace grendalux::cli {
namespace {

// The recording gives up when a device stays silent this long after Connect; the link
// itself waits for a first byte without limit, as the window does.
constexpr int kFirstByteWaitMs = 10000;

void Err(const QString& text) {
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
}

// Expects i at the option and moves it on to the value, so the caller's own ++i goes on behind it:
// for "--period 400" at i = 0 it returns 400 and leaves i at 1. Zero, negative, fractional and
// overflowing values are usage errors.
int ParseCount(const QStringList& args, int& i, const char* option, const char* command) {
  if (i + 1 >= args.size())
    throw TUsageError{std::string(command) + ": " + option + " needs a value"};
  bool ok = false;
  const int v = args[++i].toInt(&ok);
  if (!ok || v <= 0)
    throw TUsageError{std::string(command) + ": " + option + " needs a positive whole number"};
  return v;
}

}  // namespace

int RunSimulate(const QStringList& args) {
  // The whole list is searched before anything is parsed, and RunSimulateUsb gets it unchanged, so
  // the options of those two meters are not checked here.
  for (const QString& a : args)
    if (a == QLatin1String("pro") || a == QLatin1String("cable")) return RunSimulateUsb(args);
  QString meter;
  int period = 320;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--period")) {
      period = ParseCount(args, i, "--period", "simulate");
    } else if (a.startsWith(QLatin1String("--")) || !meter.isEmpty()) {
      throw TUsageError{"simulate: unexpected argument " + a.toStdString()};
    } else {
      meter = a;
    }
  }
  // 0 stands for no known meter, so a missing name and a misspelt one end in the same error.
  char version = 0;
  if (meter == QLatin1String("serial-a")) version = kVersionA;
  if (meter == QLatin1String("serial-b")) version = kVersionB;
  if (version == 0) throw TUsageError{"simulate: the meter is serial-a, serial-b, pro or cable"};

  // Only a note: the simulation starts all the same. A period of exactly 150 gets it too.
  if (period <= 150)
    Err(
        QStringLiteral("simulate: note: a link needs more than 150 ms between frames to "
                       "recognise the meter"));
  sim::TSerialMeterSim sim(version, period);
  QString error;
  if (!sim.Start(&error)) {
    Err(QStringLiteral("simulate: ") + error);
    return kExitFailure;
  }
  // The path is the only text on standard output, so a script can read it. It is flushed now
  // because a pipe would otherwise hold it back while the event loop runs.
  if (!PrintOut(sim.DevicePath().toStdString() + "\n") || std::fflush(stdout) != 0)
    return kExitFailure;
  Err(QStringLiteral("simulating a version %1 meter, one frame every %2 ms; stop with Ctrl+C")
          .arg(QChar::fromLatin1(version))
          .arg(period));
  // Ends the event loop rather than the process, so the closing frame count is still printed.
  TSignalQuit quit([](int) { QCoreApplication::quit(); });
  QCoreApplication::exec();
  Err(QStringLiteral("simulate: stopped after %1 frames").arg(sim.FramesSent()));
  return kExitOk;
}

// Checks the arguments, sets the link's handlers and then waits in an event loop while they start
// the recording and store samples. Whatever ended the loop, samples already stored are written to
// OUT; the status is success only if the target was reached and the file written.
int RunRecord(const QStringList& args) {
  QString meter, device, name, out;
  std::optional<int> samples;
  std::optional<double> seconds;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    auto value = [&](const char* option) {
      if (i + 1 >= args.size())
        throw TUsageError{std::string("record: ") + option + " needs a value"};
      return args[++i];
    };
    if (a == QLatin1String("--meter")) {
      meter = value("--meter");
    } else if (a == QLatin1String("--device")) {
      device = value("--device");
    } else if (a == QLatin1String("--name")) {
      name = value("--name");
    } else if (a == QLatin1String("--samples")) {
      samples = ParseCount(args, i, "--samples", "record");
    } else if (a == QLatin1String("--seconds")) {
      bool ok = false;
      const double s = value("--seconds").toDouble(&ok);
      // The negated comparison also refuses NaN. The upper limit keeps the milliseconds in done
      // within 32 signed bits: 2000000 s gives 2000000000, below 2147483647.
      if (!ok || !(s > 0) || s > 2000000.0)
        throw TUsageError{"record: --seconds needs a positive number"};
      seconds = s;
    } else if (a.startsWith(QLatin1String("--")) || !out.isEmpty()) {
      throw TUsageError{"record: unexpected argument " + a.toStdString()};
    } else {
      out = a;
    }
  }
  if (meter != QLatin1String("serial")) throw TUsageError{"record: --meter serial is needed"};
  if (device.isEmpty()) throw TUsageError{"record: --device PATH is needed"};
  // Equal means both or neither were given. Past this check exactly one is set, which done relies
  // on.
  if (samples.has_value() == seconds.has_value())
    throw TUsageError{"record: give either --samples N or --seconds S"};
  if (out.isEmpty()) throw TUsageError{"record: OUT is missing"};

  constexpr int kComNumber = 1;
  TQM_RS232 link;
  // The link looks its port up by number, so one fixed number is mapped to the path from --device.
  link.SetPortResolver([device](int n) { return n == kComNumber ? device : QString(); });
  link.SetComNumber(kComNumber);
  TRecordingModel model;
  std::unique_ptr<TDataSet> dataSet;
  QEventLoop loop;
  int result = kExitOk;
  bool finished = false;
  QString failure;  // printed when the run ends badly
  const bool tty = ::isatty(STDERR_FILENO) != 0;

  // Only the first call counts. A status or signal that follows a completed recording can't turn
  // its result into a failure.
  auto finish = [&](int code, const QString& message) {
    if (finished) return;
    finished = true;
    result = code;
    failure = message;
    model.Stop();
    loop.quit();
  };
  auto panel = [&](TLinkState s) {
    return LinkStatusView(s, link.GetVersion(), link.GetComNumber()).PanelText;
  };
  // Needs a data set, so it is called only after a sample is stored. Times are in milliseconds:
  // --seconds 1.5 ends at the first sample at or past 1500.
  auto done = [&] {
    if (samples) return dataSet->Rec.PointCount >= *samples;
    return dataSet->Rec.LastTime >= static_cast<std::int32_t>(*seconds * 1000.0);
  };

  link.OnStatus = [&](TLinkState s) {
    QString text = panel(s);
    if (s == lsPortOpen || s == lsPortOpenFailed) text += QStringLiteral(" (%1)").arg(device);
    // The progress line on a terminal has no line end, so one is added before the status text.
    if (tty && model.Recording()) std::fputc('\n', stderr);
    Err(text);
    switch (s) {
      case lsReceiving:
        // The data set is made on the first lsReceiving only; a later one goes on with the same
        // recording.
        if (!dataSet) {
          dataSet = model.Start(ckComPort);
          if (!name.isEmpty()) dataSet->SetName(name);
        }
        break;
      case lsNegotiateFailed:
      case lsConnectionLost:
      case lsPortOpenFailed:
        finish(kExitFailure, text);
        break;
      default:
        break;
    }
  };
  // The graphs' ranges as the window would have widened them while recording, so the
  // file opens "with scale" as if it had been saved from the window.
  TGraphScale scale;
  link.OnData = [&](const std::uint8_t*, int, const TSample& reading) {
    // Also guards the uses of dataSet below, as the model is started only where dataSet is set.
    if (!model.Recording()) return;
    TSample s = reading;
    if (!model.Record(s)) {
      finish(kExitFailure, QStringLiteral("Uh-oh!: Out of memory! Recording Stopped"));
      return;
    }
    scale.FitData(dataSet->Rec.Stats, 0.02, 0.25);
    // LastTime is in milliseconds, while the scale is fitted in seconds.
    scale.FitTime(static_cast<float>(dataSet->Rec.LastTime) / 1000.0f, 0.02, 0.25);
    const QString progress = model.StatusText() + QStringLiteral(", ") +
                             QString::number(dataSet->Rec.PointCount) + QStringLiteral(" points");
    // A terminal redraws one line for each sample; a log or pipe gets a line only at 10, 20, 30
    // points and so on.
    if (tty) {
      std::fprintf(stderr, "\r%s", progress.toLocal8Bit().constData());
      std::fflush(stderr);
    } else if (dataSet->Rec.PointCount % 10 == 0) {
      Err(progress);
    }
    if (done()) finish(kExitOk, {});
  };

  link.OpenPort();
  // A failed open may already have called finish through OnStatus. Quitting a loop that isn't
  // running has no effect, so exec would wait on; hence this test.
  if (finished) {
    Err(QStringLiteral("record: ") + failure);
    return kExitFailure;
  }
  try {
    link.Connect();
  } catch (const EPortOpenError& e) {
    Err(QStringLiteral("record: ") + QString::fromStdString(e.what()));
    return kExitFailure;
  }
  QTimer silence;
  silence.setSingleShot(true);
  // The timer is not stopped when data arrives; it checks the state when it fires and does nothing
  // unless the link is still waiting.
  QObject::connect(&silence, &QTimer::timeout, [&] {
    if (link.State() == lsWaitingForData)
      finish(kExitFailure, QStringLiteral("%1 no data from %2 within %3 seconds")
                               .arg(panel(lsWaitingForData), device)
                               .arg(kFirstByteWaitMs / 1000));
  });
  silence.start(kFirstByteWaitMs);
  // An interrupt takes the same way out as a failure, so the samples so far are kept but the
  // status is kExitFailure.
  TSignalQuit quit([&](int) { finish(kExitFailure, QStringLiteral("interrupted")); });
  loop.exec();
  if (tty && dataSet) std::fputc('\n', stderr);

  // The handlers go first, so no status from Disconnect is printed or handled as an event of the
  // recording.
  link.OnStatus = nullptr;
  link.OnData = nullptr;
  link.Disconnect();

  const int stored = dataSet ? dataSet->Rec.PointCount : 0;
  // Covers a recording that never started as well as one without a sample; OUT is not written in
  // either case.
  if (stored == 0) {
    Err(QStringLiteral("record: ") + failure + QStringLiteral("; no samples recorded"));
    return kExitFailure;
  }
  // Must come before WriteDataFile, since the ranges are saved as part of the data set's record.
  StoreSavedScale(scale, dataSet->Rec.LastTime, dataSet->Rec.SavedScale);
  TStderrMessages messages;
  TFileRoutines files(messages);
  if (files.WriteDataFile(*dataSet, out) != frDone) return kExitFailure;
  if (result != kExitOk) {
    Err(QStringLiteral("record: %1; wrote the %2 samples recorded so far to %3")
            .arg(failure)
            .arg(stored)
            .arg(out));
    return kExitFailure;
  }
  Err(QStringLiteral("record: wrote %1 samples (%2 s) to %3")
          .arg(stored)
          .arg(FormatFixed(model.ElapsedSeconds(), 3), out));
  return kExitOk;
}

}  // namespace grendalux::cli
