// The 16 colours of a PC's colour text mode, in the usual palette, as
// {red, green, blue}: index 0-7 the normal colours, 8-15 their bright
// forms. Freestanding data, for the builds that draw cells themselves.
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

}  // namespace docview
