#pragma once
// A message service for tests: keeps every message shown and answers from a script.

#include "platform/MessageSeam.h"

#include <deque>
#include <vector>

namespace grendalux::testing {

class TRecordingMessages : public IMessageService {
 public:
  TMsgResult Show(const TMessage& message) override {
    Shown.push_back(message);
    if (Answers.empty()) return TMsgResult::Ok;
    const TMsgResult r = Answers.front();
    Answers.pop_front();
    return r;
  }

  std::vector<TMessage> Shown;
  std::deque<TMsgResult> Answers;
};

}  // namespace grendalux::testing
