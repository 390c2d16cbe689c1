// SPDX-License-Identifier: MIT
// parse_line_number over any text the line-number field can hold, against
// a second, plain reading of the rule:
//   up to three leading spaces are passed over (a fourth, or the end where
//   the first digit should be, is invalid); then digits, up to a space, the
//   end of the text or the field's fourth byte; any other byte there is
//   invalid; the value is those digits in decimal.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "prompts/goto_line.h"

namespace {

std::optional<int> read_rule(const std::string& field) {
  const size_t lead = field.find_first_not_of(' ');
  if (lead == std::string::npos || lead > 3 || field[lead] == '\0') {
    return std::nullopt;
  }
  const std::string digits = field.substr(
      lead, field.find_first_of(std::string(" \0", 2), lead) - lead);
  if (digits.empty() ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoi(digits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace docview;
  InputField field = make_field(4);
  if (size > field.capacity) {
    return -1;
  }
  // The field's bytes as the editor may leave them, the zero after its
  // capacity included; the rest of a short input stays zero.
  std::memcpy(field.text, data, size);
  const std::string text(reinterpret_cast<const char*>(field.text),
                         field.capacity);
  const std::optional<int> want = read_rule(text);
  const LineNumber got = parse_line_number(field);
  if (got.valid != want.has_value() || (got.valid && got.value != *want)) {
    std::string shown;
    for (char ch : text) {
      const auto c = static_cast<uint8_t>(ch);
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c))
                                     : std::string(hex);
    }
    fuzz::fail("'" + shown + "': parse_line_number gives " +
               (got.valid ? std::to_string(got.value) : "invalid") +
               ", the rule " + (want ? std::to_string(*want) : "invalid"));
  }
  return 0;
}
