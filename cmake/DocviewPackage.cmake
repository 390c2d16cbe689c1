# SPDX-License-Identifier: MIT
# `cpack` in a build folder: a Debian package, whose dependencies
# dpkg-shlibdeps reads off the programs, and a .tar.gz of the same tree.
set(CPACK_PACKAGE_NAME docview)
set(CPACK_PACKAGE_VENDOR "docview maintainers")
set(CPACK_PACKAGE_CONTACT
    "docview maintainers <maintainers@users.noreply.c-seed-f3fea2b1.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "full-screen terminal viewer for one bound document, and docbind")
set(CPACK_PACKAGE_DESCRIPTION
    "docview shows one document, bound into the program, on an 80 x 25 "
    "screen: scrolling, sideways shifts, find, sections on F1-F10, line "
    "numbers, saving and printing. docbind binds any text document into "
    "such a standalone viewer program, from the command line or from CMake "
    "(find_package(docview)).")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Printing loads the print library only when asked for, so it is no
# dependency that dpkg-shlibdeps could see.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS libcups2)

include(CPack)
