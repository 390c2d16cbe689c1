// SPDX-License-Identifier: MIT
// What a valid document image is. The viewer reads the image without
// checking anything, so whatever builds one must meet every rule below; the
// builder's tests, the fuzzers and docbind hold images to it.
//
// The image is 65536 bytes, indexed by 16-bit address, holding:
//   - the marker kImageMagic at address 0, where bound copies find it;
//   - zero view state words (0x0CE9-0x0CEE), any title row bytes;
//   - text_length, entry_count and line_table_address at 0x0CEF-0x0CF4;
//   - the text at 0x0CF5: at least one line, every line ending in CR LF;
//   - the line table directly after the text: entry 0 is 0x0CF5, entry i
//     the address just after the i-th CR LF, so entry_count is the number of
//     CR LF pairs + 1 and the last entry (the end sentinel) is
//     0x0CF5 + text_length; entry_count fits a signed 16-bit value;
//   - the table's end at or below kImageLimit (the stack lives above);
//   - zero in every other byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace docview {

// Empty when `image` is valid; otherwise the first rule it breaks, with
// the address and the values involved.
std::string image_problem(const uint8_t* image, size_t size);
std::string image_problem(const std::vector<uint8_t>& image);

}  // namespace docview
