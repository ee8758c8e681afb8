#pragma once
// The USB link's message boxes as people read them: a failure of the USB layer comes with an
// internal code ("ie_BadId - ..."), which goes to the debug log; the box that follows it says
// what happened and what to do.

#include "platform/MessageSeam.h"

#include <QString>

#include <mutex>

namespace grendalux {

class TUsbLinkMessages : public IMessageService {
 public:
  explicit TUsbLinkMessages(IMessageService& shown) : FShown(shown) {}
  TMsgResult Show(const TMessage& message) override;

  // The texts shown instead of the failed open's box.
  static const char* const kAdapterGone;
  static const char* const kAdapterNotOpened;

 private:
  IMessageService& FShown;
  std::mutex FLock;
  QString FInternal;  // the latest internal failure not yet explained
};

}  // namespace grendalux
