// The COM items of the Port menu.

#include "AppTestSupport.h"

#include "platform/SettingsStore.h"
#include "support/ScopedEnv.h"

#include <QAction>
#include <QMenu>
#include <QSerialPort>
#include <QSettings>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace grendalux::test {
namespace {

// Checks how serial devices become numbered COM items in the Port menu and how the chosen one is
// remembered. Most window tests fill a fake device list, build a window on it and read the menu
// back through ComItems; windows built from the same TTestHome share its settings file, which
// carries numbers and choice from one to the next. The other tests call the number assignment
// directly, try the system's device list on real pseudo-terminals, and hold a probe back to see
// that the window does not wait for it.
struct TItem {
  QString Text;
  QString Tip;
  bool Enabled;
  // The COM number for a port that can be chosen, 0 for a held one.
  int Tag;
  // Compares all four fields, so one EXPECT_EQ on two vectors checks the items and their order.
  bool operator==(const TItem&) const = default;
};

// Lets a failed comparison print the items in readable form.
std::ostream& operator<<(std::ostream& os, const TItem& i) {
  return os << i.Text.toStdString() << " " << i.Tip.toStdString() << " enabled=" << i.Enabled
            << " tag=" << i.Tag;
}

// Returns the menu's items without the two fixed ones. What must hold for every COM item is
// checked on the way: equal status tip and tooltip, checkable, and in the same action group as the
// fixed items.
std::vector<TItem> ComItems(const TfrmMain& w) {
  std::vector<TItem> items;
  for (QAction* a : PortItems(w)) {
    if (a == Child<QAction>(w, "Quandrelo1") || a == Child<QAction>(w, "TolvandrimeterPRO1"))
      continue;
    EXPECT_EQ(a->statusTip(), a->toolTip());
    EXPECT_TRUE(a->isCheckable());
    EXPECT_EQ(a->actionGroup(), Child<QAction>(w, "Quandrelo1")->actionGroup());
    items.push_back({a->text(), a->toolTip(), a->isEnabled(), TfrmMain::Tag(a)});
  }
  return items;
}

// Puts a choice straight into the settings file, so a test need not depend on what an earlier
// window left there.
void SaveComPort(const TTestHome& home, int tag) {
  TRegistryStore store(home.SettingsFile());
  store.WriteInteger(QStringLiteral("ComPort"), tag);
}

TEST(PortMenu, PresentDevicesNumberedHeldOnesDisabled) {
  TTestHome home;
  // The absent /dev/ttyS0 sorts before the other two, so if it took a number, ttyUSB0 would become
  // COM 2.
  home.Serial.Ports = {{"/dev/ttyUSB0", TPortProbe::ppAvailable},
                       {"/dev/ttyUSB1", TPortProbe::ppHeld},
                       {"/dev/ttyS0", TPortProbe::ppAbsent}};
  auto w = home.Window();
  // The fixed items come first; the absent device takes no number.
  EXPECT_EQ(PortItems(*w)[0], Child<QAction>(*w, "Quandrelo1"));
  EXPECT_EQ(PortItems(*w)[1], Child<QAction>(*w, "TolvandrimeterPRO1"));
  const std::vector<TItem> expected{{"COM &1", "/dev/ttyUSB0", true, 1},
                                    {"COM &2", "/dev/ttyUSB1", false, 0}};
  EXPECT_EQ(ComItems(*w), expected);
  // Every device had the open-and-close test.
  EXPECT_EQ(home.Serial.Probed.size(), 3u);

  // Radio items: choosing one unchecks the others, choosing it again keeps it.
  QAction* com1 = PortItems(*w)[2];
  com1->trigger();
  com1->trigger();
  EXPECT_TRUE(com1->isChecked());
  EXPECT_EQ(CheckedPortTag(*w), 1);
  Child<QAction>(*w, "Quandrelo1")->trigger();
  EXPECT_FALSE(com1->isChecked());
  EXPECT_EQ(CheckedPortTag(*w), 1000);
}

TEST(PortMenu, NumbersStayWithTheirDevices) {
  TTestHome home;
  home.Serial.Ports = {{"/dev/ttyUSB0", TPortProbe::ppAvailable},
                       {"/dev/ttyUSB1", TPortProbe::ppAvailable}};
  // Built and dropped without close(): the numbers must be in the settings file even so.
  home.Window().reset();

  // USB0 unplugged, a new adapter plugged in: USB1 keeps 2, the new one does not take 1.
  home.Serial.Ports = {{"/dev/ttyACM0", TPortProbe::ppAvailable},
                       {"/dev/ttyUSB1", TPortProbe::ppAvailable}};
  {
    auto w = home.Window();
    // Items follow their numbers, not their paths: ttyACM0 sorts before ttyUSB1 but comes after it
    // as 3. Number 1 stays reserved for the missing ttyUSB0.
    const std::vector<TItem> expected{{"COM &2", "/dev/ttyUSB1", true, 2},
                                      {"COM &3", "/dev/ttyACM0", true, 3}};
    EXPECT_EQ(ComItems(*w), expected);
  }
  // USB0 back: number 1 again.
  home.Serial.Ports["/dev/ttyUSB0"] = TPortProbe::ppAvailable;
  auto w = home.Window();
  const std::vector<TItem> expected{{"COM &1", "/dev/ttyUSB0", true, 1},
                                    {"COM &2", "/dev/ttyUSB1", true, 2},
                                    {"COM &3", "/dev/ttyACM0", true, 3}};
  EXPECT_EQ(ComItems(*w), expected);
}

TEST(PortMenu, SavedPortRestoredOnlyWhenPresentAndFree) {
  TTestHome home;
  home.Serial.Ports = {{"/dev/ttyUSB0", TPortProbe::ppAvailable},
                       {"/dev/ttyUSB1", TPortProbe::ppAvailable}};
  {
    auto w = home.Window();
    // Two fixed items come first, so with both ports listed COM n is at index n + 1.
    PortItems(*w)[3]->setChecked(true);  // COM 2
    EXPECT_EQ(CheckedPortTag(*w), 2);
    EXPECT_TRUE(w->close());  // closing saves the window's settings
  }
  {
    auto w = home.Window();
    EXPECT_EQ(CheckedPortTag(*w), 2);
    EXPECT_TRUE(PortItems(*w)[3]->isChecked());
    EXPECT_EQ(ChosenKind(*w), ckComPort);
  }
  // Held by another program: listed, disabled, not chosen.
  home.Serial.Ports["/dev/ttyUSB1"] = TPortProbe::ppHeld;
  {
    auto w = home.Window();
    // 0 means that no port item is checked.
    EXPECT_EQ(CheckedPortTag(*w), 0);
    for (QAction* a : PortItems(*w)) EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
    // The kind is still a COM port although nothing is checked.
    EXPECT_EQ(ChosenKind(*w), ckComPort);
  }
  // Gone: nothing chosen either, but the choice is kept for a start with it back.
  SaveComPort(home, 2);
  home.Serial.Ports.erase("/dev/ttyUSB1");
  {
    auto w = home.Window();
    EXPECT_EQ(CheckedPortTag(*w), 0);
    // Closing saves the settings while nothing is chosen; this must not overwrite the saved 2, or
    // the last window below would start with no port.
    EXPECT_TRUE(w->close());
  }
  home.Serial.Ports["/dev/ttyUSB1"] = TPortProbe::ppAvailable;
  auto w = home.Window();
  EXPECT_EQ(CheckedPortTag(*w), 2);
}

TEST(PortMenu, SixteenNumbersAtMost) {
  TTestHome home;
  for (int i = 0; i < 18; ++i) {
    // Padded to two digits, 00 to 17, so that the names sort in numeric order.
    home.Serial.Ports[QStringLiteral("/dev/ttyUSB%1").arg(i, 2, 10, QLatin1Char('0'))] =
        TPortProbe::ppAvailable;
  }
  auto w = home.Window();
  const std::vector<TItem> items = ComItems(*w);
  ASSERT_EQ(items.size(), 16u);
  EXPECT_EQ(items.front().Text, QStringLiteral("COM &1"));
  EXPECT_EQ(items.back().Text, QStringLiteral("COM &16"));
  EXPECT_EQ(items.back().Tag, 16);
}

// Each case gives the saved numbers, the devices present and the numbers expected for those
// devices. A saved number stays with its device: with 5 saved for /dev/b, /dev/a gets 1 and /dev/b
// keeps 5. A number saved for an absent device is passed over while others are free, so /dev/new
// gets 2.
TEST(ComNumbers, AssignmentTable) {
  struct Case {
    std::map<int, QString> Saved;
    QStringList Present;
    std::map<int, QString> Expected;
  } cases[] = {
      {{}, {"/dev/b", "/dev/a"}, {{1, "/dev/a"}, {2, "/dev/b"}}},
      {{{5, "/dev/b"}}, {"/dev/a", "/dev/b"}, {{1, "/dev/a"}, {5, "/dev/b"}}},
      {{{1, "/dev/gone"}}, {"/dev/new"}, {{2, "/dev/new"}}},
  };
  for (Case& c : cases) {
    // A copy, because the call also updates the map it is given; the loop below checks that the
    // new numbers were recorded in it.
    std::map<int, QString> saved = c.Saved;
    EXPECT_EQ(AssignComNumbers(c.Present, saved), c.Expected);
    for (const auto& [n, path] : c.Expected) EXPECT_EQ(saved[n], path);
  }
  // All sixteen numbers taken: a new device reuses the lowest one whose device is absent.
  std::map<int, QString> full;
  for (int n = 1; n <= 16; ++n) full[n] = QStringLiteral("/dev/old%1").arg(n);
  // old1 is present and keeps 1. Numbers 2 to 16 belong to absent devices, so the fresh one takes
  // 2, and old2 loses its entry in the map.
  const auto got = AssignComNumbers({"/dev/old1", "/dev/fresh"}, full);
  EXPECT_EQ(got, (std::map<int, QString>{{1, "/dev/old1"}, {2, "/dev/fresh"}}));
  EXPECT_EQ(full[2], QStringLiteral("/dev/fresh"));
}

// ---- The machine's devices ----

struct TPty {
  // Both descriptors stay at -1 if openpty() fails, and the destructor then closes nothing.
  int Master = -1;
  int Slave = -1;
  QString Path;
  // Path stays empty on failure, so tests check it before using the device. The master has to
  // remain open while Path is in use, since the terminal goes away with it.
  TPty() {
    char name[256] = {};
    if (openpty(&Master, &Slave, name, nullptr, nullptr) == 0) Path = QString::fromLocal8Bit(name);
  }
  ~TPty() {
    if (Slave >= 0) close(Slave);
    if (Master >= 0) close(Master);
  }
};

TEST(SystemSerialDevices, ExtraPathsFromTheEnvironmentAndTheDemo) {
  // Paths are separated by colons. The two at the end produce empty entries, which must not turn
  // into a device, as the last check confirms.
  grendalux::testing::TScopedEnv env("GRENDALUX_COM_PORTS", "/dev/pts/900:/tmp/sds-port::");
  AddExtraComDevice(QStringLiteral("/dev/pts/901"));
  TSystemSerialDevices devices;
  const QStringList list = devices.Devices();
  env.Restore();
  EXPECT_TRUE(list.contains(QStringLiteral("/dev/pts/900")));
  EXPECT_TRUE(list.contains(QStringLiteral("/tmp/sds-port")));
  EXPECT_TRUE(list.contains(QStringLiteral("/dev/pts/901")));
  EXPECT_FALSE(list.contains(QString()));
}

TEST(SystemSerialDevices, ProbeOpensAndClosesARealPort) {
  TPty pty;
  ASSERT_FALSE(pty.Path.isEmpty());
  TSystemSerialDevices devices;
  EXPECT_EQ(devices.Probe(pty.Path), TPortProbe::ppAvailable);
  // The test closed the port again: it opens a second time.
  EXPECT_EQ(devices.Probe(pty.Path), TPortProbe::ppAvailable);
  EXPECT_EQ(devices.Probe(QStringLiteral("/dev/no-such-serial-port")), TPortProbe::ppAbsent);

  // Held by another program: a port open elsewhere is locked.
  QSerialPort holder;
  holder.setPortName(pty.Path);
  ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
  EXPECT_EQ(devices.Probe(pty.Path), TPortProbe::ppHeld);
  holder.close();
  // The result follows the port's present state: once the holder lets go, the same path is
  // available again.
  EXPECT_EQ(devices.Probe(pty.Path), TPortProbe::ppAvailable);
}

TEST(SystemSerialDevices, WindowListsARealPseudoTerminal) {
  TPty pty;
  ASSERT_FALSE(pty.Path.isEmpty());
  TTestHome home;
  TMainWindowOptions o = home.Options();
  o.SerialDevices = nullptr;  // the machine's own list
  grendalux::testing::TScopedEnv env("GRENDALUX_COM_PORTS", pty.Path);
  TfrmMain w(o);
  env.Restore();
  // The machine may have serial ports of its own, so the item is looked up by its path and not by
  // position or number.
  bool found = false;
  for (QAction* a : PortItems(w)) {
    if (a->toolTip() == pty.Path) {
      found = true;
      EXPECT_TRUE(a->isEnabled());
      EXPECT_TRUE(a->text().startsWith(QStringLiteral("COM &")));
    }
  }
  EXPECT_TRUE(found);
}

// A device list whose availability test waits until the test lets it answer.
class TSlowDevices : public TFakeSerialDevices {
 public:
  // Declared before Released, which is initialised from its future.
  std::promise<void> Release;
  // Shared, so that more than one Probe call can wait on the same release.
  std::shared_future<void> Released{Release.get_future().share()};
  // Atomic, since a probe may run on another thread than the test that reads it.
  std::atomic<bool> Started{false};
  TPortProbe Probe(const QString& path) override {
    Started = true;
    Released.wait();
    return TFakeSerialDevices::Probe(path);
  }
};

TEST(PortMenu, TheWindowIsReadyBeforeThePortsAnswer) {
  TTestHome home;
  // Declared before the window, which holds a pointer to it, so that it is destroyed after the
  // window.
  TSlowDevices slow;
  slow.Ports = {{"/dev/ttyUSB0", TPortProbe::ppAvailable}};
  {
    TRegistryStore store(home.SettingsFile());
    // Both entries are needed: this one makes COM 1 the saved choice, and the one below ties
    // number 1 to the device's path.
    store.WriteInteger(QStringLiteral("ComPort"), 1);
    TRegistryStore ports(home.SettingsFile(), QLatin1String(kComPortsSection));
    ports.WriteString(QStringLiteral("COM1"), QStringLiteral("/dev/ttyUSB0"));
  }
  TMainWindowOptions o = home.Options();
  o.SerialDevices = &slow;
  // Built and shown while the test of the port is still waiting.
  TfrmMain w(o);
  w.show();
  QApplication::processEvents();
  EXPECT_TRUE(w.isVisible());
  auto* menu = w.findChild<QMenu*>(QStringLiteral("Port1"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("COM1")), nullptr);

  // Once it answers, the item appears and the saved port is chosen again by itself.
  slow.Release.set_value();
  // Waiting runs the event loop, which the window needs to take in the late answer.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return menu->findChild<QAction*>(QStringLiteral("COM1")) != nullptr; }, 5000));
  QAction* com1 = menu->findChild<QAction*>(QStringLiteral("COM1"));
  EXPECT_TRUE(com1->isEnabled());
  EXPECT_TRUE(com1->isChecked());
  // Shows that the port did go through the blocking probe.
  EXPECT_TRUE(slow.Started);
}

}  // namespace
}  // namespace grendalux::test
