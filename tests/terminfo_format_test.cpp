// SPDX-License-Identifier: MIT
// Our evaluation of terminfo's parameterised strings against the library's,
// for every string of the installed entries, with the parameters and line
// speeds the terminal layer uses; and the cases the entries lack.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_table.h"
#include "key_print.h"
#include "platform/terminal/key_parser.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminfo_format.h"
#include "unibilium_format.h"

namespace docview {
namespace {

using testing::by_library;

std::string ours(const char* cap,
                 int p1,
                 int p2,
                 const TerminfoPadding& padding) {
  std::string out;
  format_terminfo(cap, p1, p2, padding, out);
  return out;
}

// The entries of ncurses-term (scripts/install-deps.sh --test), where the
// odd forms live; ncurses-base has none of them.
bool wider_set_installed() {
  unibi_term* t = unibi_from_term("act4");
  if (t != nullptr) {
    unibi_destroy(t);
  }
  return t != nullptr;
}

// Every entry of the terminal database that is installed here.
std::vector<std::string> installed_entries() {
  std::vector<std::string> names;
  for (const char* root : {"/lib/terminfo", "/usr/share/terminfo"}) {
    DIR* top = opendir(root);
    while (dirent* folder = top != nullptr ? readdir(top) : nullptr) {
      if (folder->d_name[0] == '.') {
        continue;
      }
      DIR* d = opendir((std::string(root) + "/" + folder->d_name).c_str());
      while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        if (e->d_name[0] != '.') {
          names.push_back(e->d_name);
        }
      }
      if (d != nullptr) {
        closedir(d);
      }
    }
    if (top != nullptr) {
      closedir(top);
    }
  }
  return names;
}

std::string with_zero_before_dot(const char* cap) {
  // Built by appending: GCC 12 at -O3 takes an insert into the string for
  // an overlapping copy (a false -Wrestrict).
  std::string_view in = cap;
  std::string s;
  for (size_t at = 0;;) {
    size_t dot = in.find("$<.", at);
    if (dot == std::string_view::npos) {
      s.append(in.substr(at));
      return s;
    }
    s.append(in.substr(at, dot + 2 - at)).append("0");
    at = dot + 2;
  }
}

TEST(TerminfoFormat, EveryStringOfTheEntriesAsTheLibraryFormatsIt) {
  std::vector<std::string> names = installed_entries();
  ASSERT_GE(names.size(), 10U);
  size_t strings = 0;
  for (const std::string& name : names) {
    unibi_term* t = unibi_from_term(name.c_str());
    if (t == nullptr) {
      continue;
    }
    std::vector<const char*> caps;
    for (int i = unibi_string_begin_ + 1; i < unibi_string_end_; ++i) {
      caps.push_back(unibi_get_str(t, static_cast<unibi_string>(i)));
    }
    for (size_t i = 0; i < unibi_count_ext_str(t); ++i) {
      caps.push_back(unibi_get_ext_str(t, i));
    }
    TerminfoPadding padding;
    padding.padding_baud = unibi_get_num(t, unibi_padding_baud_rate);
    const char* pad = unibi_get_str(t, unibi_pad_char);
    padding.pad = pad != nullptr && pad[0] != '\0' ? pad[0] : '\0';
    for (const char* cap : caps) {
      // The library divides by zero where a division meets an empty stack
      // (some entries have "%/" as text); the language test covers ours.
      if (cap == nullptr || std::strstr(cap, "%/") != nullptr ||
          std::strstr(cap, "%m") != nullptr) {
        continue;
      }
      ++strings;
      // The library writes padding with a leading dot ($<.1*/>) as text;
      // it reads the same delay with a zero before the dot.
      std::string for_library = with_zero_before_dot(cap);
      for (int baud : {300, 38400}) {
        for (bool xon : {false, true}) {
          padding.baud = baud;
          padding.xon = xon;
          for (int p1 : {0, 1, 7, 8, 15, 16, 23, 79, 100, 255}) {
            for (int p2 : {0, 1, 9, 79, 119}) {
              ASSERT_EQ(ours(cap, p1, p2, padding),
                        by_library(for_library.c_str(), p1, p2, padding))
                  << name << " " << cap << " " << p1 << " " << p2 << " baud "
                  << baud << " xon " << xon;
            }
          }
        }
      }
    }
    unibi_destroy(t);
  }
  EXPECT_GT(strings, 1000U);
}

// Forms no installed entry uses, checked all the same.
TEST(TerminfoFormat, TheRestOfTheLanguage) {
  const TerminfoPadding padding;
  const char* const kCases[] = {
      "%p1%:-5d|",
      "%p1%:+d",
      "%p1% d",
      "%p1%05d",
      "%p1%.3d",
      "%p1%#o %p1%#x %p1%X",
      "%p2%.0d|",
      "%p1%2s|",
      "%p1%c",
      "%'A'%c",
      "%{65}%c",
      "%p1%p2%*%d",
      "%p1%p2%/%d",
      "%p1%p2%m%d",
      "%p1%p2%&%d",
      "%p1%p2%|%d",
      "%p1%p2%^%d",
      "%p1%p2%A%d",
      "%p1%p2%O%d",
      "%p1%!%d",
      "%p1%~%d",
      "%p1%PA%gA%d",
      "%p1%Pz%gz%gz%+%d",
      "%l%d",
      "%?%p1%t1%e%p2%t2%e3%;",
      "%?%p1%{5}%>%tbig%?%p2%tnested%;%eno%;",
      "%q%",
      "%p%",
      "%{x}",
      "%'",
      "$",
      "$<",
      "$<x>",
      "$<5.",
      "a$<5>b",
      "%%%i%p1%d",
      "%",
      "%d%d%d",
      "%9d|",
  };
  for (const char* cap : kCases) {
    for (int p1 : {0, 3, 7, 12, 300}) {
      for (int p2 : {0, 2, 5}) {
        if (p2 == 0 && std::string(cap).find("%p2%/") != std::string::npos) {
          continue;  // the library divides by zero
        }
        if (p2 == 0 && std::string(cap).find("%p2%m") != std::string::npos) {
          continue;
        }
        EXPECT_EQ(ours(cap, p1, p2, padding), by_library(cap, p1, p2, padding))
            << cap << " " << p1 << " " << p2;
      }
    }
  }
  // Where the library would divide by zero, 0.
  EXPECT_EQ(ours("%p1%{0}%/%d %p1%{0}%m%d", 7, 0, padding), "0 0");

  // Padding counted by hand: at 9600 baud, 10 bits a character, 5 ms is
  // 4.8 characters' time, so 5 pad characters; 2.5 ms is 2.4, so 3.
  TerminfoPadding slow;
  slow.baud = 9600;
  slow.pad = '!';
  EXPECT_EQ(ours("a$<5>b", 0, 0, slow), "a!!!!!b");
  EXPECT_EQ(ours("a$<2.5>b", 0, 0, slow), "a!!!b");
  // None below the entry's padding speed.
  TerminfoPadding below = slow;
  below.padding_baud = 19200;
  EXPECT_EQ(ours("a$<5>b", 0, 0, below), "ab");
  // With flow control, only mandatory padding (/) is sent.
  TerminfoPadding xon = slow;
  xon.xon = true;
  EXPECT_EQ(ours("a$<5>b", 0, 0, xon), "ab");
  EXPECT_EQ(ours("a$<5/>b", 0, 0, xon), "a!!!!!b");
}

// Padding in each form terminfo(5) allows, counted by hand.
TEST(TerminfoFormat, PaddingInEveryFormIsCounted) {
  // Counted by hand at 9600 baud (0.96 characters a millisecond): 0.1 ms
  // and 0.5 ms are one character's time or less, so one pad character;
  // 4 ms is 3.84, so 4; and with flow control only the mandatory one.
  TerminfoPadding slow;
  slow.baud = 9600;
  slow.pad = '!';
  EXPECT_EQ(ours("a$<.1*/>b", 0, 0, slow), "a!b");
  EXPECT_EQ(ours("a$<.5>b", 0, 0, slow), "a!b");
  EXPECT_EQ(ours("a$<4*>b", 0, 0, slow), "a!!!!b");
  EXPECT_EQ(ours("a$<1.25>b", 0, 0, slow), "a!!b");
  slow.xon = true;
  EXPECT_EQ(ours("a$<.1*/>b$<20*>c$<20/>d", 0, 0, slow),
            "a!bc" + std::string(20, '!') + "d");
}

// Padding in each form terminfo(5) allows, as installed entries write it,
// is sent as pad characters or not at all, and never as text.
TEST(TerminfoFormat, PaddingInEveryFormIsNeverWritten) {
  if (!wider_set_installed()) {
    GTEST_SKIP() << "the entries with these forms come with ncurses-term";
  }
  struct Case {
    const char* entry;
    const char* form;  // a padding the entry has
  };
  const Case kCases[] = {
      {"vt100", "$<5>"},     {"absolute", "$<100/>"}, {"aaa", "$<4*>"},
      {"adm1178", "$<6*/>"}, {"h19", "$<1.5/>"},      {"f100", "$<11.5*>"},
      {"act4", "$<.1*/>"},   {"c100", "$<.2*>"},      {"wy370", "$<.1*>"},
  };
  for (const Case& c : kCases) {
    unibi_term* t = unibi_from_term(c.entry);
    if (t == nullptr) {
      ADD_FAILURE() << c.entry << " is not installed (ncurses-term)";
      continue;
    }
    bool has_form = false;
    for (int i = unibi_string_begin_ + 1; i < unibi_string_end_; ++i) {
      const char* cap = unibi_get_str(t, static_cast<unibi_string>(i));
      if (cap == nullptr) {
        continue;
      }
      has_form = has_form || std::strstr(cap, c.form) != nullptr;
      for (int baud : {300, 9600, 38400}) {
        TerminfoPadding padding;
        padding.baud = baud;
        padding.pad = '\x01';
        std::string out = ours(cap, 3, 7, padding);
        EXPECT_EQ(out.find("$<"), std::string::npos)
            << c.entry << " " << cap << " baud " << baud << ": " << out;
      }
    }
    EXPECT_TRUE(has_form) << c.entry << " no longer has " << c.form;
    unibi_destroy(t);
  }
}

// Entries whose key strings begin longer forms that terminals send (ncsa's
// kf2 "ESC [ 18" begins xterm's F7): those forms still read as their keys,
// each arriving whole, as a key does, and followed by another key.
TEST(TerminfoKeys, StringsThatBeginLongerFormsWaitForThem) {
  if (!wider_set_installed()) {
    GTEST_SKIP() << "the entries with such strings come with ncurses-term";
  }
  const char* const kForms[] = {
      "\x1b[A",   "\x1b[B",   "\x1b[C",   "\x1b[D",   "\x1bOA",
      "\x1bOB",   "\x1b[H",   "\x1b[F",   "\x1b[1~",  "\x1b[4~",
      "\x1b[5~",  "\x1b[6~",  "\x1b[2~",  "\x1b[3~",  "\x1bOP",
      "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[21~", "\x1b[1;5D",
  };
  KeyParser builtin;
  size_t entries = 0;
  for (const std::string& name : installed_entries()) {
    TermCaps caps = TermCaps::load(name.c_str());
    std::vector<KeyString> strings = caps.key_strings();
    bool begins_one = false;
    for (const KeyString& k : strings) {
      for (std::string_view form : kForms) {
        begins_one = begins_one || (k.bytes.size() < form.size() &&
                                    form.substr(0, k.bytes.size()) == k.bytes);
      }
    }
    if (!begins_one) {
      continue;
    }
    ++entries;
    KeyParserOptions options;
    options.key_strings = strings;
    KeyParser parser(options);
    std::int64_t now = 0;
    for (std::string_view form : kForms) {
      builtin.push(form, now);
      std::optional<Key> want = builtin.next(now);
      ASSERT_TRUE(want.has_value()) << ::testing::PrintToString(form);
      parser.push(std::string(form) + "x", now);
      EXPECT_EQ(parser.next(now), want)
          << name << " " << ::testing::PrintToString(std::string(form));
      EXPECT_EQ(parser.next(now), key_for_char('x')) << name;
      now += 1000;
    }
  }
  // ncsa and its family, at least.
  EXPECT_GE(entries, 4U);
}

}  // namespace
}  // namespace docview
