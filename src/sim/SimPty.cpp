/*
 * Opens a pseudo-terminal pair in raw mode and hands back both descriptors with the slave's path,
 * or -1 for both and a reason.
 */
#include "sim/SimPty.h"
#include "platform/PosixFile.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <cerrno>

namespace grendalux::sim {

bool OpenRawPty(int* master, int* slave, QString* devicePath, QString* error, unsigned speed) {
  termios raw{};
  // Raw mode gives eight-bit characters with echo and line editing off, so bytes pass through
  // unchanged.
  cfmakeraw(&raw);
  if (speed != 0) {
    cfsetispeed(&raw, static_cast<speed_t>(speed));
    cfsetospeed(&raw, static_cast<speed_t>(speed));
  }
  char name[256] = {};
  if (::openpty(master, slave, name, &raw, nullptr) != 0) {
    if (error)
      *error = QStringLiteral("cannot open a pseudo-terminal: %1").arg(SystemErrorText(errno));
    *master = *slave = -1;
    return false;
  }
  ::fcntl(*master, F_SETFL, ::fcntl(*master, F_GETFL) | O_NONBLOCK);
  ::fcntl(*master, F_SETFD, FD_CLOEXEC);
  ::fcntl(*slave, F_SETFD, FD_CLOEXEC);
  *devicePath = QString::fromLocal8Bit(name);
  return true;
}

}  // namespace grendalux::sim
