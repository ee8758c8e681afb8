// The command-line tool run as a user runs it, on files built byte by byte by the fixture.

#include "files/DataFile.h"
#include "files/DataFileFixture.h"
#include "files/ExportFixture.h"
#include "record/RecordingJournal.h"
#include "support/CliRunner.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>

namespace grendalux {
namespace {

using testing::RunCli;
using TRun = testing::TCliRun;

// Each test gets its own fixture object and so its own temporary folder. File names such as
// out.qmd can therefore repeat between tests, and the folder goes with its contents when FDir is
// destroyed.
class CliTest : public ::testing::Test {
 protected:
  // Returns the full path, ready to be a tool argument. The file is closed when f leaves scope, so
  // the bytes are on disk before the tool starts. The check is an EXPECT because ASSERT needs a
  // void function.
  QString Write(const QString& name, const QByteArray& bytes) {
    QFile f(FDir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  // A file that cannot be opened reads as empty, just like an empty one, so a test that needs the
  // difference asks QFile::exists too.
  static QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // A data file of `count` samples, 320 ms apart.
  QString WriteSamples(const QString& name, std::uint32_t count) {
    TDataSet ds;
    ds.SetName(QStringLiteral("Long run"));
    for (std::uint32_t i = 0; i < count; ++i) {
      TSample s{};
      // 200000 samples end at 199999 * 320 = 63999680 ms, well within 32 bits.
      s.Time = i * 320;
      // Repeats every 100 samples: 12.00 at i = 0, 12.99 at i = 99, 12.00 again at i = 100.
      s.Volts = 12.0f + static_cast<float>(i % 100) / 100.0f;
      EXPECT_TRUE(ds.AppendSample(s));
    }
    testing::TRecordingMessages messages;
    TFileRoutines files(messages);
    QString path = FDir.filePath(name);
    EXPECT_EQ(files.WriteDataFile(ds, path), frDone);
    return path;
  }
  QTemporaryDir FDir;
};

// The tool with its standard error on a pseudo-terminal: what the terminal received.
TRun RunCliOnTerminal(const QStringList& args) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  // Both ends stay open in this process until the last read. The slave end held here keeps the
  // terminal from reporting a hang-up before the tool opens it or once the tool has exited.
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return {};
  }
  QProcess p;
  // Only standard error goes to the terminal, which the tool's process opens by name. Standard
  // output remains a pipe that QProcess collects, so the two can be checked apart.
  p.setStandardErrorFile(QString::fromLocal8Bit(name));
  p.start(QStringLiteral(GRENDALUX_CLI), args);
  EXPECT_TRUE(p.waitForStarted());
  // Read as it comes, so a full terminal never holds the tool up.
  TRun r;
  // Takes what has already arrived and returns without waiting, since poll has a timeout of 0. It
  // runs between the 20 ms waits for the tool's exit, and reads in pieces of up to 4096 bytes
  // until nothing is ready.
  const auto drain = [&] {
    char buf[4096];
    pollfd pfd{master, POLLIN, 0};
    while (::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      r.err.append(buf, n);
    }
  };
  while (!p.waitForFinished(20)) drain();
  // The tool can write between the last round of the loop and its exit, so one more pass fetches
  // the end of the output. The check for the final erase sequence depends on it.
  drain();
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput();
  ::close(slave);
  ::close(master);
  return r;
}

// Builds a file from known values, lets the tool print it, then parses the output as JSON instead
// of comparing text. Key order and spacing are thus free to change, while key names and values are
// not.
TEST_F(CliTest, InfoPrintsTheFileAsJson) {
  testing::TFixture f = testing::RichFixture();
  // The line break and the quotes must be escaped in JSON. Parsing them back to the same string
  // shows that the escaping is right.
  f.description = "line one\r\nline \"two\"";
  f.samples[1].amps = 0.1f + 0.2f;  // a float whose shortest text matters
  const QString path = Write(QStringLiteral("run.qmd"), testing::BuildDataFile("2.52", f));
  const TRun r = RunCli({QStringLiteral("info"), QStringLiteral("--samples"), path});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  QJsonParseError error{};
  const QJsonObject o = QJsonDocument::fromJson(r.out, &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.constData();
  EXPECT_EQ(o[u"version"].toString(), QStringLiteral("2.52"));
  EXPECT_EQ(o[u"name"].toString(), QStringLiteral("Bench run 7"));
  EXPECT_EQ(o[u"description"].toString(), QStringLiteral("line one\r\nline \"two\""));
  EXPECT_EQ(o[u"created"].toString(), QStringLiteral("2005-03-07T14:05:09.120"));
  EXPECT_EQ(o[u"pointCount"].toInt(), 3);
  EXPECT_EQ(o[u"lastTime"].toInt(), 640);
  EXPECT_EQ(o[u"lineColors"].toArray().size(), 5);
  EXPECT_EQ(o[u"lineColors"].toArray()[0].toInt(), 0x0000FF);
  EXPECT_EQ(o[u"lineStyles"].toArray()[1].toInt(), 10);
  const QJsonArray stats = o[u"stats"].toArray();
  // An ASSERT, because the lines below index into the array; the same holds for the other size
  // checks in this test.
  ASSERT_EQ(stats.size(), 9);
  EXPECT_EQ(stats[2].toObject()[u"channel"].toString(), QStringLiteral("Power"));
  EXPECT_EQ(stats[8].toObject()[u"channel"].toString(), QStringLiteral("Thrust"));
  EXPECT_EQ(stats[8].toObject()[u"max"].toDouble(), 90.0);
  EXPECT_EQ(stats[8].toObject()[u"min"].toDouble(), -8.0);
  const QJsonArray scale = o[u"savedScale"].toArray();
  ASSERT_EQ(scale.size(), 12);
  EXPECT_EQ(scale[11].toDouble(), 12.5);
  const QJsonArray notes = o[u"annotations"].toArray();
  ASSERT_EQ(notes.size(), 3);
  const QJsonObject peak = notes[1].toObject();
  EXPECT_EQ(peak[u"graph"].toInt(), 2);
  EXPECT_EQ(peak[u"slot"].toInt(), 19);
  EXPECT_EQ(peak[u"text"].toString(), QStringLiteral("peak power"));
  // 61.2 has no exact binary form, and JSON numbers come back as double, so the value is narrowed
  // to float before comparing. 90, -8 and 12.5 are exact and are compared directly.
  EXPECT_EQ(static_cast<float>(peak[u"x"].toDouble()), 61.2f);
  EXPECT_EQ(peak[u"mark"].toInt(), 14);
  const QJsonArray samples = o[u"samples"].toArray();
  ASSERT_EQ(samples.size(), 3);
  const QJsonObject s1 = samples[1].toObject();
  EXPECT_EQ(s1[u"time"].toInt(), 320);
  EXPECT_EQ(static_cast<float>(s1[u"amps"].toDouble()), 0.1f + 0.2f);
  EXPECT_EQ(static_cast<float>(s1[u"temp1"].toDouble()), 23.5f);
  EXPECT_EQ(s1[u"aux"].toInt(), 8);
  // Checks by name that no measured channel is left out of a sample; the stream output tells which
  // key was absent.
  for (const char* key :
       {"volts", "amps", "ampHours", "watts", "wattHours", "rpm", "temp1", "temp2", "thrust"})
    EXPECT_TRUE(s1.contains(QLatin1String(key))) << key;

  // Without --samples the key is absent, not an empty array.
  const TRun plain = RunCli({QStringLiteral("info"), path});
  EXPECT_FALSE(QJsonDocument::fromJson(plain.out).object().contains(u"samples"));
}

// Two comparisons byte for byte: a converted old file against one the fixture builds directly as
// 2.52, and the tool's text export against the library's.
TEST_F(CliTest, ConvertWritesVersion252AndExportWritesText) {
  testing::TFixture f = testing::RichFixture();
  const QString old = Write(QStringLiteral("old.qmd"), testing::BuildDataFile("1.02", f));
  const QString out = FDir.filePath(QStringLiteral("new.qmd"));
  const TRun c = RunCli({QStringLiteral("convert"), old, out});
  ASSERT_EQ(c.exitCode, 0) << c.err.constData();
  // From here f describes the expected result, so it may change only after old.qmd has been built
  // from it. A 1.02 file does not carry everything in the fixture: the last text is gone, and
  // statistics 5 to 8 and the matching late sample fields come out as zero.
  f.annotations.pop_back();
  for (int ch = 5; ch < 9; ++ch) f.stats[ch][0] = f.stats[ch][1] = 0.0f;
  for (auto& s : f.samples) s.rpm = s.temp1 = s.temp2 = s.thrust = 0, s.aux = 0;
  EXPECT_EQ(Read(out), testing::BuildDataFile("2.52", f));

  // The tool's export is the program's export.
  TDataSet ds;
  // The library exports this data set from memory, while the tool exports it from the file written
  // here. Equal texts therefore also show that nothing the export prints was lost in saving and
  // reading.
  testing::FillExportDataSet(ds);
  testing::TRecordingMessages messages;
  TFileRoutines files(messages);
  const QString source = FDir.filePath(QStringLiteral("export.qmd"));
  ASSERT_EQ(files.WriteDataFile(ds, source), frDone);
  // With no option the delimiter is a tab. The option takes a word, as comma or space, or the
  // single character itself, as the semicolon.
  const struct {
    QStringList option;
    char delimiter = '\t';
  } cases[] = {{{}, '\t'},
               {{QStringLiteral("--delimiter"), QStringLiteral("comma")}, ','},
               {{QStringLiteral("--delimiter"), QStringLiteral("space")}, ' '},
               {{QStringLiteral("--delimiter"), QStringLiteral(";")}, ';'}};
  for (const auto& c2 : cases) {
    // Both text files keep their names through the loop, so from the second pass on the tool must
    // replace an existing file completely.
    const QString text = FDir.filePath(QStringLiteral("cli.txt"));
    const TRun e =
        RunCli(QStringList{QStringLiteral("export")} + c2.option + QStringList{source, text});
    ASSERT_EQ(e.exitCode, 0) << e.err.constData();
    const QString expected = FDir.filePath(QStringLiteral("lib.txt"));
    ASSERT_TRUE(files.WriteTextFile(ds, expected, c2.delimiter));
    EXPECT_EQ(Read(text), Read(expected)) << c2.delimiter;
  }
}

// Fixes the exit codes scripts rely on: 1 when a valid command fails on its files, 2 when the
// command line itself is wrong, with the usage text on standard error.
TEST_F(CliTest, FailuresAndUsage) {
  const TRun missing = RunCli({QStringLiteral("info"), FDir.filePath(QStringLiteral("none.qmd"))});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, QByteArray("File Error: File Not Found\n"));
  EXPECT_TRUE(missing.out.isEmpty());

  const QString bad = Write(QStringLiteral("bad.qmd"), QByteArray("hello"));
  const TRun notData =
      RunCli({QStringLiteral("convert"), bad, FDir.filePath(QStringLiteral("x.qmd"))});
  EXPECT_EQ(notData.exitCode, 1);
  EXPECT_EQ(notData.err, QByteArray("File Error: This file is not a Tolvandrimeter Data file\n"));
  // Input that cannot be read must not leave an output file behind, not even an empty one.
  EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("x.qmd"))));

  const QString good =
      Write(QStringLiteral("good.qmd"), testing::BuildDataFile("2.52", testing::RichFixture()));
  // The folder no/dir does not exist, so the target cannot be created. Only the start of the
  // message is compared here, as the rest gives the reason.
  const TRun cannot =
      RunCli({QStringLiteral("export"), good, FDir.filePath(QStringLiteral("no/dir/x.txt"))});
  EXPECT_EQ(cannot.exitCode, 1);
  EXPECT_TRUE(cannot.err.startsWith("Unable to save:")) << cannot.err.constData();

  // In turn: no command, an unknown command, a missing file operand, an unknown option, a
  // delimiter of two characters and a missing target.
  for (const QStringList& args :
       {QStringList{}, QStringList{QStringLiteral("nonsense")}, QStringList{QStringLiteral("info")},
        QStringList{QStringLiteral("info"), QStringLiteral("--bogus"), good},
        QStringList{QStringLiteral("export"), QStringLiteral("--delimiter"), QStringLiteral("ab"),
                    good, good},
        QStringList{QStringLiteral("convert"), good}}) {
    const TRun u = RunCli(args);
    EXPECT_EQ(u.exitCode, 2) << args.join(u' ').toStdString();
    EXPECT_TRUE(u.err.contains("usage:")) << u.err.constData();
  }
}

