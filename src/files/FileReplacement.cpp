/*
 * Replaces a file by way of a temporary one. Open settles the real target and creates the
 * temporary, the caller writes through its descriptor, and Commit puts it in place. Commit needs
 * an Open that returned Opened; the destructor clears up whatever Commit did not finish.
 */
#include "files/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace grendalux {
namespace {

// The umask, without changing it (umask() would, for a moment, for every thread).
mode_t CurrentUmask() {
  // Stands when the status file cannot be opened or has no Umask line; a new file then gets 0666 &
  // ~022 = 0644.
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

}  // namespace

TFileReplacement::~TFileReplacement() {
  if (FFd >= 0) ::close(FFd);
  if (!FCommitted && !FTemp.isEmpty()) ::unlink(FTemp.constData());
}

TFileReplacement::TOpenResult TFileReplacement::Open(const QByteArray& target) {
  FTarget = target;
  if (FTarget.isEmpty()) {
    errno = ENOENT;
    return TOpenResult::Failed;
  }
  struct stat st {};
  bool exists = ::lstat(FTarget.constData(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(FTarget.constData(), resolved) != nullptr) {
      FTarget = resolved;
      exists = ::stat(FTarget.constData(), &st) == 0;
    } else {
      exists = false;  // a dangling link: the file is created beside the link's name
    }
  }
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return TOpenResult::Failed;
  }
  if (exists && !S_ISREG(st.st_mode)) return TOpenResult::NotRegular;
  if (exists && ::access(FTarget.constData(), W_OK) != 0) return TOpenResult::Failed;

  const int slash = FTarget.lastIndexOf('/');
  // The temporary shares the target's folder because rename cannot cross file systems: /data/a.qmd
  // gives /data/.a.qmd.XXXXXX, whose X's mkostemp fills in.
  QByteArray temp = (slash >= 0 ? FTarget.left(slash + 1) : QByteArray()) + '.' +
                    FTarget.mid(slash + 1) + ".XXXXXX";
  FFd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (FFd < 0) return TOpenResult::Failed;
  // Stored only now, so the destructor never unlinks a name that was not created.
  FTemp = temp;
  ::fchmod(FFd, exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask()));
  return TOpenResult::Opened;
}

bool TFileReplacement::Commit() {
  if (FFd < 0) {
    errno = EBADF;
    return false;
  }
  if (::fsync(FFd) != 0 && errno != EINVAL) return false;
  const int fd = FFd;
  // Cleared before the close, so the destructor cannot close the same number again, even when
  // close fails.
  FFd = -1;
  if (::close(fd) != 0) return false;
  if (::rename(FTemp.constData(), FTarget.constData()) != 0) return false;
  FCommitted = true;
  // Make the rename itself durable.
  const int slash = FTarget.lastIndexOf('/');
  // The max keeps the root folder: for /a.txt slash is 0, and left(1) gives / rather than an empty
  // path.
  const QByteArray dir = slash >= 0 ? FTarget.left(std::max(slash, 1)) : QByteArray(".");
  const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace grendalux
