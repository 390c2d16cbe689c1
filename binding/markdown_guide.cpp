// SPDX-License-Identifier: MIT
#include "binding/markdown_guide.h"

#include <algorithm>

namespace docview::markdown_render {
namespace {

constexpr const char* kGuideDot = " \u00B7 ";  // ·

char anchor_for_key(int key) {
  return key == kKeys - 1 ? '0' : static_cast<char>('1' + key);
}

// Appended: GCC 12 at -O2 warns falsely on "F" + std::to_string(...).
std::string key_name(int key) {
  std::string name = "F";
  name += std::to_string(key + 1);
  return name;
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
  std::vector<int> key(chosen.size());
  bool shared = chosen.size() > kKeys;
  if (!shared) {
    for (size_t k = 0; k < chosen.size(); ++k) {
      key[k] = static_cast<int>(k);
    }
  } else {
    int upper = levels[0];
    int leaders = 0;
    for (size_t i : chosen) {
      leaders += headings[i].level == upper;
    }
    // Leader n of `leaders` takes key n * 10 / leaders; the headings
    // under it take its key.
    int seen = -1;
    for (size_t k = 0; k < chosen.size(); ++k) {
      if (headings[chosen[k]].level == upper) {
        ++seen;
      }
      key[k] = seen < 0 ? 0 : seen * kKeys / leaders;
    }
  }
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
  const int label = 6;  // "  F10 "
  for (size_t k = 0; k < chosen.size();) {
    const Heading& h = headings[chosen[k]];
    std::string indent(size_t(2 * (h.level - levels[0])), ' ');
    std::string name = key_name(key[k]);
    Spans line{{Span::text, "  " + name, colour::kKey},
               {Span::text, std::string(size_t(label - 1) - name.size(), ' '),
                colour::kText},
               {Span::text, cut_to_cells(indent + h.text, width - label),
                colour::kText}};
    add(line, h.source_line);
    size_t next = k + 1;
    if (shared) {
      // The rest of the run on lines under it, named one after another.
      Spans rest;
      for (; next < chosen.size() && key[next] == key[k]; ++next) {
        if (!rest.empty()) {
          rest.push_back({Span::text, kGuideDot, colour::kFrame});
        }
        rest.push_back(
            {Span::text,
             cut_to_cells(headings[chosen[next]].text, width - label - 4),
             colour::kText});
      }
      for (const Spans& l : fill(rest, width - label - 2)) {
        if (l.empty()) {
          continue;
        }
        Spans shown{
            {Span::text, std::string(size_t(label + 2), ' '), colour::kText}};
        shown.insert(shown.end(), l.begin(), l.end());
        add(shown, h.source_line);
      }
    }
    k = next;
  }
  return out;
}

}  // namespace docview::markdown_render
