# SPDX-License-Identifier: MIT
# What `cmake --install` puts where: the two programs, their man pages,
# the copyright and changelog, docbind's bash completion and the CMake
# package that offers docview_bind_document. `cmake --install --strip`
# leaves out the debug information; the packages always do.
include(GNUInstallDirs)

install(TARGETS docview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man pages, as docs/CMakeLists.txt writes them.
install(FILES ${DOCVIEW_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright in Debian's machine-readable form, its licence text taken
# from LICENSE, and the changelog as Debian keeps it (gzip -n: no time in
# the header, so that it is the same bytes each build).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)
string(FIND "${licence_text}" "Permission" licence_start)
string(SUBSTRING "${licence_text}" ${licence_start} -1 licence_text)
string(STRIP "${licence_text}" licence_text)
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text " ${licence_text}")
string(REPLACE "Copyright (c) " "" copyright_holders "${DOCVIEW_COPYRIGHT}")
set(doc_out ${PROJECT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${doc_out}/copyright
               @ONLY)
add_custom_command(
  OUTPUT ${doc_out}/changelog.gz
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/cmake/changelog >
          ${doc_out}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/changelog
  COMMENT "Compressing the changelog")
add_custom_target(docview_changelog ALL DEPENDS ${doc_out}/changelog.gz)
install(FILES ${doc_out}/copyright ${doc_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(NOT TARGET docbind)
  return()
endif()
install(TARGETS docbind EXPORT docbindTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docbind/docbind.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
        RENAME docbind)

include(CMakePackageConfigHelpers)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/docview)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/docviewConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(EXPORT docbindTargets NAMESPACE docview:: DESTINATION ${package_dir})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/docviewConfig.cmake
              ${PROJECT_SOURCE_DIR}/cmake/DocviewBind.cmake
              ${PROJECT_BINARY_DIR}/docviewConfigVersion.cmake
        DESTINATION ${package_dir})