// A data file can hold any bytes in its name: what reaches a terminal must not drive it.
TEST_F(CliTest, TextTablesAndMessagesShowControlCharactersEscaped) {
  TDataSet ds;
  // ESC ]0; up to BEL sets the window title on common terminals, and a carriage return lets later
  // text overwrite the start of the line.
  ds.SetName(QStringLiteral("Run\x1B]0;owned\x07 one\rtwo"));
  for (std::uint32_t i = 0; i < 10; ++i) {
    TSample s{};
    s.Time = i * 320;
    // The voltage falls from 12.0 to 11.1 while the current jumps from 2 to 8 at sample 5, so the
    // three commands get a load change to work on.
    s.Volts = 12.0f - static_cast<float>(i) / 10.0f;
    s.Amps = i < 5 ? 2.0f : 8.0f;
    ASSERT_TRUE(ds.AppendSample(s));
  }
  testing::TRecordingMessages messages;
  TFileRoutines files(messages);
  const QString path = FDir.filePath(QStringLiteral("bench\x1B[2J.qmd"));
  ASSERT_EQ(files.WriteDataFile(ds, path), frDone);
  // The doubled backslashes make this the visible text: ESC must appear as the four characters
  // \x1B, BEL as \x07 and the carriage return as \x0D, with upper-case hex digits.
  const QByteArray name("Run\\x1B]0;owned\\x07 one\\x0Dtwo");
  const QByteArray file = (FDir.path() + QStringLiteral("/bench\\x1B[2J.qmd")).toLocal8Bit();
  // Newline is the one control character allowed; tab counts as a control too. The cast matters
  // where char is signed: a byte of 0x80 or more would be negative and pass for a value below
  // 0x20.
  const auto noControls = [](const QByteArray& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return (u < 0x20 && c != '\n') || u == 0x7F;
    });
  };
  for (const char* command : {"stats", "battery", "steps"}) {
    SCOPED_TRACE(command);
    const TRun r = RunCli({QString::fromLatin1(command), path});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains(name)) << r.out.constData();
    EXPECT_TRUE(r.out.contains(file)) << r.out.constData();
    EXPECT_TRUE(noControls(r.out)) << r.out.constData();
  }

  // A message the window shows on two lines is one line here, its path escaped too.
  const QString cannot = FDir.filePath(QStringLiteral("no\x1B/x.txt"));
  const TRun failed = RunCli({QStringLiteral("export"), path, cannot});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_TRUE(failed.err.startsWith("Unable to save: " + FDir.path().toLocal8Bit() +
                                    "/no\\x1B/x.txt: File Error: "))
      << failed.err.constData();
  // The single newline is the one that ends the message, so nothing inside it breaks the line.
  EXPECT_EQ(failed.err.count('\n'), 1) << failed.err.constData();
  EXPECT_TRUE(noControls(failed.err)) << failed.err.constData();
}

