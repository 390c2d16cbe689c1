// SPDX-License-Identifier: MIT
// The terminal's colours for the PC attributes: which attributes look the
// same (a blank shows only its background), and the SGR bytes that bring
// the pen from one attribute to another, several joined in one sequence.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/terminal/frame_bytes.h"
#include "platform/terminal/screen_cells.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_render.h"

namespace docview::writer {

class ColourPen {
 public:
  explicit ColourPen(const TermCaps& caps);

  int colours() const { return colours_; }
  // The first attribute of those that look the same.
  std::uint8_t canonical(std::uint8_t attr) const { return canonical_[attr]; }
  // What a blank of this attribute shows (the look in use).
  std::int16_t look(std::uint8_t attr) const { return look_[attr]; }
  // Blanks compared by their background (true), or for the last frame
  // before the shell's prompt by their attribute, so that they are left in
  // their own colours; whether that changed.
  bool use_blank_looks(bool blank_looks) {
    const std::int16_t* looks =
        blank_looks ? blank_look_.data() : own_look_.data();
    bool changed = looks != look_;
    look_ = looks;
    return changed;
  }

  // Called for every cell a frame weighs or draws.
  [[gnu::always_inline]] bool same(const Shown& s, const Shown& t) const {
    if (s.state == kDefault) {
      // Only a terminal without colours shows its own colours as ours.
      return t.glyph == kBlank && default_blank_[t.attr];
    }
    if (s.state != kKnown || s.glyph != t.glyph) {
      return false;
    }
    // Of a blank only its background shows.
    return s.attr == t.attr ||
           (t.glyph == kBlank && look_[s.attr] == look_[t.attr]);
  }

  // same() for a wanted cell that holds a character (no blank) and is
  // known, as every wanted cell is: then only the very same cell shows it.
  [[gnu::always_inline]] static bool same_character(const Shown& s,
                                                    const Shown& t) {
    return std::memcmp(&s, &t, sizeof(Shown)) == 0;
  }

  void set_style(Pen& pen, std::uint8_t attr, ByteSink& out) const {
    attr = canonical_[attr];
    if (!pen.style_known || pen.attr != attr) {
      change_style(pen, attr, out);
    }
  }

  // What an erase or scroll leaves in the pen's colours.
  Shown erased(const Pen& pen) const;
  // Whether an erase to the end of a line draws blanks of this attribute.
  bool erase_draws(std::uint8_t attr) const;
  // The colours an erase or scroll fills with: `fill` where the terminal
  // erases in the current colours, else plain.
  void prepare_erase(Pen& pen, std::uint8_t fill, ByteSink& out) const;
  // The colours to erase the cells from..to in: the background most of
  // their blanks show, so that they need nothing more.
  std::uint8_t erase_attr(const Shown* from, const Shown* to) const;

 private:
  // An attribute string split into the bytes that are no SGR sequence and
  // the SGR parameters, so that several join into one sequence.
  struct SgrPiece {
    std::string raw;
    std::string params;  // "" when it holds no SGR sequence
  };
  const SgrPiece& colour(bool background, int colour) const;
  void change_style(Pen& pen, std::uint8_t attr, ByteSink& out) const;
  int visible_bg(const TermStyle& s) const;

  const TermCaps& caps_;
  int colours_ = 0;
  std::array<TermStyle, 256> styles_{};
  std::array<std::uint8_t, 256> canonical_{};
  // A blank of this attribute shows as a known cell: bce or not, one that
  // also looks like the terminal's own blank.
  std::array<bool, 256> default_blank_{};
  // What a blank of each attribute shows: its background (visible_bg), or
  // for the last frame the attribute itself; look_ is the one in use.
  std::array<std::int16_t, 256> blank_look_{};
  std::array<std::int16_t, 256> own_look_{};
  const std::int16_t* look_ = blank_look_.data();
  SgrPiece sgr0_, bold_, reverse_;
  // Colours as the first frame that uses them asks: formatting them all at
  // start-up would cost more than the rest of it.
  mutable std::array<SgrPiece, 32> colours_of_;
  mutable std::array<bool, 32> colour_known_{};
};

}  // namespace docview::writer
