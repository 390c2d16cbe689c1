# SPDX-License-Identifier: MIT
# Hardening as Debian builds its packages, and paths kept out of the
# programs so that two checkouts build the same bytes.
#
# A packager's own flags win: dpkg-buildflags' CXXFLAGS (with CPPFLAGS in
# them, as debhelper passes them) and LDFLAGS reach CMAKE_CXX_FLAGS and
# CMAKE_EXE_LINKER_FLAGS from the environment at the first configure, and a
# kind of flag they already set is not added again here.
include_guard(GLOBAL)

set(DOCVIEW_HARDENING ON CACHE BOOL
    "Stack protector, fortified C library calls, full RELRO and BIND_NOW")

if(DOCVIEW_HARDENING)
  if(NOT CMAKE_CXX_FLAGS MATCHES "-f(no-)?stack-protector")
    add_compile_options(-fstack-protector-strong)
  endif()
  # glibc fortifies only optimised code, and warns at -O0; the sanitizers
  # check the same calls themselves.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE" AND NOT DOCVIEW_SANITIZE)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
  if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "relro")
    add_link_options(LINKER:-z,relro)
  endif()
  if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "-z,now|bindnow")
    add_link_options(LINKER:-z,now)
  endif()
endif()

# Debug information names the source and build folders, and a program's
# build-id hashes it: map both to fixed names. GCC and clang take the last
# matching map first, so the build folder, often inside the source, comes
# last.
set(DOCVIEW_PREFIX_MAPS -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                        -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
add_compile_options(${DOCVIEW_PREFIX_MAPS})
