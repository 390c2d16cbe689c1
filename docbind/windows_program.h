// SPDX-License-Identifier: MIT
// docbind --exe: the Windows console viewer with a document bound in. The
// program keeps its image as the native viewer does, 65536 bytes found by
// their magic, so binding is the same patch in a copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docbind/program_file.h"

namespace docview {

// Empty when `program` is a Windows program that can take an image, else
// why not (docbind built without one, or not a Windows program).
std::string windows_program_error(const ViewerProgram& program);

// A copy of `program` with `image` in place of its own.
BoundProgram bind_windows_program(const ViewerProgram& program,
                                  const std::vector<uint8_t>& image);

// The line --check --exe adds: what its room left is measured against.
std::string windows_limit_note();

}  // namespace docview
