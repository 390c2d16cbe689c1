// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "docbind_support.h"
#include "fixture.h"
#include "output/device_names.h"
#include "output/print_command.h"
#include "platform/host/host_files.h"
#include "platform/host/printer.h"

namespace docview::testing {
namespace {

const Key kT = key_char('t');

std::vector<Key> keys(std::vector<Key> a) {
  return a;
}

// A leading colour, then another colour part-way down the page, so the
// attribute the prompt blanks with is the one the last drawn line left.
const std::vector<std::string> kDocument = {
    "~1E\xC9\xCD\xCD\xBB Title box ~#1",
    "plain \xB3 line with ~~ tilde",
    "~4Fred from here \x10\x1E\x7F",
    "last line \xE1",
};

std::string cells_of(const CellConsole& screen) {
  std::string s;
  for (int r = 0; r < CellConsole::kRows; ++r) {
    s += row_text(screen, r) + "|" + row_attrs(screen, r) + "\n";
  }
  return s;
}

// The screen of a viewer that has drawn its first page and then one more
// full redraw, which blanks in the attribute the page left behind.
std::string redrawn_screen() {
  Harness h(kDocument);
  h.run({});
  draw_title(h.viewer);
  draw_page(h.viewer);
  draw_status(h.viewer);
  return cells_of(h.console);
}

// ---- The command over the recording file service

TEST(Print, PromptScreen) {
  Harness h(kDocument, "Print title");
  h.run(keys({kT}) + type("out.txt") + keys({kEnter}));
  // Reads: T, then the prompt's first key, the six more keys, Enter.
  ASSERT_EQ(h.console.screens.size(), 10u);
  const CellConsole& before = h.console.screens[0];
  const CellConsole& prompt = h.console.screens[1];
  const CellConsole& typed = h.console.screens[8];
  ASSERT_EQ(h.viewer.text_attribute, 0x4F);

  EXPECT_EQ(row_text(prompt, 0), row_text(before, 0));
  EXPECT_EQ(row_attrs(prompt, 0), "0F*80");
  for (int row = 1; row <= 23; ++row) {
    SCOPED_TRACE(row);
    if (row != 5) {
      EXPECT_EQ(row_attrs(prompt, row), "4F*80");
    }
    if (row != 3 && row != 5) {
      EXPECT_EQ(row_trimmed(prompt, row), "");
    }
  }
  EXPECT_EQ(row_trimmed(prompt, 3),
            "  If you want to print the file enter LPT1 or LPT2");
  EXPECT_EQ(row_text(prompt, 5), "  ENTER: " + std::string(71, ' '));
  EXPECT_EQ(row_attrs(prompt, 5), "4F*9 70*64 4F*7");
  EXPECT_EQ(prompt.get_cursor().row, 5);
  EXPECT_EQ(prompt.get_cursor().column, 9);
  // The status row is left alone while the prompt is up.
  EXPECT_EQ(row_text(prompt, 24), row_text(before, 24));

  EXPECT_EQ(row_trimmed(typed, 5), "  ENTER: out.txt");
  EXPECT_EQ(row_attrs(typed, 5), "4F*9 70*64 4F*7");
  EXPECT_EQ(typed.get_cursor().column, 16);
}

TEST(Print, TargetsAndCalls) {
  struct Case {
    const char* name;
    std::vector<Key> keys;  // after T
    std::vector<std::string> refuse_create;
    std::vector<std::string> refuse_open;
    std::string calls;
    bool written;
  };
  const Case cases[] = {
      {"Created",
       type("out.txt") + keys({kEnter}),
       {},
       {},
       "create out.txt;write out.txt;close out.txt;",
       true},
      {"OpenedWhenCreateFails",
       type("LPT1") + keys({kEnter}),
       {"LPT1"},
       {},
       "create LPT1;open LPT1;write LPT1;close LPT1;",
       true},
      {"NeitherOpens",
       type("out.txt") + keys({kEnter}),
       {"out.txt"},
       {"out.txt"},
       "create out.txt;open out.txt;",
       false},
      {"EmptyNamePassedOn",
       keys({kEnter}),
       {""},
       {""},
       "create ;open ;",
       false},
      {"Esc", type("out.txt") + keys({kEsc}), {}, {}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(kDocument);
    h.files.refuse_create = c.refuse_create;
    h.files.refuse_open = c.refuse_open;
    h.run(keys({kT}) + c.keys);
    std::string calls;
    for (const RecordingFiles::Call& call : h.files.calls) {
      calls += call.op + " " + call.name + ";";
    }
    EXPECT_EQ(calls, c.calls);
    if (c.written) {
      ASSERT_EQ(h.files.written.size(), 1u);
      // The text exactly as bound: markup, CR LF and all, in one write.
      EXPECT_EQ(h.files.written.begin()->second, lines_text(kDocument));
      EXPECT_EQ(h.files.written.begin()->second.size(),
                h.viewer.doc.text_length());
    } else {
      EXPECT_TRUE(h.files.written.empty());
    }
    // Whatever happened, the screen is the page as redrawn.
    EXPECT_EQ(cells_of(h.console.screens.back()), redrawn_screen());
  }
}

TEST(Print, FieldKeepsTheNameAndEscEmptiesIt) {
  Harness kept(kDocument);
  kept.run(keys({kT}) + type("a.txt") + keys({kEnter, kT, kEnter}));
  ASSERT_EQ(kept.files.calls.size(), 6u);
  EXPECT_EQ(kept.files.calls[3].op, "create");
  EXPECT_EQ(kept.files.calls[3].name, "a.txt");
  // The second prompt offers the name again, the cursor on its first cell.
  const CellConsole& again = kept.console.screens.end()[-2];
  EXPECT_EQ(row_trimmed(again, 5), "  ENTER: a.txt");
  EXPECT_EQ(again.get_cursor().column, 9);

  Harness emptied(kDocument);
  emptied.files.refuse_create = {""};
  emptied.files.refuse_open = {""};
  emptied.run(keys({kT}) + type("a.txt") + keys({kEsc, kT, kEnter}));
  ASSERT_EQ(emptied.files.calls.size(), 2u);
  EXPECT_EQ(emptied.files.calls[0].name, "");
  EXPECT_EQ(field_length(emptied.viewer.print_field), 0);
}

// ---- The native file service on real files

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "docview_print_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    old_dir_ = std::filesystem::current_path();
    // Names are used as typed, relative to the current directory.
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }

