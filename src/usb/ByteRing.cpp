/*
 * Keeps bytes in a fixed buffer between a head and a tail index that wrap at the capacity. Put
 * advances the head; Get copies from the tail and then either consumes or, in peek mode, only
 * moves an offset. A peek round runs BeginPeek, then Get and TakePeeked for each reader, then
 * EndPeek with the count to drop.
 */
#include "usb/ByteRing.h"

#include <algorithm>
#include <cstring>

namespace grendalux::usb {

// At least one byte, so the modulo by Capacity() never divides by zero.
TByteRing::TByteRing(std::size_t capacity) : FData(std::max<std::size_t>(capacity, 1), 0) {}

std::size_t TByteRing::Used() const {
  if (FFull) return Capacity();
  // With capacity 8, head 2 and tail 6, the held bytes wrap: 2 + 8 - 6 = 4.
  return FHead >= FTail ? FHead - FTail : FHead + Capacity() - FTail;
}

std::size_t TByteRing::Unread() const {
  const std::size_t used = Used();
  return FPeekMode ? used - std::min(used, FPeekOffset) : used;
}

std::size_t TByteRing::ContiguousFree() const {
  if (FFull) return 0;
  return FTail > FHead ? FTail - FHead : Capacity() - FHead;
}

void TByteRing::Clear() {
  FHead = FTail = 0;
  FFull = false;
  FPeekMode = false;
  FPeekOffset = 0;
}

void TByteRing::Put(const std::uint8_t* data, std::size_t count) {
  if (count == 0) return;  // data may be null then, which memcpy never takes
  // With capacity 8, head 6 and count 5, two bytes go to the end, three to the start, and the head
  // becomes 3.
  const std::size_t first = std::min(count, Capacity() - FHead);
  std::memcpy(FData.data() + FHead, data, first);
  if (count > first) std::memcpy(FData.data(), data + first, count - first);
  FHead = (FHead + count) % Capacity();
  FFull = FHead == FTail;
}

bool TByteRing::Get(std::uint8_t* out, std::size_t length) {
  const std::size_t offset = FPeekMode ? FPeekOffset : 0;
  if (Used() < offset + length) return false;
  if (length == 0) return true;  // out may be null then, which memcpy never takes
  const std::size_t start = (FTail + offset) % Capacity();
  const std::size_t first = std::min(length, Capacity() - start);
  std::memcpy(out, FData.data() + start, first);
  if (length > first) std::memcpy(out + first, FData.data(), length - first);
  if (FPeekMode)
    FPeekOffset += length;
  else
    Consume(length);
  return true;
}

void TByteRing::Flush() {
  if (FPeekMode) {
    FPeekOffset = Used();
  } else {
    FTail = FHead;
    FPeekOffset = 0;
  }
  FFull = false;
}

void TByteRing::BeginPeek() {
  FPeekMode = true;
  FPeekOffset = 0;
}

std::size_t TByteRing::TakePeeked() {
  const std::size_t peeked = FPeekOffset;
  FPeekOffset = 0;
  return peeked;
}

void TByteRing::EndPeek(std::size_t consume) {
  FPeekMode = false;
  FPeekOffset = 0;
  Consume(consume);
}

void TByteRing::Consume(std::size_t count) {
  FTail = (FTail + count) % Capacity();
  // Taking nothing from a full ring must leave it marked full, or it would look empty.
  if (count != 0) FFull = false;
}

}  // namespace grendalux::usb
