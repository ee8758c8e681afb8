// grendalux-cli simulate and record, run as a user runs them: a simulated meter in one
// process, the recorder in another.

#include "files/DataFile.h"
#include "support/CliRunner.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace grendalux {
namespace {

using testing::RunCli;
using TRun = testing::TCliRun;

// `simulate` in the background; the first line of its output is the terminal's path.
class SimulatedMeter {
 public:
  explicit SimulatedMeter(const char* meter) {
    FProcess.start(QStringLiteral(GRENDALUX_CLI),
                   {QStringLiteral("simulate"), QString::fromLatin1(meter),
                    QStringLiteral("--period"), QStringLiteral("200")});
    if (!FProcess.waitForStarted(10000)) return;
    while (!FProcess.canReadLine() && FProcess.waitForReadyRead(10000)) {
    }
    FPath = QString::fromLocal8Bit(FProcess.readLine().trimmed());
  }
  ~SimulatedMeter() {
    FProcess.terminate();
    FProcess.waitForFinished(5000);
  }
  const QString& Path() const { return FPath; }
  QProcess& Process() { return FProcess; }

 private:
  QProcess FProcess;
  QString FPath;
};

TEST(CliRecord, RecordsASimulatedMeterIntoAFileThatInfoShows) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SimulatedMeter meter("serial-b");
  ASSERT_TRUE(meter.Path().startsWith(QLatin1String("/dev/"))) << meter.Path().toStdString();

  const QString out = dir.filePath(QStringLiteral("run.qmd"));
  const TRun r = RunCli({"record", "--meter", "serial", "--device", meter.Path(), "--samples", "4",
                         "--name", "Bench run", out});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_TRUE(r.err.contains("Negotiating connection...\n")) << r.err.constData();
  EXPECT_TRUE(r.err.contains("Receiving Data... Tolvandrimeter V1.18\n")) << r.err.constData();
  EXPECT_TRUE(r.err.contains("wrote 4 samples")) << r.err.constData();

  QProcess info;
  info.start(QStringLiteral(GRENDALUX_CLI),
             {QStringLiteral("info"), QStringLiteral("--samples"), out});
  ASSERT_TRUE(info.waitForFinished(30000));
  const QJsonObject o = QJsonDocument::fromJson(info.readAllStandardOutput()).object();
  EXPECT_EQ(o[u"version"].toString(), QStringLiteral("2.52"));
  EXPECT_EQ(o[u"name"].toString(), QStringLiteral("Bench run"));
  EXPECT_EQ(o[u"pointCount"].toInt(), 4);
  EXPECT_EQ(o[u"lastTime"].toInt(), 960);
  // The scale the window would have saved: voltage widened past the data, minima 0, the
  // time axis to the last sample.
  const QJsonArray scale = o[u"savedScale"].toArray();
  ASSERT_EQ(scale.size(), 12);
  const double maxVolts = o[u"stats"].toArray()[0].toObject()[u"max"].toDouble();
  EXPECT_NEAR(scale[0].toDouble(), maxVolts * 1.25, 0.01);
  EXPECT_EQ(scale[1].toDouble(), 0.0);
  EXPECT_GT(scale[2].toDouble(), 0.0);
  EXPECT_EQ(scale[10].toDouble(), 0.0);
  EXPECT_NEAR(scale[11].toDouble(), 0.96, 1e-6);
  const QJsonArray samples = o[u"samples"].toArray();
  ASSERT_EQ(samples.size(), 4);
  for (int i = 0; i < 4; ++i) {
    const QJsonObject s = samples[i].toObject();
    EXPECT_EQ(s[u"time"].toInt(), 320 * i);
    EXPECT_GT(s[u"volts"].toDouble(), 10.0);
    EXPECT_LT(s[u"volts"].toDouble(), 13.0);
    // Voltage is decoded to 0.1 V steps.
    EXPECT_NEAR(s[u"volts"].toDouble() * 10, std::round(s[u"volts"].toDouble() * 10), 1e-3);
  }
}

TEST(CliRecord, FailuresExitWithThePanelText) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("none.qmd"));
  TRun r = RunCli(
      {"record", "--meter", "serial", "--device", "/nonexistent/ttyX", "--samples", "3", out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("ERR: Cannot open COM 1")) << r.err.constData();
  EXPECT_FALSE(QFile::exists(out));
}

