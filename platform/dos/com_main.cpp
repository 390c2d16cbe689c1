// SPDX-License-Identifier: MIT
// The viewer as a DOS program: the core over the BIOS console and the DOS
// services, with its document and its ViewState at the addresses the image
// defines.
#include <stdint.h>

#include "document/document_image.h"
#include "platform/dos/bios_console.h"
#include "platform/dos/int21_services.h"
#include "viewer/loop.h"
#include "viewer/view_state.h"
#include "viewer/viewer.h"

// Both are symbols the linker script sets. The segment's first byte is
// address 0, so the document is read through an array the compiler knows
// only as an object at an address the link decides: never a null pointer
// it could reason about.
extern "C" const uint8_t docview_segment[];
extern "C" docview::ViewState dos_view_state;  // 0x0CE9, zero in the image

namespace {

using DosViewer = docview::Viewer<docview::dos::BiosConsole,
                                  docview::dos::Int21Services,
                                  docview::ViewStateAt<dos_view_state>>;

docview::dos::BiosConsole console;
docview::dos::Int21Services services;
// Static, like all of the viewer's state; constinit, as the start stub runs
// no constructors.
constinit DosViewer viewer(console,
                           services,
                           docview::DocumentImage{docview_segment});

}  // namespace

static_assert(sizeof(docview::ViewState) == 6);

extern "C" [[noreturn]] void dos_main() {
  docview::run_viewer(viewer);
  docview::dos::end_program();
}
