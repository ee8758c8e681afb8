#pragma once
// TByteRing: the dispatcher's receive ring. Bytes go in at the head and come out at the tail
// in the order they arrived. While a notice is handed round (peek mode), each handler reads
// from the tail without taking anything; when all have had their turn the ring gives up as
// many bytes as the furthest reader took. Not locked: its owner holds a lock around it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace grendalux::usb {

class TByteRing {
 public:
  // Room for `capacity` bytes, allocated once.
  explicit TByteRing(std::size_t capacity);

  [[nodiscard]] std::size_t Capacity() const { return FData.size(); }
  // Bytes held, peeked at or not.
  [[nodiscard]] std::size_t Used() const;
  [[nodiscard]] std::size_t Free() const { return Capacity() - Used(); }
  [[nodiscard]] bool Full() const { return FFull; }
  // Bytes the current reader can still get: in peek mode, those past what it peeked at.
  [[nodiscard]] std::size_t Unread() const;
  // Free bytes from the head up to the tail or the end of the buffer, whichever comes first.
  [[nodiscard]] std::size_t ContiguousFree() const;
  [[nodiscard]] std::size_t Head() const { return FHead; }
  [[nodiscard]] std::size_t Tail() const { return FTail; }

  // Empty, out of peek mode, the head and tail at the start.
  void Clear();
  // Appends `count` bytes; the caller keeps `count` within Free().
  void Put(const std::uint8_t* data, std::size_t count);
  // Copies the next `length` bytes and takes them (in peek mode, only moves past them);
  // false, with nothing copied, when fewer are unread.
  bool Get(std::uint8_t* out, std::size_t length);
  // Drops every byte held; in peek mode the current reader is moved past them instead, and
  // EndPeek drops them.
  void Flush();

  // Peek mode: readers read from the tail in turn without taking bytes.
  void BeginPeek();
  [[nodiscard]] bool Peeking() const { return FPeekMode; }
  // Ends a reader's turn: how many bytes it read; the next reader starts at the tail again.
  std::size_t TakePeeked();
  // Leaves peek mode and takes `consume` bytes from the tail.
  void EndPeek(std::size_t consume);

 private:
  void Consume(std::size_t count);

  std::vector<std::uint8_t> FData;
  std::size_t FHead = 0, FTail = 0;
  // Head and tail meet both when empty and when full.
  bool FFull = false;
  bool FPeekMode = false;
  std::size_t FPeekOffset = 0;
};

}  // namespace grendalux::usb
