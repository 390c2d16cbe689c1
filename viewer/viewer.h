// SPDX-License-Identifier: MIT
// The viewer's whole state: one record, passed to every routine, so each
// test starts fresh and each build picks its console and file services.
#pragma once

#include <stdint.h>

#include "console/console_services.h"
#include "document/document_image.h"
#include "output/dos_services.h"
#include "prompts/input_field.h"
#include "viewer/view_state.h"

namespace docview {

// Where a command handler continues in the loop.
enum class Next : uint8_t {
  apply_leading_colour,  // leading colour code, then redraw_all
  redraw_all,            // title row, text rows, then redraw_status
  redraw_status,         // status row, then await_command
  await_command,         // no drawing
  quit,                  // the program ends
};

enum class Exit : uint8_t {
  quit,          // Esc
  input_closed,  // the console's input ended
};

// StateT says where `view` lives (viewer/view_state.h). The constructor is
// constexpr so that a program can hold its viewer as constant-initialised
// static data, with nothing to run before main.
template <ConsoleServices ConsoleT,
          DosServices FilesT,
          class StateT = ViewStateInside>
struct Viewer : StateT {
  using Console = ConsoleT;
  using Files = FilesT;

  constexpr Viewer(Console& console_in,
                   Files& files_in,
                   DocumentImage document_in)
      : console(console_in), files(files_in), doc(document_in) {}

  Console& console;
  Files& files;
  DocumentImage doc;
  uint8_t text_attribute = kGreyOnBlack;
  uint8_t status_line[kScreenColumns] = {};  // filled at start-up

  InputField search_field = make_field(63);
  InputField line_number_field = make_field(4);
  InputField print_field = make_field(64);
  uint8_t insert_mode = 0;
  Number search_length = 0;
#if !defined(DOCVIEW_WORD_16) && !defined(DOCVIEW_CELLS_8)
  // The Find field of a UTF-8 document: a code point a cell, kFieldTail
  // on the second cell of a wide one, 0 past the end.
  uint32_t search_points[kFieldMaxCapacity + 1] = {};
#endif
};

// What every command and drawing routine takes: a viewer over services
// the compiler has checked.
template <class V>
concept ViewerContext = ConsoleServices<typename V::Console> &&
                        DosServices<typename V::Files> && requires(V& v) {
                          v.console;
                          v.files;
                          v.doc;
                          v.view;
                        };

}  // namespace docview
