#pragma once
// Answers for the window's message boxes and file dialogs, a fake list of serial devices,
// and a main window in its own temporary settings file and data folder.

#include "app/MainWindow.h"
#include "app/SerialDevices.h"
#include "support/Fakes.h"
#include "support/WindowControls.h"

#include <QTemporaryDir>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace grendalux::test {

using testing::TScriptedFileDialogs;
using testing::TScriptedMessages;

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
