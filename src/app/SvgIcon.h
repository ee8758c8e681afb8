// Icons drawn from the program's own SVG resources. The picture is read and drawn only
// when a size of it is first needed, and drawn by the SVG library directly: going through
// the icon plugins costs a search of the plugin folders while the window is being built.

#pragma once

#include <QIcon>
#include <QString>

namespace grendalux {

[[nodiscard]] QIcon SvgIcon(const QString& resource);

}  // namespace grendalux
