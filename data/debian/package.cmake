# The Debian packages: what CPack needs to make two of the installed files, one for each
# component. twinseam-join holds the command-line joiner and depends only on what it links;
# twinseam holds the desktop program and depends on twinseam-join.
set(CPACK_PACKAGE_NAME twinseam)
set(CPACK_PACKAGE_VENDOR "The Twinseam developers")
set(CPACK_PACKAGE_CONTACT "Twinseam developers <twinseam@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL ${TWINSEAM_HOMEPAGE_URL})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${TWINSEAM_JOIN_COMPONENT})
if(TARGET twinseam)
    list(APPEND CPACK_COMPONENTS_ALL ${TWINSEAM_GUI_COMPONENT})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/pre-build.cmake)

# Each description's first line is its summary.
string(TOUPPER ${TWINSEAM_JOIN_COMPONENT} join)
set(CPACK_DEBIAN_${join}_PACKAGE_NAME twinseam-join)
file(READ ${CMAKE_CURRENT_LIST_DIR}/description-join CPACK_DEBIAN_${join}_DESCRIPTION)

string(TOUPPER ${TWINSEAM_GUI_COMPONENT} gui)
set(CPACK_DEBIAN_${gui}_PACKAGE_NAME twinseam)
file(READ ${CMAKE_CURRENT_LIST_DIR}/description CPACK_DEBIAN_${gui}_DESCRIPTION)
set(CPACK_COMPONENT_${gui}_DEPENDS ${TWINSEAM_JOIN_COMPONENT})
# What the libraries do not name: Qt's X11 platform plugin, which it only recommends, the fonts
# that the dialogs are laid out with, and Qt's translations for its own dialogs. The exact
# version of twinseam-join comes first, from the component's dependency.
set(CPACK_DEBIAN_${gui}_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-ipafont-gothic | fonts-noto-cjk, fonts-liberation, qt6-translations-l10n")
include(CPack)
