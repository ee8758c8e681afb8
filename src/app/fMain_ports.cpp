// The COM items of the Port menu.

#include "app/SerialDevices.h"
#include "app/fMain.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace grendalux {

// Rebuilds the COM items from the devices present now and keeps the two fixed items. PortItems
// returns its own vector, so deleting an action, which also takes it out of the menu, does not
// upset the loop. The new items start unchecked.
void TfrmMain::BuildComPortItems() {
  for (QAction* item : PortItems()) {
    if (item != Quandrelo1 && item != TolvandrimeterPRO1) {
      grpPort->removeAction(item);
      delete item;
    }
  }

  // Only devices that exist take a number: those that open and those another program holds.
  std::map<QString, TPortProbe> probes;
  QStringList present;
  for (const QString& path : FSerialDevices->Devices()) {
    const TPortProbe probe = FSerialDevices->Probe(path);
    if (probe == TPortProbe::ppAbsent) continue;
    probes[path] = probe;
    present.append(path);
  }

  std::map<int, QString> numbers;
  {
    TRegistryStore store(FSettingsFile, QLatin1String(kComPortsSection));
    std::map<int, QString> saved = LoadComNumbers(store);
    // AssignComNumbers may change the saved table, so this copy shows whether it did; the settings
    // are written only then.
    const std::map<int, QString> before = saved;
    numbers = AssignComNumbers(present, saved);
    if (saved != before) {
      SaveComNumbers(store, saved);
      store.Flush();
    }
  }

  for (const auto& [number, path] : numbers) {
    QAction* item = mnuPort->addAction(QStringLiteral("COM &%1").arg(number));
    item->setObjectName(QStringLiteral("COM%1").arg(number));
    item->setCheckable(true);
    item->setToolTip(path);
    item->setStatusTip(path);
    // A port another program holds is shown, but cannot be chosen.
    const bool available = probes[path] == TPortProbe::ppAvailable;
    item->setEnabled(available);
    // A free COM 3 carries 3. If another program holds it, it carries 0, which ComPortPath answers
    // with an empty path.
    item->setData(available ? number : 0);
    grpPort->addAction(item);
  }
}

// A null item and an item without a number both give 0.
int TfrmMain::Tag(const QAction* item) { return item ? item->data().toInt() : 0; }

std::vector<QAction*> TfrmMain::PortItems() const {
  std::vector<QAction*> items;
  for (QAction* a : mnuPort->actions()) {
    if (!a->isSeparator()) items.push_back(a);
  }
  return items;
}

// Gives 0 when nothing is checked. The fixed items count too, so the result may be one of their
// tags and not a COM number.
int TfrmMain::CheckedPortTag() const {
  int tag = 0;
  for (QAction* item : PortItems()) {
    if (item->isChecked()) tag = Tag(item);
  }
  return tag;
}

}  // namespace grendalux
