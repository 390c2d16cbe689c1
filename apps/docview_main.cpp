// docview: shows the bound document on the terminal until Esc.
// Exit status: 0 after Esc, 1 when the input ended first, 2 when the
// terminal could not be used or the arguments were wrong.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "apps/viewer_args.h"
#include "document/document_image.h"
#include "output/dos_services.h"
#include "platform/dos_files.h"
#include "platform/printer.h"
#include "platform/terminal_console.h"
#include "viewer/loop.h"
#include "viewer/viewer.h"

// The bound document, defined by the build in a unit of its own.
extern const std::uint8_t docview_bound_image[65536];

int main(int argc, char** argv) {
  if (int status =
          docview::handle_viewer_arguments(argc, argv, docview_bound_image);
      status >= 0) {
    return status;
  }
  try {
    docview::DocumentImage doc{docview_bound_image};
    docview::DosFiles files(docview::job_title(
        docview_bound_image + docview::kTitleRowAddress, docview::kTitleWidth));
    docview::TerminalConsole console;
    if (!console.ok()) {
      std::fprintf(stderr, "%s: %s\n", docview::viewer_name(),
                   console.error().c_str());
      return 2;
    }
    docview::DosOnConsole<docview::DosFiles, docview::TerminalConsole> dos{
        files, console};
    docview::Viewer<docview::TerminalConsole, decltype(dos)> viewer(console,
                                                                    dos, doc);
    if (docview::run_viewer(viewer) == docview::Exit::quit) {
      console.finish();
      return 0;
    }
    return 1;
  } catch (const std::exception& e) {
    // The console's destructor has given the terminal back by now.
    std::fprintf(stderr, "%s: %s\n", docview::viewer_name(), e.what());
    return 2;
  }
}