TEST(CliRecord, ArgumentsAreChecked) {
  for (const QStringList& args :
       {QStringList{"record", "--meter", "serial", "--device", "/dev/null", "out.qmd"},
        QStringList{"record", "--meter", "serial", "--device", "/dev/null", "--samples", "2",
                    "--seconds", "1", "out.qmd"},
        QStringList{"record", "--meter", "serial", "--samples", "2", "out.qmd"},
        QStringList{"record", "--meter", "serial", "--device", "/dev/null", "--samples", "0",
                    "out.qmd"},
        QStringList{"simulate", "serial-c"}}) {
    EXPECT_EQ(RunCli(args).exitCode, 2) << args.join(' ').toStdString();
  }
}

// The recorder with its own state folder, where its journal goes.
QProcess* StartRecorder(QProcess& p, const QString& state, const QStringList& args,
                        const QString& program = QStringLiteral(GRENDALUX_CLI)) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_STATE_HOME"), state);
  p.setProcessEnvironment(env);
  p.start(program, args);
  return &p;
}

QStringList Journals(const QString& state) {
  return QDir(state + QStringLiteral("/Quillonbergwerk/Grendalux"))
      .entryList({QStringLiteral("*.grj")}, QDir::Files);
}

TEST(CliRecord, AKilledRecordingIsRecoveredAndAFinishedOneLeavesNoJournal) {
  QTemporaryDir dir;
  const QString state = dir.filePath(QStringLiteral("state"));
  SimulatedMeter meter("serial-b");
  ASSERT_FALSE(meter.Path().isEmpty());

  QProcess clean;
  StartRecorder(clean, state,
                {"record", "--meter", "serial", "--device", meter.Path(), "--samples", "3",
                 dir.filePath(QStringLiteral("clean.qmd"))});
  ASSERT_TRUE(clean.waitForFinished(30000));
  ASSERT_EQ(clean.exitCode(), 0) << clean.readAllStandardError().constData();
  EXPECT_TRUE(Journals(state).isEmpty());

  QProcess killed;
  StartRecorder(killed, state,
                {"record", "--meter", "serial", "--device", meter.Path(), "--seconds", "1000",
                 "--name", "Long run", dir.filePath(QStringLiteral("never.qmd"))});
  killed.setReadChannel(QProcess::StandardError);
  QByteArray err;
  while (!err.contains(", 10 points") && killed.waitForReadyRead(30000))
    err += killed.readAllStandardError();
  ASSERT_TRUE(err.contains(", 10 points")) << err.constData();
  ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
  ASSERT_TRUE(killed.waitForFinished(10000));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("never.qmd"))));
  ASSERT_EQ(Journals(state).size(), 1);

  const QString out = dir.filePath(QStringLiteral("recovered.qmd"));
  QProcess recover;
  StartRecorder(recover, state, {"recover", out});
  ASSERT_TRUE(recover.waitForFinished(30000));
  ASSERT_EQ(recover.exitCode(), 0) << recover.readAllStandardError().constData();
  EXPECT_TRUE(Journals(state).isEmpty());
  testing::TScriptedMessages messages;
  TFileRoutines files(messages);
  TDataSet ds;
  ASSERT_EQ(files.ReadDataFile(out, ds), frDone);
  EXPECT_EQ(ds.Name(), QStringLiteral("Long run"));
  EXPECT_GE(ds.Rec.PointCount, 10);  // every sample written before the kill
  EXPECT_EQ(ds.Rec.LastTime, (ds.Rec.PointCount - 1) * 320);
}