// Help and version are answers the user asked for, not errors: they exit with 0 and go to standard
// output, where they can be piped.
TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
  const TRun version = RunCli({QStringLiteral("--version")});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, QByteArray("grendalux-cli 2.52\n"));
  EXPECT_TRUE(version.err.isEmpty());

  const TRun help = RunCli({QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* command : {"info", "export", "convert", "plot", "devices", "simulate", "record"})
    EXPECT_TRUE(help.out.contains(QByteArray("grendalux-cli ") + command)) << command;

  // A command's help wins over its other arguments, even ones that would be refused.
  const TRun info =
      RunCli({QStringLiteral("info"), QStringLiteral("--bogus"), QStringLiteral("--help")});
  // The same --bogus option without --help exits with 2 in FailuresAndUsage.
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_EQ(info.out, QByteArray("usage: grendalux-cli info [--samples] FILE\n"));
  const TRun plot = RunCli({QStringLiteral("plot"), QStringLiteral("-h")});
  EXPECT_EQ(plot.exitCode, 0);
  EXPECT_TRUE(plot.out.startsWith("usage: grendalux-cli plot FILE... --graph"))
      << plot.out.constData();
  EXPECT_TRUE(plot.out.contains("[--no-annotations]")) << plot.out.constData();
}

// The texts a file keeps for a graph are in its picture unless --no-annotations: the
// annotated file without them looks exactly like the same file without texts.
TEST_F(CliTest, PlotDrawsTheFilesTextsUnlessTold) {
  testing::TFixture plain = testing::RichFixture();
  plain.annotations.clear();
  plain.stats[0][0] = 12.5f;  // the voltage axis reaches 12.75
  // Copied after the changes to plain, so the two files differ in their texts and in nothing else.
  // Any difference between the pictures then comes from the texts.
  testing::TFixture annotated = plain;
  annotated.annotations = {{0, 4, "knee of the curve", 20.0f, 6.0f, 14},
                           {1, 0, "current only", 20.0f, 1.0f, 0}};
  const QString plainFile =
      Write(QStringLiteral("plain.qmd"), testing::BuildDataFile("2.52", plain));
  const QString textFile =
      Write(QStringLiteral("texts.qmd"), testing::BuildDataFile("2.52", annotated));
  // Plots one file at a fixed size and loads the picture back. An unreadable picture gives a null
  // image, whose size fails the check. Converting to one pixel format makes the later == compare
  // what is seen, without alpha.
  auto plot = [&](const QString& file, const char* name, bool texts) {
    const QString out = FDir.filePath(QLatin1String(name));
    QStringList args = {QStringLiteral("plot"),     file,
                        QStringLiteral("--graph"),  QStringLiteral("voltage"),
                        QStringLiteral("--width"),  QStringLiteral("500"),
                        QStringLiteral("--height"), QStringLiteral("300")};
    if (!texts) args << QStringLiteral("--no-annotations");
    const TRun r = RunCli(args << out);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QImage image(out);
    EXPECT_EQ(image.size(), QSize(500, 300)) << name;
    return image.convertToFormat(QImage::Format_RGB32);
  };
  const QImage bare = plot(plainFile, "bare.png", true);
  const QImage withTexts = plot(textFile, "with.png", true);
  const QImage without = plot(textFile, "without.png", false);
  EXPECT_EQ(without, bare);
  // The option must change nothing for a file that has no texts.
  EXPECT_EQ(plot(plainFile, "bare-no.png", false), bare);
  // The loop reads both pictures at the same coordinates, so their sizes must agree first.
  ASSERT_EQ(withTexts.size(), bare.size());
  // The text and its cross: dark pixels that the bare picture does not have.
  int darker = 0;
  for (int y = 0; y < bare.height(); ++y) {
    for (int x = 0; x < bare.width(); ++x) {
      const QColor a = bare.pixelColor(x, y), b = withTexts.pixelColor(x, y);
      // Lightness runs from 0 to 255, so only clearly dark pixels count and the pale edges of
      // smoothed letters do not.
      if (a != b && b.lightness() < 100) ++darker;
    }
  }
  // A lower bound instead of an exact count, because the number of pixels depends on the font in
  // use.
  EXPECT_GT(darker, 50);
}

