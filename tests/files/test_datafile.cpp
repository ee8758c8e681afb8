#include "files/DataFile.h"
#include "files/DataFileFixture.h"
#include "platform/PosixFile.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

namespace grendalux {
namespace {

using testing::BuildDataFile;
using testing::RichFixture;
using testing::TFixture;
using testing::TRecordingMessages;

class DataFileTest : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return FDir.filePath(name); }
  QString WriteBytes(const QString& name, const QByteArray& bytes) const {
    QFile f(Path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return Path(name);
  }
  static QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void ExpectOnlyMessage(const char* caption, const char* text) {
    ASSERT_EQ(FMessages.Shown.size(), 1u);
    EXPECT_EQ(FMessages.Shown[0].Caption, QString::fromUtf8(caption));
    EXPECT_EQ(FMessages.Shown[0].Text, QString::fromUtf8(text));
    EXPECT_EQ(FMessages.Shown[0].Icon, TMsgIcon::Error);
    EXPECT_FALSE(FMessages.Shown[0].Owned);
    FMessages.Shown.clear();
  }

  QTemporaryDir FDir;
  TRecordingMessages FMessages;
  TFileRoutines FFiles{FMessages};
};

TEST_F(DataFileTest, ReadsAllTwelveVersions) {
  const TFixture f = RichFixture();
  for (const char* version : kDataFileVersions) {
    SCOPED_TRACE(version);
    const int layout = LayoutOfVersion(version).Number;
    const QString path = WriteBytes(QStringLiteral("v.qmd"), BuildDataFile(version, f));
    TDataSet ds;
    QString read;
    ASSERT_EQ(FFiles.ReadDataFile(path, ds, &read), frDone);
    EXPECT_TRUE(FMessages.Shown.empty());
    EXPECT_EQ(read, QString::fromLatin1(version));
    EXPECT_EQ(ds.Name(), QStringLiteral("Bench run 7"));
    EXPECT_EQ(ds.Description(), QStringLiteral("Motor: test\r\nProp: 10x5"));
    EXPECT_EQ(ds.Rec.Created.wYear, 2005);
    EXPECT_EQ(ds.Rec.Created.wMilliseconds, 120);
    EXPECT_EQ(ds.Rec.PointCount, 3);
    EXPECT_EQ(ds.Rec.LastTime, 640);
    EXPECT_EQ(ds.Rec.LineColors[2], 0xFF0000u);
    EXPECT_EQ(ds.Rec.LineStyles[1], 10);
    EXPECT_EQ(ds.Rec.SavedScale[11], 12.5f);
    const TAnnotationSlot& peak = ds.Rec.Annotations[2][19];
    EXPECT_TRUE(peak.Used);
    EXPECT_STREQ(peak.Text, "peak power");
    EXPECT_EQ(peak.X, 61.2f);
    EXPECT_EQ(peak.Mark, 14);
    // Layout 1 has no sixth annotation group; layouts 1 and 2 no statistics past watt-hours.
    EXPECT_EQ(ds.Rec.Annotations[5][3].Used, layout == 1 ? 0 : 1);
    for (int c = 0; c < kChannelCount; ++c) {
      const bool stored = c < 5 || layout == 3;
      EXPECT_EQ(ds.Rec.Stats[c].Max, stored ? f.stats[c][0] : 0.0f) << c;
      EXPECT_EQ(ds.Rec.Stats[c].Min, stored ? f.stats[c][1] : 0.0f) << c;
    }
    ASSERT_EQ(ds.Samples.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const TSample& s = ds.Samples[i];
      const auto& e = f.samples[i];
      EXPECT_EQ(s.Volts, e.volts);
      EXPECT_EQ(s.Amps, e.amps);
      EXPECT_EQ(s.AmpHours, e.ampHours);
      EXPECT_EQ(s.Watts, e.watts);
      EXPECT_EQ(s.WattHours, e.wattHours);
      EXPECT_EQ(s.Time, e.time);
      const bool pro = layout == 3;
      EXPECT_EQ(s.RPM, pro ? e.rpm : 0.0f);
      EXPECT_EQ(s.Temp1, pro ? e.temp1 : 0.0f);
      EXPECT_EQ(s.Temp2, pro ? e.temp2 : 0.0f);
      EXPECT_EQ(s.Thrust, pro ? e.thrust : 0.0f);
      EXPECT_EQ(s.AuxByte, pro ? e.aux : 0);
    }
  }
}

TEST_F(DataFileTest, SavingWritesVersion252ByteForByte) {
  for (const char* version : kDataFileVersions) {
    SCOPED_TRACE(version);
    TFixture f = RichFixture();
    f.slot = 0xDEADBEEF;  // meaningless in files: ignored on reading, written as zero
    const QString in = WriteBytes(QStringLiteral("in.qmd"), BuildDataFile(version, f));
    TDataSet ds;
    ASSERT_EQ(FFiles.ReadDataFile(in, ds), frDone);
    const QString out = Path(QStringLiteral("out.qmd"));
    ASSERT_EQ(FFiles.WriteDataFile(ds, out), frDone);
    // What an older file lacks reads zero and is saved as zero.
    const int layout = LayoutOfVersion(version).Number;
    if (layout == 1) f.annotations.pop_back();
    if (layout != 3) {
      for (int c = 5; c < 9; ++c) f.stats[c][0] = f.stats[c][1] = 0.0f;
      for (auto& s : f.samples) s.rpm = s.temp1 = s.temp2 = s.thrust = 0, s.aux = 0;
    }
    f.slot = 0;
    const QByteArray written = ReadBytes(out);
    EXPECT_EQ(written.size(), 10153 + 44 * 3);
    EXPECT_EQ(written, BuildDataFile("2.52", f));
    EXPECT_TRUE(FMessages.Shown.empty());
  }
}

TEST_F(DataFileTest, EmptyDataSetIs10153BytesAndReadsBackEmpty) {
  TDataSet ds;
  ds.SetName(QStringLiteral("empty"));
  const QString path = Path(QStringLiteral("empty.qmd"));
  ASSERT_EQ(FFiles.WriteDataFile(ds, path), frDone);
  const QByteArray bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 10153);
  EXPECT_EQ(bytes.left(41), QByteArray("Quillonbergwerk Tolvandrimeter PLUS \r2.52"));
  TDataSet back;
  ASSERT_EQ(FFiles.ReadDataFile(path, back), frDone);
  EXPECT_TRUE(back.Samples.empty());
  EXPECT_EQ(back.Name(), QStringLiteral("empty"));
  // Byte for byte, as the file holds it.
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  EXPECT_EQ(std::memcmp(&back.Rec, &ds.Rec, sizeof ds.Rec), 0);
}

