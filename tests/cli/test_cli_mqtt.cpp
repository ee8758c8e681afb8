// grendalux-cli record --mqtt against a real broker (Debian's mosquitto, started here on a
// free port of 127.0.0.1 with a configuration written here) and a real subscriber: the
// readings in order with the file's content, the retained status, a broker that goes away
// and comes back during the recording, and a login the broker refuses.

#include "support/ChildProcess.h"
#include "support/CliSimulator.h"
#include "support/MqttBroker.h"
#include "support/ScopedEnv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace grendalux {
namespace {

using testing::Samples;
using testing::TBroker;
using testing::TChildProcess;
using testing::TMessage;
using testing::TScopedEnv;
using testing::TSimulator;
using testing::TSubscriber;

// Runs the recorder as a child process on a simulated meter and compares three accounts of the
// same run: the messages a subscriber received, the samples in the written file, and what the
// recorder said on stderr. The recording tests create broker, subscriber and meter before the
// recorder, because readings are not retained and a later subscriber would miss them. Readings
// filters and parses the messages, ExpectSameAsFile compares one of them with its sample, and
// WaitForErr lets a test act while the recorder is still running.
const QString kCli = QStringLiteral(GRENDALUX_CLI);

// The readings among `messages`, parsed.
std::vector<QJsonObject> Readings(const std::vector<TMessage>& messages, const std::string& topic) {
  std::vector<QJsonObject> out;
  for (const TMessage& m : messages) {
    // The subscriptions end in "#", so status messages arrive among the readings.
    if (m.Topic != topic) continue;
    EXPECT_FALSE(m.Retained);
    QJsonParseError error{};
    // A payload that fails to parse is still added, as an empty object, so the count and the
    // positions keep matching the messages.
    out.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(m.Payload), &error).object());
    EXPECT_EQ(error.error, QJsonParseError::NoError) << m.Payload;
  }
  return out;
}

// The reading is the file's sample `f`, channel for channel.
void ExpectSameAsFile(const QJsonObject& reading, const QJsonObject& f, const char* const* keys) {
  // The file counts milliseconds and the reading seconds: 229 in the file is 0.229 here.
  EXPECT_DOUBLE_EQ(reading[u"time"].toDouble(), f[u"time"].toDouble() / 1000);
  EXPECT_FALSE(reading[u"utc"].toString().isEmpty());
  for (const char* const* key = keys; *key; ++key) {
    const QString k = QString::fromLatin1(*key);
    // A missing key would read as 0 below and pass wherever the file holds 0 too.
    ASSERT_TRUE(reading.contains(k)) << *key;
    // Both numbers went through decimal text. Narrowing them to float ignores digits beyond a
    // float's precision.
    EXPECT_EQ(static_cast<float>(reading[k].toDouble()), static_cast<float>(f[k].toDouble()))
        << *key;
  }
}

// Collects the recorder's stderr until it holds `text` (at most 20 s).
bool WaitForErr(TChildProcess& p, const char* text) {
  // 400 rounds of 50 ms make the 20 s.
  for (int i = 0; i < 400 && !p.Err().contains(text); ++i) {
    // The end of the process alone does not stop the loop: as long as Collect returns true,
    // another round follows.
    if (!p.Collect(50) && !p.Running()) break;
  }
  return p.Err().contains(text);
}

// The null at the end stops the loop in ExpectSameAsFile, so it has to stay last.
constexpr const char* kProKeys[] = {"volts", "amps",  "watts", "ampHours", "wattHours",
                                    "rpm",   "temp1", "temp2", "thrust",   nullptr};
constexpr const char* kSerialKeys[] = {"volts", "amps", "watts", "ampHours", "wattHours", nullptr};

