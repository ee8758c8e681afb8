#pragma once
// Stand-ins for the user at the program's seams: message boxes answered from a script,
// file dialogs answered with one path or from a queue. Each keeps what it was shown.

#include "platform/FileDialogSeam.h"
#include "platform/MessageSeam.h"

#include <deque>
#include <optional>
#include <vector>

namespace grendalux::testing {

class TScriptedMessages : public IMessageService {
 public:
  explicit TScriptedMessages(TMsgResult unscripted = TMsgResult::Cancel) : Unscripted(unscripted) {}
  TMsgResult Show(const TMessage& message) override;
  void Notice(const TMessage& message) override { Noticed.push_back(message); }

  std::vector<TMessage> Shown;
  std::vector<TMessage> Noticed;   // shown without waiting for an answer
  std::deque<TMsgResult> Answers;  // the next answers; then Unscripted
  TMsgResult Unscripted;
};

// Acknowledges every message (OK) unless a test scripts other answers.
class TRecordingMessages : public TScriptedMessages {
 public:
  TRecordingMessages() : TScriptedMessages(TMsgResult::Ok) {}
};

// Every dialog gets the same answer; no answer: cancelled.
class TScriptedFileDialogs : public IFileDialogService {
 public:
  std::optional<QString> GetOpenFileName(const TFileDialogRequest& request) override;
  std::optional<QString> GetSaveFileName(const TFileDialogRequest& request) override;
  // AnswerMany, when set, answers the dialog that takes several files; else Answer does.
  std::optional<QStringList> GetOpenFileNames(const TFileDialogRequest& request) override {
    if (!AnswerMany) return IFileDialogService::GetOpenFileNames(request);
    Requests.push_back(request);
    return AnswerMany;
  }

  std::optional<QString> Answer;
  std::optional<QStringList> AnswerMany;
  // Save dialogs answered before every further one is cancelled (a failed save offers
  // another); -1: all of them.
  int SavesAnswered = -1;
  std::vector<TFileDialogRequest> Requests;
};

// Dialogs answered one by one from a queue; an empty queue cancels.
class TQueuedFileDialogs : public IFileDialogService {
 public:
  std::optional<QString> GetOpenFileName(const TFileDialogRequest& request) override;
  std::optional<QString> GetSaveFileName(const TFileDialogRequest& request) override;

  std::deque<std::optional<QString>> Answers;
  std::vector<TFileDialogRequest> Opens, Saves;

 private:
  std::optional<QString> Next();
};

}  // namespace grendalux::testing
