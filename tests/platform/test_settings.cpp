/*
 * Checks that settings written by one store object can be read by another on the same file, and
 * that the configuration and data paths follow environment variables. Integers are kept as decimal
 * text, so the string and integer readers can fetch the same entry. The path functions consult the
 * environment when called, so a change between two calls shows in the next result.
 */
#include "platform/AppPaths.h"
#include "platform/SettingsStore.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace grendalux {
namespace {

TEST(Settings, ValuesAreDecimalStringsInTheSection) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("Grendalux.conf"));
  {
    // The inner scope destroys the first store before the second opens the file.
    TRegistryStore store(file);
    store.WriteInteger(QStringLiteral("FormWidth"), 780);
    store.WriteString(QStringLiteral("LastFilePath"), QStringLiteral("/home/u/runs"));
    ASSERT_TRUE(store.Flush());
  }
  TRegistryStore again(file);
  EXPECT_EQ(again.ReadString(QStringLiteral("FormWidth")), QStringLiteral("780"));
  EXPECT_EQ(again.ReadInteger(QStringLiteral("FormWidth"), 0), 780);
  EXPECT_EQ(again.ReadString(QStringLiteral("LastFilePath")), QStringLiteral("/home/u/runs"));
  // Text that isn't wholly a number gives the caller's default, so 12x reads as 5, not 12.
  again.WriteString(QStringLiteral("FormTop"), QStringLiteral("12x"));
  EXPECT_EQ(again.ReadInteger(QStringLiteral("FormTop"), 5), 5);
  EXPECT_EQ(again.ReadInteger(QStringLiteral("Missing"), -3), -3);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("[Tolvandrimeter]")) << text.constData();
  EXPECT_TRUE(text.contains("FormWidth=780")) << text.constData();
}

TEST(Settings, PathsFollowXdgVariables) {
  testing::TScopedEnv env;
  env.Set("XDG_CONFIG_HOME", "/tmp/cfg");
  env.Set("XDG_DATA_HOME", "/tmp/data");
  EXPECT_EQ(ConfigFilePath(), QStringLiteral("/tmp/cfg/Quillonbergwerk/Grendalux.conf"));
  EXPECT_EQ(DataFolderPath(), QStringLiteral("/tmp/data/Quillonbergwerk/Grendalux/"));
  // A relative XDG path counts as not set, so HOME supplies the base.
  env.Set("XDG_DATA_HOME", "relative/ignored");
  env.Set("HOME", "/home/someone");
  EXPECT_EQ(DataFolderPath(),
            QStringLiteral("/home/someone/.local/share/Quillonbergwerk/Grendalux/"));
  env.Unset("XDG_CONFIG_HOME");
  EXPECT_EQ(ConfigFilePath(),
            QStringLiteral("/home/someone/.config/Quillonbergwerk/Grendalux.conf"));
}

}  // namespace
}  // namespace grendalux
