# The installed layout (GNU directories): the programs in bin, the magic library in a private
# folder of its own, since no other program links it. The programs find that folder from their
# own through the relative path worked out here and compiled in as a build setting, so that a
# package installed under another prefix, or unpacked elsewhere, keeps working.
include(GNUInstallDirs)
set(VEMORIN_INSTALL_LIBDIR "${CMAKE_INSTALL_LIBDIR}/vemorin" CACHE PATH
    "Private folder of the magic library, relative to the prefix")
cmake_path(ABSOLUTE_PATH VEMORIN_INSTALL_LIBDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
           NORMALIZE OUTPUT_VARIABLE vemorin_full_libdir)
file(RELATIVE_PATH VEMORIN_LIBRARY_DIR_FROM_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}" "${vemorin_full_libdir}")
# The help page, which the desktop program reads (it is no mere documentation: the Help command
# opens it), found the same way.
set(VEMORIN_INSTALL_HELPDIR "${CMAKE_INSTALL_DATADIR}/vemorin")
cmake_path(ABSOLUTE_PATH VEMORIN_INSTALL_HELPDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
           NORMALIZE OUTPUT_VARIABLE vemorin_full_helpdir)
file(RELATIVE_PATH VEMORIN_HELP_DIR_FROM_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}" "${vemorin_full_helpdir}")

# zsh looks for the completions of Debian's packages in vendor-completions, for the rest in
# site-functions below /usr/local.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(vemorin_zsh_default "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions")
else()
  set(vemorin_zsh_default "${CMAKE_INSTALL_DATADIR}/zsh/site-functions")
endif()
set(VEMORIN_INSTALL_ZSH_COMPLETIONDIR "${vemorin_zsh_default}" CACHE PATH "Folder of zsh completions, relative to the prefix")