TEST_F(DataFileTest, EmptyNameIsTakenFromTheFileName) {
  TFixture f = RichFixture();
  f.name.clear();
  TDataSet ds;
  ASSERT_EQ(
      FFiles.ReadDataFile(WriteBytes(QStringLiteral("run1.qmd"), BuildDataFile("2.03", f)), ds),
      frDone);
  EXPECT_EQ(ds.Name(), QStringLiteral("run1.qmd"));

  // At most 255 characters of it, then a zero.
  const QString longName = QString(300 - 4, QLatin1Char('x')) + QStringLiteral(".qmd");
  const QString path = Path(longName.left(250) + QStringLiteral(".qmd"));
  WriteBytes(QFileInfo(path).fileName(), BuildDataFile("2.52", f));
  TDataSet ds2;
  ASSERT_EQ(FFiles.ReadDataFile(path, ds2), frDone);
  EXPECT_EQ(ds2.Name(), QFileInfo(path).fileName());
}

TEST_F(DataFileTest, FullLengthNameAndDescriptionSurviveARoundTrip) {
  TDataSet ds;
  ds.SetName(QString(256, QChar(0x00e9)));
  ds.SetDescription(QString(1025, QLatin1Char('d')));
  const QString path = Path(QStringLiteral("full.qmd"));
  ASSERT_EQ(FFiles.WriteDataFile(ds, path), frDone);
  TDataSet back;
  ASSERT_EQ(FFiles.ReadDataFile(path, back), frDone);
  EXPECT_EQ(back.Name(), QString(256, QChar(0x00e9)));
  EXPECT_EQ(back.Description().size(), 1025);
}

