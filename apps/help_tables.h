// SPDX-License-Identifier: MIT
// The viewer's keys and options, one row each: --help lists them, and
// docs/doc_tables.cpp writes them into docview(1) and the README, so the
// three cannot drift apart. A key or option is added here, once.
#pragma once

#include <string_view>

#include "viewer/navigation.h"

namespace docview {

struct KeyHelp {
  std::string_view keys;  // as a reader names them: "Up, Down"
  std::string_view does;  // at most 60 columns, for --help's one line
};

inline constexpr KeyHelp kKeyHelp[] = {
    {"Up, Down", "one line back or forward"},
    {"PgUp, PgDn", "22 lines; one line of the old page stays in view"},
    {"Home", "the start, unshifted, in the document's own colours"},
    {"End", "the last full page, unshifted"},
    {"Left, Right", "shift the view sideways by 20 " DOCVIEW_SIDE_STEP_UNIT
                    ", from 0 to 1020"},
    {"F", "find a text, ignoring the case of a to z; wraps around"},
    {"C", "find the next line holding the same text"},
    {"N", "go to a line by its number"},
    {"F1-F10", "jump to the next section marked for that key"},
    {"T", "save the document to a file, or print it (LPT1, LPT2)"},
    {"Esc", "quit; the last page stays on the screen"},
    {"Ctrl+C", "end at once, the terminal restored first"},
#ifndef _WIN32
    // A Windows console suspends no program.
    {"Ctrl+Z", "suspend until the shell's fg brings it back"},
#endif
};

struct ViewerOption {
  std::string_view names;  // "--help, -h"
  std::string_view value;  // the argument's name, or empty
  std::string_view does;
};

inline constexpr ViewerOption kViewerOptions[] = {
    {"--help, -h", "", "show the usage, the document's title and the keys"},
    {"--version", "", "show the name, the version and the licence"},
#ifndef _WIN32
    {"--no-alternate", "",
     "stay on the normal screen (or set DOCVIEW_NO_ALTERNATE=1)"},
#endif
};

#ifndef _WIN32
// The environment variables that change how the terminal is drawn.
struct ViewerVariable {
  std::string_view name;
  std::string_view does;
};

inline constexpr ViewerVariable kViewerEnvironment[] = {
    {"DOCVIEW_NO_ALTERNATE", "set (not empty): as --no-alternate"},
    {"DOCVIEW_NO_REP",
     "set (not empty): no runs sent as the terminal's repeat (rep)"},
};
#endif

}  // namespace docview
