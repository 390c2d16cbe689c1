// SPDX-License-Identifier: MIT
#include "platform/host/host_files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "output/device_names.h"
#include "platform/host/printer.h"
#include "text/write_all.h"

namespace docview {
namespace {

// A pipe whose reader has gone raises SIGPIPE, which would end the viewer
// with the terminal left raw. While this lives, the signal is held back for
// this thread; one that the write raised is then taken, so only the failed
// write (EPIPE) is left of it.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_mask_);
    was_pending_ = pending();
  }
  ~SigpipeHeld() {
    if (!was_pending_ && pending()) {
      const timespec now{};
      sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  static bool pending() {
    sigset_t set;
    sigpending(&set);
    return sigismember(&set, SIGPIPE) == 1;
  }
  sigset_t pipe_;
  sigset_t old_mask_;
  bool was_pending_ = false;
};

// Opens without waiting: O_NONBLOCK makes a pipe with no reader fail
// (ENXIO) instead of blocking until one comes, and a serial line open
// without its carrier. Writes keep the flag (see HostFiles::write).
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
int open_file(const std::string& name, bool create) {
  const int common = kOpenFlags;
  int fd =
      ::open(name.c_str(),
             (create ? O_WRONLY | O_CREAT | O_TRUNC : O_RDWR) | common, 0666);
  struct stat st;
  if (fd >= 0 && !create && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
    // Read-write, a pipe would be its own reader and the text would reach
    // no one: it opens for writing only, which needs a reader there.
    ::close(fd);
    fd = ::open(name.c_str(), O_WRONLY | common);
  }
  return fd;
}

// Where a save over `name` writes. A regular file with no other link,
// reached directly or through symlinks, gets a new file beside it that
// takes its place on close (`temporary` and `target` set): a failed save
// then leaves the old file whole. The new file takes the old one's mode,
// and its owner where this process may give it. The rest is written in
// place, as before: a new name, a pipe or device, a file with other links
// (a new file would part them), or one whose directory takes no new file.
// False when the target cannot be written at all; `failed` when it could
// be but no new file could be made for it (a full disk), so that the save
// writes nothing rather than part of the document over the old file.
bool open_for_save(const std::string& name,
                   int& fd,
                   std::string& temporary,
                   std::string& target,
                   bool& failed) {
  struct stat st{};
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_nlink > 1) {
    fd = open_file(name, true);
    return fd >= 0;
  }
  // The old file must be one this process may write, as before.
  int old_fd = ::open(name.c_str(), O_WRONLY | kOpenFlags);
  if (old_fd < 0) {
    return false;
  }
  auto in_place = [&] {
    if (::ftruncate(old_fd, 0) != 0) {
      ::close(old_fd);
      return false;
    }
    fd = old_fd;
    return true;
  };
  char resolved[PATH_MAX];
  if (::realpath(name.c_str(), resolved) == nullptr) {
    return in_place();
  }
  target = resolved;
  const size_t slash = target.rfind('/');
  temporary =
      target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
  int fresh = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fresh < 0) {
    const int why = errno;
    temporary.clear();
    target.clear();
    if (why == EACCES || why == EPERM || why == EROFS) {
      return in_place();
    }
    ::close(old_fd);
    failed = true;
    return true;
  }
  ::close(old_fd);
  fd = fresh;
  // Giving the file away may fail for all but root; its group alone may
  // still be ours to give. The mode goes last: a change of owner clears
  // set-user-ID and set-group-ID bits.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
    (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  }
  if (::fchmod(fd, st.st_mode & 07777) != 0) {
    failed = true;
  }
  return true;
}

// Renames a finished save's new file over its target, after syncing it, or
// removes it when the save failed; then syncs the directory, so the rename
// itself survives a crash.
void finish_save(int fd,
                 const std::string& temporary,
                 const std::string& target,
                 bool failed) {
  bool ok = !failed && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return;
  }
  const std::string dir = target.substr(0, target.rfind('/') + 1);
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}

}  // namespace

