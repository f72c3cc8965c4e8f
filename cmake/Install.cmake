# What `cmake --install` puts where (the folders are set in InstallDirs.cmake). Only the two
# programs, the magic library and the files that a desktop, a manual and a shell read are
# installed: the tests, their helper programs and libraries, and the benchmarks stay in the
# build folder.
set(VEMORIN_APPSTREAM_ID "org.example.vemorin" CACHE STRING "AppStream component id, after the maker's domain")
set(VEMORIN_RELEASE_DATE "2026-12-22")
set(VEMORIN_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/vemorin")

install(TARGETS vemorin-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Opened with dlopen only, so it is read, never run.
install(TARGETS magic64 LIBRARY DESTINATION ${VEMORIN_INSTALL_LIBDIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

if(TARGET vemorin)
  install(TARGETS vemorin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES resources/vemorin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES resources/icons/vemorin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  configure_file(resources/vemorin.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/install/${VEMORIN_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/install/${VEMORIN_APPSTREAM_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

install(FILES resources/completions/vemorin-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME vemorin-cli)
install(FILES resources/completions/_vemorin-cli DESTINATION ${VEMORIN_INSTALL_ZSH_COMPLETIONDIR})
install(FILES resources/completions/vemorin-cli.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# Manual pages and the news are installed compressed, as Debian keeps them; gzip -n leaves the
# time stamp out, so that the same sources give the same package.
set(vemorin_compressed)
foreach(source docs/man/vemorin.1 docs/man/vemorin-cli.1 NEWS)
  cmake_path(GET source FILENAME name)
  set(copy ${CMAKE_BINARY_DIR}/install/${name})
  add_custom_command(OUTPUT ${copy}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${copy}
                     COMMAND gzip -9nf ${copy}
                     DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND vemorin_compressed ${copy}.gz)
endforeach()
add_custom_target(vemorin_install_files ALL DEPENDS ${vemorin_compressed})
install(FILES ${CMAKE_BINARY_DIR}/install/vemorin-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET vemorin)
  install(FILES ${CMAKE_BINARY_DIR}/install/vemorin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${CMAKE_BINARY_DIR}/install/NEWS.gz packaging/copyright DESTINATION ${VEMORIN_INSTALL_DOCDIR})
