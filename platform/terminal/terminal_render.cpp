// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_render.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "console/console_services.h"
#include "console/pc_palette.h"
#include "platform/terminal/locale_charset.h"
#include "text/cp437.h"

namespace docview {

namespace {

// Perceived lightness of the 16 PC colours, from their usual palette.
int lightness(int pc) {
  // The weights add up to 1000, so the result is a thousand times the weighted mean of the
  // channels. It is only ever compared with another lightness, so nothing divides it back.
  const Rgb& c = kPcPalette[pc];
  return 299 * c.red + 587 * c.green + 114 * c.blue;
}

}  // namespace

ScreenLayout layout_for(int lines, int columns) {
  // One row short of the screen is still enough: the title row goes.
  constexpr int kFewestLines = kScreenRows - 1;
  // Width is tested first, so a tall but narrow terminal is too small as well; neither dimension
  // makes up for the other.
  if (columns < kScreenColumns || lines < kFewestLines) {
    return {ScreenFit::too_small, 0, 0};
  }
  if (lines == kFewestLines) {
    return {ScreenFit::without_title, 1, kFewestLines};
  }
  return {ScreenFit::whole, 0, kScreenRows};
}

namespace {

std::string& notice_name() {
  // Built on the first call, so the name is usable whatever order static objects are set up in.
  // The reference lets set_notice_name() replace it in place.
  static std::string name = "docview";
  return name;
}

}  // namespace

void set_notice_name(std::string name) {
  notice_name() = std::move(name);
}

std::string size_notice(int columns, int lines) {
  return notice_name() + " needs a terminal of " +
         std::to_string(kScreenColumns) + "x" +
         std::to_string(kScreenRows - 1) + " or more; this one is " +
         std::to_string(columns) + "x" + std::to_string(lines);
}

// The low four bits of `attr` are the foreground and the high four the background: 0x1F gives 15
// on 1. With 16 colours that foreground becomes entry 7 of the swap table plus 8.
TermStyle style_for(std::uint8_t attr, int colours) {
  int fg = attr & 0x0F;
  int bg = attr >> 4;
  if (colours >= 16) {
    // The high background bit is a bright background, never blink.
    return {static_cast<short>(kPcAnsiSwap[fg & 7] + (fg & 8)),
            static_cast<short>(kPcAnsiSwap[bg & 7] + (bg & 8)), false, false};
  }
  if (colours >= 8) {
    // Only the foreground's bright bit survives, as bold; a bright background falls back to its
    // plain colour.
    return {kPcAnsiSwap[fg & 7], kPcAnsiSwap[bg & 7], (fg & 8) != 0, false};
  }
  // Without colours, -1 stands for none and contrast has to carry the meaning: 0x70 is shown
  // reversed, 0x0F bold. Equal lightness counts as not reversed.
  bool reverse = lightness(bg) > lightness(fg);
  return {-1, -1, !reverse && (fg & 8) != 0, reverse};
}

std::array<std::string, 256> charset_glyphs(const char* codeset) {
  std::array<std::string, 256> glyphs;
  // Characters that fail to convert below keep this "?".
  glyphs.fill("?");
  iconv_t cd = iconv_open(codeset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // An unknown character set: ASCII is the safe guess.
    for (size_t b = 0x20; b < 0x7F; ++b) {
      glyphs[b] = std::string(1, static_cast<char>(b));
    }
    glyphs[0].assign(1, ' ');
    return glyphs;
  }
  for (size_t b = 0; b < 256; ++b) {
    std::string utf8;
    append_utf8(utf8, kCp437Glyphs[b]);
    char out[16];
    char* in_p = utf8.data();
    size_t in_left = utf8.size();
    char* out_p = out;
    size_t out_left = sizeof out;
    // Puts the converter back in its initial state, so a failed character cannot affect the next
    // one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    // Stateful character sets need their shift state closed.
    if (r != static_cast<size_t>(-1) &&
        iconv(cd, nullptr, nullptr, &out_p, &out_left) !=
            static_cast<size_t>(-1) &&
        in_left == 0 && out_p != out) {
      glyphs[b] = std::string(out, out_p);
    }
  }
  iconv_close(cd);
  return glyphs;
}

std::array<std::string, 256> locale_glyphs() {
  std::array<std::string, 256> glyphs;
  if (utf8_locale()) {
    for (size_t b = 0; b < 256; ++b) {
      append_utf8(glyphs[b], kCp437Glyphs[b]);
    }
  } else {
    glyphs = charset_glyphs(nl_langinfo(CODESET));
    for (std::string& g : glyphs) {
      std::mbstate_t state{};
      wchar_t decoded = 0;
      size_t n = std::mbrtowc(&decoded, g.data(), g.size(), &state);
      // A glyph must decode as exactly one character and fill one column, or the rest of its row
      // would shift. Decoding errors return huge values, which fail the size test too.
      if (n != g.size() || wcwidth(decoded) != 1) {
        g.assign(1, '?');
      }
    }
  }
  // Comes after the width check, which turns a NUL into "?".
  glyphs[0].assign(1, ' ');
  return glyphs;
}

std::string utf8_in_locale(const std::string& utf8) {
  if (utf8_locale()) {
    return utf8;
  }
  iconv_t cd = iconv_open(nl_langinfo(CODESET), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::string ascii = utf8;
    for (char& c : ascii) {
      c = static_cast<unsigned char>(c) < 0x80 ? c : '?';
    }
    return ascii;
  }
  std::string out;
  std::string in = utf8;
  char* in_p = in.data();
  size_t in_left = in.size();
  char buffer[4096];
  while (in_left > 0) {
    char* out_p = buffer;
    size_t out_left = sizeof buffer;
    size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    out.append(buffer, out_p);
    // E2BIG only means the buffer filled up; its bytes are already appended and the next pass
    // resumes at `in_p`.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // A character the set lacks (or a broken one): "?", and on.
      out += '?';
      // Drops the lead byte unconditionally, so the loop always advances, then its continuation
      // bytes (10xxxxxx): C3 A9 goes as one character.
      do {
        ++in_p;
        --in_left;
      } while (in_left > 0 &&
               (static_cast<unsigned char>(*in_p) & 0xC0) == 0x80);
    }
  }
  char* out_p = buffer;
  size_t out_left = sizeof buffer;
  // Without input, this writes whatever sequence returns a stateful character set to its initial
  // state.
  iconv(cd, nullptr, nullptr, &out_p, &out_left);
  out.append(buffer, out_p);
  iconv_close(cd);
  return out;
}

}  // namespace docview
