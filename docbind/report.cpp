// SPDX-License-Identifier: MIT
#include "docbind/report.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "document/document_image.h"
#include "document/markup.h"
#include "text/cp437.h"
#include "text/message_text.h"
#include "viewer/navigation.h"

namespace docview {
namespace {

std::string hex_byte(uint8_t b) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%02X", b);
  return buffer;
}

// A byte as the glyph the viewer shows for it; CR and LF too, so that no
// control reaches the terminal that shows the report.
std::string glyph(uint8_t b) {
  std::string out;
  append_utf8(out, kCp437Glyphs[b]);
  return out;
}

// Where the renderer reads a line shifted by `offset` bytes from, or `end`
// when a line end lies among the skipped bytes: the row then stays empty.
size_t shifted_start(const Bytes& t, size_t begin, size_t end, size_t offset) {
  for (size_t q = begin; q < begin + offset; ++q) {
    if (q >= end || t[q] == kCR || t[q] == kLF) {
      return end;
    }
  }
  return begin + offset;
}

// Where the renderer stops drawing a line shifted by `offset` bytes: after
// 80 cells, or at a line end (then `end`).
size_t drawn_end(const Bytes& t, size_t begin, size_t end, size_t offset) {
  size_t p = shifted_start(t, begin, end, offset);
  for (int cells = 0; cells < 80;) {
    if (p >= end) {
      return end;
    }
    MarkupItem item = read_markup(t, p);
    if (item.kind == Markup::line_end) {
      return end;
    }
    p += item.length;
    cells += item.kind == Markup::cell;
  }
  return p;
}

// Where the colour codes of a line stand, read from byte `offset` on as a
// page shifted that far draws it: up to `cells` cells, or the whole line.
std::vector<std::pair<size_t, uint8_t>> colour_codes(const Bytes& t,
                                                     size_t begin,
                                                     size_t end,
                                                     size_t offset,
                                                     size_t cells) {
  std::vector<std::pair<size_t, uint8_t>> codes;
  size_t p = shifted_start(t, begin, end, offset);
  for (size_t drawn = 0; p < end && drawn < cells;) {
    MarkupItem item = read_markup(t, p);
    if (item.kind == Markup::line_end) {
      break;
    }
    if (item.kind == Markup::colour) {
      codes.emplace_back(p, item.value);
    }
    drawn += item.kind == Markup::cell;
    p += item.length;
  }
  return codes;
}

// The sideways shifts skip bytes without reading them, so a shift can cut
// a colour code (its last bytes then show as text) or start the reading
// inside other markup, where text can read as a colour code.
void remark_shifts(const Bytes& t,
                   size_t begin,
                   size_t end,
                   size_t line,
                   CheckReport& report) {
  const auto whole = colour_codes(t, begin, end, 0, end - begin);
  auto in_whole = [&](const std::pair<size_t, uint8_t>& code) {
    for (const auto& c : whole) {
      if (c == code) {
        return true;
      }
    }
    return false;
  };
  const size_t longest = std::min(end - begin, size_t{kMaxSideOffset});
  for (size_t shift = kSideStep; shift <= longest; shift += kSideStep) {
    for (const auto& code : colour_codes(t, begin, end, shift, 80)) {
      if (!in_whole(code)) {
        report.remarks.push_back(
            {line, code.first - begin + 1,
             "with the view shifted " + std::to_string(shift) +
                 " " DOCVIEW_SIDE_STEP_UNIT " this reads as colour code " +
                 hex_byte(code.second)});
        return;
      }
    }
    for (const auto& code : whole) {
      size_t at = code.first - begin;
      if (at < shift && shift < at + 3) {
        report.remarks.push_back(
            {line, at + 1,
             "with the view shifted " + std::to_string(shift) +
                 " " DOCVIEW_SIDE_STEP_UNIT
                 " this colour code is cut and its last bytes show as "
                 "text"});
        return;
      }
    }
  }
}

// The anchors of one line as the function keys seek them.
void find_anchors(const Bytes& t,
                  size_t begin,
                  size_t line,
                  std::vector<AnchorFound>& out) {
  for (size_t p = begin;; ++p) {
    AnchorMarker marker = next_anchor(t, p);
    if (!marker.found) {
      return;
    }
    out.push_back({marker.character, line, p - begin + 1});
    p += 1;  // the search goes on at the anchor character
  }
}

void remark_long_line(const Bytes& t,
                      size_t begin,
                      size_t end,
                      size_t line,
                      CheckReport& report) {
  size_t shown = drawn_end(t, begin, end, kMaxSideOffset);
  if (shown < end) {
    report.remarks.push_back(
        {line, shown - begin + 1,
         "the widest sideways shift (" + std::to_string(kMaxSideOffset) +
             " " DOCVIEW_SIDE_STEP_UNIT
             ") draws this line only up to here, so its last " +
             std::to_string(end - shown) +
             " " DOCVIEW_SIDE_STEP_UNIT " never show"});
  }
}

// Added to every remark on markup that plain text holds by accident.
constexpr const char* kLiteralHint =
    "; if the text is plain, bind it with --literal to keep every tilde";

bool is_ascii_alnum(uint8_t b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
         (b >= 'a' && b <= 'z');
}

// A colour code standing in prose as a number or a hex word does: after a
// space or an opening mark (never glued to a word or other markup), its
// two digits the start of a word of hex digits only ("~20 ms",
// "~deadbeef"). Two digits and then a line end, other markup or a
// character beyond ASCII (a box) are how markup is written, and pass.
bool colour_in_prose(const Bytes& t, size_t begin, size_t p, size_t end) {
  if (p > begin) {
    uint8_t before = t[p - 1];
    if (before >= 0x80 || is_ascii_alnum(before) || before == kTilde) {
      return false;
    }
  }
  size_t q = p + 1;
  while (q < end && is_ascii_alnum(t[q])) {
    if (!is_hex_digit(t[q])) {
      return false;
    }
    ++q;
  }
  if (q < end && t[q] == kTilde) {
    return false;  // more markup follows: "~1BF1~1F"
  }
  if (q - p - 1 > 2) {
    return true;
  }
  return q < end && t[q] < 0x80;
}

// "~~" opening a struck-out word as other markups write it: text right
// after it and a closing "~~" after text later on the line.
bool strikeout_pair(const Bytes& t, size_t p, size_t end) {
  if (p + 2 >= end || t[p + 2] == ' ' || t[p + 2] == kTilde) {
    return false;
  }
  if (p > 0 && t[p - 1] == kTilde) {
    return false;
  }
  for (size_t q = p + 3; q + 1 < end; ++q) {
    if (t[q] == kTilde && t[q + 1] == kTilde) {
      return t[q - 1] != ' ' && (q + 2 >= end || t[q + 2] != kTilde);
    }
  }
  return false;
}

// "yellow on blue", for a reader who did not mean a colour at all.
std::string colour_words(uint8_t attribute) {
  static const char* const kNames[16] = {
      "black",     "blue",          "green",       "cyan",
      "red",       "magenta",       "brown",       "light grey",
      "dark grey", "light blue",    "light green", "light cyan",
      "light red", "light magenta", "yellow",      "white"};
  return std::string(kNames[attribute & 0x0F]) + " on " +
         kNames[(attribute >> 4) & 0x07] +
         (attribute & 0x80 ? ", blinking," : "");
}

// The line renderer's reading of one line from its first byte, carried on
// past the 80th cell to see what lies there. `end` is the CR of the line's
// CR LF.
void render_line(const Bytes& t,
                 size_t begin,
                 size_t end,
                 size_t line,
                 CheckReport& report) {
  size_t cells = 0;
  size_t p = begin;
  while (p < end) {
    MarkupItem item = read_markup(t, p);
    size_t column = p - begin + 1;
    switch (item.kind) {
      case Markup::line_end:
        if (cells < 80) {
          report.remarks.push_back(
              {line, column,
               std::string("a lone ") + (item.value == kCR ? "CR" : "LF") +
                   " ends the drawn line here; the " +
                   std::to_string(end - p - 1) +
                   " bytes after it up to the CR LF never show"});
        }
        return;
      case Markup::anchor:
        if (p + 2 >= end) {
          // The renderer takes the CR for the anchor character; the LF
          // then ends the line, so the row shows nothing more.
          report.remarks.push_back(
              {line, column,
               "~# at the line end has no anchor character, so no function "
               "key finds it"});
          return;
        }
        break;
      case Markup::colour:
        report.colours.push_back({item.value, line, column, cells >= 80});
        if (colour_in_prose(t, begin, p, end)) {
          report.remarks.push_back(
              {line, column,
               "~" + glyph(t[p + 1]) + glyph(t[p + 2]) +
                   " reads as a colour code: " + colour_words(item.value) +
                   " from here on" + kLiteralHint,
               true});
        }
        if (cells >= 80) {
          report.remarks.push_back(
              {line, column,
               "colour code " + hex_byte(item.value) +
                   " lies beyond the 80th cell and has no effect here "
                   "(only when the view is shifted right)"});
        }
        break;
      case Markup::dropped_tilde: {
        // Appended, not "~" + ...: GCC 12 at -O3 warns falsely on that form.
        std::string shown(1, '~');
        shown += glyph(item.value);
        report.remarks.push_back(
            {line, column,
             (p + 2 >= end
                  ? shown +
                        " at the line end drops the tilde (not a colour code)"
                  : shown + glyph(t[p + 2]) +
                        " drops the tilde (not a colour code); write ~~ for "
                        "a tilde") +
                 kLiteralHint,
             true});
        break;
      }
      case Markup::cell:
        if (item.length == 2 && strikeout_pair(t, p, end)) {
          report.remarks.push_back(
              {line, column,
               "~~ shows as one tilde, so ~~text~~ reads as ~text~" +
                   std::string(kLiteralHint),
               true});
        }
        ++cells;
        break;
    }
    p += item.length;
  }
}

}  // namespace