TEST(CliMqtt, ReadingsArriveInOrderAndTheLinkStateIsKept) {
  struct TCase {
    const char* Simulated;
    const char* Meter;
    const char* Serial;  // null: the serial meter on its terminal
    const char* const* Keys;
  } cases[] = {{"pro", "pro", "QPRO0001", kProKeys}, {"serial-b", "serial", nullptr, kSerialKeys}};
  constexpr int kSamples = 6;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Meter);
    QTemporaryDir dir;
    TBroker broker;
    TSubscriber sub(broker.Port(), "lab/#");
    TSimulator meter(c.Simulated, c.Serial);
    // The pro meter is named by its serial number, the serial one by its path. A path such as
    // /dev/pts/3 becomes the level pts_3, since a slash left in it would split the topic into more
    // levels.
    const QString device = c.Serial ? QString::fromLatin1(c.Serial) : meter.Path();
    // The device's path loses "/dev/" and its slashes in the topic.
    const std::string level =
        c.Serial ? std::string(c.Serial) : meter.Path().mid(5).replace('/', '_').toStdString();
    const QString out = dir.filePath(QStringLiteral("run.qmd"));
    // The topic is given with a slash at its end, while the topics expected below have just one
    // slash there.
    TChildProcess rec(
        kCli, {"record", "--meter", c.Meter, "--device", device, "--samples",
               QString::number(kSamples), "--mqtt", broker.Address(), "--topic", "lab/", out});
    ASSERT_TRUE(rec.WaitForFinished(30000));
    ASSERT_EQ(rec.ExitCode(), 0) << rec.Err().constData();
    EXPECT_TRUE(rec.Err().contains("record: MQTT: connected to " + broker.Address().toUtf8()))
        << rec.Err().constData();
    EXPECT_TRUE(rec.Err().contains("record: MQTT: 6 readings published, 0 dropped"))
        << rec.Err().constData();
    const std::string readings = "lab/" + level + "/readings";
    // The recorder's exit does not mean that the subscriber has everything yet, so the count is
    // waited for.
    ASSERT_TRUE(sub.WaitFor([&] { return sub.Count(readings) == kSamples; }));
    const QJsonArray samples = Samples(out);
    ASSERT_EQ(samples.size(), kSamples);
    const std::vector<QJsonObject> got = Readings(sub.Messages(), readings);
    // The loop pairs message i with sample i, which needs equal counts.
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kSamples));
    for (int i = 0; i < kSamples; ++i) {
      SCOPED_TRACE(i);
      const QJsonObject& r = got[static_cast<std::size_t>(i)];
      ExpectSameAsFile(r, samples[i].toObject(), c.Keys);
      // Besides the channels a reading holds only "time" and "utc": 11 members for the pro meter,
      // 7 for the serial one. The exact size catches a channel the meter does not have.
      EXPECT_EQ(r.size(), 2 + static_cast<qsizetype>(c.Keys == kProKeys ? 9 : 5));
    }
    // Whoever subscribes later is told the link's last state.
    TSubscriber late(broker.Port(), "lab/" + level + "/status");
    // This subscriber comes after the recorder has ended, so a status can reach it only from the
    // broker's store.
    ASSERT_TRUE(late.WaitFor([&] { return late.Count("lab/" + level + "/status") > 0; }));
    const TMessage status = late.Messages().front();
    EXPECT_TRUE(status.Retained);
    EXPECT_EQ(status.Payload, "Disconnected");
  }
}

TEST(CliMqtt, ABrokerThatRestartsLosesReadingsNotSamples) {
  QTemporaryDir dir;
  TBroker broker;
  TSubscriber sub(broker.Port(), "grendalux/#");
  TSimulator meter("pro", "QPRO0001");
  const QString out = dir.filePath(QStringLiteral("run.qmd"));
  constexpr int kSamples = 150;  // nine seconds at the simulator's 60 ms
  TChildProcess rec(kCli, {"record", "--meter", "pro", "--device", "QPRO0001", "--samples",
                           QString::number(kSamples), "--mqtt", broker.Address(), out});
  const std::string topic = "grendalux/QPRO0001/readings";
  // Makes sure that some readings arrive before the gap.
  ASSERT_TRUE(sub.WaitFor([&] { return sub.Count(topic) >= 3; }));
  broker.Stop();
  // The broker may return only after the recorder has noticed the loss; otherwise the gap could
  // pass without a dropped reading.
  ASSERT_TRUE(WaitForErr(rec, "record: MQTT: reconnecting")) << rec.Err().constData();
  broker.Start();
  ASSERT_TRUE(rec.WaitForFinished(40000));
  ASSERT_EQ(rec.ExitCode(), 0) << rec.Err().constData();
  const QByteArray err = rec.Err();
  // Once at the start and once after the restart.
  EXPECT_EQ(err.count("record: MQTT: connected to"), 2) << err.constData();
  // Every reading was either published or dropped, and some were dropped.
  int published = -1;
  int dropped = -1;
  // Earlier messages share this prefix, so the search runs from the end to reach the closing
  // summary.
  const qsizetype at = err.lastIndexOf("record: MQTT: ");
  ASSERT_EQ(std::sscanf(err.constData() + at, "record: MQTT: %d readings published, %d dropped",
                        &published, &dropped),
            2)
      << err.constData();
  // Shows that the gap really cost readings, without which the sum below would prove little.
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(published + dropped, kSamples);
  // The recording kept every sample.
  EXPECT_TRUE(err.contains("record: wrote 150 samples")) << err.constData();
  const QJsonArray samples = Samples(out);
  ASSERT_EQ(samples.size(), kSamples);
  // The file must show no gap: samples lie 229 ms apart, from 0 up to 149 * 229 = 34121.
  for (int i = 0; i < kSamples; ++i) EXPECT_EQ(samples[i].toObject()[u"time"].toInt(), i * 229);
  // Readings before and after the gap, in order and as the file has them; the last reading
  // arrived, so publishing resumed.
  const QString lastTime = QStringLiteral("\"time\":%1,").arg((kSamples - 1) * 0.229);
  ASSERT_TRUE(sub.WaitFor([&] { return sub.LastOn(topic).find(lastTime.toStdString()) == 0; }))
      << sub.LastOn(topic);
  const std::vector<QJsonObject> got = Readings(sub.Messages(), topic);
  // Three readings came before the stop, and at least one more must follow.
  ASSERT_GE(got.size(), 4u);
  EXPECT_LT(got.size(), static_cast<std::size_t>(kSamples));
  // Strictly greater, so a reading delivered twice fails as well as one out of order.
  for (std::size_t i = 1; i < got.size(); ++i)
    EXPECT_GT(got[i][u"time"].toDouble(), got[i - 1][u"time"].toDouble());
  for (const QJsonObject& r : got) {
    // After the gap a message's position no longer equals its sample's index, so the index comes
    // from the time: 2.29 s / 0.229 gives 10. Rounding is needed because the quotient may fall
    // just below the whole number.
    const auto index = static_cast<int>(std::lround(r[u"time"].toDouble() / 0.229));
    ASSERT_LT(index, kSamples);
    ExpectSameAsFile(r, samples[index].toObject(), kProKeys);
  }
  // The last reading received is that of sample 149, at 34.121 s.
  EXPECT_DOUBLE_EQ(got.back()[u"time"].toDouble(), (kSamples - 1) * 0.229);
}

