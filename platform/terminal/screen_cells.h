// SPDX-License-Identifier: MIT
// What the terminal writer knows of each terminal cell and of the
// terminal's pen (the cursor, the colours in force, the scroll region),
// shared by the pieces that draw.
#pragma once

#include <cstdint>

namespace docview::writer {

inline constexpr std::uint8_t kKnown = 0;
inline constexpr std::uint8_t kDefault =
    1;  // blank in the terminal's own colours
inline constexpr std::uint8_t kUnknown = 2;
inline constexpr std::uint8_t kBlank = 0x20;
// A freshly cleared PC screen's grey on black; not the title and status
// rows' kTitleStatusAttribute.
inline constexpr std::uint8_t kClearedAttribute = 0x07;

// A cell as the terminal shows it, or as it should.
struct Shown {
  std::uint16_t glyph;  // a GlyphTable number: a code page 437 byte's own
  std::uint8_t state;   // kKnown, kDefault or kUnknown
  std::uint8_t attr;
};

struct Pen {
  int row = -1;  // -1: not known
  int column = -1;
  bool style_known = false;
  std::uint8_t attr = 0;  // canonical; good when style_known
  int region_top = -1;    // -1: not known
  int region_bottom = -1;
  bool operator==(const Pen&) const = default;
};

// The terminal's size, and the part of it that holds cells: only the
// screen's rows and columns are ever drawn or kept.
struct ScreenSize {
  int lines = 0;
  int columns = 0;
  int rows = 0;
  int cols = 0;
};

}  // namespace docview::writer