  static std::vector<uint8_t> read(const std::string& name) {
    return file_bytes(name);
  }
  static void put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(dir_)) {
      names.push_back(
          entry.path().string() + " " +
          std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs T, the field's keys, Enter over the native service; returns the
  // screen after the command.
  std::string print_with(const std::vector<Key>& field_keys) {
    HostFiles files("Test title");
    return print_with(files, field_keys);
  }
  std::string print_with(HostFiles& files, const std::vector<Key>& field_keys) {
    image_ = build_image(lines_text(kDocument), title_of("Test title")).image;
    MemoryConsole console;
    DosOnConsole<HostFiles, MemoryConsole> dos{files, console};
    Viewer<MemoryConsole, DosOnConsole<HostFiles, MemoryConsole>> viewer(
        console, dos, DocumentImage{image_.data()});
    console.push(keys({kT}) + field_keys + keys({kEnter}));
    run_viewer(viewer);
    return cells_of(console.screens.back());
  }
  std::string print_to(const std::string& name) {
    return print_with(type(name));
  }
  // Runs `work` in a child that has given up root for the unprivileged
  // user, since root's rights would let it write anywhere; the child's
  // failures fail the test.
  void as_nobody(const std::function<void()>& work) {
    ASSERT_EQ(chmod(".", 0755), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        _exit(2);
      }
      work();
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::string print_to_with(HostFiles& files, const std::string& name) {
    return print_with(files, type(name));
  }

  std::filesystem::path dir_;
  std::filesystem::path old_dir_;
  std::vector<uint8_t> image_;
};

TEST_F(HostFilesTest, WritesTheBoundTextByteForByteOverALongerFile) {
  put("doc.txt", std::string(70000, 'x'));
  print_to("doc.txt");
  EXPECT_EQ(read("doc.txt"), lines_text(kDocument));
}

TEST_F(HostFilesTest, NewFileTakesTheUmask) {
  mode_t old_mask = umask(027);
  HostFiles files("");
  int16_t handle = files.create("new.txt");
  umask(old_mask);
  ASSERT_GE(handle, 0);
  files.close(handle);
  struct stat st{};
  ASSERT_EQ(stat("new.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(HostFilesTest, OpenReadWriteKeepsTheFileAndDoesNotCreate) {
  put("kept.txt", "0123456789");
  HostFiles files("");
  int16_t handle = files.open_read_write("kept.txt");
  ASSERT_GE(handle, 0);
  const uint8_t ab[] = {'a', 'b'};
  files.write(handle, ab, 2);
  files.close(handle);
  EXPECT_EQ(read("kept.txt"),
            Bytes({'a', 'b', '2', '3', '4', '5', '6', '7', '8', '9'}));
  EXPECT_LT(files.open_read_write("absent.txt"), 0);
  EXPECT_FALSE(std::filesystem::exists("absent.txt"));
}

TEST_F(HostFilesTest, TargetsThatCannotBeOpened) {
  std::filesystem::create_directory("dir");
  put("plain", "data");
  // Each fails for root too: root's rights do not make a directory a file.
  const char* const names[] = {"dir", "plain/inside", "missing/inside", ""};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::vector<std::string> before = listing();
    HostFiles files("");
    EXPECT_LT(files.create(name), 0);
    EXPECT_LT(files.open_read_write(name), 0);
    EXPECT_EQ(print_to(name), redrawn_screen());
    EXPECT_EQ(listing(), before);
  }
}

// Right past the end of the field's text pads it with spaces; they are no
// part of the name the file is created under.
TEST_F(HostFilesTest, TrailingSpacesAreNoPartOfAName) {
  print_with(type("out.txt") + keys({kRight, kRight}));
  EXPECT_EQ(listing(), std::vector<std::string>{
                           (dir_ / "out.txt").string() + " " +
                           std::to_string(lines_text(kDocument).size())});
  put("kept.txt", "0123");
  HostFiles files("");
  int16_t handle = files.open_read_write("kept.txt   ");
  ASSERT_GE(handle, 0);
  files.write(handle, reinterpret_cast<const uint8_t*>("ab"), 2);
  files.close(handle);
  EXPECT_EQ(read("kept.txt"), Bytes({'a', 'b', '2', '3'}));
  // Spaces before and inside a name are kept.
  handle = files.create(" a b ");
  ASSERT_GE(handle, 0);
  files.close(handle);
  EXPECT_TRUE(std::filesystem::exists(" a b"));
}

// A name of spaces alone is the empty name, which names nothing.
TEST_F(HostFilesTest, OnlySpacesIsAnEmptyName) {
  for (const char* name : {" ", "    "}) {
    SCOPED_TRACE(std::string("'") + name + "'");
    HostFiles files("");
    EXPECT_LT(files.create(name), 0);
    EXPECT_LT(files.open_read_write(name), 0);
    EXPECT_EQ(print_with(keys({kRight}) + type(name)), redrawn_screen());
    EXPECT_EQ(listing(), std::vector<std::string>{});
  }
}

// A pipe nobody reads does not open, so the command ends at once with
// nothing written instead of waiting for a reader.
TEST_F(HostFilesTest, PipeWithoutReaderDoesNotOpen) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  HostFiles files("");
  EXPECT_LT(files.create("fifo"), 0);
  EXPECT_LT(files.open_read_write("fifo"), 0);
  EXPECT_EQ(print_to("fifo"), redrawn_screen());
}

// A pipe with a reader: what the reader gets, how the write ends.
class PipeTarget : public HostFilesTest {
 protected:
  void SetUp() override {
    HostFilesTest::SetUp();
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    reader_ = ::open("fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader_, 0);
    // A small pipe, so a write of the largest text has to wait on it.
    capacity_ = fcntl(reader_, F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity_, 0);
    ASSERT_LT(capacity_, static_cast<int>(text_.size()));
    for (size_t i = 0; i < text_.size(); ++i) {
      text_[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
  }
  void TearDown() override {
    if (reader_ >= 0) {
      ::close(reader_);
    }
    HostFilesTest::TearDown();
  }
  // What the pipe holds now, without waiting.
  std::vector<uint8_t> drain() {
    std::vector<uint8_t> got;
    uint8_t buffer[4096];
    ssize_t n;
    while ((n = ::read(reader_, buffer, sizeof buffer)) > 0) {
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

  int reader_ = -1;
  int capacity_ = 0;
  std::vector<uint8_t> text_ = std::vector<uint8_t>(65535);
};

// A reader that takes a page, then waits `pause`, until the pipe ends.
std::thread page_reader(int fd,
                        std::vector<uint8_t>& got,
                        std::chrono::milliseconds pause) {
  return std::thread([fd, &got, pause] {
    uint8_t buffer[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 5000);
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        got.insert(got.end(), buffer, buffer + n);
      } else if (n == 0 || (n < 0 && errno != EAGAIN)) {
        break;
      }
      std::this_thread::sleep_for(pause);
    }
  });
}

// The reader keeps taking bytes, more slowly than they are written but
// within the deadline: every byte arrives in order.
TEST_F(PipeTarget, SlowReaderGetsTheWholeText) {
  std::vector<uint8_t> got;
  std::thread reader = page_reader(reader_, got, std::chrono::milliseconds(20));
  HostFiles files("");
  int16_t handle = files.create("fifo");
  ASSERT_GE(handle, 0);
  files.write(handle, text_.data(), static_cast<uint16_t>(text_.size()));
  files.close(handle);
  reader.join();
  EXPECT_EQ(got, text_);
}

// The reader takes a page now and then, each wait well inside the deadline,
// but the whole text would take far longer: the print ends at the deadline
// with what the reader took by then, in order.
TEST_F(PipeTarget, TrickleReaderIsCutOffAtTheDeadline) {
  std::vector<uint8_t> got;
  std::thread reader =
      page_reader(reader_, got, std::chrono::milliseconds(150));
  const auto start = std::chrono::steady_clock::now();
  HostFiles files("", std::chrono::milliseconds(600));
  int16_t handle = files.create("fifo");
  ASSERT_GE(handle, 0);
  files.write(handle, text_.data(), static_cast<uint16_t>(text_.size()));
  files.close(handle);
  const auto took = std::chrono::steady_clock::now() - start;
  reader.join();
  // 16 pages at one per 150 ms would take about 2.4 s.
  EXPECT_GE(took, std::chrono::milliseconds(590));  // ms rounding
  EXPECT_LT(took, std::chrono::milliseconds(1600));
  EXPECT_LT(got.size(), text_.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), text_.begin()));
}

// The reader stops taking bytes: the write gives up after the stall
// timeout, having written what the pipe could hold.
TEST_F(PipeTarget, StalledReaderIsGivenUp) {
  HostFiles files("", std::chrono::milliseconds(50));
  int16_t handle = files.open_read_write("fifo");
  ASSERT_GE(handle, 0);
  files.write(handle, text_.data(), static_cast<uint16_t>(text_.size()));
  std::vector<uint8_t> got = drain();
  EXPECT_EQ(got.size(), static_cast<size_t>(capacity_));
  EXPECT_TRUE(std::equal(got.begin(), got.end(), text_.begin()));
  files.close(handle);
}

// The reader goes away: the write fails and ends there. The pipe's signal
// neither ends the program nor stays pending, and the mask is as it was.
TEST_F(PipeTarget, VanishedReaderEndsTheWrite) {
  HostFiles files("", std::chrono::milliseconds(50));
  int16_t handle = files.create("fifo");
  ASSERT_GE(handle, 0);
  ::close(reader_);
  reader_ = -1;
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, nullptr, &before);
  files.write(handle, text_.data(), static_cast<uint16_t>(text_.size()));
  files.close(handle);
  sigset_t after;
  pthread_sigmask(SIG_BLOCK, nullptr, &after);
  EXPECT_EQ(sigismember(&after, SIGPIPE), sigismember(&before, SIGPIPE));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(HostFilesTest, ReadOnlyFileWithoutWriteRight) {
  put("locked.txt", "kept");
  ASSERT_EQ(chmod("locked.txt", 0444), 0);
  if (geteuid() != 0) {
    print_to("locked.txt");
    EXPECT_EQ(read("locked.txt"), Bytes({'k', 'e', 'p', 't'}));
    return;
  }
  // Root may write to any file.
  as_nobody([this] { print_to("locked.txt"); });
  EXPECT_EQ(read("locked.txt"), Bytes({'k', 'e', 'p', 't'}));
}

// ---- A save never loses the old file

// Saves `bytes` to `name` through the file service as the print command
// does: create (or, refused, open), one write, close.
void save(const char* name, const std::string& bytes) {
  HostFiles files("");
  int16_t handle = files.create(name);
  if (handle < 0) {
    handle = files.open_read_write(name);
  }
  ASSERT_GE(handle, 0) << name;
  files.write(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
              static_cast<uint32_t>(bytes.size()));
  files.close(handle);
}

ino_t inode_of(const char* name) {
  struct stat st{};
  return ::stat(name, &st) == 0 ? st.st_ino : 0;
}

TEST_F(HostFilesTest, SaveReplacesTheFileAndKeepsItsModeAndOwner) {
  put("doc.txt", std::string(5000, 'o'));
  ASSERT_EQ(chmod("doc.txt", 0640), 0);
  constexpr uid_t kNobody = 65534;
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown("doc.txt", kNobody, kNobody), 0);
  }
  const ino_t before = inode_of("doc.txt");
  const std::vector<std::string> listed = listing();
  save("doc.txt", "new text\r\n");
  EXPECT_EQ(read("doc.txt"),
            Bytes({'n', 'e', 'w', ' ', 't', 'e', 'x', 't', '\r', '\n'}));
  struct stat st{};
  ASSERT_EQ(stat("doc.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
  }
  // A new file took the old one's place, and nothing else is left.
  EXPECT_NE(st.st_ino, before);
  ASSERT_EQ(listing().size(), listed.size());
}

TEST_F(HostFilesTest, SaveThroughASymlinkReplacesItsTarget) {
  std::filesystem::create_directory("real");
  put("real/doc.txt", "old");
  std::filesystem::create_symlink("real/doc.txt", "link");
  save("link", "new");
  EXPECT_TRUE(std::filesystem::is_symlink("link"));
  EXPECT_EQ(read("real/doc.txt"), Bytes({'n', 'e', 'w'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("real"),
                          std::filesystem::directory_iterator()),
            1);
}

// Where a new file would part the file from its other names, or the
// directory takes no new file, the save writes in place.
TEST_F(HostFilesTest, SaveWritesInPlaceOverLinksAndInAClosedDirectory) {
  put("doc.txt", "old old old");
  std::filesystem::create_hard_link("doc.txt", "other.txt");
  const ino_t linked = inode_of("doc.txt");
  save("doc.txt", "new");
  EXPECT_EQ(inode_of("doc.txt"), linked);
  EXPECT_EQ(read("other.txt"), Bytes({'n', 'e', 'w'}));

  std::filesystem::create_directory("closed");
  put("closed/doc.txt", "old old old");
  ASSERT_EQ(chmod("closed/doc.txt", 0666), 0);
  ASSERT_EQ(chmod("closed", 0555), 0);
  const ino_t closed = inode_of("closed/doc.txt");
  // Root may write into any directory.
  as_nobody([] { save("closed/doc.txt", "new"); });
  ASSERT_EQ(chmod("closed", 0755), 0);
  EXPECT_EQ(inode_of("closed/doc.txt"), closed);
  EXPECT_EQ(read("closed/doc.txt"), Bytes({'n', 'e', 'w'}));
}

// A save that does not fit on a full disk: the old file stays byte for
// byte, whether named directly or through a symlink, and no new file is
// left behind. The small old file freed by emptying it would not hold the
// document, so writing in place would lose it.
TEST_F(HostFilesTest, SaveOnAFullDiskLeavesTheOldFile) {
  std::filesystem::create_directory("full");
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", "full", "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no tmpfs of our own to fill: " << std::strerror(errno);
  }
  const std::string old_text = "the old file\r\n";
  put("full/doc.txt", old_text);
  std::filesystem::create_symlink("full/doc.txt", "link");
  {
    std::ofstream filler("full/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(),
                        static_cast<std::streamsize>(block.size()))) {
    }
  }
  const std::vector<std::string> listed = listing();
  const std::string document(12000, 'd');
  for (const char* name : {"full/doc.txt", "link"}) {
    SCOPED_TRACE(name);
    save(name, document);
    EXPECT_EQ(read("full/doc.txt"), Bytes(old_text.begin(), old_text.end()));
    EXPECT_EQ(listing(), listed);
  }
  std::filesystem::remove("full/filler");
  save("link", document);
  EXPECT_EQ(read("full/doc.txt"), Bytes(document.begin(), document.end()));
  EXPECT_EQ(umount("full"), 0);
}

TEST(PrinterNames, AsDosKnowsThem) {
  struct Case {
    const char* name;
    int printer;
  };
  const Case cases[] = {
      {"LPT1", 0},   {"lpt1", 0},     {"Lpt1:", 0},     {"PRN", 0},
      {"prn:", 0},   {"LPT2", 1},     {"lpT2:", 1},     {"LPT3", -1},
      {"LPT", -1},   {"LPT1::", -1},  {"LPT1.TXT", -1}, {"xLPT1", -1},
      {"LPT12", -1}, {"PRN.txt", -1}, {"", -1},         {"LPT1 ", 0},
      {"prn:  ", 0}, {" LPT1", -1},   {"   ", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printer_index(c.name), c.printer) << c.name;
  }
}

// Without the print library the printers cannot be opened, and printing to
// them ends like any other target that cannot be opened.
TEST_F(HostFilesTest, NoPrintLibrary) {
  struct Restore {
    ~Restore() { use_print_library(kPrintLibrary); }
  } restore;
  use_print_library("libdocview-absent.so.0");
  const auto deadline = std::chrono::steady_clock::now() + kPrintDeadline;
  EXPECT_FALSE(printer_available(0, deadline));
  EXPECT_FALSE(printer_available(1, deadline));
  const uint8_t text[] = {'x', '\r', '\n'};
  EXPECT_FALSE(print_document(0, text, sizeof text, "title", deadline));
  HostFiles files("");
  for (const char* name : {"LPT1", "lpt2", "PRN:", "LPT1 ", "lpt2:  "}) {
    SCOPED_TRACE(name);
    EXPECT_LT(files.create(name), 0);
    EXPECT_LT(files.open_read_write(name), 0);
    EXPECT_EQ(print_to(name), redrawn_screen());
  }
  // Device names, trailing spaces or not, never fall through to files of
  // that name.
  EXPECT_EQ(listing(), std::vector<std::string>{});
}

// A print server that takes the connection and never answers: the client
// library would wait a minute per request, but each question and the job
// are given up at their deadline, and the test process has not loaded the
// library.
TEST_F(HostFilesTest, SilentServerIsGivenUpAtTheDeadline) {
  const std::string path = (dir_ / "silent.sock").string();
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address),
      0);
  ASSERT_EQ(::listen(listener, 16), 0);
  // The client reads its settings from here: none, so only the socket.
  struct Environment {
    ~Environment() {
      unsetenv("CUPS_SERVER");
      unsetenv("CUPS_SERVERROOT");
    }
  } environment;
  setenv("CUPS_SERVER", path.c_str(), 1);
  setenv("CUPS_SERVERROOT", dir_.c_str(), 1);