TEST_F(CliTest, ConvertUnderAFileSizeLimitReportsTheWriteError) {
  // ulimit -f below the size of the header and record: the signal must not end the tool.
  const QString in =
      Write(QStringLiteral("in.qmd"), testing::BuildDataFile("2.52", testing::RichFixture()));
  const QString out = FDir.filePath(QStringLiteral("out.qmd"));
  QProcess p;
  // POSIX counts the limit in blocks of 512 bytes, so 8 allows 4096. The shell passes the paths as
  // $0 to $2, which keeps spaces in them harmless, and exec puts the tool in the shell's place, so
  // the exit status seen below is the tool's own.
  p.start(QStringLiteral("/bin/sh"),
          {QStringLiteral("-c"), QStringLiteral("ulimit -f 8 && exec \"$0\" convert \"$1\" \"$2\""),
           QStringLiteral(GRENDALUX_CLI), in, out});
  ASSERT_TRUE(p.waitForFinished(30000));
  const QByteArray err = p.readAllStandardError();
  // Writing past the limit raises SIGXFSZ, which ends a process by default; QProcess would then
  // report CrashExit.
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 1) << err.constData();
  EXPECT_TRUE(err.startsWith("Write Error: ")) << err.constData();
  // Hidden files are listed too, so neither a partial out.qmd nor a temporary file may remain.
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("in.qmd")});
}

