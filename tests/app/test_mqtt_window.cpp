// MQTT publishing from the window, against a broker of the test's own and a real
// subscriber: the settings asked for when publishing is turned on (the password kept out of
// the settings file: in memory without a secret store, in the store with one), a recording
// of the simulated Pro meter published as it runs, the broker going away and coming back
// with the dropped count in the status bar, and every sample kept in the recording.

#include "AppTestSupport.h"
#include "app/MqttDialog.h"
#include "model/DataSet.h"
#include "sim/SimMeterIIPty.h"
#include "support/MqttBroker.h"
#include "support/ScopedEnv.h"
#include "usb/FtLayer.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <map>

namespace grendalux::test {
namespace {

using grendalux::testing::TBroker;
using grendalux::testing::TSubscriber;

constexpr TUsbLinkTimings kTimings{500, 250, 1500, 1200, 6000};
constexpr std::uint32_t kFastPeriodMs = 40;

// A secret store in memory, present or not.
class TMemorySecrets : public publish::ISecretStore {
 public:
  explicit TMemorySecrets(bool available) : FAvailable(available) {}
  [[nodiscard]] bool Available() const override { return FAvailable; }
  std::optional<std::string> Lookup(const std::string& host, const std::string& user) override {
    const auto it = Kept.find(host + ' ' + user);
    if (!FAvailable || it == Kept.end()) return std::nullopt;
    return it->second;
  }
  bool Store(const std::string& host, const std::string& user,
             const std::string& password) override {
    if (FAvailable) Kept[host + ' ' + user] = password;
    return FAvailable;
  }
  std::map<std::string, std::string> Kept;

 private:
  bool FAvailable;
};

class MqttWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    usb::FT_SetSysfsRoot("/nonexistent-sysfs");  // only the declared devices
    Env.Unset("GRENDALUX_USB_DEVICES");
  }
  void TearDown() override { W.reset(); }
  void Open(publish::ISecretStore& secrets) {
    TMainWindowOptions options = Home.Options();
    options.UsbTimings = kTimings;
    options.Secrets = &secrets;
    options.ExecDialog = [this](QDialog& dialog) {
      ++Asked;
      AskedFor << dialog.objectName();
      if (AnswerDialog) AnswerDialog(dialog);
      return AnswerDialog ? int{QDialog::Accepted} : int{QDialog::Rejected};
    };
    W = std::make_unique<TfrmMain>(options);
  }
  // Fills the settings dialog for `broker` with a login; the password prompt with the
  // password.
  void AnswerFor(const TBroker& broker) {
    AnswerDialog = [&broker](QDialog& d) {
      if (d.objectName() == QStringLiteral("frmMqttPassword")) {
        Child<QLineEdit>(d, "edtMqttPassword")->setText(QStringLiteral("right horse"));
        return;
      }
      ASSERT_EQ(d.objectName(), QStringLiteral("frmMqttSettings"));
      Child<QLineEdit>(d, "edtMqttHost")->setText(QStringLiteral("127.0.0.1"));
      Child<QSpinBox>(d, "spnMqttPort")->setValue(broker.Port());
      Child<QLineEdit>(d, "edtMqttPrefix")->setText(QStringLiteral("lab"));
      Child<QLineEdit>(d, "edtMqttUser")->setText(QStringLiteral("stand"));
      Child<QLineEdit>(d, "edtMqttPassword")->setText(QStringLiteral("right horse"));
    };
  }
  [[nodiscard]] QString MqttPanel() const {
    auto* panel = Child<QLabel>(*W, "sbMqtt");
    return panel->isVisibleTo(W.get()) ? panel->text() : QString();
  }
  [[nodiscard]] QByteArray SettingsText() const {
    QFile f(Home.SettingsFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  grendalux::testing::TScopedEnv Env;
  TTestHome Home;
  std::unique_ptr<TfrmMain> W;
  std::function<void(QDialog&)> AnswerDialog;
  int Asked = 0;
  QStringList AskedFor;  // the dialogs shown, by object name
};

TEST_F(MqttWindow, ARecordingIsPublishedThroughABrokerRestartWithNothingLostFromIt) {
  TBroker broker("stand", "right horse");
  TSubscriber sub(broker.Port(), "lab/#", "stand", "right horse");
  sim::TSimMeterIIPty meter(sim::TSimMeterII::TFraming::Pro, kFastPeriodMs);
  ASSERT_TRUE(meter.Start());
  Env.Set("GRENDALUX_USB_DEVICES", meter.DeviceEntry());
  TMemorySecrets none(false);
  Open(none);
  EXPECT_TRUE(MqttPanel().isEmpty());  // off: nothing shown

  // Turned on with nothing set: the settings are asked for.
  AnswerFor(broker);
  Action(*W, "MqttPublishing1")->trigger();
  EXPECT_EQ(Asked, 1);
  ASSERT_TRUE(Action(*W, "MqttPublishing1")->isChecked());
  ASSERT_TRUE(QTest::qWaitFor([&] { return MqttPanel() == "MQTT: connected"; }, 10000))
      << MqttPanel().toStdString();
  EXPECT_TRUE(SettingsText().contains("Host=127.0.0.1")) << SettingsText().constData();
  EXPECT_FALSE(SettingsText().contains("right horse"));

  Action(*W, "TolvandrimeterPRO1")->trigger();
  Action(*W, "btnConnect")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return StatusText(*W, 0).startsWith("Connected V"); }, 10000));
  const std::string readings =
      "lab/" + meter.DeviceEntry().section('|', 0, 0).toStdString() + "/readings";
  const std::string status = readings.substr(0, readings.size() - 8) + "status";
  Action(*W, "btnStartRecord")->trigger();
  // The window's event loop runs while waiting: it delivers the readings.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sub.Received(readings) >= 3; }, 20000)) << readings;

  broker.Stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return MqttPanel().contains(" dropped"); }, 10000))
      << MqttPanel().toStdString();
  EXPECT_TRUE(MqttPanel().startsWith("MQTT: reconnecting, ")) << MqttPanel().toStdString();
  broker.Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return MqttPanel().startsWith("MQTT: connected, "); }, 15000))
      << MqttPanel().toStdString();
  const std::size_t before = sub.Received(readings);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sub.Received(readings) > before + 2; }, 20000));
  Action(*W, "btnStopRecord")->trigger();

  // The recording kept every sample, 229 ms apart, through the broker's absence.
  const TDataSet* ds = DataSets(*W)->DataSet(0);
  ASSERT_NE(ds, nullptr);
  ASSERT_GT(ds->Rec.PointCount, 10);
  EXPECT_EQ(ds->Rec.LastTime, (ds->Rec.PointCount - 1) * 229);
  EXPECT_LT(sub.Received(readings), static_cast<std::size_t>(ds->Rec.PointCount));
  // The status topic holds the link's state.
  TSubscriber late(broker.Port(), "lab/+/status", "stand", "right horse");
  ASSERT_TRUE(late.WaitFor([&] { return late.Count(status) > 0; }));
  EXPECT_TRUE(late.Messages().front().Retained);
  EXPECT_EQ(late.Messages().front().Payload.rfind("Connected V", 0), 0u)
      << late.Messages().front().Payload;

  // Off: the panel goes; on again in this run: the password is known, nothing is asked.
  Action(*W, "MqttPublishing1")->trigger();
  EXPECT_TRUE(MqttPanel().isEmpty());
  AnswerDialog = nullptr;
  Action(*W, "MqttPublishing1")->trigger();
  EXPECT_EQ(Asked, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return MqttPanel() == "MQTT: connected"; }, 10000));
}

