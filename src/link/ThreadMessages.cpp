#include "link/ThreadMessages.h"

#include <atomic>
#include <map>

namespace grendalux {

namespace {

// Queues by identifier. A post finds its queue and pushes under this lock, so a queue that is
// being destroyed is never pushed to.
std::mutex gQueuesLock;
std::map<std::uint32_t, TThreadMessageQueue*>& Queues() {
  static std::map<std::uint32_t, TThreadMessageQueue*> queues;
  return queues;
}
std::atomic<std::uint32_t> gNextId{1};

}  // namespace

TThreadMessageQueue::TThreadMessageQueue() : FId(gNextId.fetch_add(1)) {
  std::lock_guard<std::mutex> g(gQueuesLock);
  Queues()[FId] = this;
}

TThreadMessageQueue::~TThreadMessageQueue() {
  std::lock_guard<std::mutex> g(gQueuesLock);
  Queues().erase(FId);
}

void TThreadMessageQueue::Push(TThreadMessage message) {
  {
    std::lock_guard<std::mutex> g(FLock);
    FMessages.push_back(std::move(message));
  }
  FDoorbell.Set();
}

bool TThreadMessageQueue::Take(TThreadMessage& message) {
  std::lock_guard<std::mutex> g(FLock);
  if (FMessages.empty()) return false;
  message = std::move(FMessages.front());
  FMessages.pop_front();
  return true;
}

std::size_t TThreadMessageQueue::Count() const {
  std::lock_guard<std::mutex> g(FLock);
  return FMessages.size();
}

bool TThreadMessageQueue::Post(std::uint32_t target, std::uint32_t msg,
                               std::unique_ptr<TRequestBlock> block) {
  std::lock_guard<std::mutex> g(gQueuesLock);
  const auto it = Queues().find(target);
  if (it == Queues().end()) return false;  // the block goes with this scope
  it->second->Push({msg, std::move(block)});
  return true;
}

}  // namespace grendalux
