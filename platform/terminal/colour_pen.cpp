// SPDX-License-Identifier: MIT
#include "platform/terminal/colour_pen.h"

#include <cstddef>

namespace docview::writer {

namespace {

// Sets end, one past the 'm', only when it returns true. A sequence with other parameter
// characters or another final byte is not SGR and stays among the raw bytes.
bool is_sgr(const std::string& s, size_t at, size_t& end) {
  if (s.compare(at, 2, "\033[") != 0) {
    return false;
  }
  size_t i = at + 2;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
    ++i;
  }
  if (i < s.size() && s[i] == 'm') {
    end = i + 1;
    return true;
  }
  return false;
}

// "\e(B\e[m" is the bytes "\e(B" and the parameter "0".
template <class Piece>
Piece split_sgr(const std::string& s) {
  Piece piece;
  size_t i = 0;
  while (i < s.size()) {
    size_t end = 0;
    if (is_sgr(s, i, end)) {
      if (!piece.params.empty()) {
        piece.params += ';';
      }
      // The 3 counts Esc, '[' and 'm': "\033[1;31m" has 7 bytes, so n is 4 and the parameters are
      // "1;31". An empty list is written out as "0", because empty params mean that there was no
      // SGR sequence.
      size_t n = end - i - 3;
      piece.params += n == 0 ? std::string("0") : s.substr(i + 2, n);
      i = end;
    } else {
      piece.raw += s[i++];
    }
  }
  return piece;
}

}  // namespace

ColourPen::ColourPen(const TermCaps& caps)
    : caps_(caps), colours_(caps.colours()) {
  // The first attribute of each look stands for all that look the same.
  constexpr int kLooks = 17 * 17 * 4;
  std::array<int16_t, kLooks> first{};
  first.fill(-1);
  for (size_t a = 0; a < 256; ++a) {
    const TermStyle s = style_for(static_cast<uint8_t>(a), colours_);
    styles_[a] = s;
    // Packs the style into one index: fg and bg must be -1 to 15, which makes 17 values each, and
    // two flags make 4. For fg 7, bg 0 without flags it is (8 * 17 + 1) * 4 = 548. A style outside
    // that range would index past the table.
    auto look = static_cast<size_t>(((s.fg + 1) * 17 + (s.bg + 1)) * 4 +
                                    (s.bold ? 2 : 0) + (s.reverse ? 1 : 0));
    if (first[look] < 0) {
      first[look] = static_cast<int16_t>(a);
    }
    canonical_[a] = static_cast<uint8_t>(first[look]);
    blank_look_[a] = static_cast<int16_t>(visible_bg(s));
    own_look_[a] = static_cast<int16_t>(a);
    default_blank_[a] = visible_bg(s) == -2;
  }
  sgr0_ = split_sgr<SgrPiece>(caps_.attributes_off());
  bold_ = split_sgr<SgrPiece>(caps_.bold());
  reverse_ = split_sgr<SgrPiece>(caps_.reverse());
}

// Slots 0-15 hold foregrounds and 16-31 backgrounds, so background 4 is slot 20. The array never
// moves, so change_style can hold pointers to two pieces while the second is being filled in.
const ColourPen::SgrPiece& ColourPen::colour(bool background,
                                             int colour) const {
  size_t i = static_cast<size_t>((background ? 16 : 0) + (colour & 15));
  if (!colour_known_[i]) {
    colours_of_[i] = split_sgr<SgrPiece>(background ? caps_.background(colour)
                                                    : caps_.foreground(colour));
    colour_known_[i] = true;
  }
  return colours_of_[i];
}

// With colours, reverse swaps them, so the foreground is what a blank shows. The least result is
// -3, which erase_attr relies on for its offset.
int ColourPen::visible_bg(const TermStyle& s) const {
  if (s.fg < 0) {
    return s.reverse ? -3 : -2;  // -2 is the terminal's own background
  }
  return s.reverse ? s.fg : s.bg;
}

