// SPDX-License-Identifier: MIT
// The closest code page 437 text for a character that has no code page
// 437 form of its own: "-" for an en dash, "..." for an ellipsis.
#pragma once

#include <optional>
#include <string>

namespace docview {

// Code page 437 bytes standing for c, possibly none at all (a zero-width
// joiner is dropped); nullopt when nothing stands for it. The system's
// iconv transliteration is asked first, under the C.UTF-8 locale so that
// the answer does not depend on the user's; our own table answers where
// iconv knows nothing, and ICU's Any-Latin; Latin-ASCII where neither does
// (letters of other scripts).
std::optional<std::string> transliterate(char32_t c);

}  // namespace docview