TEST_F(CliTest, ConvertReadsAPipeAndRefusesADeviceTarget) {
  // Built as 2.03, while the output is checked for 2.52, so the data must really have been read
  // and converted. A pipe has no size and cannot be rewound, so the reader may depend on neither.
  const QByteArray bytes = testing::BuildDataFile("2.03", testing::RichFixture());
  const QString out = FDir.filePath(QStringLiteral("piped.qmd"));
  QProcess p;
  p.start(QStringLiteral(GRENDALUX_CLI),
          {QStringLiteral("convert"), QStringLiteral("/dev/stdin"), out});
  ASSERT_TRUE(p.waitForStarted());
  p.write(bytes);
  // Gives the tool its end of file; without it, a read up to the end would go on waiting.
  p.closeWriteChannel();
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
  EXPECT_TRUE(Read(out).startsWith("Quillonbergwerk Tolvandrimeter PLUS \r2.52"));

  // The device is reached through a link in the test's own folder. A tool that saves by replacing
  // the target would turn the link into a plain file, which the last check of this test would
  // notice.
  const QString link = FDir.filePath(QStringLiteral("null.qmd"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
  const TRun r = RunCli({QStringLiteral("convert"), out, link});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, QByteArray("Unable to open file for writing: Not a regular file, choose "
                              "another file name and try again\n"));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(CliTest, ExportRefusesADelimiterTheNumbersHold) {
  // Child processes inherit this by default, and it stays set for the tests that run later in the
  // same process.
  qputenv("LC_ALL", "C");  // the point as the decimal separator
  const QString good =
      Write(QStringLiteral("good.qmd"), testing::BuildDataFile("2.52", testing::RichFixture()));
  const QString out = FDir.filePath(QStringLiteral("out.txt"));
  // Characters that can occur in a number, and the two quotes. This loop has to come before the
  // accepted delimiters, since those create out.txt and its absence is checked here.
  for (const char* delimiter : {".", "5", "-", "+", "\"", "'"}) {
    SCOPED_TRACE(delimiter);
    const TRun r = RunCli({QStringLiteral("export"), QStringLiteral("--delimiter"),
                           QString::fromLatin1(delimiter), good, out});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.startsWith("export: the delimiter may not be the decimal separator"))
        << r.err.constData();
    EXPECT_FALSE(QFile::exists(out));
  }
  for (const char* delimiter : {";", "|", "comma"}) {
    SCOPED_TRACE(delimiter);
    const TRun r = RunCli({QStringLiteral("export"), QStringLiteral("--delimiter"),
                           QString::fromLatin1(delimiter), good, out});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  }
}

TEST_F(CliTest, ProgressShowsOnATerminalOnly) {
  // Long enough for progress to be reported between the start and the end of writing, which the
  // midway pattern needs.
  const QString in = WriteSamples(QStringLiteral("long.qmd"), 200000);
  struct TCase {
    QString command;
    QString out;
  };
  for (const TCase& c : {TCase{QStringLiteral("export"), QStringLiteral("long.txt")},
                         TCase{QStringLiteral("convert"), QStringLiteral("long2.qmd")}}) {
    SCOPED_TRACE(c.command.toStdString());
    const QString out = FDir.filePath(c.out);
    const TRun terminal = RunCliOnTerminal({c.command, in, out});
    ASSERT_EQ(terminal.exitCode, 0) << terminal.err.constData();
    const QByteArray prefix = '\r' + c.command.toLatin1() + ": ";
    // One line, rewritten in place: reading, then writing up to the end; then erased.
    EXPECT_TRUE(terminal.err.contains(prefix + "reading 0%")) << terminal.err.constData();
    // Matches 1% to 99%. Neither 0% nor 100% fits: after "10" the pattern wants the percent sign,
    // but finds another 0.
    const QRegularExpression midway(QRegularExpression::escape(QString::fromLatin1(prefix)) +
                                    QStringLiteral("writing [1-9][0-9]?%"));
    EXPECT_TRUE(QString::fromLatin1(terminal.err).contains(midway)) << terminal.err.constData();
    EXPECT_TRUE(terminal.err.contains(prefix + "writing 100%")) << terminal.err.constData();
    // Carriage return, then erase to the end of the line: the progress text is gone when the shell
    // prompt returns.
    EXPECT_TRUE(terminal.err.endsWith("\r\x1b[K")) << terminal.err.constData();
    EXPECT_FALSE(terminal.err.contains('\n'));
    const QByteArray written = Read(out);
    // Removed so that the second run has to create the file again; the comparison below could
    // otherwise pass on the first run's output.
    ASSERT_TRUE(QFile::remove(out));

    const TRun pipe = RunCli({c.command, in, out});  // standard error is a pipe here
    EXPECT_EQ(pipe.exitCode, 0);
    EXPECT_EQ(pipe.err, QByteArray());
    EXPECT_EQ(Read(out), written);
  }
  // Nothing but the file itself is left beside it.
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("long.qmd"), QStringLiteral("long.txt"),
                         QStringLiteral("long2.qmd")}));
}

