// Graph state blocks from arbitrary bytes: the decoder, and for blocks it takes, a second
// encode and decode that must give the same bytes. A flag byte lets the target put the right
// checksum on the input, so the fuzzer reaches the fields behind it.

#include "plot/GraphState.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace grendalux;

namespace {

std::uint32_t Crc32(const char* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= static_cast<std::uint8_t>(data[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool fixChecksum = (data[0] & 1) != 0;
  QByteArray block(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  if (fixChecksum && block.size() >= 4) {
    const std::size_t end = static_cast<std::size_t>(block.size()) - 4;
    const std::uint32_t crc = Crc32(block.constData(), end);
    for (int i = 0; i < 4; ++i)
      block[static_cast<qsizetype>(end) + i] = static_cast<char>(crc >> (8 * i));
  }
  const std::optional<TGraphState> state = DecodeGraphState(block);
  if (!state) return 0;
  const QByteArray again = EncodeGraphState(*state);
  const std::optional<TGraphState> back = DecodeGraphState(again);
  if (!back) std::abort();
  if (EncodeGraphState(*back) != again) std::abort();
  return 0;
}
