// SPDX-License-Identifier: MIT
// The 16 colours of a PC's colour text mode, in the usual palette, as
// {red, green, blue}: index 0-7 the normal colours, 8-15 their bright
// forms; and the PC's colour numbers in ANSI terms. Freestanding data,
// for the builds that draw cells themselves and for the terminal.
#pragma once

#include <stdint.h>

namespace docview {

struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

inline constexpr Rgb kPcPalette[16] = {
    {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
    {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
    {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

// A colour's number in the other order of the low three bits: the PC puts
// blue in bit 0 and red in bit 2, ANSI (ECMA-48) the other way round.
// Swapping the two bits is its own inverse, so the one table maps either
// way.
inline constexpr uint8_t kPcAnsiSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace docview