TEST_F(CliTest, RecoverSavesAnInterruptedRecording) {
  // A journal left behind as by a killed recorder, in the state folder of XDG_STATE_HOME.
  const QString state = FDir.filePath(QStringLiteral("state"));
  // The subfolder the tool searches below XDG_STATE_HOME. The journal must be written exactly
  // there, as the first recover command names no journal.
  const QString folder = state + QStringLiteral("/Quillonbergwerk/Grendalux/");
  TDataSet set;
  set.SetName(QStringLiteral("Cut run"));
  QString journalPath;
  {
    // The inner block ends the journal object and with it the hold on its file, while the file
    // itself stays, as after a killed process.
    TRecordingJournal journal;
    ASSERT_TRUE(journal.Start(set, ckComPort, folder));
    for (std::uint32_t i = 0; i < 25; ++i) {
      TSample s{};
      s.Volts = 11.5f;
      s.Time = i * 320;
      ASSERT_TRUE(journal.Append(s));
    }
    journalPath = journal.Path();
  }
  const QString out = FDir.filePath(QStringLiteral("saved.qmd"));
  QProcess p;
  // Changes the environment of the tool only, not that of the test process, and keeps a real state
  // folder of the user out of the test.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_STATE_HOME"), state);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(GRENDALUX_CLI), {QStringLiteral("recover"), out});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
  // Once all samples are saved, the journal is removed.
  EXPECT_FALSE(QFile::exists(journalPath));
  testing::TRecordingMessages messages;
  TFileRoutines files(messages);
  TDataSet back;
  ASSERT_EQ(files.ReadDataFile(out, back), frDone);
  EXPECT_EQ(back.Samples.size(), 25u);
  EXPECT_EQ(back.Name(), QStringLiteral("Cut run"));
  // The 25 samples are numbered from 0, so the last is at 24 * 320 = 7680 ms.
  EXPECT_EQ(back.Rec.LastTime, 24 * 320);

  // Nothing left to recover; a named file that is no journal.
  p.start(QStringLiteral(GRENDALUX_CLI), {QStringLiteral("recover"), out});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 1);
  const TRun r = RunCli({QStringLiteral("recover"), out, FDir.filePath(QStringLiteral("x.qmd"))});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.endsWith(": Not a recording journal\n")) << r.err.constData();
}

