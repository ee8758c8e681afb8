#pragma once
// Every message the program shows to the user goes through this seam: the window shows
// message boxes, the command-line tool prints them, tests answer them.

#include <QString>

namespace grendalux {

enum class TMsgIcon { None, Information, Warning, Error, Question };
enum class TMsgButtons { Ok, OkCancel, YesNo, YesNoCancel, YesNoDiscard };
enum class TMsgResult { Ok, Cancel, Yes, No, Discard };

struct TMessage {
  QString Caption;
  QString Text;
  TMsgIcon Icon = TMsgIcon::None;
  TMsgButtons Buttons = TMsgButtons::Ok;
  // False for the boxes that have no owner window.
  bool Owned = false;
};

class IMessageService {
 public:
  virtual ~IMessageService() = default;
  virtual TMsgResult Show(const TMessage& message) = 0;
  // Shown without waiting for an answer: the program goes on while it is up (a warning during
  // a recording). By default as Show, for services that never wait.
  virtual void Notice(const TMessage& message) { (void)Show(message); }
};

}  // namespace grendalux
