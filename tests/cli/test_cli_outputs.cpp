// Every command that writes OUT, against what OUT can be: a link to a file elsewhere, a
// read-only file, a FIFO, a device behind a link, and a device that is always full.

#include "files/DataFile.h"
#include "files/DataFileFixture.h"
#include "support/CliRunner.h"
#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace grendalux {
namespace {

using testing::RunCli;
using TRun = testing::TCliRun;

struct TCommand {
  const char* name;     // for the trace
  QStringList before;   // the arguments before OUT (IN is added after them)
  QStringList after;    // the arguments after IN and before OUT
  const char* suffix;   // OUT's extension
  QByteArray magic;     // how the output starts
  bool throughDevices;  // writes a FIFO or device straight through (data files refuse them)
};

const std::vector<TCommand>& Commands() {
  static const std::vector<TCommand> commands = {
      {"export", {QStringLiteral("export")}, {}, ".txt", "Quillonbergwerk Tolvandrimeter", true},
      {"export xlsx",
       {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("xlsx")},
       {},
       ".xlsx",
       "PK",
       true},
      {"convert", {QStringLiteral("convert")}, {}, ".qmd", "Quillonbergwerk", false},
      {"report", {QStringLiteral("report")}, {}, ".pdf", "%PDF-", true},
      {"plot png",
       {QStringLiteral("plot")},
       {QStringLiteral("--graph"), QStringLiteral("voltage")},
       ".png",
       "\x89PNG",
       true},
      {"plot pdf",
       {QStringLiteral("plot")},
       {QStringLiteral("--graph"), QStringLiteral("voltage")},
       ".pdf",
       "%PDF-",
       true},
      {"plot svg",
       {QStringLiteral("plot")},
       {QStringLiteral("--graph"), QStringLiteral("voltage")},
       ".svg",
       "<?xml",
       true},
  };
  return commands;
}

class CliOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("LC_ALL", "C");
    ASSERT_TRUE(FDir.isValid());
    FIn = FDir.filePath(QStringLiteral("in.qmd"));
    QFile f(FIn);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testing::BuildDataFile("2.52", testing::RichFixture()));
  }
  QStringList Args(const TCommand& c, const QString& out) const {
    return c.before + QStringList{FIn} + c.after + QStringList{out};
  }
  QString Path(const QString& name) const { return FDir.filePath(name); }
  // A file of the test's folder for a command: "plot-pdf-pipe.pdf".
  static QString Name(const TCommand& c, const char* base) {
    return QString::fromLatin1(c.name).replace(u' ', u'-') + u'-' + QLatin1String(base) +
           QLatin1String(c.suffix);
  }
  static QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static void WriteOld(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  // Hidden files left in a folder: a temporary file that was never cleaned up.
  static QStringList Hidden(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
  }
  QTemporaryDir FDir;
  QString FIn;
};

TEST_F(CliOutputs, ALinkKeepsPointingAtTheFileItWrites) {
  ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("real")));
  for (const TCommand& c : Commands()) {
    SCOPED_TRACE(c.name);
    const QString target = Path(QStringLiteral("real/") + Name(c, "target"));
    const QString link = Path(Name(c, "link"));
    WriteOld(target);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    // Relative, as links often are: it is read from the link's own folder.
    ASSERT_EQ(::symlink(QFile::encodeName(QStringLiteral("real/") + Name(c, "target")).constData(),
                        QFile::encodeName(link).constData()),
              0);
    const TRun r = RunCli(Args(c, link));
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(Read(target).startsWith(c.magic)) << Read(target).left(20).constData();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Hidden(FDir.path()), QStringList());
    EXPECT_EQ(Hidden(Path(QStringLiteral("real"))), QStringList());
    // A link whose file is not there yet: the file is made where the link points.
    const QString dangling = Path(Name(c, "dangling"));
    const QString made = Path(QStringLiteral("real/") + Name(c, "made"));
    ASSERT_TRUE(QFile::link(made, dangling));
    const TRun d = RunCli(Args(c, dangling));
    EXPECT_EQ(d.exitCode, 0) << d.err.constData();
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_TRUE(Read(made).startsWith(c.magic));
  }
}

TEST_F(CliOutputs, AReadOnlyFileIsRefusedAndKept) {
  for (const TCommand& c : Commands()) {
    SCOPED_TRACE(c.name);
    const QString out = Path(Name(c, "ro"));
    WriteOld(out);
    ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0444), 0);
    const TRun r = RunCli(Args(c, out));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QFile::encodeName(out))) << r.err.constData();
    EXPECT_TRUE(r.err.contains(std::strerror(EACCES))) << r.err.constData();
    EXPECT_EQ(Read(out), QByteArray("old"));
    EXPECT_EQ(Hidden(FDir.path()), QStringList());
  }
}

TEST_F(CliOutputs, AFifoIsWrittenStraightThrough) {
  for (const TCommand& c : Commands()) {
    SCOPED_TRACE(c.name);
    const QString fifo = Path(Name(c, "pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Open for reading first, so the command's open does not wait for a reader.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    QByteArray got;
    const auto drain = [&] {
      char buf[65536];
      ssize_t n = 0;
      while ((n = ::read(reader, buf, sizeof buf)) > 0) got.append(buf, n);
    };
    QProcess p;
    p.start(QStringLiteral(GRENDALUX_CLI), Args(c, fifo));
    ASSERT_TRUE(p.waitForStarted());
    for (int i = 0; i < 3000 && !p.waitForFinished(10); ++i) drain();
    ASSERT_EQ(p.state(), QProcess::NotRunning);
    drain();
    ::close(reader);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (c.throughDevices) {
      EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
      EXPECT_TRUE(got.startsWith(c.magic)) << got.left(20).constData();
    } else {
      EXPECT_EQ(p.exitCode(), 1);
      EXPECT_TRUE(got.isEmpty());
    }
    EXPECT_EQ(Hidden(FDir.path()), QStringList());
  }
}

TEST_F(CliOutputs, ADeviceBehindALinkIsNeverReplaced) {
  for (const TCommand& c : Commands()) {
    SCOPED_TRACE(c.name);
    const QString link = Path(Name(c, "null"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
    const TRun r = RunCli(Args(c, link));
    EXPECT_EQ(r.exitCode, c.throughDevices ? 0 : 1) << r.err.constData();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(Hidden(FDir.path()), QStringList());
  }
}

TEST_F(CliOutputs, AFullDeviceFailsNamingTheFileAndTheReason) {
  for (const TCommand& c : Commands()) {
    if (!c.throughDevices) continue;
    SCOPED_TRACE(c.name);
    // Reached through a link of the test's own: the name carries the picture's extension.
    const QString link = Path(Name(c, "full"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), link));
    const TRun r = RunCli(Args(c, link));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QFile::encodeName(link))) << r.err.constData();
    EXPECT_TRUE(r.err.contains(std::strerror(ENOSPC))) << r.err.constData();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
  }
  // Named directly, as a user would.
  const TRun r = RunCli({QStringLiteral("export"), FIn, QStringLiteral("/dev/full")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("/dev/full: " + QByteArray(std::strerror(ENOSPC))))
      << r.err.constData();
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
}  // namespace grendalux
