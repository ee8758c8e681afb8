#pragma once
// A raw pseudo-terminal pair: the test writes the meter's bytes to the master side; the
// link opens the slave device with a real QSerialPort.

#include <QString>

#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace grendalux::testing {

class TPtyPair {
 public:
  TPtyPair() {
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (::openpty(&FMaster, &FSlave, name, &raw, nullptr) == 0)
      FPath = QString::fromLocal8Bit(name);
  }
  ~TPtyPair() {
    if (FSlave >= 0) ::close(FSlave);
    if (FMaster >= 0) ::close(FMaster);
  }
  TPtyPair(const TPtyPair&) = delete;
  TPtyPair& operator=(const TPtyPair&) = delete;

  [[nodiscard]] bool Ok() const { return !FPath.isEmpty(); }
  [[nodiscard]] const QString& Path() const { return FPath; }
  bool Write(const std::vector<std::uint8_t>& bytes) const {
    return ::write(FMaster, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

 private:
  int FMaster = -1;
  int FSlave = -1;  // held so the terminal does not hang up between clients
  QString FPath;
};

}  // namespace grendalux::testing