CheckReport check_document(const Bytes& t, uint32_t limit, bool literal) {
  CheckReport report;
  report.starts = line_starts(t);
  const std::vector<size_t>& starts = report.starts;
  report.stats = measure_lines(t, starts, limit);
  if (LeadingColour leading = leading_colour(t, size_t{0}); leading.present) {
    report.leading_colour = leading.attribute;
  }
  for (size_t n = 0; n + 1 < starts.size(); ++n) {
    const size_t begin = starts[n];
    const size_t end = starts[n + 1] - 2;  // the CR of the line's CR LF
    const size_t line = n + 1;
    size_t first_anchor = report.anchors.size();
    find_anchors(t, begin, line, report.anchors);
    render_line(t, begin, end, line, report);
    remark_long_line(t, begin, end, line, report);
    remark_shifts(t, begin, end, line, report);
    for (size_t a = first_anchor; a < report.anchors.size(); ++a) {
      const AnchorFound& found = report.anchors[a];
      if (function_key_for(found.character).empty()) {
        report.remarks.push_back(
            {found.line, found.column,
             "anchor " + glyph(found.character) +
                 " is sought by no function key (F1-F9 seek 1-9, F10 "
                 "seeks 0), and its three bytes never show" +
                 kLiteralHint,
             true});
      }
    }
  }
  // Every tilde of a literal text was doubled; a text that opens with a
  // colour code is written in the markup. Neither holds any by accident.
  if (literal || report.leading_colour) {
    std::erase_if(report.remarks, [](const Remark& r) { return r.accidental; });
  }
  return report;
}

