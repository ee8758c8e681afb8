#include "platform/OutputFile.h"

#include "platform/PosixFile.h"

#include <QFile>
#include <QIODevice>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace grendalux {
namespace {

// The umask, without changing it (umask() would, for a moment, for every thread).
mode_t CurrentUmask() {
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned int m = 0;
      if (std::sscanf(line, "Umask: %o", &m) == 1) {
        mask = static_cast<mode_t>(m);
        break;
      }
    }
    std::fclose(f);
  }
  return mask;
}

QByteArray FolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Follows the links of the last component, so the file a link names is written, in its
// own folder, and the link is kept. A dangling link's target is created.
bool FollowLinks(QByteArray& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
    if (n < 0) return false;
    const QByteArray next(target, n);
    path = next.startsWith('/') ? next : FolderOf(path) + '/' + next;
  }
  errno = ELOOP;
  return false;
}

}  // namespace

class TOutputFile::TDevice : public QIODevice {
 public:
  explicit TDevice(TOutputFile& owner) : FOwner(owner) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }
  [[nodiscard]] bool isSequential() const override { return true; }

 protected:
  qint64 readData(char* /*data*/, qint64 /*maxSize*/) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    return FOwner.Write(data, static_cast<std::size_t>(size)) ? size : -1;
  }

 private:
  TOutputFile& FOwner;
};

TOutputFile::TOutputFile() = default;

TOutputFile::~TOutputFile() {
  FDevice.reset();
  if (FFd >= 0) ::close(FFd);
  if (!FCommitted && !FTemp.isEmpty()) ::unlink(FTemp.constData());
}

bool TOutputFile::Fail(int err) {
  if (FError == 0) FError = err != 0 ? err : EIO;
  return false;
}

QString TOutputFile::ErrorText() const {
  return FName + QStringLiteral(": ") + SystemErrorText(FError != 0 ? FError : EIO);
}

bool TOutputFile::Open(const QString& fileName, bool regularOnly) {
  FName = fileName;
  FTarget = QFile::encodeName(fileName);
  if (FTarget.isEmpty()) return Fail(ENOENT);
  if (!FollowLinks(FTarget)) return Fail(errno);
  struct stat st {};
  const bool exists = ::stat(FTarget.constData(), &st) == 0;
  if (!exists && errno != ENOENT) return Fail(errno);
  if (exists && S_ISDIR(st.st_mode)) return Fail(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A rename would put a plain file where the device or pipe was.
    FDirect = true;
    if (regularOnly) return Fail(ENXIO);
    FFd = ::open(FTarget.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    return FFd >= 0 || Fail(errno);
  }
  // Without write permission the file is refused, even where root could write it anyway.
  if (exists && ((st.st_mode & 0222) == 0 || ::access(FTarget.constData(), W_OK) != 0))
    return Fail(EACCES);

  const qsizetype slash = FTarget.lastIndexOf('/');
  QByteArray temp = FTarget.left(slash + 1) + '.' + FTarget.mid(slash + 1) + ".XXXXXX";
  FFd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (FFd < 0) return Fail(errno);
  FTemp = temp;
  if (exists) {
    ::fchmod(FFd, st.st_mode & 07777);
    // Only root can give a file away: the file it replaces keeps its owner.
    if (::geteuid() == 0) {
      const int owned = ::fchown(FFd, st.st_uid, st.st_gid);
      static_cast<void>(owned);  // failing that it is root's, still the data asked for
    }
  } else {
    ::fchmod(FFd, 0666 & ~CurrentUmask());
  }
  return true;
}

bool TOutputFile::Write(const void* data, std::size_t size) {
  if (FError != 0) return false;
  if (FFd < 0) return Fail(EBADF);
  return WriteFull(FFd, data, size) || Fail(errno);
}

QIODevice& TOutputFile::Device() {
  if (!FDevice) FDevice = std::make_unique<TDevice>(*this);
  return *FDevice;
}

bool TOutputFile::Commit() {
  if (FError != 0) return false;
  if (FFd < 0) return Fail(EBADF);
  const int fd = FFd;
  FFd = -1;
  if (FDirect) return ::close(fd) == 0 || Fail(errno);
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const int err = errno;
    ::close(fd);
    return Fail(err);
  }
  if (::close(fd) != 0) return Fail(errno);
  if (::rename(FTemp.constData(), FTarget.constData()) != 0) return Fail(errno);
  FCommitted = true;
  // Makes the rename itself durable.
  const int dirFd = ::open(FolderOf(FTarget).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace grendalux
