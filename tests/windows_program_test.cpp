// SPDX-License-Identifier: MIT
// docbind --exe: the Windows program it carries with another document's
// image in place of its own, and what it says without one. The program
// itself runs under wine (tests/windows).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "docbind/windows_program.h"
#include "docbind_support.h"
#include "fixture.h"

namespace docview {
namespace {

using testing::bytes;
using testing::docbind;
using testing::file_bytes;
using testing::image_of;
using testing::Outcome;
using testing::Scratch;

// A stand-in Windows program: an MZ header pointing at a PE signature, and
// an image behind some code.
Bytes fake_windows_program(const std::vector<uint8_t>& image) {
  // The image sits at 0x400, with 0xCC filling the space ahead of it from 0x40 and 100 bytes of
  // 0x90 after it. Nonzero filler on both sides makes a write that strays outside the image show
  // up when the surroundings are compared.
  Bytes program(0x400 + image.size() + 100, 0x90);
  std::fill(program.begin() + 0x40, program.begin() + 0x400, 0xCC);
  std::fill(program.begin(), program.begin() + 0x40, 0);
  program[0] = 'M';
  program[1] = 'Z';
  // The field is four bytes, little-endian. The zero fill above supplies the other three, so it
  // reads 0x80, which is where the signature goes.
  program[0x3C] = 0x80;  // e_lfanew
  std::copy_n("PE\0\0", 4, program.begin() + 0x80);
  std::copy(image.begin(), image.end(), program.begin() + 0x400);
  return program;
}

// The newline put in front lets the first line of text match too. A last line without its own
// newline is not found, and `line` must be passed without one.
bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(WindowsProgram, DocbindPutsTheImageIntoACopy) {
  Scratch s;
  Bytes program = fake_windows_program(image_of(bytes("built in\r\n")));
  // The input line ends in LF but the expected image is built from CRLF text, so the comparison
  // also covers that conversion.
  std::string input = s.put("notes.txt", "~1FHello\n");
  Outcome r =
      docbind({"--exe", "--title", "Notes", input, "-o", s.path("NOTES.EXE")},
              {}, {}, {}, {program.data(), program.size()});
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes written = file_bytes(s.path("NOTES.EXE"));
  std::vector<uint8_t> image = image_of(bytes("~1FHello\r\n"), "Notes");
  // This has to stop the test: the std::equal calls below are given no end for `written` and would
  // read past a shorter file.
  ASSERT_EQ(written.size(), program.size());
  EXPECT_TRUE(
      std::equal(program.begin(), program.begin() + 0x400, written.begin()));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), written.begin() + 0x400));
  EXPECT_TRUE(
      std::equal(program.end() - 100, program.end(), written.end() - 100));
  // Not a program for this system.
  struct stat st;
  ASSERT_EQ(::stat(s.path("NOTES.EXE").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH), 0u);
}

TEST(WindowsProgram, CheckReportsTheTerminalViewersRoom) {
  Scratch s;
  Bytes program = fake_windows_program(image_of(bytes("x\r\n")));
  std::string input = s.put("notes.txt", "one\ntwo\n");
  Outcome plain = docbind({"--check", input});
  Outcome exe = docbind({"--check", "--exe", input}, {}, {}, {},
                        {program.data(), program.size()});
  ASSERT_EQ(exe.status, 0) << exe.err;
  // has_line supplies the line end, so the note's last character is cut off before the search.
  EXPECT_TRUE(has_line(
      exe.out, windows_limit_note().substr(0, windows_limit_note().size() - 1)))
      << exe.out;
  // The plain run sets the expected figure: its text from "room left: " up to the line end must be
  // a whole line of the --exe output.
  size_t room = plain.out.find("room left: ");
  ASSERT_NE(room, std::string::npos);
  EXPECT_TRUE(has_line(
      exe.out, plain.out.substr(room, plain.out.find('\n', room) - room)));
}

TEST(WindowsProgram, RefusesWithoutAWindowsProgram) {
  Scratch s;
  std::string input = s.put("notes.txt", "x\n");
  Bytes not_pe = image_of(bytes("x\r\n"));
  struct Case {
    const char* name;
    ViewerProgram program;
    const char* says;
  } const kCases[] = {
      {"docbind built without it", {}, "built without the Windows program"},
      {"a program that is no PE",
       {not_pe.data(), not_pe.size()},
       "not a Windows program"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both cases must be refused when writing and when only checking; -o is passed just for the
    // writing run.
    for (bool check : {false, true}) {
      std::vector<std::string> args = {"--exe", input};
      if (check) {
        args.insert(args.begin(), "--check");
      } else {
        args.insert(args.end(), {"-o", s.path("X.EXE")});
      }
      Outcome r = docbind(args, {}, {}, {}, c.program);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_FALSE(std::filesystem::exists(s.path("X.EXE")));
    }
  }
  // Clashing options end with status 2, unlike the status 1 of an absent or unusable program.
  Outcome both = docbind({"--exe", "--dos", input, "-o", s.path("X.EXE")});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("--dos, --html and --exe"), std::string::npos)
      << both.err;
}

}  // namespace
}  // namespace docview
