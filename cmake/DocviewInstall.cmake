# SPDX-License-Identifier: MIT
# What `cmake --install` puts where: the two programs, their man pages,
# docbind's bash completion and the CMake package that offers
# docview_bind_document. `cmake --install --strip` leaves out the debug
# information; the packages always do.
include(GNUInstallDirs)

install(TARGETS docview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages carry the version and date of the project, and are installed
# compressed, as Debian keeps them.
set(man_pages "")
foreach(page apps/docview.1 docbind/docbind.1)
  get_filename_component(name ${page} NAME)
  set(page_out ${PROJECT_BINARY_DIR}/man/${name})
  configure_file(${PROJECT_SOURCE_DIR}/${page}.in ${page_out} @ONLY)
  add_custom_command(
    OUTPUT ${page_out}.gz
    COMMAND gzip -9 -n -c ${page_out} > ${page_out}.gz
    DEPENDS ${page_out}
    COMMENT "Compressing the man page ${name}")
  list(APPEND man_pages ${page_out}.gz)
endforeach()
add_custom_target(docview_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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
