#pragma once
// Thread messages between the worker threads of the USB meter link. Each worker owns a
// TThreadMessageQueue with a process-wide identifier; anyone may post a request block to an
// identifier. Posting moves the block into the queue and never waits for the receiver; a post
// to an identifier without a queue fails and the block is freed at once.

#include "link/RequestBlock.h"
#include "usb/UsbPrimitives.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace grendalux {

struct TThreadMessage {
  std::uint32_t Msg = 0;
  std::unique_ptr<TRequestBlock> Block{};
};

class TThreadMessageQueue {
 public:
  TThreadMessageQueue();
  ~TThreadMessageQueue();
  TThreadMessageQueue(const TThreadMessageQueue&) = delete;
  TThreadMessageQueue& operator=(const TThreadMessageQueue&) = delete;

  // The identifier posts are addressed to; never 0.
  [[nodiscard]] std::uint32_t Id() const { return FId; }
  // Set (automatic reset) whenever a message is posted: the owner waits on it together with
  // its other events.
  [[nodiscard]] usb::TEvent& Doorbell() { return FDoorbell; }
  // Takes the oldest waiting message; false when none waits.
  bool Take(TThreadMessage& message);
  [[nodiscard]] std::size_t Count() const;

  // Posts to the queue with identifier target. False when there is no such queue.
  static bool Post(std::uint32_t target, std::uint32_t msg, std::unique_ptr<TRequestBlock> block);

 private:
  void Push(TThreadMessage message);

  std::uint32_t FId;
  usb::TEvent FDoorbell{false};
  mutable std::mutex FLock;
  std::deque<TThreadMessage> FMessages;
};

}  // namespace grendalux