// The result counts as a known cell only if the terminal fills with the pen's background and the
// pen's style is known and has a colour; otherwise the cell has the terminal's own look.
Shown ColourPen::erased(const Pen& pen) const {
  if (caps_.back_colour_erase() && pen.style_known &&
      styles_[pen.attr].fg >= 0) {
    return {kBlank, kKnown, pen.attr};
  }
  return {kBlank, kDefault, 0};
}

bool ColourPen::erase_draws(uint8_t attr) const {
  if (caps_.erase_line().empty()) {
    return false;
  }
  if (colours_ > 0) {
    return caps_.back_colour_erase();
  }
  return default_blank_[attr];
}

void ColourPen::prepare_erase(Pen& pen, uint8_t fill, ByteSink& out) const {
  if (colours_ == 0) {
    // Terminals differ on whether erased cells keep bold or reverse.
    set_style(pen, kClearedAttribute, out);
  } else if (caps_.back_colour_erase() &&
             (!pen.style_known || look_[pen.attr] != look_[fill])) {
    // Erased cells take the background alone.
    set_style(pen, fill, out);
  }
}

void ColourPen::change_style(Pen& pen, uint8_t attr, ByteSink& out) const {
  const TermStyle& to = styles_[attr];
  const TermStyle* from = pen.style_known ? &styles_[pen.attr] : nullptr;
  // Bold and reverse are turned off only by the full reset, which also drops the colours, so after
  // it everything the new style needs is sent again. An unknown pen resets too, which keeps from
  // from being read while null.
  bool reset = from == nullptr || (from->bold && !to.bold) ||
               (from->reverse && !to.reverse);
  const SgrPiece* pieces[5];
  int n = 0;
  if (reset) {
    pieces[n++] = &sgr0_;
  }
  if (to.fg >= 0 && (reset || from->fg != to.fg)) {
    pieces[n++] = &colour(false, to.fg);
  }
  if (to.bg >= 0 && (reset || from->bg != to.bg)) {
    pieces[n++] = &colour(true, to.bg);
  }
  if (to.bold && (reset || !from->bold)) {
    pieces[n++] = &bold_;
  }
  if (to.reverse && (reset || !from->reverse)) {
    pieces[n++] = &reverse_;
  }
  // Other bytes in them (a character set choice, padding) keep their order
  // and go first; the SGR parameters join into one sequence.
  bool any = false;
  for (int i = 0; i < n; ++i) {
    out.add(pieces[i]->raw);
  }
  // The reset was put first because its 0 clears what precedes it. With the usual strings, going
  // from bold to plain 2 on 4 joins "0", "32" and "44" into "\033[0;32;44m".
  for (int i = 0; i < n; ++i) {
    if (!pieces[i]->params.empty()) {
      out.add(any ? ";" : "\033[", any ? 1 : 2);
      out.add(pieces[i]->params);
      any = true;
    }
  }
  if (any) {
    out.add('m');
  }
  pen.style_known = true;
  pen.attr = attr;
}

uint8_t ColourPen::erase_attr(const Shown* from, const Shown* to) const {
  if (colours_ == 0 || !caps_.back_colour_erase()) {
    return kClearedAttribute;
  }
  // The background most blanks show, so that they need nothing more.
  std::array<int, 32> blanks{};
  std::array<uint8_t, 32> attr{};
  for (const Shown* t = from; t != to; ++t) {
    if (t->glyph == kBlank) {
      // Adding 3 moves the looks -3 to 15 to 0 to 18, inside the 32 slots. This reads blank_look_,
      // not look_, so the count is by background even when blanks are being compared by attribute.
      auto look = static_cast<size_t>(blank_look_[t->attr] + 3);
      if (blanks[look]++ == 0) {
        attr[look] = t->attr;
      }
    }
  }
  size_t most = 0;
  for (size_t i = 1; i < blanks.size(); ++i) {
    // A tie keeps the lower slot. With no blanks at all, slot 0 stays chosen with a count of 0 and
    // the plain attribute is returned.
    if (blanks[i] > blanks[most]) {
      most = i;
    }
  }
  return blanks[most] > 0 ? attr[most] : kClearedAttribute;
}

}  // namespace docview::writer