// Files recorded into one folder are told apart on a graph as recordings in the window are:
// each takes the first recording colour that no other data file there uses.
TEST(CliRecord, EachRecordingTakesAColourNoOtherFileInItsFolderUses) {
  QTemporaryDir dir;
  const QString state = dir.filePath(QStringLiteral("state"));
  const QString stand = dir.filePath(QStringLiteral("stand"));
  ASSERT_TRUE(QDir().mkpath(stand));
  testing::TScriptedMessages messages;
  TFileRoutines files(messages);
  const auto colorOf = [&](const QString& path) {
    TDataSet ds;
    EXPECT_EQ(files.ReadDataFile(path, ds), frDone) << path.toStdString();
    return ds.Rec.LineColors[0];
  };
  // A data set in blue, the first recording colour, and files that are not data files.
  TDataSet blue;
  blue.Rec.LineColors[0] = 0xFF0000;
  ASSERT_EQ(files.WriteDataFile(blue, stand + QStringLiteral("/earlier.qmd")), frDone);
  for (const char* name : {"notes.qmd", "notes.txt"}) {
    QFile other(stand + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not a data file");
  }

  SimulatedMeter meter("serial-b");
  ASSERT_FALSE(meter.Path().isEmpty());
  // Teal, then navy; a file recorded again keeps clear of the others, not of itself.
  const struct {
    const char* File;
    std::uint32_t Color;
  } cases[] = {{"first.qmd", 0x808000}, {"second.qmd", 0x800000}, {"first.qmd", 0x808000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const QString out = stand + QLatin1Char('/') + QLatin1String(c.File);
    QProcess recorder;
    StartRecorder(recorder, state,
                  {"record", "--meter", "serial", "--device", meter.Path(), "--samples", "2", out});
    ASSERT_TRUE(recorder.waitForFinished(30000));
    ASSERT_EQ(recorder.exitCode(), 0) << recorder.readAllStandardError().constData();
    EXPECT_EQ(colorOf(out), c.Color);
  }
  EXPECT_EQ(colorOf(stand + QStringLiteral("/earlier.qmd")), 0xFF0000u);
}

// A state folder that cannot be made (a file where its parent should be; chmod would not stop
// root): the recorder says so once on stderr and records on in memory into OUT.
TEST(CliRecord, ARecordingWithoutAJournalSaysSoAndGoesOn) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  SimulatedMeter meter("serial-b");
  ASSERT_FALSE(meter.Path().isEmpty());
  const QString out = dir.filePath(QStringLiteral("run.qmd"));
  QProcess p;
  StartRecorder(p, dir.filePath(QStringLiteral("file/state")),
                {"record", "--meter", "serial", "--device", meter.Path(), "--samples", "12", out});
  ASSERT_TRUE(p.waitForFinished(30000));
  const QByteArray err = p.readAllStandardError();
  ASSERT_EQ(p.exitCode(), 0) << err.constData();
  EXPECT_EQ(err.count("record: recording without a journal: "), 1) << err.constData();
  EXPECT_TRUE(err.contains("(recording on in memory)\n")) << err.constData();
  testing::TScriptedMessages messages;
  TFileRoutines files(messages);
  TDataSet ds;
  ASSERT_EQ(files.ReadDataFile(out, ds), frDone);
  EXPECT_EQ(ds.Rec.PointCount, 12);
}

// A disk that fills up during the recording, played by bash's file size limit of 11 KiB with
// SIGXFSZ ignored (writes past it fail with EFBIG): the journal stops after 25 samples and
// the recorder says so once, records on, and when OUT cannot be written either it tells how
// many samples the journal kept rather than promising them all.
TEST(CliRecord, AJournalOnAFullDiskSaysSoAndHowMuchItKept) {
  QTemporaryDir dir;
  SimulatedMeter meter("serial-b");
  ASSERT_FALSE(meter.Path().isEmpty());
  QProcess p;
  StartRecorder(
      p, dir.filePath(QStringLiteral("state")),
      {QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; ulimit -f 11; exec \"$0\" \"$@\""),
       QStringLiteral(GRENDALUX_CLI), "record", "--meter", "serial", "--device", meter.Path(),
       "--samples", "30", dir.filePath(QStringLiteral("run.qmd"))},
      QStringLiteral("/bin/bash"));
  ASSERT_TRUE(p.waitForFinished(30000));
  const QByteArray err = p.readAllStandardError();
  EXPECT_EQ(p.exitCode(), 1) << err.constData();
  EXPECT_EQ(err.count("record: recording without a journal: "), 1) << err.constData();
  EXPECT_TRUE(err.contains(std::strerror(EFBIG))) << err.constData();
  EXPECT_TRUE(err.contains("record: only the first 25 of the 30 samples are kept in "))
      << err.constData();
  ASSERT_EQ(Journals(dir.filePath(QStringLiteral("state"))).size(), 1);
}

}  // namespace
}  // namespace grendalux
