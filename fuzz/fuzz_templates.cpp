// The description-template parser on arbitrary bytes: the file's lines, the names, and
// the text of every name.

#include "files/Templates.h"

#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = ::memfd_create("template.txt", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    std::abort();
  const auto lines =
      grendalux::ReadTemplateLines(QStringLiteral("/proc/self/fd/") + QString::number(fd));
  if (!lines) std::abort();
  for (const QString& line : *lines) {
    if (const auto name = grendalux::TemplateHeaderName(line)) {
      if (name->size() >= line.trimmed().size()) std::abort();  // never the line's last character
    }
  }
  const QStringList names = grendalux::TemplateNames(*lines);
  for (const QString& name : names) {
    const auto body = grendalux::TemplateText(*lines, name);
    if (body && body->size() >= lines->size()) std::abort();
  }
  if (!lines->isEmpty()) (void)grendalux::TemplateText(*lines, lines->front());
  return 0;
}