TEST_F(DataFileTest, RefusesWhatIsNotADataFile) {
  const QByteArray good = BuildDataFile("2.52", RichFixture());
  QByteArray lower = good;
  lower[0] = 'q';
  QByteArray zeroInHeader = good;
  zeroInHeader[20] = '\0';
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"unknown version", BuildDataFile("2.53", RichFixture())},
      {"another letter case", lower},
      {"short file", good.left(30)},
      {"empty file", QByteArray()},
      {"zero inside the header", zeroInHeader},
      {"a text file", QByteArray("Quillonbergwerk Tolvandrimeter PLUS Data\r\n\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TDataSet ds;
    EXPECT_EQ(FFiles.ReadDataFile(WriteBytes(QStringLiteral("bad.qmd"), c.bytes), ds), frFailed);
    ExpectOnlyMessage("File Error", "This file is not a Tolvandrimeter Data file");
  }
}

TEST_F(DataFileTest, MissingFileOrFolderIsNotFound) {
  for (const QString& path : {Path(QStringLiteral("nothing.qmd")), FDir.path()}) {
    TDataSet ds;
    EXPECT_EQ(FFiles.ReadDataFile(path, ds), frFailed);
    ExpectOnlyMessage("File Error", "File Not Found");
  }
}

TEST_F(DataFileTest, CutFilesFailWithTheReadError) {
  const TFixture f = RichFixture();
  for (const char* version : {"1.00", "2.00", "2.52"}) {
    SCOPED_TRACE(version);
    const QByteArray whole = BuildDataFile(version, f);
    const std::size_t sampleSize = testing::LayoutTable(version).sampleSize;
    // Cut in the middle of the last sample, and in the record block.
    for (const qsizetype size :
         {whole.size() - static_cast<qsizetype>(sampleSize / 2), qsizetype{5000}}) {
      TDataSet ds;
      EXPECT_EQ(FFiles.ReadDataFile(WriteBytes(QStringLiteral("cut.qmd"), whole.left(size)), ds),
                frFailed);
      ExpectOnlyMessage("Read Error", "Read error, file may be corrupted");
    }
  }
}

TEST_F(DataFileTest, HugePointCountDoesNotReserveMemory) {
  TFixture f = RichFixture();
  f.pointCount = 0x7FFFFFFF;  // ~94 GB of samples claimed, three present
  TDataSet ds;
  EXPECT_EQ(
      FFiles.ReadDataFile(WriteBytes(QStringLiteral("huge.qmd"), BuildDataFile("2.52", f)), ds),
      frFailed);
  ExpectOnlyMessage("Read Error", "Read error, file may be corrupted");
  EXPECT_EQ(ds.Samples.size(), 3u);
}

TEST_F(DataFileTest, WriteRefusals) {
  TDataSet ds;
  const QString readOnly = WriteBytes(QStringLiteral("ro.qmd"), QByteArray("keep"));
  ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
  // Refused with the system's reason; a read-only file even where root could write it.
  const struct {
    QString Path;
    int Reason;
  } cases[] = {{Path(QStringLiteral("no/such/folder/x.qmd")), ENOENT},
               {FDir.path(), EISDIR},
               {QString(), ENOENT},
               {readOnly, EACCES}};
  for (const auto& c : cases) {
    EXPECT_EQ(FFiles.WriteDataFile(ds, c.Path), frFailed) << c.Path.toStdString();
    const QString text =
        QStringLiteral("File Error: %1: %2").arg(c.Path, SystemErrorText(c.Reason));
    ExpectOnlyMessage("Unable to open file for writing", text.toUtf8().constData());
  }
  EXPECT_EQ(ReadBytes(readOnly), QByteArray("keep"));
}

