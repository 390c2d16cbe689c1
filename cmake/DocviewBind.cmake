# SPDX-License-Identifier: MIT
# docview_bind_document(<name> INPUT <file>
#                       [TITLE <text>] [ENCODING auto|utf-8|cp437] [RAW]
#                       [TRANSLITERATE] [EXE] [OUTPUT <file>] [INSTALL])
#
# Adds a target <name>, built by default, that binds the document <file>
# into a standalone viewer program with docbind. The program is written to
# OUTPUT (relative to the current binary directory; by default
# ${CMAKE_CURRENT_BINARY_DIR}/bin/<name>, since a file named like its target
# at the top of a Ninja build would clash with the target) and rebuilt when
# the document or docbind changes. The target's DOCVIEW_PROGRAM property holds its path.
# "TARGET <name>" may stand for the leading <name>. A relative INPUT is
# taken from the current source directory. TRANSLITERATE passes
# --transliterate; EXE makes a Windows console program (--exe), by default
# bin/<name>.exe; INSTALL installs the program into the bin directory
# (CMAKE_INSTALL_BINDIR) with the project's own install rules.
include_guard(GLOBAL)

function(docview_bind_document)
  set(args ${ARGV})
  list(LENGTH args count)
  if(count GREATER 0)
    list(GET args 0 first)
    if(first STREQUAL "TARGET")
      list(REMOVE_AT args 0)
    endif()
  endif()
  list(LENGTH args count)
  if(count EQUAL 0)
    message(FATAL_ERROR "docview_bind_document: no target name given")
  endif()
  list(GET args 0 name)
  list(REMOVE_AT args 0)
  cmake_parse_arguments(PARSE "RAW;TRANSLITERATE;EXE;INSTALL"
                        "INPUT;TITLE;ENCODING;OUTPUT" "" ${args})
  if(PARSE_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
      "docview_bind_document: unknown arguments ${PARSE_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT PARSE_INPUT)
    message(FATAL_ERROR "docview_bind_document(${name}): INPUT is required")
  endif()
  if(NOT TARGET docview::docbind)
    message(FATAL_ERROR
      "docview_bind_document: docview::docbind is missing; "
      "call find_package(docview) first")
  endif()

  get_filename_component(input "${PARSE_INPUT}" ABSOLUTE
                         BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(PARSE_OUTPUT)
    get_filename_component(output "${PARSE_OUTPUT}" ABSOLUTE
                           BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  elseif(PARSE_EXE)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/bin/${name}.exe")
  else()
    set(output
        "${CMAKE_CURRENT_BINARY_DIR}/bin/${name}${CMAKE_EXECUTABLE_SUFFIX}")
  endif()

  set(options)
  if(DEFINED PARSE_TITLE)
    list(APPEND options --title "${PARSE_TITLE}")
  endif()
  if(PARSE_ENCODING)
    list(APPEND options --encoding "${PARSE_ENCODING}")
  endif()
  if(PARSE_RAW)
    list(APPEND options --raw)
  endif()
  if(PARSE_TRANSLITERATE)
    list(APPEND options --transliterate)
  endif()
  if(PARSE_EXE)
    list(APPEND options --exe)
  endif()

  add_custom_command(
    OUTPUT "${output}"
    COMMAND docview::docbind ${options} "${input}" -o "${output}"
    DEPENDS "${input}" docview::docbind
    COMMENT "Binding ${PARSE_INPUT} into ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${output}")
  set_target_properties(${name} PROPERTIES DOCVIEW_PROGRAM "${output}")
  if(PARSE_INSTALL)
    include(GNUInstallDirs)
    install(PROGRAMS "${output}" DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
