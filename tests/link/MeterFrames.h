#pragma once
// First-generation meter frames as the meter sends them, for tests.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace grendalux::testing {

using Bytes = std::vector<std::uint8_t>;

inline void PutLE(Bytes& f, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i)
    f[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A frame laid out by offsets: "A" 19 bytes, "B" 21 bytes; checksum over bytes 1..n-2.
inline Bytes Frame(char version, std::uint32_t volts, std::uint32_t amps,
                   std::uint32_t ampHours = 0, std::uint32_t watts = 0,
                   std::uint32_t wattHours = 0) {
  const bool b = version == 'B';
  Bytes f(b ? 21 : 19, 0);
  f[0] = 0x02;
  f[1] = static_cast<std::uint8_t>(version);
  PutLE(f, 2, volts, 2);
  PutLE(f, 4, amps, 2);
  PutLE(f, 6, ampHours, b ? 3 : 2);
  PutLE(f, b ? 9 : 8, watts, 2);
  PutLE(f, b ? 11 : 10, wattHours, b ? 3 : 2);
  for (std::size_t i = b ? 14 : 12; i < f.size() - 1; ++i)
    f[i] = static_cast<std::uint8_t>(0x30 + i);
  unsigned sum = 0;
  for (std::size_t i = 1; i < f.size() - 1; ++i) sum += f[i];
  f.back() = static_cast<std::uint8_t>(sum);
  return f;
}

}  // namespace grendalux::testing
