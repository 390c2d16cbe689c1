// SPDX-License-Identifier: MIT
#include "binding/markdown_guide.h"

#include <algorithm>

namespace docview::markdown_render {
namespace {

constexpr const char* kGuideDot = " \u00B7";  // ·

// The guide's lines that fit one screen: the text rows but the one left
// for the blank line after it.
constexpr size_t kGuideRows = 22;

char anchor_for_key(int key) {
  return key == kKeys - 1 ? '0' : static_cast<char>('1' + key);
}

// Appended: GCC 12 at -O2 warns falsely on "F" + std::to_string(...).
std::string key_name(int key) {
  std::string name = "F";
  name += std::to_string(key + 1);
  return name;
}

// The keys of the sections in document order: contiguous runs, every key
// used before any takes a second section, so that no section is more than
// ceil(n / 10) presses from Home. A run may end one early or late to
// start at an upper-level heading, none growing past that bound plus one.
std::vector<int> spread_over_keys(const std::vector<Heading>& headings,
                                  const std::vector<size_t>& chosen,
                                  int upper) {
  size_t n = chosen.size();
  size_t keys = std::min<size_t>(n, kKeys);
  size_t most = (n + kKeys - 1) / kKeys + 1;
  std::vector<size_t> starts;  // where each run starts
  for (size_t k = 0; k < keys; ++k) {
    starts.push_back(k * n / keys);
  }
  auto leads = [&](size_t at) {
    return at < n && headings[chosen[at]].level == upper;
  };
  for (size_t k = 1; k < keys; ++k) {
    size_t at = starts[k];
    size_t end = k + 1 < keys ? starts[k + 1] : n;
    if (leads(at)) {
      continue;
    }
    if (at > starts[k - 1] + 1 && leads(at - 1) && end - (at - 1) <= most) {
      starts[k] = at - 1;
    } else if (at + 1 < end && leads(at + 1) &&
               (at + 1) - starts[k - 1] <= most) {
      starts[k] = at + 1;
    }
  }
  std::vector<int> key(n);
  for (size_t k = 0; k < keys; ++k) {
    size_t end = k + 1 < keys ? starts[k + 1] : n;
    for (size_t i = starts[k]; i < end; ++i) {
      key[i] = static_cast<int>(k);
    }
  }
  return key;
}

}  // namespace

size_t choose_title(const std::vector<Heading>& headings,
                    std::string& title_row) {
  size_t title = kNone;
  int level1 = 0;
  for (size_t i = 0; i < headings.size(); ++i) {
    if (headings[i].level == 1) {
      title = level1 == 0 ? i : title;
      ++level1;
    }
  }
  if (title != kNone) {
    title_row = cut_to_cells(headings[title].text, 80);
  }
  bool is_title = level1 == 1 && title == 0 && headings[0].line == 0;
  return is_title ? 0 : kNone;
}

// Sections are the headings of the two top levels in use. Ten or fewer
// get a key each; more share the keys in runs, each run led by a
// heading of the upper level, and a key pressed again steps through its
// run, as the viewer seeks the next anchor after the one shown.
KeyGuide key_guide(const std::vector<Heading>& headings,
                   size_t title,
                   int width) {
  std::vector<int> levels;
  for (size_t i = 0; i < headings.size(); ++i) {
    if (i != title) {
      levels.push_back(headings[i].level);
    }
  }
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  KeyGuide out;
  if (levels.empty()) {
    return out;
  }
  int lowest = levels[std::min<size_t>(1, levels.size() - 1)];
  std::vector<size_t> chosen;
  for (size_t i = 0; i < headings.size(); ++i) {
    if (i != title && headings[i].level <= lowest) {
      chosen.push_back(i);
    }
  }
  std::vector<int> key = spread_over_keys(headings, chosen, levels[0]);
  bool shared = chosen.size() > kKeys;
  for (size_t k = 0; k < chosen.size(); ++k) {
    const Heading& h = headings[chosen[k]];
    out.sections.push_back({h.level, h.text, anchor_for_key(key[k]), h.line});
  }

  auto add = [&](Spans spans, int source_line) {
    out.lines.push_back({std::move(spans), source_line});
  };
  Spans intro;
  add_text(intro,
           shared ? "Sections: press a key to go there, and again for "
                    "the next one it leads to. Home comes back here."
                  : "Sections: press a key to go there. Home comes back "
                    "here.",
           colour::kStrong);
  for (const Spans& l : fill(intro, width)) {
    add(l, 0);
  }
  const int label = 7;  // "  F10  "
  auto key_line = [&](size_t k, const std::string& after) {
    const Heading& h = headings[chosen[k]];
    std::string indent(size_t(2 * (h.level - levels[0])), ' ');
    std::string name = key_name(key[k]);
    int room = width - label - markdown_cells(after);
    return Spans{
        {Span::text, "  " + name, colour::kKey},
        {Span::text, std::string(size_t(label - 2) - name.size(), ' '),
         colour::kText},
        {Span::text, cut_to_cells(indent + h.text, room), colour::kText},
        {Span::text, after, colour::kFrame}};
  };
  // Each key's first section, the rest of its run on lines under it,
  // wrapped between names.
  std::vector<GuideLine> entries;
  for (size_t k = 0; k < chosen.size();) {
    int source_line = headings[chosen[k]].source_line;
    entries.push_back({key_line(k, ""), source_line});
    size_t next = k + 1;
    Spans rest;
    for (; next < chosen.size() && key[next] == key[k]; ++next) {
      if (!rest.empty()) {
        rest.push_back({Span::text, kGuideDot, colour::kFrame});
        rest.push_back({Span::space, " ", colour::kText});
      }
      rest.push_back(
          {Span::text,
           cut_to_cells(headings[chosen[next]].text, width - label - 3),
           colour::kText});
    }
    for (const Spans& l : fill(rest, width - label - 1)) {
      if (l.empty()) {
        continue;
      }
      Spans shown{
          {Span::text, std::string(size_t(label + 1), ' '), colour::kText}};
      shown.insert(shown.end(), l.begin(), l.end());
      entries.push_back({shown, source_line});
    }
    k = next;
  }
  // A guide longer than a screen names only each key's first section
  // and how many follow it.
  if (out.lines.size() + entries.size() > kGuideRows) {
    entries.clear();
    for (size_t k = 0; k < chosen.size();) {
      size_t next = k + 1;
      while (next < chosen.size() && key[next] == key[k]) {
        ++next;
      }
      std::string more =
          next - k > 1 ? "  and " + std::to_string(next - k - 1) + " more" : "";
      entries.push_back({key_line(k, more), headings[chosen[k]].source_line});
      k = next;
    }
  }
  out.lines.insert(out.lines.end(), entries.begin(), entries.end());
  return out;
}

}  // namespace docview::markdown_render
