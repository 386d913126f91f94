# Included at the end of the top-level CMakeLists, after every install rule.
# cpack -G DEB (or the package target): kt9config_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kt9config)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The KT-9 Configuration developers <kt9config@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for the KT-9 serial router")
set(CPACK_PACKAGE_DESCRIPTION
  "kt9config finds a KT-9 serial router on a serial port, shows its configuration\n\
(RTS, DTR and listen-only per port, link speed, stop bits, COM3 isolation) and\n\
stores changes in the router. The package also holds kt9sim, a simulated router\n\
on a pseudo-terminal, and kt9ctl, a command-line client for scripts.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# On a Wayland desktop the window runs as a native Wayland client when Qt's
# Wayland plugin is there; without it, it runs through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/kt9config/kt9config")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

