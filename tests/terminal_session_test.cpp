// SPDX-License-Identifier: MIT
// The terminal session's restore on a stack overflow: a program that runs
// out of stack has no room left to handle the fault on, so the handler
// runs on a stack of its own, and the terminal's modes are left from the
// moment they are taken. Each case runs in a child process on a
// pseudo-terminal of its own, which the parent inspects after the death.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/terminal/terminal_session.h"

namespace docview {
namespace {

// Deeper than any stack: the compiler cannot know that it never ends.
volatile int g_depth_limit = 1 << 30;

// Each frame keeps a page of its own alive, so the stack runs out soon.
[[gnu::noinline]] int overflow(int depth) {
  volatile char page[4096];
  page[0] = static_cast<char>(depth);
  int below = depth < g_depth_limit ? overflow(depth + 1) : 0;
  return below + page[0];
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// What the terminal is sent: the modes taken in order, then on the fault
// the drawing's reset (where one was set) and the modes left in reverse,
// also when the stack runs out before the first drawing.
struct OverflowCase {
  const char* name;
  const char* reset;  // null: the fault comes before any is set
  const char* sent;
};

TEST(TerminalSession, StackOverflowRestoresTheTerminal) {
  const OverflowCase cases[] = {
      {"after the first drawing", "<reset>",
       "<screen on><keypad on><reset><keypad off><screen off>"},
      {"before the first drawing", nullptr,
       "<screen on><keypad on><keypad off><screen off>"},
  };
  for (const OverflowCase& c : cases) {
    SCOPED_TRACE(c.name);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A small stack overflows in a moment; no core file.
      rlimit stack{256 * 1024, 256 * 1024};
      setrlimit(RLIMIT_STACK, &stack);
      rlimit core{0, 0};
      setrlimit(RLIMIT_CORE, &core);
      TerminalOptions options;
      options.in_fd = slave;
      options.out_fd = slave;
      TerminalSession session;
      std::string error;
      if (!session.open(options,
                        {{"<screen on>", "<screen off>"},
                         {"<keypad on>", "<keypad off>"}},
                        error)) {
        _exit(3);
      }
      if (c.reset != nullptr) {
        session.set_emergency(c.reset, "");
      }
      _exit(overflow(0) == 0 ? 4 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(same_modes(before, after)) << "the terminal stayed raw";
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string sent;
    char buffer[256];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
      sent.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(sent, c.sent);
    ::close(slave);
    ::close(master);
  }
}

}  // namespace
}  // namespace docview
