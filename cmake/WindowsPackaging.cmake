# The Windows program as people get it, made with `cpack` in the build
# folder: an installer (NSIS) that puts the program under Program Files with
# a Start-menu entry and an uninstaller, and a zip to run it from anywhere.
# The program is one static .exe, so nothing else goes in; it goes in
# stripped (the build folder keeps the .exe with its symbols for debugging).

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_NAME kesto-orvelle)
set(CPACK_PACKAGE_VENDOR "Kesto Soft")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Shows available memory and frees physical memory")
set(CPACK_PACKAGE_FILE_NAME kesto-orvelle-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Kesto Orvelle")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Kesto Orvelle")
set(CPACK_PACKAGE_EXECUTABLES kesto-orvelle "Kesto Orvelle")

# A 64-bit installer for a 64-bit program: it sees the real Program Files
# and runs where only 64-bit Windows programs do.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_PACKAGE_NAME "Kesto Orvelle")
set(CPACK_NSIS_DISPLAY_NAME "Kesto Orvelle")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME kesto-orvelle.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_BINARY_DIR}/src/logo/kesto-orvelle.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_BINARY_DIR}/src/logo/kesto-orvelle.ico)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
# Without a licence file of our own CPack would show a licence that is not
# the program's.
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
# Uninstalling leaves the settings in the registry, as they were the
# user's; a later install finds them again. It removes the user's entry for
# starting at login, where that starts the program it removes.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
    "!include '${PROJECT_SOURCE_DIR}/data/windows/uninstall-login-entry.nsh'")

include(CPack)
