#pragma once
// The pseudo-terminals the simulated meters speak through.

#include <QString>

#include <cstdint>

namespace grendalux::sim {

// Opens a pseudo-terminal in raw mode, at the given termios speed (B19200, ...; 0 leaves the
// default): the master side non-blocking, both sides closed on exec. False, with both set
// to -1 and the reason in error, when none could be had.
bool OpenRawPty(int* master, int* slave, QString* devicePath, QString* error, unsigned speed = 0);

// The bit rate a pseudo-terminal's far end is set to, read through its master side; 0 when
// it cannot be read.
std::uint32_t PtyLineBaud(int masterFd);

}  // namespace grendalux::sim
