// SPDX-License-Identifier: MIT
// docview: shows the bound document on the terminal until Esc, or writes
// it as plain text where the output is no terminal that can show it.
// Exit status: 0 after Esc or the plain text, 1 when the input ended first
// (or the text could not be written), 2 when the terminal could not be
// used or the arguments were wrong; a fatal signal restores the terminal
// and ends the program by the same signal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "apps/viewer_args.h"
#include "document/document_image.h"
#include "output/dos_services.h"
#include "platform/host/bound_image.h"
#include "platform/host/host_files.h"
#include "platform/host/printer.h"
#include "platform/terminal/locale_charset.h"
#include "platform/terminal/plain_text.h"
#include "platform/terminal/terminal_console.h"
#include "platform/terminal/terminal_render.h"
#include "text/cp437.h"
#include "text/message_text.h"
#include "viewer/loop.h"
#include "viewer/viewer.h"

// The bound document, defined by the build in a unit of its own.
extern const std::uint8_t docview_bound_image[65536];

namespace {

// The document as plain text on standard output.
int write_plain(const docview::DocumentImage& doc) {
  std::string text = docview::plain_text(doc, docview::locale_glyphs());
  if (doc.utf8) {
    text = docview::utf8_in_locale(text);
  }
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fflush(stdout) != 0) {
    std::fprintf(stderr, "%s: cannot write the document: %s\n",
                 docview::viewer_name(), std::strerror(errno));
    return 1;
  }
  return 0;
}

// Standard input that holds text, a pipe or a file that is not empty, as
// from `echo hello | docview` or PAGER=docview: its reader may expect to
// see that text. A viewer that docbind --view runs (which sets
// DOCBIND_VIEW) shows that text already.
bool input_offered() {
  const char* viewing = std::getenv("DOCBIND_VIEW");
  if (viewing != nullptr && viewing[0] != '\0') {
    return false;
  }
  struct stat st{};
  if (fstat(STDIN_FILENO, &st) != 0) {
    return false;
  }
  // Some shells make their pipes of sockets.
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
         (S_ISREG(st.st_mode) && st.st_size > 0);
}

// The document's line table turned out to be damaged.
struct Damaged {};

// The terminal for a document whose line table is still being checked:
// the first screen, which reads only lines already checked, goes out at
// once, and before any key is read the whole check must have passed.
class CheckedConsole : public docview::TerminalConsole {
 public:
  CheckedConsole(const docview::TerminalOptions& options,
                 docview::TermCaps caps,
                 docview::BoundImage& bound)
      : TerminalConsole(options, std::move(caps)), bound_(&bound) {}

  docview::Key read_key() {
    if (bound_ != nullptr) {
      show();
      const bool sound = bound_->sound();
      bound_ = nullptr;
      if (!sound) {
        throw Damaged{};
      }
    }
    return TerminalConsole::read_key();
  }

 private:
  docview::BoundImage* bound_;
};

int damaged(const docview::BoundImage& bound) {
  std::fprintf(stderr, "%s: %s\n", docview::viewer_name(),
               bound.error().c_str());
  return 2;
}

// Shows the document on the terminal, or as plain text; the exit status.
// The line table is checked while the terminal is set up; the document is
// read only once the check has passed.
int show(docview::BoundImage& bound) {
  const docview::DocumentImage& doc = bound.document();
  if (isatty(STDOUT_FILENO) == 0) {
    // docview > file, docview | grep word
    return bound.sound() ? write_plain(doc) : damaged(bound);
  }
  try {
    docview::TermCaps caps = docview::TermCaps::load(nullptr);
    if (!caps.can_address()) {
      if (!bound.sound()) {
        return damaged(bound);
      }
      int status = write_plain(doc);
      std::fprintf(stderr,
                   "%s: the terminal (TERM=%s) cannot move its cursor, so "
                   "the document was written as plain text\n",
                   docview::viewer_name(),
                   docview::printable(caps.name()).c_str());
      return status;
    }
    docview::TerminalOptions options;
    options.program = docview::viewer_name();
    options.alternate_screen = docview::viewer_alternate_screen();
    if (isatty(STDIN_FILENO) == 0) {
      // Keys come from the terminal even when standard input is a pipe.
      options.in_fd = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (options.in_fd < 0) {
        std::fprintf(stderr, "%s: no terminal to read keys from: %s\n",
                     docview::viewer_name(), std::strerror(errno));
        return 2;
      }
    }
    docview::HostFiles files(docview::title_row_text(
        docview_bound_image + docview::kTitleRowAddress, docview::kTitleWidth));
    files.set_utf8_text(doc.utf8);
    CheckedConsole console(options, std::move(caps), bound);
    console.set_text(doc.bytes);
    if (!console.ok()) {
      std::fprintf(stderr, "%s: %s\n", docview::viewer_name(),
                   console.error().c_str());
      return 2;
    }
    docview::DosOnConsole<docview::HostFiles, CheckedConsole> dos{files,
                                                                  console};
    docview::Viewer<CheckedConsole, decltype(dos)> viewer(console, dos, doc);
    if (docview::run_viewer(viewer) == docview::Exit::quit) {
      console.finish();
      return 0;
    }
    console.close();
    std::fprintf(stderr, "%s: the terminal's input has ended\n",
                 docview::viewer_name());
    return 1;
  } catch (const Damaged&) {
    // The terminal is given back, the first screen left on it.
    return damaged(bound);
  } catch (const std::exception& e) {
    // The console's destructor has given the terminal back by now.
    std::fprintf(stderr, "%s: %s\n", docview::viewer_name(), e.what());
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (int status =
          docview::handle_viewer_arguments(argc, argv, docview_bound_image);
      status >= 0) {
    return status;
  }
  // Only the character set matters to the viewer: the other categories
  // would load locale data it never reads.
  docview::take_locale();
  docview::BoundImage bound(docview_bound_image);
  if (!bound.ok()) {
    return damaged(bound);
  }
  bool offered = input_offered();
  int status = show(bound);
  if (offered && status != 2) {
    // Once the terminal is back: a word on what was shown instead.
    const char* name = docview::viewer_name();
    std::fprintf(stderr,
                 "%s: %s shows only its own bound document and did not read "
                 "standard input; to view text, pipe it to docbind --view -, "
                 "or bind it: docbind - -o NAME\n",
                 name, name);
  }
  return status;
}
