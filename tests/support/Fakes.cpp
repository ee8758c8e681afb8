#include "support/Fakes.h"

namespace grendalux::testing {

TMsgResult TScriptedMessages::Show(const TMessage& message) {
  Shown.push_back(message);
  if (Answers.empty()) return Unscripted;
  const TMsgResult r = Answers.front();
  Answers.pop_front();
  return r;
}

std::optional<QString> TScriptedFileDialogs::GetOpenFileName(const TFileDialogRequest& request) {
  Requests.push_back(request);
  return Answer;
}

std::optional<QString> TScriptedFileDialogs::GetSaveFileName(const TFileDialogRequest& request) {
  Requests.push_back(request);
  return Answer;
}

std::optional<QString> TQueuedFileDialogs::GetOpenFileName(const TFileDialogRequest& request) {
  Opens.push_back(request);
  return Next();
}

std::optional<QString> TQueuedFileDialogs::GetSaveFileName(const TFileDialogRequest& request) {
  Saves.push_back(request);
  return Next();
}

std::optional<QString> TQueuedFileDialogs::Next() {
  if (Answers.empty()) return std::nullopt;
  std::optional<QString> a = Answers.front();
  Answers.pop_front();
  return a;
}

}  // namespace grendalux::testing
