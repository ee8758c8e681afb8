/*
 * Builds the per-user config, data and state paths from the environment on each call, with a
 * fallback below the home folder; no folder is created here.
 */
#include "platform/AppPaths.h"

#include <QDir>

namespace grendalux {
namespace {

// cleanPath drops a trailing slash, so "/data/" becomes "/data" and the suffix's leading slash is
// not doubled.
QString XdgDir(const char* var, const char* fallbackBelowHome) {
  const QString value = qEnvironmentVariable(var);
  // Relative values are invalid by the XDG rules and are ignored.
  if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
  return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome));
}

}  // namespace

QString ConfigFilePath() {
  return XdgDir("XDG_CONFIG_HOME", ".config") + QStringLiteral("/Quillonbergwerk/Grendalux.conf");
}

QString DataFolderPath() {
  return XdgDir("XDG_DATA_HOME", ".local/share") + QStringLiteral("/Quillonbergwerk/Grendalux/");
}

QString StateFolderPath() {
  return XdgDir("XDG_STATE_HOME", ".local/state") + QStringLiteral("/Quillonbergwerk/Grendalux/");
}

}  // namespace grendalux
