# SPDX-License-Identifier: MIT
# `cpack` in a build folder: two Debian packages, one for each install
# component (cmake/DocviewInstall.cmake), whose dependencies
# dpkg-shlibdeps reads off the programs, and a .tar.gz of the whole tree.
#   docview  the viewer with its manual, man page and completion: libc alone
#   docbind  the binder, its man page, completion and CMake package; the
#            terminal, DOS, web and Windows viewers it writes from are
#            inside the program
# The project has no person as its maintainer: the packages name the
# developers together, at the address the project's commits carry.
set(CPACK_PACKAGE_NAME docview)
set(CPACK_PACKAGE_VENDOR "docview developers")
set(CPACK_PACKAGE_CONTACT "${DOCVIEW_MAINTAINER}")
# Each description's first line is its summary; the lines after it are
# wrapped as Debian's control files want them.
string(CONCAT CPACK_DEBIAN_DOCVIEW_DESCRIPTION
       "full-screen terminal viewer with its manual bound in\n"
       "docview shows one document, bound into the program, on an 80 x 25\n"
       "screen: scrolling, sideways shifts, find, sections on F1-F10, line\n"
       "numbers, saving and printing. The document bound into this one is\n"
       "its own manual; docbind (in the package of that name) binds others.")
string(CONCAT CPACK_DEBIAN_DOCBIND_DESCRIPTION
       "binds a text document into a standalone viewer program\n"
       "docbind binds any text or Markdown document into a standalone\n"
       "full-screen viewer: a terminal program, a DOS program, a web page or\n"
       "a Windows console program, from the command line or from CMake\n"
       "(find_package(docview)). The viewers it writes from are inside it.")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL docview docbind)
set(CPACK_DEBIAN_DOCVIEW_PACKAGE_NAME docview)
set(CPACK_DEBIAN_DOCBIND_PACKAGE_NAME docbind)
# The .tar.gz stays one tree with both programs.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Printing loads the print library only when asked for, so it is no
# dependency that dpkg-shlibdeps could see.
set(CPACK_DEBIAN_DOCVIEW_PACKAGE_SUGGESTS libcups2)

# Member times: SOURCE_DATE_EPOCH when cpack runs with it, else the
# release date, so that a package is the same bytes from build to build.
execute_process(COMMAND date -u -d "${DOCVIEW_DATE}" +%s
                OUTPUT_VARIABLE release_epoch
                OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake.in
               ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

include(CPack)
