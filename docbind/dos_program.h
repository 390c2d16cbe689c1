// SPDX-License-Identifier: MIT
// docbind's DOS half: the viewer's .COM program with a document bound in
// at the image's own addresses. The program is the stub and read-only data
// below the title row, the image from the title row to the end of the line
// table, then the code, which the stub moves up to where it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docbind/program_file.h"

namespace docview {

// What a docview .COM says about itself in its descriptor and header.
struct DosProgramInfo {
  std::string error;          // empty when the bytes are a docview .COM
  uint16_t code_address = 0;  // where the code runs; the document's limit
  uint16_t code_size = 0;     // bytes stored behind the line table
  uint16_t table_end = 0;     // where its own document ends
  bool ok() const { return error.empty(); }
};

DosProgramInfo read_dos_program(const ViewerProgram& program);

// A copy of `program` (any docview .COM: the empty one the build makes, or
// one already bound) with the title row, header, text and line table of
// `image`, which must have been built with the program's code address as
// its limit.
BoundProgram bind_dos_program(const ViewerProgram& program,
                              const std::vector<uint8_t>& image);

// The line --check --dos adds: what its room left is measured against.
std::string dos_limit_note(uint32_t code_address);

}  // namespace docview
