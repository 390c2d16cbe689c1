// SPDX-License-Identifier: MIT
#include "docbind/report.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "document/document_image.h"
#include "document/markup.h"
#include "text/cp437.h"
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

std::string where(size_t line, size_t column) {
  return "line " + std::to_string(line) + " column " + std::to_string(column);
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
                 " bytes this reads as colour code " + hex_byte(code.second)});
        return;
      }
    }
    for (const auto& code : whole) {
      size_t at = code.first - begin;
      if (at < shift && shift < at + 3) {
        report.remarks.push_back(
            {line, at + 1,
             "with the view shifted " + std::to_string(shift) +
                 " bytes this colour code is cut and its last bytes show as "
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
             " bytes) draws this line only up to here, so its last " +
             std::to_string(end - shown) + " bytes never show"});
  }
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
             p + 2 >= end
                 ? shown +
                       " at the line end drops the tilde (not a colour code)"
                 : shown + glyph(t[p + 2]) +
                       " drops the tilde (not a colour code); write ~~ for "
                       "a tilde"});
        break;
      }
      case Markup::cell:
        ++cells;
        break;
    }
    p += item.length;
  }
}

}  // namespace

CheckReport check_document(const Bytes& t, uint32_t limit) {
  CheckReport report;
  const std::vector<size_t> starts = line_starts(t);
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
                 "seeks 0)"});
      }
    }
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

std::string format_report(const CheckReport& r) {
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
  for (const Remark& m : r.remarks) {
    out += "warning: " + where(m.line, m.column) + ": " + m.text + "\n";
  }
  return out;
}

std::string format_changes(const std::string& name,
                           const std::vector<Change>& changes) {
  std::string out;
  for (const Change& c : changes) {
    out += place_prefix(name, c.place) + "note: " + change_message(c) + "\n";
  }
  return out;
}

}  // namespace docview
