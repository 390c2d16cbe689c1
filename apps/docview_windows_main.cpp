// SPDX-License-Identifier: MIT
// docview for the Windows console: shows the bound document until Esc, or
// writes it as plain text where standard output is no console.
// Exit status: 0 after Esc or the plain text, 1 when the input ended first
// (or the text could not be written), 2 when the console could not be used
// or the arguments were wrong; Ctrl+C gives the console back and ends the
// program as Windows ends it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "apps/viewer_args.h"
#include "document/document_image.h"
#include "output/dos_services.h"
#include "platform/terminal/plain_text.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_files.h"
#include "text/cp437.h"
#include "viewer/loop.h"
#include "viewer/viewer.h"

// The bound document, defined by the build in a unit of its own.
extern const std::uint8_t docview_bound_image[65536];

namespace {

// The document as plain UTF-8 text on standard output; the C library
// writes each line end as CR LF, as Windows text files have them.
int write_plain(const docview::DocumentImage& doc) {
  std::array<std::string, 256> glyphs;
  for (size_t b = 0; b < glyphs.size(); ++b) {
    docview::append_utf8(glyphs[b], docview::kCp437Glyphs[b]);
  }
  glyphs[0].assign(1, ' ');
  std::string text = docview::plain_text(doc, glyphs);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fflush(stdout) != 0) {
    std::fprintf(stderr, "%s: cannot write the document\n",
                 docview::viewer_name());
    return 1;
  }
  return 0;
}

bool is_console(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// The program up to its exit status.
int run(int argc, char** argv) {
  if (int status =
          docview::handle_viewer_arguments(argc, argv, docview_bound_image);
      status >= 0) {
    return status;
  }
  docview::DocumentImage doc{docview_bound_image};
  if (!is_console(STD_OUTPUT_HANDLE)) {
    return write_plain(doc);  // docview > file, docview | findstr word
  }
  try {
    docview::WindowsFiles files(docview::title_row_text(
        docview_bound_image + docview::kTitleRowAddress, docview::kTitleWidth));
    docview::WindowsConsole console(docview::viewer_name());
    if (!console.ok()) {
      std::fprintf(stderr, "%s: %s\n", docview::viewer_name(),
                   console.error().c_str());
      return 2;
    }
    docview::DosOnConsole<docview::WindowsFiles, docview::WindowsConsole> dos{
        files, console};
    docview::Viewer<docview::WindowsConsole, decltype(dos)> viewer(console, dos,
                                                                   doc);
    if (docview::run_viewer(viewer) == docview::Exit::quit) {
      console.finish();
      return 0;
    }
    console.close();
    std::fprintf(stderr, "%s: the console's input has ended\n",
                 docview::viewer_name());
    return 1;
  } catch (const std::exception& e) {
    // The console's destructor has given the console back by now.
    std::fprintf(stderr, "%s: %s\n", docview::viewer_name(), e.what());
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int status = run(argc, argv);
  // A print worker still waiting on a spooler that does not answer may
  // hold the system loader's lock, which returning from main would wait
  // for; the console is given back by now, so the program ends at once.
  if (docview::worker_running()) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  }
  return status;
}
