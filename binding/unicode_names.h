// SPDX-License-Identifier: MIT
// Unicode character names, for messages that say which character is meant
// without writing the character itself to the terminal.
#pragma once

#include <string>

namespace docview {

// The character's name ("EN DASH"); for a control its Unicode 1.0 name
// ("BELL"); empty for an unassigned or private use code point.
std::string unicode_name(char32_t c);

// "U+2013 EN DASH", or "U+E000" when the character has no name.
std::string describe_character(char32_t c);

}  // namespace docview
