#pragma once
// Takes typed values off the front of a fuzz input; empty input reads as zeros.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace grendalux::fuzz {

class TFuzzInput {
 public:
  TFuzzInput(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
  [[nodiscard]] bool Empty() const { return FPos >= FSize; }
  [[nodiscard]] std::size_t Left() const { return FSize - FPos; }
  std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  bool Bit() { return (Byte() & 1) != 0; }
  std::int32_t Int32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return static_cast<std::int32_t>(v);
  }
  // A short string: one length byte (modulo max + 1), then that many bytes.
  std::string Text(std::size_t max) {
    const std::size_t n = std::min<std::size_t>(Byte() % (max + 1), Left());
    std::string s(reinterpret_cast<const char*>(FData + FPos), n);
    FPos += n;
    return s;
  }
  // Up to `max` bytes as a view into the input.
  std::size_t Chunk(std::size_t max, const std::uint8_t** out) {
    const std::size_t n = std::min<std::size_t>(Byte() % (max + 1), Left());
    *out = FData + FPos;
    FPos += n;
    return n;
  }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
};

}  // namespace grendalux::fuzz