// Journals in the state folder of XDG_STATE_HOME, recovered by the tool.
class RecoverTest : public CliTest {
 protected:
  [[nodiscard]] QString Folder() const {
    return FDir.filePath(QStringLiteral("state")) + QStringLiteral("/Quillonbergwerk/Grendalux/");
  }
  // Starts `journal` with `good` samples 320 ms apart, as a recording writes them.
  void StartJournal(TRecordingJournal& journal, std::uint32_t good) {
    TDataSet set;
    set.SetName(QStringLiteral("Cut run"));
    ASSERT_TRUE(journal.Start(set, ckComPort, Folder()));
    for (std::uint32_t i = 0; i < good; ++i) {
      TSample s{};
      s.Volts = 11.5f;
      s.Time = i * 320;
      ASSERT_TRUE(journal.Append(s));
    }
  }
  // Appends `bytes` to a journal file, as a crash can leave them.
  static void AppendRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // An empty tail is valid: 0 bytes written equals size 0. The data reaches the file at the
    // latest when f closes on return.
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  // Runs recover with the state folder set to the test's own. The result is filled by position:
  // exit code, standard output, standard error.
  TRun Recover(const QStringList& operands) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), FDir.filePath(QStringLiteral("state")));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(GRENDALUX_CLI), QStringList{QStringLiteral("recover")} + operands);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
  }
};

TEST_F(RecoverTest, AJournalStillRecordingIsRefusedInEveryForm) {
  TRecordingJournal journal;  // held, as by a recording that is still running
  StartJournal(journal, 10);
  const QString out = FDir.filePath(QStringLiteral("out.qmd"));
  const QByteArray before = Read(journal.Path());
  // Once with the journal named, once with the tool finding it in the state folder; both have to
  // notice that it is in use.
  for (const QStringList& operands : {QStringList{journal.Path(), out}, QStringList{out}}) {
    SCOPED_TRACE(operands.join(u' ').toStdString());
    const TRun r = Recover(operands);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(journal.Path().toLocal8Bit() +
                               ": the recording is still running (its journal is in use)"))
        << r.err.constData();
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(Read(journal.Path()), before);
  }
  // Still the journal of a live recording: it takes samples and is recovered once stopped.
  TSample s{};
  // 3520 ms, later than the last sample at 9 * 320 = 2880, so the time still goes on and the
  // sample counts as one of the recording.
  s.Time = 320 * 11;
  EXPECT_TRUE(journal.Append(s));
  const QString path = journal.Path();
  // Ends the hold; until then, recover is refused as in the loop above.
  journal.Close();
  const TRun r = Recover({path, out});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_FALSE(QFile::exists(path));
  testing::TRecordingMessages messages;
  TFileRoutines files(messages);
  TDataSet back;
  ASSERT_EQ(files.ReadDataFile(out, back), frDone);
  // The 10 first samples and the one added after the refusals.
  EXPECT_EQ(back.Samples.size(), 11u);
}

TEST_F(RecoverTest, OutThatIsTheJournalItselfIsRefused) {
  QString path;
  {
    // The block releases the journal, so the refusals below are about OUT and not about a journal
    // in use.
    TRecordingJournal journal;
    StartJournal(journal, 25);
    path = journal.Path();
  }
  const QByteArray before = Read(path);
  const QString symlink = FDir.filePath(QStringLiteral("link.qmd"));
  const QString hardLink = FDir.filePath(QStringLiteral("hard.qmd"));
  ASSERT_TRUE(QFile::link(path, symlink));
  // A hard link is a second name for the same file, with no target to follow. Comparing paths,
  // even with symbolic links resolved, would miss it and let the output overwrite the only copy of
  // the recording.
  ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(hardLink).constData()),
            0);
  for (const QString& out : {path, symlink, hardLink}) {
    SCOPED_TRACE(out.toStdString());
    for (const QStringList& operands : {QStringList{path, out}, QStringList{out}}) {
      const TRun r = Recover(operands);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_TRUE(r.err.endsWith(": OUT is the journal itself; name another file\n"))
          << r.err.constData();
      EXPECT_EQ(Read(path), before);
    }
  }
  // The link itself must not have been replaced by a file either.
  EXPECT_TRUE(QFileInfo(symlink).isSymLink());
}

