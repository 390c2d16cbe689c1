// SPDX-License-Identifier: MIT
// docbind --view: the program a bind would write, run at once in this
// terminal without a file anyone could find.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace docview {

// Set to "1" in the environment of the viewer --view runs, so that it
// knows its standard input was docbind's (the document, perhaps, read to
// its end) and not meant for it.
inline constexpr char kViewVariable[] = "DOCBIND_VIEW";

// Runs `program` in place of this process: from a memory file, or where
// such a file may not be run, from a private temporary file removed
// before it runs. Returns only on failure, with what went wrong.
std::string run_in_place(const std::vector<uint8_t>& program);

}  // namespace docview
