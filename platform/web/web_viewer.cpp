// SPDX-License-Identifier: MIT
// The viewer as a WebAssembly module for the web page. The page copies a
// document image to where `image` says, calls `open`, then `run` and shows
// `cells` whenever the module waits for a key; the loop's blocking key read is
// made resumable after compiling (wasm-opt --asyncify), so the core runs
// unchanged.
#include <stdint.h>

#include "document/document_image.h"
#include "document/image_damage.h"
#include "output/dos_services.h"
#include "platform/web/browser_key.h"
#include "platform/web/web_services.h"
#include "viewer/loop.h"
#include "viewer/viewer.h"

#define DOCVIEW_WEB_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

using WebDos = docview::DosOnConsole<docview::WebFiles, docview::WebConsole>;

uint8_t image[docview::kImageSize];
docview::WebConsole console;
docview::WebFiles files;
WebDos dos{files, console};
docview::Viewer<docview::WebConsole, WebDos> viewer(console,
                                                    dos,
                                                    docview::DocumentImage{
                                                        image});

// Where the page put the image, and its size.
uint8_t* placed = image;
uint32_t placed_size = sizeof image;

// Where a suspended run keeps its call stack; the page hands it to the
// suspending and resuming calls.
alignas(8) uint8_t suspended_stack[4096];

}  // namespace

// Where the page puts an image of `size` bytes: the 64 KB array, or for a
// wide image as many fresh pages of memory as it takes (null if the
// browser gives none).
DOCVIEW_WEB_EXPORT(image) uint8_t* web_image(uint32_t size) {
  placed_size = size;
  if (size <= sizeof image) {
    return image;
  }
  constexpr uint32_t kPage = 65536;
  const auto first = __builtin_wasm_memory_grow(0, (size + kPage - 1) / kPage);
  if (first == static_cast<decltype(first)>(-1)) {
    return nullptr;
  }
  placed = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(first) * kPage);
  return placed;
}

// The image in place: read in the form its marker names. A wide image
// that does not hold together is refused: what is wrong with it, or null.
DOCVIEW_WEB_EXPORT(open) const char* web_open() {
  const docview::DocumentImage doc = docview::image_at(placed);
  if (doc.wide) {
    if (const char* damage = docview::wide_image_damage(placed, placed_size)) {
      return damage;
    }
  }
  viewer.doc = doc;
  return nullptr;
}

// The viewer from start-up to Esc: 0 once it has quit.
DOCVIEW_WEB_EXPORT(run) int32_t web_run() {
  return static_cast<int32_t>(docview::run_viewer(viewer));
}

// 1 when the document's text is UTF-8: its cells then hold code points
// and clusters, a cluster by its address in the image.
DOCVIEW_WEB_EXPORT(utf8) uint32_t web_utf8() {
  return viewer.doc.utf8 ? 1 : 0;
}

// The 80x25 cells, 8 bytes each (console/cell_console.h), row by row.
DOCVIEW_WEB_EXPORT(cells) const docview::Cell* web_cells() {
  return console.cells();
}

DOCVIEW_WEB_EXPORT(cursor) uint32_t web_cursor() {
  docview::CursorPos at = console.get_cursor();
  return static_cast<uint32_t>(at.row << 8 | at.column);
}

DOCVIEW_WEB_EXPORT(suspended_stack) uint8_t* web_suspended_stack() {
  return suspended_stack;
}
DOCVIEW_WEB_EXPORT(suspended_stack_size) uint32_t web_suspended_stack_size() {
  return sizeof suspended_stack;
}

// 1 when the viewer, where it stands, acts on the key given as
// scan << 8 | character; the page leaves the other keys to the browser.
DOCVIEW_WEB_EXPORT(uses) uint32_t web_uses(uint32_t key) {
  docview::Key k{static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key)};
  return console.key_use().viewer_uses(k) ? 1 : 0;
}

DOCVIEW_WEB_EXPORT(prompt_open) uint32_t web_prompt_open() {
  return console.key_use().prompt_open() ? 1 : 0;
}

// A keydown: bit 0 Shift, 1 Ctrl, 2 Alt, 3 the keypad; `typed` is the
// character in code page 437 or -1. Returns 1 << 16 | scan << 8 | character,
// or 0 when the viewer has no key for it.
DOCVIEW_WEB_EXPORT(key)
uint32_t web_key(uint32_t scan, uint32_t flags, int32_t typed) {
  docview::BrowserKey event{
      static_cast<uint8_t>(scan),
      docview::Modifiers{(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0},
      (flags & 8) != 0, static_cast<int16_t>(typed)};
  docview::Key key = docview::browser_key(event);
  if (key == docview::kNoKey) {
    return 0;
  }
  return 1u << 16 | static_cast<uint32_t>(key.scan) << 8 | key.ch;
}
