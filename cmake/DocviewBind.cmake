# SPDX-License-Identifier: MIT
# docview_bind_document(<name> INPUT <file>
#                       [TITLE <text>] [ENCODING <name>] [FROM <form>]
#                       [TAB_WIDTH <n>] [RAW] [LITERAL] [TRANSLITERATE]
#                       [REPLACE <char>]
#                       [DOS | HTML | EXE] [OUTPUT <file>] [INSTALL])
#
# Adds a target <name>, built by default, that binds the document <file>
# into a standalone viewer program with docbind. The program is written to
# OUTPUT (relative to the current binary directory; by default
# ${CMAKE_CURRENT_BINARY_DIR}/bin/<name>, since a file named like its target
# at the top of a Ninja build would clash with the target) and rebuilt when
# the document or docbind changes. The target's DOCVIEW_PROGRAM property
# holds its path. "TARGET <name>" may stand for the leading <name>. A
# relative INPUT is taken from the current source directory.
#
# Each keyword is the docbind option of its name: TITLE --title, ENCODING
# --encoding (any name iconv knows), FROM --from, TAB_WIDTH --tab-width,
# RAW --raw, LITERAL --literal, TRANSLITERATE --transliterate, REPLACE
# --replace (the character put for one that has no form). DOS writes
# the DOS program (bin/<name>.com by default), HTML the web page
# (bin/<name>.html) and EXE a Windows console program (bin/<name>.exe)
# instead. INSTALL installs a program (the Windows one too) into the bin
# directory (CMAKE_INSTALL_BINDIR), a DOS program or page into the data
# directory's <project> folder, with the project's own install rules. It
# needs no language: a project(... LANGUAGES NONE) may use it.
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
  cmake_parse_arguments(PARSE
                        "RAW;LITERAL;TRANSLITERATE;DOS;HTML;EXE;INSTALL"
                        "INPUT;TITLE;ENCODING;FROM;TAB_WIDTH;REPLACE;OUTPUT" "" ${args})
  if(PARSE_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
      "docview_bind_document: unknown arguments ${PARSE_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT PARSE_INPUT)
    message(FATAL_ERROR "docview_bind_document(${name}): INPUT is required")
  endif()
  set(kinds)
  foreach(kind DOS HTML EXE)
    if(PARSE_${kind})
      list(APPEND kinds ${kind})
    endif()
  endforeach()
  list(LENGTH kinds kind_count)
  if(kind_count GREATER 1)
    message(FATAL_ERROR
      "docview_bind_document(${name}): ${kinds} each write a different "
      "thing; give one")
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
  elseif(PARSE_DOS)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/bin/${name}.com")
  elseif(PARSE_HTML)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/bin/${name}.html")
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
  if(PARSE_FROM)
    list(APPEND options --from "${PARSE_FROM}")
  endif()
  if(PARSE_TAB_WIDTH)
    list(APPEND options --tab-width "${PARSE_TAB_WIDTH}")
  endif()
  if(DEFINED PARSE_REPLACE)
    list(APPEND options --replace "${PARSE_REPLACE}")
  endif()
  foreach(flag RAW LITERAL TRANSLITERATE DOS HTML EXE)
    if(PARSE_${flag})
      string(TOLOWER "${flag}" option)
      list(APPEND options --${option})
    endif()
  endforeach()

  # Ninja makes the output's folder itself; Makefiles do not.
  get_filename_component(output_dir "${output}" DIRECTORY)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
    COMMAND docview::docbind ${options} "${input}" -o "${output}"
    DEPENDS "${input}" docview::docbind
    COMMENT "Binding ${PARSE_INPUT} into ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${output}")
  set_target_properties(${name} PROPERTIES DOCVIEW_PROGRAM "${output}")
  if(PARSE_INSTALL)
    # GNUInstallDirs wants a language to guess the library folder from; a
    # project of documents only has none, and needs only bin and share.
    get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
    list(REMOVE_ITEM languages NONE)
    if(languages)
      include(GNUInstallDirs)
    endif()
    if(NOT CMAKE_INSTALL_BINDIR)
      set(CMAKE_INSTALL_BINDIR bin)
    endif()
    if(NOT CMAKE_INSTALL_DATADIR)
      set(CMAKE_INSTALL_DATADIR share)
    endif()
    if(PARSE_DOS OR PARSE_HTML)
      install(FILES "${output}"
              DESTINATION ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME})
    else()
      install(PROGRAMS "${output}" DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
  endif()
endfunction()