// What a crash can leave after a good header: only the samples a recording could have
// written are kept, a journal with none is refused, and a journal is removed only when every
// sample in it was kept.
TEST_F(RecoverTest, OnlyWhatTheRecordingWroteIsKeptAndTheRestKeepsTheJournal) {
  // The tails are built in whole samples, so the counts in the messages follow from the table.
  constexpr auto kSampleBytes = static_cast<qsizetype>(sizeof(TSample));
  const auto zeros = [](qsizetype n) { return QByteArray(n * kSampleBytes, '\0'); };
  QByteArray noise(10 * kSampleBytes, '\0');
  // A fixed seed gives the same noise on each run. Unsigned arithmetic wraps at 32 bits by
  // definition, and the top byte is used because the low bits of such a generator repeat quickly;
  // the lowest one merely alternates.
  std::uint32_t x = 12345;
  for (char& b : noise) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<char>(x >> 24);
  }
  const QByteArray dropped =
      " after them were dropped (not written by the recording: a time that "
      "does not go on or a value the meter cannot give); the journal is "
      "kept\n";
  // A zero-filled sample has time 0. After 25 good samples ending at 7680 ms, none of the 93 zeros
  // goes on in time, so all are dropped. With zeros only, the first is a valid start at time 0 and
  // is kept, and the other 9 repeat its time and are dropped.
  const struct {
    const char* Name;
    std::uint32_t Good;  // samples written by the recording
    QByteArray Tail;     // then these bytes
    int Exit;
    int Kept;  // samples in OUT; -1: no OUT
    QByteArray Err;
  } cases[] = {
      {"whole", 25, {}, 0, 25, {}},
      {"a zero-filled tail", 25, zeros(93), 0, 25, ": 25 samples recovered; the 93" + dropped},
      {"zeros only", 0, zeros(10), 0, 1, ": 1 samples recovered; the 9" + dropped},
      {"noise only", 0, noise, 1, -1, ": None of its 10 samples was written by a recording\n"},
      {"no samples", 0, {}, 1, -1, ": It holds no samples\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QString path;
    {
      TRecordingJournal journal;
      StartJournal(journal, c.Good);
      path = journal.Path();
    }
    // Done only after the journal object is gone, so the tail comes after everything the recording
    // wrote.
    AppendRaw(path, c.Tail);
    const QByteArray before = Read(path);
    const QString out = FDir.filePath(QStringLiteral("out.qmd"));
    // Clears the output of the case before, so that its existence below tells about this case
    // alone.
    QFile::remove(out);
    const TRun r = Recover({path, out});
    EXPECT_EQ(r.exitCode, c.Exit) << r.err.constData();
    // An empty Err means that the tool must print nothing at all on standard error.
    EXPECT_EQ(r.err, c.Err.isEmpty() ? QByteArray() : "recover: " + path.toLocal8Bit() + c.Err);
    // Removed only when all of it is in OUT; otherwise left as it was.
    const bool whole = c.Exit == 0 && c.Tail.isEmpty();
    EXPECT_EQ(QFile::exists(path), !whole);
    if (!whole) {
      EXPECT_EQ(Read(path), before);
    }
    EXPECT_EQ(QFile::exists(out), c.Kept >= 0);
    if (c.Kept >= 0) {
      testing::TRecordingMessages messages;
      TFileRoutines files(messages);
      TDataSet back;
      ASSERT_EQ(files.ReadDataFile(out, back), frDone);
      ASSERT_EQ(back.Samples.size(), static_cast<std::size_t>(c.Kept));
      // 25 kept samples end at 7680 ms, a single one at 0.
      EXPECT_EQ(back.Rec.LastTime, (c.Kept - 1) * 320);
      EXPECT_EQ(back.Samples[0].Time, 0u);
      // Times must rise strictly; two equal times would mean that a dropped sample got through.
      for (std::size_t i = 1; i < back.Samples.size(); ++i)
        EXPECT_GT(back.Samples[i].Time, back.Samples[i - 1].Time);
    }
    // Leaves the state folder without this case's journal for the next one. Where the tool has
    // already removed it, the call just returns false.
    QFile::remove(path);
  }
}

}  // namespace
}  // namespace grendalux