HostFiles::HostFiles(std::string job_title, std::chrono::milliseconds deadline)
    : job_title_(std::move(job_title)), deadline_(deadline) {}

HostFiles::~HostFiles() {
  for (size_t i = 0; i < handles_.size(); ++i) {
    if (handles_[i].in_use) {
      close(static_cast<int16_t>(i));
    }
  }
}

int16_t HostFiles::open_target(const char* typed, bool create) {
  // The file service drops a name's trailing spaces.
  const std::string name(typed, static_cast<size_t>(name_end(typed)));
  Handle handle;
  handle.in_use = true;
  handle.deadline = Clock::now() + deadline_;
  handle.printer = docview::printer_index(name.c_str());
  // Whether the print command's create just refused this printer; the open
  // it tries next is the same print.
  const bool asked =
      !create && handle.printer >= 0 && handle.printer == refused_printer_;
  refused_printer_ = -1;
  if (handle.printer >= 0) {
    // Asking again would give the same answer, after a second wait.
    if (asked) {
      return -1;
    }
    // A device that is not there cannot be opened, as with any target.
    if (!printer_available(handle.printer, handle.deadline)) {
      refused_printer_ = create ? handle.printer : -1;
      return -1;
    }
  } else {
    // Opening what the reader names is the job: the name is used as typed,
    // relative to the current directory.
    const bool opened = create
                            ? open_for_save(name, handle.fd, handle.temporary,
                                            handle.target, handle.failed)
                            : (handle.fd = open_file(name, false)) >= 0;
    if (!opened) {
      return -1;
    }
  }
  for (size_t i = 0; i < handles_.size(); ++i) {
    if (!handles_[i].in_use) {
      handles_[i] = std::move(handle);
      return static_cast<int16_t>(i);
    }
  }
  handles_.push_back(std::move(handle));
  return static_cast<int16_t>(handles_.size() - 1);
}

int16_t HostFiles::create(const char* name) {
  return open_target(name, true);
}

int16_t HostFiles::open_read_write(const char* name) {
  return open_target(name, false);
}

HostFiles::Handle* HostFiles::in_use(int16_t index) {
  if (index < 0 || static_cast<size_t>(index) >= handles_.size()) {
    return nullptr;
  }
  Handle& handle = handles_[static_cast<size_t>(index)];
  return handle.in_use ? &handle : nullptr;
}

void HostFiles::write(int16_t index, const uint8_t* data, uint32_t count) {
  Handle* found = in_use(index);
  if (found == nullptr) {
    return;
  }
  Handle& handle = *found;
  if (handle.failed) {
    return;
  }
  if (handle.printer >= 0) {
    handle.job.insert(handle.job.end(), data, data + count);
    return;
  }
  // One request writes all the bytes: carry on after a partial write. The
  // descriptor stays non-blocking: a blocking write to a reader that has
  // stopped reading never returns, so waiting is done by poll, which can
  // give up. The print's deadline bounds the whole write, not each wait, so
  // a reader that takes a little now and then cannot hold the viewer past
  // it. Files on disk take every byte at once either way.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(
      handle.deadline - Clock::now());
  SigpipeHeld held;
  if (!write_all(
          handle.fd,
          {reinterpret_cast<const char*>(data), static_cast<size_t>(count)},
          {static_cast<int>(std::max<std::int64_t>(left.count(), 0)), true})) {
    handle.failed = true;
  }
}

void HostFiles::close(int16_t index) {
  Handle* found = in_use(index);
  if (found == nullptr) {
    return;
  }
  Handle& handle = *found;
  if (handle.printer >= 0) {
    print_document(handle.printer, handle.job.data(), handle.job.size(),
                   job_title_, handle.deadline, utf8_text_);
  } else if (!handle.temporary.empty()) {
    finish_save(handle.fd, handle.temporary, handle.target, handle.failed);
  } else if (handle.fd >= 0) {
    ::close(handle.fd);
  }
  handle = Handle{};
}

}  // namespace docview
