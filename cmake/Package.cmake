# `cpack -G DEB` in a build folder makes the Debian package from the install rules
# (Install.cmake). Configure that build with -DCMAKE_INSTALL_PREFIX=/usr, as scripts/package.sh
# does, so that the folders chosen for the prefix are those of a Debian system.
set(CPACK_PACKAGE_NAME vemorin)
set(CPACK_PACKAGE_VENDOR "${VEMORIN_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${VEMORIN_COMPANY_NAME} <${VEMORIN_SUPPORT_MAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "identify files by their content with libmagic")
set(CPACK_PACKAGE_DESCRIPTION
    "Vemorin tells what kind of data a file holds from its content, not from\n"
    "its name. It hands every file, every file of a folder tree and every\n"
    "resource inside a Windows PE executable to libmagic and lists each\n"
    "answer with its description, MIME type, usual extensions, character\n"
    "encoding and path: the best match or every match of each item.\n"
    "\n"
    "The package holds the desktop program vemorin and the command-line\n"
    "program vemorin-cli. Both read the system's magic database.\n"
    "vemorin-cluster spreads a vemorin-cli run over a Dask cluster; it needs\n"
    "python3-distributed.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY vemorin)
set(CPACK_VEMORIN_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/StripPackage.cmake")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The linked libraries (Qt, libsystemd, the C++ runtime) come from dpkg-shlibdeps. The rest is
# opened or run at run time and invisible to it: libmagic and its database through the magic
# library, the SVG plugins for the icons, the display plugins without which no window opens,
# and xdg-open, through which the window hands folders, documents and addresses to the desktop.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmagic1, libmagic-mgc")
if(VEMORIN_GUI)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libqt6svg6, qt6-qpa-plugins, xdg-utils")
endif()
# Only vemorin-cluster needs Dask, and only where a cluster is used.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-distributed")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
