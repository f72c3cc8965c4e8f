# What `cmake --install` puts where (the folders are set in InstallDirs.cmake). Only the
# programs, the magic library and the files that a desktop, a manual and a shell read are
# installed: the tests, their helper programs and libraries, and the benchmarks stay in the
# build folder.
set(VEMORIN_APPSTREAM_ID "org.example.vemorin" CACHE STRING "AppStream component id, after the maker's domain")
set(VEMORIN_RELEASE_DATE "2026-12-22")
set(VEMORIN_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/vemorin")

install(TARGETS vemorin-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# It runs the vemorin-cli beside it.
install(PROGRAMS src/cli/vemorin-cluster DESTINATION ${CMAKE_INSTALL_BINDIR})
# Opened with dlopen only, so it is read, never run.
install(TARGETS magic64 LIBRARY DESTINATION ${VEMORIN_INSTALL_LIBDIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

if(TARGET vemorin)
  install(TARGETS vemorin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES resources/vemorin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES resources/icons/vemorin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES resources/help/Vemorin.html DESTINATION ${VEMORIN_INSTALL_HELPDIR})
  configure_file(resources/vemorin.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/install/${VEMORIN_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/install/${VEMORIN_APPSTREAM_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

install(FILES resources/completions/vemorin-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME vemorin-cli)
install(FILES resources/completions/_vemorin-cli DESTINATION ${VEMORIN_INSTALL_ZSH_COMPLETIONDIR})
install(FILES resources/completions/vemorin-cli.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# Manual pages, the news and the package's change log are installed compressed, as Debian keeps
# them; gzip -n leaves the time stamp out, so that the same sources give the same package.
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/install/source/changelog @ONLY)
set(vemorin_compressed)
foreach(source ${PROJECT_SOURCE_DIR}/docs/man/vemorin.1 ${PROJECT_SOURCE_DIR}/docs/man/vemorin-cli.1
               ${PROJECT_SOURCE_DIR}/docs/man/vemorin-cluster.1
               ${PROJECT_SOURCE_DIR}/NEWS ${CMAKE_BINARY_DIR}/install/source/changelog)
  cmake_path(GET source FILENAME name)
  set(copy ${CMAKE_BINARY_DIR}/install/${name})
  add_custom_command(OUTPUT ${copy}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
                     COMMAND gzip -9nf ${copy}
                     DEPENDS ${source} VERBATIM)
  list(APPEND vemorin_compressed ${copy}.gz)
endforeach()
add_custom_target(vemorin_install_files ALL DEPENDS ${vemorin_compressed})
install(FILES ${CMAKE_BINARY_DIR}/install/vemorin-cli.1.gz ${CMAKE_BINARY_DIR}/install/vemorin-cluster.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET vemorin)
  install(FILES ${CMAKE_BINARY_DIR}/install/vemorin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${CMAKE_BINARY_DIR}/install/NEWS.gz ${CMAKE_BINARY_DIR}/install/changelog.gz packaging/copyright
        DESTINATION ${VEMORIN_INSTALL_DOCDIR})

# Findings of Debian's package checker that are no faults, each with its reason. It names files
# by their path below the root.
string(REGEX REPLACE "^/" "" vemorin_lintian_libdir "${vemorin_full_libdir}")
configure_file(packaging/lintian-overrides.in ${CMAKE_BINARY_DIR}/install/lintian-overrides @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME vemorin)
