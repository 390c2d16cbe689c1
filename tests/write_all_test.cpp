// SPDX-License-Identifier: MIT
// The one write-every-byte loop, over a pipe: a reader that drains slowly
// gets every byte, one that never reads is given up on as the policy says,
// and one that is gone is an error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "text/write_all.h"

namespace docview {
namespace {

struct Pipe {
  Pipe() { EXPECT_EQ(pipe2(fds, O_NONBLOCK), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  int fds[2] = {-1, -1};
};

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    s[i] = static_cast<char>('a' + i % 23);
  }
  return s;
}

TEST(WriteAll, EveryByteToASlowReader) {
  Pipe p;
  const std::string bytes = pattern(1 << 20);  // far more than a pipe holds
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(p.fds[0], buffer, sizeof buffer);
      if (n > 0) {
        got.append(buffer, static_cast<size_t>(n));
      } else if (n == 0) {
        return;
      } else {
        usleep(200);
      }
    }
  });
  bool ok = write_all(p.fds[1], bytes, kWaitAsLongAsItTakes);
  ::close(p.fds[1]);
  p.fds[1] = -1;
  reader.join();
  EXPECT_TRUE(ok);
  EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size();
}

TEST(WriteAll, GivesUpOnAReaderThatNeverReads) {
  for (WritePolicy policy : {kNeverWait, WritePolicy{30}}) {
    Pipe p;
    errno = 0;
    EXPECT_FALSE(write_all(p.fds[1], pattern(1 << 20), policy))
        << policy.wait_ms;
    EXPECT_EQ(errno, EAGAIN) << policy.wait_ms;
  }
}

// A reader that takes a page, waits, takes another: each stall is short, so
// a per-stall bound lets every byte through, while a bound over the whole
// write ends it on time with only part written.
TEST(WriteAll, TrickleReaderPerStallAndOverTheWholeWrite) {
  struct Case {
    WritePolicy policy;
    bool all_written;
  };
  const Case cases[] = {{WritePolicy{1000}, true},
                        {WritePolicy{200, true}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy.whole_write ? "whole write" : "per stall");
    Pipe p;
    const int page = fcntl(p.fds[0], F_SETPIPE_SZ, 4096);
    ASSERT_GT(page, 0);
    const std::string bytes = pattern(static_cast<size_t>(page) * 30);
    std::string got;
    std::thread reader([&] {
      char buffer[65536];
      for (;;) {
        usleep(50000);
        ssize_t n = ::read(p.fds[0], buffer, static_cast<size_t>(page));
        if (n > 0) {
          got.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
          return;
        }
      }
    });
    const auto start = std::chrono::steady_clock::now();
    errno = 0;
    const bool ok = write_all(p.fds[1], bytes, c.policy);
    const auto took = std::chrono::steady_clock::now() - start;
    const int saved_errno = errno;
    ::close(p.fds[1]);
    p.fds[1] = -1;
    reader.join();
    EXPECT_EQ(ok, c.all_written);
    if (c.all_written) {
      EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size();
    } else {
      EXPECT_EQ(saved_errno, EAGAIN);
      EXPECT_LT(got.size(), bytes.size());
      EXPECT_EQ(got, bytes.substr(0, got.size()));
      // The bound, with slack for a loaded machine; the whole text would
      // take about 1500 ms.
      EXPECT_GE(took, std::chrono::milliseconds(190));  // ms rounding
      EXPECT_LT(took, std::chrono::milliseconds(1000));
    }
  }
}

TEST(WriteAll, AReaderGoneIsAnError) {
  Pipe p;
  ::close(p.fds[0]);
  p.fds[0] = -1;
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  errno = 0;
  EXPECT_FALSE(write_all(p.fds[1], "x", kWaitAsLongAsItTakes));
  EXPECT_EQ(errno, EPIPE);
  timespec none{};
  sigtimedwait(&pipe_signal, nullptr, &none);  // the signal the write raised
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_TRUE(write_all(-1, "", kNeverWait));
}

}  // namespace
}  // namespace docview
