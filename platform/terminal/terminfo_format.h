// SPDX-License-Identifier: MIT
// Terminfo's language of parameterised strings (terminfo(5): %p1, %d,
// %{n}, %?..%t..%e..%;, padding $<n>), evaluated here rather than by the
// library: its interpreter formats numbers with snprintf, and the C
// library's printf machinery is the largest part of what a viewer would
// otherwise map (about 290 KB of a 2,000 KB peak, measured). Its output is
// checked against the library's for every string of several entries.
#pragma once

#include <string>

namespace docview {

// How padding ($<5>, $<2*/>) comes out: as `pad` characters for the time
// at `baud` bits a second; none below the entry's padding speed, and with
// flow control (xon) only where marked mandatory (/).
struct TerminfoPadding {
  int baud = 38400;
  int padding_baud = 0;
  bool xon = false;
  char pad = '\0';
};

// Appends `cap` with parameters p1 and p2 (the others 0).
void format_terminfo(const char* cap,
                     int p1,
                     int p2,
                     const TerminfoPadding& padding,
                     std::string& out);

}  // namespace docview
