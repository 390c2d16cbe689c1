// SPDX-License-Identifier: MIT
// Compiled alone with -ffreestanding -fno-exceptions -fno-rtti -nostdinc++:
// the viewer core must need nothing but C's freestanding headers.
#include "console/cell_console.h"
#include "console/console_services.h"
#include "console/key.h"
#include "console/key_table.h"
#include "display/display.h"
#include "document/document_image.h"
#include "document/image_damage.h"
#include "document/markup.h"
#include "document/unicode.h"
#include "output/dos_services.h"
#include "output/print_command.h"
#include "prompts/field_editor.h"
#include "prompts/goto_line.h"
#include "prompts/input_field.h"
#include "prompts/search.h"
#include "viewer/loop.h"
#include "viewer/navigation.h"
#include "viewer/view_state.h"
#include "viewer/viewer.h"

namespace {

// The key table is evaluated at compile time here too.
static_assert(docview::key_for_char('t').scan == 0x14);
static_assert(docview::is_known_key(docview::key_row(0x3B)->alt));

struct CheckConsole : docview::CellConsole {
  docview::Key read_key() { return docview::kInputClosedKey; }
};

struct CheckFiles {
  void write_message(const char*) {}
  int16_t create(const char*) { return -1; }
  int16_t open_read_write(const char*) { return -1; }
  void write(int16_t, const uint8_t*, uint16_t) {}
  void close(int16_t) {}
};

uint8_t image[docview::kImageSize];
CheckConsole console;
CheckFiles files;

}  // namespace

docview::Exit check_core() {
  docview::Viewer<CheckConsole, CheckFiles> viewer(
      console, files, docview::DocumentImage{image});
  return docview::run_viewer(viewer);
}

// A UTF-8 document's reading, with its generated tables.
uint32_t check_unicode() {
  docview::DocumentImage doc{image};
  docview::unicode::Cluster cluster =
      docview::unicode::read_cluster(doc, docview::kTextAddress);
  return cluster.length + docview::unicode::simple_fold(cluster.first) +
         docview::unicode::simple_upper(cluster.first);
}
