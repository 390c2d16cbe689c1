// Curses key codes as the keys of a US PC keyboard: scan code plus
// character. Characters go through the key table (console/key_table.h).
#pragma once

#include <cstdint>

#include "console/key.h"

namespace docview {

// A key code from the curses library (KEY_UP, KEY_F(1), ...). Codes with
// no PC key give {0, 0}, which the viewer ignores.
Key key_from_code(int code);

// A character as the terminal sent it. `erase` is the terminal's erase
// character, which acts as Backspace like DEL and BS do.
Key key_from_char(std::uint32_t c, std::uint32_t erase);

// Esc followed at once by c: Alt with that key, as the key table gives it
// ({0, 0} where the PC has no Alt form).
Key alt_key(std::uint32_t c);

}  // namespace docview
