# Included at the end of the top-level CMakeLists for a Windows build, after
# every install rule. cpack (or the package target) makes
# kt9config-<version>-win64.zip, to unpack and run, and
# kt9config-<version>-win64.exe, an NSIS installer with a Start-menu entry,
# an uninstaller and, if the user asks, kt9ctl on the PATH.
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME kt9config)
set(CPACK_PACKAGE_VENDOR "The KT-9 Configuration developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configuration tool for the KT-9 serial router")
set(CPACK_PACKAGE_FILE_NAME ${KT9_PACKAGE_FILE_NAME})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "KT-9 Configuration")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY kt9config)
# The Start-menu entry: bin\kt9config.exe, named as the window is.
set(CPACK_PACKAGE_EXECUTABLES kt9config "KT-9 Configuration")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/packaging/windows/licence.txt)
set(CPACK_STRIP_FILES ON)

# A 64-bit installer for 64-bit programs: it installs into the 64-bit
# Program Files and runs where only 64-bit Windows programs can (Wine's
# wine64 without wine32, for one).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "KT-9 Configuration")
set(CPACK_NSIS_DISPLAY_NAME "KT-9 Configuration ${PROJECT_VERSION}")
set(CPACK_NSIS_MUI_ICON ${KT9_ICO})
set(CPACK_NSIS_MUI_UNIICON ${KT9_ICO})
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\kt9config.exe")
# An options page offers to add bin\ (kt9ctl.exe) to the PATH, for all
# users or the current one; a silent install (/S) leaves the PATH alone.
set(CPACK_NSIS_MODIFY_PATH ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_URL_INFO_ABOUT "https://github.com/kt9config/kt9config")
include(CPack)
