// Line settings of a serial device with any bit rate (termios2), kept apart from <termios.h>,
// whose definitions clash with the kernel's.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

namespace grendalux::usb {

bool ApplyTtyLine(int fd, std::uint32_t baud, int byteSize, int parity, int stopCode, bool rtscts,
                  bool outX, bool inX, char xon, char xoff) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  // Raw: no echo, no translation, no signals.
  t.c_iflag &=
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD);
  t.c_cflag |= CREAD | CLOCAL | BOTHER;
  switch (byteSize) {
    case 5:
      t.c_cflag |= CS5;
      break;
    case 6:
      t.c_cflag |= CS6;
      break;
    case 7:
      t.c_cflag |= CS7;
      break;
    default:
      t.c_cflag |= CS8;
      break;
  }
  switch (parity) {
    case 1:
      t.c_cflag |= PARENB | PARODD;
      break;  // odd
    case 2:
      t.c_cflag |= PARENB;
      break;  // even
    case 3:
      t.c_cflag |= PARENB | PARODD | CMSPAR;
      break;  // mark
    case 4:
      t.c_cflag |= PARENB | CMSPAR;
      break;  // space
    default:
      break;
  }
  if (stopCode != 0) t.c_cflag |= CSTOPB;
  if (rtscts) t.c_cflag |= CRTSCTS;
  if (outX) t.c_iflag |= IXON;
  if (inX) t.c_iflag |= IXOFF;
  t.c_cc[VSTART] = static_cast<cc_t>(xon);
  t.c_cc[VSTOP] = static_cast<cc_t>(xoff);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  t.c_cflag &= ~(CBAUD << IBSHIFT);
  t.c_cflag |= BOTHER << IBSHIFT;
  t.c_ispeed = baud;
  t.c_ospeed = baud;
  return ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace grendalux::usb