std::string function_key_for(uint8_t c) {
  uint8_t key = function_key_for_anchor(c);
  if (key == 0) {
    return "";
  }
  // Appended, not "F" + ...: GCC 12 at -O3 warns falsely on that form.
  std::string name = "F";
  name += std::to_string(key);
  return name;
}

TextPlace input_place(const CheckReport& r,
                      const std::vector<TextPlace>& places,
                      size_t line,
                      size_t column) {
  size_t at = line >= 1 && line <= r.starts.size()
                  ? r.starts[line - 1] + column - 1
                  : places.size();
  if (at < places.size()) {
    return places[at];
  }
  return {static_cast<int>(line), static_cast<int>(column)};
}

std::string format_report(const CheckReport& r,
                          const std::vector<TextPlace>& places) {
  auto where = [&](size_t line, size_t column) {
    TextPlace at = input_place(r, places, line, column);
    return "line " + std::to_string(at.line) + " column " +
           std::to_string(at.column);
  };
  std::string out;
  out += "lines: " + std::to_string(r.stats.lines) + "\n";
  out += "bytes: " + std::to_string(r.stats.text_bytes) + "\n";
  out += "line table: " + std::to_string(r.stats.table_bytes) + " bytes\n";
  out += "room left: " + std::to_string(r.stats.room_left) + " bytes" +
         (r.stats.room_left < 0 ? " (over the limit)" : "") + "\n";
  out += r.leading_colour
             ? "leading colour: " + hex_byte(*r.leading_colour) + "\n"
             : std::string("leading colour: none (the viewer starts in 07)\n");
  for (const AnchorFound& a : r.anchors) {
    std::string key = function_key_for(a.character);
    out += "anchor " + glyph(a.character) + " at " + where(a.line, a.column) +
           (key.empty() ? " (no function key seeks it)" : " (" + key + ")") +
           "\n";
  }
  for (const ColourFound& c : r.colours) {
    out += "colour " + hex_byte(c.attribute) + " at " +
           where(c.line, c.column) + "\n";
  }
  return out;
}

