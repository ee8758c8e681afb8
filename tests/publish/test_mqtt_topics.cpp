// What the MQTT publisher makes of its settings: topic levels, prefixes, the broker's
// address and the state as the status bar shows it.

#include "publish/MqttPublisher.h"

#include <gtest/gtest.h>

namespace grendalux::publish {
namespace {

// A level may not hold a slash, since that would split it in two. "/dev/" is dropped from the
// front and a slash left after that becomes an underscore, so "/dev/pts/7" gives "pts_7".
// Wildcards become underscores too, control characters vanish, and an empty name falls back to
// "meter".
TEST(MqttTopics, MeterAndPrefixMakeValidLevels) {
  const struct {
    const char* Meter;
    const char* Level;
  } meters[] = {
      {"QPRO0001", "QPRO0001"}, {"/dev/ttyUSB0", "ttyUSB0"}, {"/dev/pts/7", "pts_7"},
      {"COM 3", "COM 3"},       {"a+b#c/d", "a_b_c_d"},      {"", "meter"},
      {"x\ny", "xy"},
  };
  for (const auto& m : meters) EXPECT_EQ(TopicLevel(m.Meter), m.Level) << m.Meter;
  // Unlike a meter name, a prefix may span several levels, so its inner slashes stay. Blanks and
  // slashes at the ends go, and if nothing is left, as with "//", the default takes over.
  const struct {
    const char* Prefix;
    const char* Topic;
  } prefixes[] = {{"grendalux", "grendalux"},
                  {" /lab/stands/ ", "lab/stands"},
                  {"lab/#", "lab/_"},
                  {"", "grendalux"},
                  {"//", "grendalux"}};
  for (const auto& p : prefixes) EXPECT_EQ(TopicPrefix(p.Prefix), p.Topic) << p.Prefix;
}

// The check is stricter than TopicPrefix: "lab/#" is refused here, though TopicPrefix would turn
// it into "lab/_". Outer slashes do not hide a leading $, as "/$lab" shows.
TEST(MqttTopics, PrefixesABrokerWouldRefuseAreNamed) {
  const struct {
    std::string Prefix;
    const char* Problem;  // empty: a good prefix
  } cases[] = {
      {"grendalux", ""},
      {" lab/stands/ \n", ""},  // blanks at the ends are trimmed
      {"lab/+", "the topic prefix may not hold the wildcards + and #"},
      {"lab/#", "the topic prefix may not hold the wildcards + and #"},
      {"lab\nstands", "the topic prefix may not hold control characters"},
      {"lab\x7f", "the topic prefix may not hold control characters"},
      {"$SYS", "the topic prefix may not start with $ (the broker's own topics)"},
      {"/$lab", "the topic prefix may not start with $ (the broker's own topics)"},
      {std::string(70000, 'a'), "the topic prefix is too long (a topic has at most 65535 bytes)"},
      {std::string(65535 - 18, 'a'), ""},  // with "/QPRO0001/readings": 65,535 bytes
      {std::string(65535 - 17, 'a'),
       "the topic prefix is too long (a topic has at most 65535 bytes)"},
  };
  // The meter name is passed because the limit covers the whole topic: "/QPRO0001/readings" takes
  // 18 bytes, so 65,517 is the longest prefix that fits. The message shows 20 characters at most,
  // as some prefixes are huge.
  for (const auto& c : cases)
    EXPECT_EQ(TopicPrefixProblem(c.Prefix, "QPRO0001"), c.Problem) << c.Prefix.substr(0, 20);
}

TEST(MqttTopics, HostAndPortAreSplit) {
  using TSplit = std::optional<std::pair<std::string, int>>;
  const struct {
    const char* Text = nullptr;
    // No value means the text is refused. The host comes without its brackets, which an IPv6
    // address needs only when a port follows.
    TSplit Split;
  } cases[] = {
      {"broker", TSplit({"broker", 1883})},
      {"broker.lab:8883", TSplit({"broker.lab", 8883})},
      {"10.0.0.5:1884", TSplit({"10.0.0.5", 1884})},
      {"[::1]:1885", TSplit({"::1", 1885})},
      {"[fe80::1]", TSplit({"fe80::1", 1883})},
      {"::1", TSplit({"::1", 1883})},  // a bare IPv6 address has no port
      {"broker:", std::nullopt},
      {"broker:0", std::nullopt},
      {"broker:65536", std::nullopt},
      {"broker:12x", std::nullopt},
      {":1883", std::nullopt},
      {"", std::nullopt},
      {"[::1", std::nullopt},
      {"fe80::1", TSplit({"fe80::1", 1883})},
      // Several colons that are no IPv6 address: a mistyped port, not a host name.
      {"broker:1883:x", std::nullopt},
      {"broker:1883:", std::nullopt},
      {"a:b:c", std::nullopt},
  };
  // kMqttPort fills in only where the text names no port; a colon with an empty or bad port is
  // refused instead.
  for (const auto& c : cases) EXPECT_EQ(SplitHostPort(c.Text, kMqttPort), c.Split) << c.Text;
}

// The dropped count is added only when it is not 0. The error text replaces the state when
// refused, but "lost" stays out of the reconnecting text.
TEST(MqttTopics, StatusTexts) {
  const struct {
    TMqttStatus Status;
    const char* Text = nullptr;
  } cases[] = {
      {{TMqttState::Connected, 5, 0, {}}, "MQTT: connected"},
      {{TMqttState::Reconnecting, 5, 12, "lost"}, "MQTT: reconnecting, 12 dropped"},
      {{TMqttState::Refused, 0, 3, "the broker refused the user name or password"},
       "MQTT: the broker refused the user name or password, 3 dropped"},
      {{TMqttState::Connecting, 0, 0, {}}, "MQTT: connecting"},
      {{TMqttState::Stopped, 0, 0, {}}, "MQTT: off"},
  };
  for (const auto& c : cases) EXPECT_EQ(MqttStatusText(c.Status), c.Text);
}

}  // namespace
}  // namespace grendalux::publish
