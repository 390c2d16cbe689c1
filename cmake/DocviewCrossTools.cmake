# SPDX-License-Identifier: MIT
# The DOS program and the web module build the freestanding core with
# clang for their own targets, whatever compiler builds the rest. Each is
# on by default where its tools are found and work; the terminal viewer
# and docbind need neither.
find_program(DOCVIEW_CLANG NAMES clang++ clang++-19 clang++-16 clang++-14)
find_program(DOCVIEW_DOS_LLD NAMES ld.lld ld.lld-19 ld.lld-16 ld.lld-14)
find_program(DOCVIEW_DOS_OBJCOPY
             NAMES llvm-objcopy llvm-objcopy-19 llvm-objcopy-16 llvm-objcopy-14)
find_program(DOCVIEW_WASM_OPT wasm-opt)

# Whether `clang` can build (and for wasm32, link) for a target; cached,
# so that each is asked once per build folder.
function(docview_clang_probe variable)
  if(DEFINED ${variable})
    return()
  endif()
  set(works OFF)
  if(DOCVIEW_CLANG)
    set(probe ${PROJECT_BINARY_DIR}/CMakeFiles/${variable})
    file(WRITE ${probe}.cpp "extern \"C\" int f() { return 1; }\n")
    execute_process(COMMAND ${DOCVIEW_CLANG} ${ARGN} -o ${probe}.out
                            ${probe}.cpp
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(result EQUAL 0)
      set(works ON)
    endif()
  endif()
  set(${variable} ${works} CACHE INTERNAL "")
endfunction()

docview_clang_probe(DOCVIEW_DOS_CLANG_WORKS --target=i386-unknown-none-code16
                    -march=i386 -std=c++20 -c)
# clang without wasm-ld (Debian's lld) cannot link a module.
docview_clang_probe(DOCVIEW_WASM_WORKS --target=wasm32 -nostdlib
                    -Wl,--no-entry -Wl,--export=f)

set(dos_found OFF)
if(DOCVIEW_DOS_CLANG_WORKS AND DOCVIEW_DOS_LLD AND DOCVIEW_DOS_OBJCOPY)
  set(dos_found ON)
endif()
set(web_found OFF)
if(DOCVIEW_WASM_WORKS AND DOCVIEW_WASM_OPT)
  set(web_found ON)
endif()
option(DOCVIEW_DOS "Build the DOS program (needs clang, lld and llvm)"
       ${dos_found})
option(DOCVIEW_WEB "Build the web page (needs clang, lld and binaryen)"
       ${web_found})
if(DOCVIEW_DOS AND NOT dos_found)
  message(FATAL_ERROR "DOCVIEW_DOS is on, but clang cannot build 16-bit "
                      "code or lld or llvm-objcopy is missing (on Debian 12: "
                      "apt-get install clang lld llvm)")
endif()
if(DOCVIEW_WEB AND NOT web_found)
  message(FATAL_ERROR "DOCVIEW_WEB is on, but clang cannot link wasm32 or "
                      "wasm-opt is missing (on Debian 12: apt-get install "
                      "clang lld binaryen)")
endif()
if(NOT DOCVIEW_DOS)
  message(STATUS "DOS program: off (DOCVIEW_DOS; needs clang, lld and "
                 "llvm), so docbind --dos says so")
endif()
if(NOT DOCVIEW_WEB)
  message(STATUS "web page: off (DOCVIEW_WEB; needs clang, lld and "
                 "binaryen), so docbind --html says so")
endif()