TEST(CliMqtt, ALoginTheBrokerRefusesIsSaidClearlyAndTheRecordingGoesOn) {
  TBroker broker("stand", "right horse");
  TSubscriber sub(broker.Port(), "grendalux/#", "stand", "right horse");
  TSimulator meter("pro", "QPRO0001");
  struct TCase {
    const char* Password;
    const char* Says;
    std::size_t Readings;
  } cases[] = {
      {"wrong horse",
       "record: MQTT: the broker refused the user name or password; recording goes on", 0},
      {"right horse", "record: MQTT: 4 readings published, 0 dropped", 4},
  };
  // One subscriber serves both cases and its count runs on, so the expected number is a running
  // total: 0 after the first case, 4 after the second.
  std::size_t arrived = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Password);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("run.qmd"));
    // Set before the recorder starts, because a child takes its environment at the start; it lasts
    // for this round only.
    TScopedEnv password("GRENDALUX_MQTT_PASSWORD", c.Password);
    TChildProcess rec(kCli, {"record", "--meter", "pro", "--device", "QPRO0001", "--samples", "4",
                             "--mqtt", broker.Address(), "--mqtt-user", "stand", out});
    ASSERT_TRUE(rec.WaitForFinished(30000));
    // A refused login leaves the exit code at 0, as the file is still complete.
    EXPECT_EQ(rec.ExitCode(), 0) << rec.Err().constData();
    EXPECT_TRUE(rec.Err().contains(c.Says)) << rec.Err().constData();
    EXPECT_TRUE(rec.Err().contains("record: wrote 4 samples")) << rec.Err().constData();
    EXPECT_EQ(Samples(out).size(), 4);
    arrived += c.Readings;
    ASSERT_TRUE(sub.WaitFor([&] { return sub.Count("grendalux/QPRO0001/readings") == arrived; }));
  }
}

TEST(CliMqtt, ArgumentsAreChecked) {
  // Port 0, an empty host, and --topic without --mqtt. No broker or meter runs here, and exit code
  // 2 marks a usage error.
  for (const QStringList& args : {QStringList{"record", "--meter", "pro", "--device", "Q",
                                              "--samples", "2", "--mqtt", "host:0", "out.qmd"},
                                  QStringList{"record", "--meter", "pro", "--device", "Q",
                                              "--samples", "2", "--mqtt", ":1883", "out.qmd"},
                                  QStringList{"record", "--meter", "pro", "--device", "Q",
                                              "--samples", "2", "--topic", "lab", "out.qmd"}}) {
    TChildProcess rec(kCli, args);
    ASSERT_TRUE(rec.WaitForFinished(10000));
    EXPECT_EQ(rec.ExitCode(), 2) << args.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace grendalux