TEST_F(DataFileTest, FailedSaveLeavesTheOldFileAsItWas) {
  const QString path = WriteBytes(QStringLiteral("old.qmd"), BuildDataFile("2.52", RichFixture()));
  const QByteArray before = ReadBytes(path);
  TDataSet ds;
  for (std::uint32_t i = 0; i < 2000; ++i) {
    TSample s{};
    s.Time = i * 320;
    ASSERT_TRUE(ds.AppendSample(s));
  }
  // A file size limit makes the sample writes fail as on a full disk.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  limited.rlim_cur = 30000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int result = FFiles.WriteDataFile(ds, path);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_EQ(result, frFailed);
  ExpectOnlyMessage("Write Error", "Write Error, make sure disk is not full and try again");
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
      << QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden).join(u',').toStdString();
}

TEST_F(DataFileTest, SaveReplacesTheFileAndKeepsItsPermissions) {
  const QString path = WriteBytes(QStringLiteral("perm.qmd"), QByteArray("old"));
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  const QString link = Path(QStringLiteral("link.qmd"));
  ASSERT_TRUE(QFile::link(path, link));
  TDataSet ds;
  ASSERT_EQ(FFiles.WriteDataFile(ds, link), frDone);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadBytes(path).size(), 10153);
  EXPECT_TRUE(QFileInfo(link).isSymLink());  // the link still points at the file
}

TEST_F(DataFileTest, ReadsFromAFifo) {
  // A pipe cannot seek: the reader reads past the gaps instead.
  const TFixture f = RichFixture();
  for (const char* version : {"1.00", "2.03", "2.52"}) {
    SCOPED_TRACE(version);
    const QString fifo = Path(QStringLiteral("pipe.qmd"));
    QFile::remove(fifo);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray bytes = BuildDataFile(version, f);
    std::thread writer([&] {
      QFile out(fifo);
      if (out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) out.write(bytes);
    });
    TDataSet ds;
    const int result = FFiles.ReadDataFile(fifo, ds);
    writer.join();
    EXPECT_EQ(result, frDone);
    EXPECT_TRUE(FMessages.Shown.empty());
    FMessages.Shown.clear();
    EXPECT_EQ(ds.Samples.size(), f.samples.size());
    EXPECT_EQ(std::string(ds.Rec.Name), f.name);
  }
}

TEST_F(DataFileTest, FileSizeLimitIsAWriteErrorNotASignal) {
  // In a child, with SIGXFSZ at its default action (which would end the process).
  const QString path = Path(QStringLiteral("limited.qmd"));
  TDataSet ds;
  for (std::uint32_t i = 0; i < 2000; ++i) {
    TSample s{};
    s.Time = i * 320;
    ASSERT_TRUE(ds.AppendSample(s));
  }
  for (const rlim_t limit : {rlim_t{30000}, rlim_t{4000}}) {  // in the samples, in the header
    SCOPED_TRACE(limit);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_DFL);
      rlimit limited{limit, limit};
      if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) ::_exit(3);
      TRecordingMessages messages;
      TFileRoutines files(messages);
      const int result = files.WriteDataFile(ds, path);
      const bool oneWriteError =
          messages.Shown.size() == 1 && messages.Shown[0].Caption == QStringLiteral("Write Error");
      ::_exit(result == frFailed && oneWriteError ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden).join(u',').toStdString();
  }
}

TEST_F(DataFileTest, SaveRefusesATargetThatIsNotARegularFile) {
  const QString fifo = Path(QStringLiteral("fifo.qmd"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString linkToNull = Path(QStringLiteral("null.qmd"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), linkToNull));
  TDataSet ds;
  for (const QString& path : {fifo, linkToNull, QStringLiteral("/dev/null")}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(FFiles.WriteDataFile(ds, path), frFailed);
    ExpectOnlyMessage("Unable to open file for writing",
                      "Not a regular file, choose another file name and try again");
  }
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_TRUE(QFileInfo(linkToNull).isSymLink());
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

}  // namespace
}  // namespace grendalux
