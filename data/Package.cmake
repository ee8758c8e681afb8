# The Debian package, made by scripts/package with `cpack -G DEB` in the build folder.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME grendalux)
set(CPACK_PACKAGE_VENDOR Quillonbergwerk)
# Set GRENDALUX_MAINTAINER (data/CMakeLists.txt) when configuring to sign the package.
set(CPACK_PACKAGE_CONTACT "${GRENDALUX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GRENDALUX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "live readings, recordings and graphs from Tolvandrimeter DC power meters")
# Debian's tools show these lines as they are: each within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Grendalux shows voltage, current, power, amp-hours and watt-hours of a
Tolvandrimeter DC power meter live (and on the Tolvandrimeter Pro RPM, two
temperatures and thrust), records runs into .qmd data files, exports them as
delimited text and compares runs on graphs. grendalux-cli works with the data
files and meters from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by Qt at run time, so dpkg-shlibdeps cannot see them: the display plugins. (The
# SVG icon engine comes with libqt6svg6, which the programs link.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, shared-mime-info, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