  const uint8_t text[] = {'x', '\r', '\n'};
  const auto deadline = std::chrono::milliseconds(400);
  struct Case {
    const char* what;
    std::function<bool(PrintDeadline)> call;
  };
  const Case cases[] = {
      {"default printer",
       [](PrintDeadline d) { return printer_available(0, d); }},
      {"second printer",
       [](PrintDeadline d) { return printer_available(1, d); }},
      {"job",
       [&](PrintDeadline d) {
         return print_document(0, text, sizeof text, "title", d);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.call(start + deadline));
    const auto took = std::chrono::steady_clock::now() - start;
    // It did wait, so the server was asked and kept silent.
    EXPECT_GE(took, deadline - std::chrono::milliseconds(10));
    EXPECT_LT(took, deadline + std::chrono::milliseconds(1500));
  }
  // The viewer's service: LPT1 refused after one wait, not one for create
  // and another for open.
  const auto print_deadline = std::chrono::milliseconds(1000);
  const auto start = std::chrono::steady_clock::now();
  HostFiles files("", print_deadline);
  EXPECT_EQ(print_to_with(files, "LPT1"), redrawn_screen());
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, print_deadline - std::chrono::milliseconds(10));
  EXPECT_LT(took, 2 * print_deadline);
  ::close(listener);
  // Only the children that asked loaded the client library.
  EXPECT_EQ(dlopen(kPrintLibrary, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
}  // namespace docview::testing

namespace docview::testing {
namespace {

// A UTF-8 document saves as its UTF-8 text, CR LF and markup as bound.
TEST(Print, AUtf8DocumentSavesAsItsText) {
  const std::vector<std::string> lines = {"~1FРусский: Шерлок", "日本語 😀",
                                          "e\xCC\x81 end"};
  Harness h(lines, Harness::Utf8{});
  h.run(std::vector<Key>{key_char('t')} + type("out.txt") +
        std::vector<Key>{kEnter});
  ASSERT_EQ(h.files.written.size(), 1u);
  EXPECT_EQ(h.files.written.begin()->second, lines_text(lines));
  EXPECT_EQ(std::string(h.files.written.begin()->second.begin(),
                        h.files.written.begin()->second.end()),
            "~1FРусский: Шерлок\r\n日本語 😀\r\ne\xCC\x81 end\r\n");
}

}  // namespace
}  // namespace docview::testing
