# SPDX-License-Identifier: MIT
# `cpack` in a build folder: a Debian package, whose dependencies
# dpkg-shlibdeps reads off the programs, and a .tar.gz of the same tree.
# The project has no person as its maintainer: the package names the
# developers together, at the address the project's commits carry.
set(CPACK_PACKAGE_NAME docview)
set(CPACK_PACKAGE_VENDOR "docview developers")
set(CPACK_PACKAGE_CONTACT "${DOCVIEW_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "full-screen terminal viewer for one bound document, and docbind")
# One string, its lines wrapped as Debian's control files want them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "docview shows one document, bound into the program, on an 80 x 25\n"
       "screen: scrolling, sideways shifts, find, sections on F1-F10, line\n"
       "numbers, saving and printing. docbind binds any text document into\n"
       "such a standalone viewer program, a DOS program or a web page, from\n"
       "the command line or from CMake (find_package(docview)).")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Printing loads the print library only when asked for, so it is no
# dependency that dpkg-shlibdeps could see.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS libcups2)

# Member times: SOURCE_DATE_EPOCH when cpack runs with it, else the
# release date, so that a package is the same bytes from build to build.
execute_process(COMMAND date -u -d "${DOCVIEW_DATE}" +%s
                OUTPUT_VARIABLE release_epoch
                OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake.in
               ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

include(CPack)
