// docview: shows the built-in manual on the terminal until Esc.
// Exit status: 0 after Esc, 1 when the input ended first, 2 when the
// terminal could not be used.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "document/document_image.h"
#include "output/dos_services.h"
#include "platform/dos_files.h"
#include "platform/printer.h"
#include "platform/terminal_console.h"
#include "viewer/loop.h"
#include "viewer/viewer.h"

// The bound document, defined by the build in a unit of its own.
extern const std::uint8_t docview_bound_image[65536];

namespace {

int usage(const char* argument) {
  if (std::strcmp(argument, "--version") == 0) {
    std::printf("docview 1.0.0\n");
    return 0;
  }
  std::printf(
      "usage: docview\n"
      "Shows its built-in manual on the terminal. Keys: arrows, PgUp, PgDn,\n"
      "Home, End; F to find, C to continue, N for a line number, T to print,\n"
      "F1-F10 for sections; Esc to quit.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Other arguments are ignored: the viewer reads no file.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 ||
        std::strcmp(argv[i], "--version") == 0) {
      return usage(argv[i]);
    }
  }
  try {
    docview::DocumentImage doc{docview_bound_image};
    docview::DosFiles files(docview::job_title(
        docview_bound_image + docview::kTitleRowAddress, docview::kTitleWidth));
    docview::TerminalConsole console;
    if (!console.ok()) {
      std::fprintf(stderr, "docview: %s\n", console.error().c_str());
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
    std::fprintf(stderr, "docview: %s\n", e.what());
    return 2;
  }
}
