# SPDX-License-Identifier: MIT
# The programs some tests need beyond the compilers and the libraries. A
# packager's build may lack one: then the tests that need it are left out,
# with one notice for each group. With DOCVIEW_REQUIRE_ALL_TESTS (the
# presets, and so ./test.sh and CI, turn it on) a missing one stops the
# configure instead, so that no test can be left out unseen there.
option(DOCVIEW_REQUIRE_ALL_TESTS
       "Stop the configure when a program some tests need is missing" OFF)

# docview_tests_left_out(<result> <tests> <missing>): the notice, or the
# error, for <tests> (their names, as the notice says them) that need the
# missing things; sets <result> OFF when there is something missing.
function(docview_tests_left_out result tests missing)
  set(${result} ON PARENT_SCOPE)
  if(NOT missing)
    return()
  endif()
  list(JOIN missing ", " missing)
  if(DOCVIEW_REQUIRE_ALL_TESTS)
    message(FATAL_ERROR
      "${tests} cannot run: no ${missing} on this machine; "
      "scripts/install-deps.sh --test installs what the tests need (or "
      "turn DOCVIEW_REQUIRE_ALL_TESTS off to leave these tests out)")
  endif()
  message(STATUS "tests left out: ${tests} (no ${missing})")
  set(${result} OFF PARENT_SCOPE)
endfunction()

# docview_test_programs(<result> TESTS <tests> PROGRAMS <name>...): finds
# each program, into DOCVIEW_TOOL_<NAME> (its name in capitals, other
# characters as _), and sets <result> ON when all are there.
function(docview_test_programs result)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TESTS" "PROGRAMS")
  set(missing)
  foreach(program ${arg_PROGRAMS})
    string(MAKE_C_IDENTIFIER ${program} id)
    string(TOUPPER ${id} id)
    find_program(DOCVIEW_TOOL_${id} ${program})
    if(NOT DOCVIEW_TOOL_${id})
      list(APPEND missing ${program})
    endif()
  endforeach()
  docview_tests_left_out(found "${arg_TESTS}" "${missing}")
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# docview_python_with(<result> <module> [<candidate>...]): the first of the
# candidates, then the Python found and Debian's own /usr/bin/python3, that
# can import <module> (Debian's python3-* modules are only for its own
# Python, which need not come first on PATH); <result> is empty if none can.
function(docview_python_with result module)
  set(${result} "" PARENT_SCOPE)
  foreach(candidate ${ARGN} ${Python3_EXECUTABLE} /usr/bin/python3)
    execute_process(COMMAND ${candidate} -c "import ${module}"
                    RESULT_VARIABLE import_result OUTPUT_QUIET ERROR_QUIET)
    if(import_result EQUAL 0)
      set(${result} ${candidate} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()