TEST_F(MqttWindow, ThePasswordGoesToTheSecretStoreAndIsAskedOncePerStartWithoutOne) {
  TBroker broker("stand", "right horse");
  for (const bool store : {true, false}) {
    SCOPED_TRACE(store);
    TMemorySecrets secrets(store);
    Asked = 0;
    AskedFor.clear();
    AnswerFor(broker);
    Open(secrets);
    Action(*W, "MqttSettings1")->trigger();
    EXPECT_EQ(Asked, 1);
    EXPECT_FALSE(SettingsText().contains("right horse"));
    EXPECT_EQ(secrets.Kept.size(), store ? 1u : 0u);
    // The next start: the store gives the password; without one it is asked for again.
    W.reset();
    Asked = 0;
    AskedFor.clear();
    Open(secrets);
    Action(*W, "MqttPublishing1")->trigger();
    EXPECT_EQ(Asked, store ? 0 : 1);
    EXPECT_EQ(AskedFor, store ? QStringList{} : QStringList{"frmMqttPassword"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return MqttPanel() == "MQTT: connected"; }, 10000))
        << MqttPanel().toStdString();
    Action(*W, "MqttPublishing1")->trigger();  // off again for the next round
    W.reset();
  }
}

// Publishing left on, a login and no secret store: the start asks for the password alone.
// Cancelled, publishing is off in the menu and in the settings; given, it is on in both.
TEST_F(MqttWindow, AStartWithoutTheStoredPasswordAsksForItAlone) {
  for (const bool answer : {false, true}) {
    SCOPED_TRACE(answer);
    publish::TMqttSettings settings;
    settings.Host = "127.0.0.1";
    settings.Port = 1;  // nothing listens: only the window's side is looked at
    settings.User = "stand";
    SaveMqttSettings(Home.SettingsFile(), settings);
    SaveMqttPublishing(Home.SettingsFile(), true);
    TMemorySecrets secrets(false);
    Asked = 0;
    AskedFor.clear();
    AnswerDialog = nullptr;
    if (answer) {
      AnswerDialog = [](QDialog& d) {
        Child<QLineEdit>(d, "edtMqttPassword")->setText(QStringLiteral("right horse"));
      };
    }
    Open(secrets);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Asked > 0; }, 5000));
    EXPECT_EQ(AskedFor, QStringList{"frmMqttPassword"});
    EXPECT_EQ(Action(*W, "MqttPublishing1")->isChecked(), answer);
    EXPECT_EQ(LoadMqttPublishing(Home.SettingsFile()), answer);
    W.reset();
  }
}

// The prompt says what Cancel does.
TEST(MqttPassword, SaysWhatCancelDoes) {
  TfrmMqttPassword prompt(QStringLiteral("stand"), QStringLiteral("broker.lab"));
  EXPECT_TRUE(Child<QLabel>(prompt, "lblMqttPassword")->text().contains("stand"));
  EXPECT_TRUE(Child<QLabel>(prompt, "lblMqttPasswordCancel")
                  ->text()
                  .contains(QStringLiteral("publishing stays off until")));
  EXPECT_EQ(Child<QLineEdit>(prompt, "edtMqttPassword")->echoMode(), QLineEdit::Password);
}

}  // namespace
}  // namespace grendalux::test
