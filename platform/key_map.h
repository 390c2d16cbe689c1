// Terminal input as the keys of a US PC keyboard: scan code plus
// character. One table for everything the terminal console reads.
#pragma once

#include <cstdint>

#include "console/key.h"

namespace docview {

// A character as the terminal sent it. `erase` is the terminal's erase
// character, which acts as Backspace like DEL and BS do.
Key key_from_char(std::uint32_t c, std::uint32_t erase);

// Esc followed at once by c: Alt with that key. Letters give their scan
// code with no character; other keys have no Alt form here.
Key alt_key(std::uint32_t c);

}  // namespace docview
