// SPDX-License-Identifier: MIT
// The viewer's command line: --help and --version, in the program's own
// name, and a one-line answer to anything else. A bound program is a copy
// of docview under another name, so it speaks as that name.
#pragma once

#include <cstdint>
#include <string>

namespace docview {

struct ViewerArgs {
  int status = -1;               // the exit status, or -1: show the document
  bool alternate_screen = true;  // false: --no-alternate
  std::string out;               // for standard output
  std::string err;               // for standard error
};

// `image` is the bound 64 KB document image; its title row names the
// document in --help. `utf8` says whether the title may be shown in UTF-8.
ViewerArgs viewer_arguments(int argc,
                            const char* const* argv,
                            const uint8_t* image,
                            bool utf8);

// The hook main() calls first: prints what viewer_arguments says and
// returns its status, or -1 when the viewer is to run.
int handle_viewer_arguments(int argc, char** argv, const uint8_t* image);

// The program's own name for its messages, once the hook has run.
const char* viewer_name();

// Whether the viewer may draw on the terminal's alternate screen: not
// after --no-alternate, nor with DOCVIEW_NO_ALTERNATE set to anything.
bool viewer_alternate_screen();

}  // namespace docview
