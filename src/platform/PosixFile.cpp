#include "platform/PosixFile.h"

#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace grendalux {

TFd::~TFd() {
  if (FFd >= 0) ::close(FFd);
}

bool TFd::Close() {
  if (FFd < 0) return true;
  const int rc = ::close(FFd);
  FFd = -1;
  return rc == 0;
}

long long ReadFull(int fd, void* buffer, std::size_t size) {
  auto* p = static_cast<char*>(buffer);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, p + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(got);
}

bool WriteFull(int fd, const void* buffer, std::size_t size) {
  const auto* p = static_cast<const char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A write past the file-size limit (ulimit -f) raises SIGXFSZ, whose default action ends the
// process before the save can report anything or remove its temporary file. Ignored, the
// write fails with EFBIG instead and the save ends with its ordinary write error.
void IgnoreFileSizeSignal() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

QString SystemErrorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

}  // namespace grendalux
