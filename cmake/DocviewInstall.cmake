# SPDX-License-Identifier: MIT
# What `cmake --install` puts where: the two programs, their man pages,
# the copyright and changelog, their bash completions and the CMake
# package that offers docview_bind_document. `cmake --install --strip`
# leaves out the debug information; the packages always do.
#
# Each file belongs to one of two components, which are the two Debian
# packages (cmake/DocviewPackage.cmake): docview, the viewer, which needs
# the C library alone, and docbind, with everything that binds (ICU and
# the rest are its dependencies only). `cmake --install` installs both;
# `--component docview` one.
include(GNUInstallDirs)

install(TARGETS docview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT docview)
set(completions ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/apps/docview.bash-completion
        DESTINATION ${completions} RENAME docview COMPONENT docview)

# The man pages, as docs/CMakeLists.txt writes them, one for each program.
foreach(page ${DOCVIEW_MAN_PAGES})
  get_filename_component(program ${page} NAME_WE)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${program})
endforeach()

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
# Each package has its own copy, as Debian asks.
foreach(component docview docbind)
  install(FILES ${doc_out}/copyright ${doc_out}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${component}
          COMPONENT ${component})
endforeach()

if(NOT TARGET docbind)
  return()
endif()
install(TARGETS docbind EXPORT docbindTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT docbind)
install(FILES ${PROJECT_SOURCE_DIR}/docbind/docbind.bash-completion
        DESTINATION ${completions} RENAME docbind COMPONENT docbind)

include(CMakePackageConfigHelpers)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/docview)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/docviewConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(EXPORT docbindTargets NAMESPACE docview:: DESTINATION ${package_dir}
        COMPONENT docbind)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/docviewConfig.cmake
              ${PROJECT_SOURCE_DIR}/cmake/DocviewBind.cmake
              ${PROJECT_BINARY_DIR}/docviewConfigVersion.cmake
        DESTINATION ${package_dir} COMPONENT docbind)
