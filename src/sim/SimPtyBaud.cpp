// The terminal's bit rate through termios2, which reports any rate; kept apart from
// <termios.h>, whose definitions clash with the kernel's.
#include "sim/SimPty.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

namespace grendalux::sim {

std::uint32_t PtyLineBaud(int masterFd) {
  // On a master, the terminal ioctls read the slave's settings.
  struct termios2 t {};
  if (ioctl(masterFd, TCGETS2, &t) != 0) return 0;
  return t.c_ospeed;
}

}  // namespace grendalux::sim
