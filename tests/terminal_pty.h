// SPDX-License-Identifier: MIT
// A pseudo-terminal for testing the terminal console: the console runs on
// the slave side, the test types into the master and collects every byte
// the console sends.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/terminal/terminal_session.h"

namespace docview::testing {

class PtyTerminal {
 public:
  PtyTerminal(int rows, int columns) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
    // The size comes from the terminal, not from the environment.
    unsetenv("LINES");
    unsetenv("COLUMNS");
    unsetenv("ESCDELAY");
    reader_ = std::thread([this] { collect(); });
  }

  ~PtyTerminal() {
    hang_up();
    if (slave_ >= 0) {
      ::close(slave_);
    }
  }

  bool ok() const { return master_ >= 0 && slave_ >= 0; }

  TerminalOptions options(const char* term) const {
    TerminalOptions o;
    o.in_fd = slave_;
    o.out_fd = slave_;
    o.term = term;
    o.handle_signals = false;
    return o;
  }

  void type(const std::string& bytes) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    (void)n;
  }

  // Everything received, once nothing more has come for a while.
  std::string output() {
    size_t seen = size();
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      size_t now = size();
      if (now == seen) {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
      }
      seen = now;
    }
  }

  // The terminal goes away, as when its window is closed.
  void hang_up() {
    if (master_ < 0) {
      return;
    }
    stop_ = true;
    reader_.join();
    ::close(master_);
    master_ = -1;
  }

 private:
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
  }

  void collect() {
    char buffer[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0 || (p.revents & POLLIN) == 0) {
        continue;
      }
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buffer, static_cast<size_t>(n));
      }
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
};

// UTF-8 for the console while a test runs, the C locale again afterwards.
class Utf8Locale {
 public:
  Utf8Locale() {
    const char* old = std::getenv("LC_ALL");
    had_ = old != nullptr;
    old_ = had_ ? old : "";
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "");
  }
  ~Utf8Locale() {
    if (had_) {
      setenv("LC_ALL", old_.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
    std::setlocale(LC_ALL, "C");
  }

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace docview::testing