std::vector<Diagnostic> remark_diagnostics(const CheckReport& r,
                                           const std::vector<TextPlace>& places,
                                           bool accidental_only) {
  std::vector<Diagnostic> out;
  for (const Remark& m : r.remarks) {
    if (m.accidental || !accidental_only) {
      out.push_back({input_place(r, places, m.line, m.column),
                     Severity::warning, m.text});
    }
  }
  // In the input's order, as a compiler gives them.
  std::stable_sort(
      out.begin(), out.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.place.line != b.place.line ? a.place.line < b.place.line
                                            : a.place.column < b.place.column;
      });
  return out;
}

std::vector<Diagnostic> conversion_diagnostics(const Converted& c) {
  std::vector<Diagnostic> out;
  for (const Problem& p : c.problems) {
    out.push_back({p.place, Severity::error, problem_message(p)});
  }
  for (const Warning& w : c.warnings) {
    out.push_back({w.place, Severity::warning, w.text});
  }
  for (const Change& change : c.changes) {
    out.push_back({change.place, Severity::note, change_message(change)});
  }
  return out;
}

std::string format_diagnostics(const std::string& name,
                               const std::vector<Diagnostic>& diagnostics) {
  struct Kind {
    Severity severity;
    const char* word;
    const char* many;
  };
  static constexpr Kind kKinds[] = {{Severity::error, "error", "errors"},
                                    {Severity::warning, "warning", "warnings"},
                                    {Severity::note, "note", "notes"}};
  std::string out;
  for (const Kind& kind : kKinds) {
    size_t count = 0;
    for (const Diagnostic& d : diagnostics) {
      if (d.severity != kind.severity) {
        continue;
      }
      if (++count <= kDiagnosticsShown) {
        out += place_prefix(name, d.place) + kind.word + ": " + d.text + "\n";
      }
    }
    // Errors end in a summary of their own, which says why they matter.
    if (count > kDiagnosticsShown && kind.severity != Severity::error) {
      out += "docbind: " + printable(name) + ": " +
             plural(static_cast<long>(count), kind.word, kind.many) +
             ", the first " + std::to_string(kDiagnosticsShown) +
             " shown above\n";
    }
  }
  return out;
}

}  // namespace docview
