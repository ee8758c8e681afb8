#pragma once
// Answers for the window's message boxes and file dialogs, a fake list of serial devices,
// and a main window in its own temporary settings file and data folder.

#include "app/SerialDevices.h"
#include "app/fMain.h"

#include <QTemporaryDir>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace grendalux::test {

class TScriptedMessages : public IMessageService {
 public:
  std::deque<TMsgResult> Answers;
  std::vector<TMessage> Shown;
  TMsgResult Show(const TMessage& message) override {
    Shown.push_back(message);
    if (Answers.empty()) return TMsgResult::Cancel;
    const TMsgResult r = Answers.front();
    Answers.pop_front();
    return r;
  }
};

class TScriptedFileDialogs : public IFileDialogService {
 public:
  std::vector<TFileDialogRequest> Requests;
  std::optional<QString> Answer;
  std::optional<QString> GetOpenFileName(const TFileDialogRequest& r) override {
    Requests.push_back(r);
    return Answer;
  }
  std::optional<QString> GetSaveFileName(const TFileDialogRequest& r) override {
    Requests.push_back(r);
    return Answer;
  }
};

class TFakeSerialDevices : public ISerialDeviceSource {
 public:
  std::map<QString, TPortProbe> Ports;
  std::vector<QString> Probed;
  QStringList Devices() override {
    QStringList list;
    for (const auto& [path, probe] : Ports) list.append(path);
    // Any order: the numbering must not depend on it.
    std::reverse(list.begin(), list.end());
    return list;
  }
  TPortProbe Probe(const QString& path) override {
    Probed.push_back(path);
    const auto it = Ports.find(path);
    return it == Ports.end() ? TPortProbe::ppAbsent : it->second;
  }
};

// One user's world: settings file and data folder in a temporary folder that survives
// several window lifetimes.
struct TTestHome {
  QTemporaryDir Dir;
  TScriptedMessages Messages;
  TScriptedFileDialogs FileDialogs;
  TFakeSerialDevices Serial;

  [[nodiscard]] QString SettingsFile() const {
    return Dir.filePath(QStringLiteral("Grendalux.conf"));
  }
  [[nodiscard]] QString DataFolder() const { return Dir.filePath(QStringLiteral("data")) + '/'; }

  TMainWindowOptions Options(const QStringList& args = {}) {
    TMainWindowOptions o;
    o.Messages = &Messages;
    o.FileDialogs = &FileDialogs;
    o.SettingsFile = SettingsFile();
    o.DataFolder = DataFolder();
    o.SerialDevices = &Serial;
    o.Arguments = args;
    return o;
  }

  template <typename W = TfrmMain>
  std::unique_ptr<W> Window(const QStringList& args = {}) {
    return std::make_unique<W>(Options(args));
  }
};

}  // namespace grendalux::test
