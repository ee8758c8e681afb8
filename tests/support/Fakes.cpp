/*
 * Each message or dialog request is logged before its answer is picked, so a test can also check
 * the cancelled and unscripted ones.
 */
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

// With SavesAnswered at 2, two saves return Answer, then 0 cancels the rest; a negative count is
// never decremented, so it never runs out.
std::optional<QString> TScriptedFileDialogs::GetSaveFileName(const TFileDialogRequest& request) {
  Requests.push_back(request);
  if (SavesAnswered == 0) return std::nullopt;
  if (SavesAnswered > 0) --SavesAnswered;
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

// Open and save dialogs share this queue, so answers must be queued in the order the dialogs
// appear; a queued nullopt is used up and cancels one dialog.
std::optional<QString> TQueuedFileDialogs::Next() {
  if (Answers.empty()) return std::nullopt;
  // Taken by value through a QString: copying the optional itself gives a false warning of an
  // uninitialised member.
  const bool cancelled = !Answers.front().has_value();
  const QString answer = Answers.front().value_or(QString());
  Answers.pop_front();
  if (cancelled) return std::nullopt;
  return answer;
}

}  // namespace grendalux::testing
