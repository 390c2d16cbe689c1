// SPDX-License-Identifier: MIT
// The Windows build's files and its deadline, run under wine in a folder
// of its own: what Print does with a file, and that a job which never
// ends is given up at the deadline while the program goes on. With a
// target and a file, it prints the file there (spooler_test.py).
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/windows/windows_files.h"

namespace {

int failures = 0;

void expect(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  failures += ok ? 0 : 1;
}

std::string contents(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(docview::WindowsFiles& files, int16_t handle, const char* text) {
  files.write(handle, reinterpret_cast<const uint8_t*>(text),
              static_cast<uint16_t>(std::string(text).size()));
}

}  // namespace

// files_test TARGET FILE: Print's steps for FILE's bytes to TARGET, as
// spooler_test.py asks for them; says whether the target opened.
int print_to(const char* target, const char* file) {
  std::string text = contents(file);
  // wine's spooler can take seconds to start on a loaded machine; the
  // deadline has a test of its own, so here it must only never cut off a
  // printer that works.
  docview::WindowsFiles files("spooler test", std::chrono::seconds(30));
  int16_t h = files.create(target);
  if (h < 0) {
    std::printf("%s: cannot be opened\n", target);
    return 3;
  }
  files.write(h, reinterpret_cast<const uint8_t*>(text.data()),
              static_cast<uint16_t>(text.size()));
  files.close(h);
  std::printf("%s: %zu bytes sent\n", target, text.size());
  return 0;
}

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  if (argc == 3) {
    return print_to(argv[1], argv[2]);
  }

  // The deadline: a job that ends is waited for; one that does not is
  // left behind once the deadline has passed.
  auto done = std::make_shared<volatile bool>(false);
  expect(docview::run_within(2000ms, [done] { *done = true; }) && *done,
         "a job that ends in time is waited for");
  auto late = std::make_shared<volatile bool>(false);
  ULONGLONG start = GetTickCount64();
  bool ended = docview::run_within(300ms, [late] {
    Sleep(3000);
    *late = true;
  });
  ULONGLONG waited = GetTickCount64() - start;
  expect(!ended && !*late, "a job still running at the deadline is given up");
  expect(waited >= 250 && waited < 1500,
         ("given up after the deadline, not the job (" +
          std::to_string(waited) + " ms)")
             .c_str());

  docview::WindowsFiles files("files test", 1000ms);
  // Create empties, open keeps, both as DOS names in capitals.
  int16_t h = files.create("out.txt");
  expect(h >= 0, "create out.txt");
  write(files, h, "first text");
  files.close(h);
  expect(contents("OUT.TXT") == "first text", "written as OUT.TXT");
  h = files.open_read_write("Out.Txt ");
  expect(h >= 0, "open it again, by another spelling");
  write(files, h, "FIRST");
  files.close(h);
  expect(contents("OUT.TXT") == "FIRST text", "open writes from the start");
  h = files.create("OUT.TXT");
  write(files, h, "x");
  files.close(h);
  expect(contents("OUT.TXT") == "x", "create empties it");
  // Over a file, the save goes to a new file that takes its place: the
  // old one is whole until then, and nothing else is left.
  h = files.create("out.txt");
  expect(h >= 0, "create over out.txt");
  write(files, h, "second text");
  expect(contents("OUT.TXT") == "x", "the old file is whole while it is saved");
  files.close(h);
  expect(contents("OUT.TXT") == "second text", "the new file replaced it");
  WIN32_FIND_DATAA found;
  HANDLE listing = FindFirstFileA("*", &found);
  int names = 0;
  if (listing != INVALID_HANDLE_VALUE) {
    do {
      names += found.cFileName[0] != '.' ? 1 : 0;
    } while (FindNextFileA(listing, &found));
    FindClose(listing);
  }
  expect(names == 1,
         ("one file in the folder, not " + std::to_string(names)).c_str());

  expect(files.open_read_write("missing.txt") < 0,
         "open fails on a file that is not there");
  for (const char* refused : {"con", "nul.txt", "COM1", "BAD/NAME", ""}) {
    expect(files.create(refused) < 0 && files.open_read_write(refused) < 0,
           (std::string("refused: '") + refused + "'").c_str());
  }
  // A printer opens only where the spooler has one, and the question is
  // bounded like the job.
  start = GetTickCount64();
  h = files.create("LPT2");
  waited = GetTickCount64() - start;
  std::printf("LPT2: %s after %llu ms\n", h >= 0 ? "a printer" : "none",
              waited);
  expect(waited < 2500, "the spooler is asked within the deadline");
  return failures == 0 ? 0 : 1;
}
