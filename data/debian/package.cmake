# The Debian package: what CPack needs to make it of the installed files.
set(CPACK_PACKAGE_NAME twinseam)
set(CPACK_PACKAGE_VENDOR "The Twinseam developers")
set(CPACK_PACKAGE_CONTACT "Twinseam developers <twinseam@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "join overlapping screenshots where every shared pixel agrees")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/description)
set(CPACK_PACKAGE_HOMEPAGE_URL ${TWINSEAM_HOMEPAGE_URL})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not name: Qt's X11 platform plugin, which it only recommends, the fonts
# that the dialogs are laid out with, and Qt's translations for its own dialogs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-ipafont-gothic | fonts-noto-cjk, fonts-liberation, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/pre-build.cmake)
include(CPack)
