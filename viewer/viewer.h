// The viewer's whole state: one record, passed to every routine, so each
// test starts fresh and each build picks its console and file services.
#pragma once

#include <stdint.h>

#include "document/document_image.h"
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

template <class ConsoleT, class FilesT>
struct Viewer {
  using Console = ConsoleT;
  using Files = FilesT;

  Viewer(Console& console_in, Files& files_in, DocumentImage document_in)
      : console(console_in), files(files_in), doc(document_in) {}

  Console& console;
  Files& files;
  DocumentImage doc;
  ViewState view;
  uint8_t text_attribute = 0x07;
  uint8_t status_line[80] = {};  // filled by reset_status_line at start-up

  InputField search_field = make_field(63);
  InputField line_number_field = make_field(4);
  InputField print_field = make_field(64);
  uint8_t insert_mode = 0;
  int16_t search_length = 0;
};

}  // namespace docview
