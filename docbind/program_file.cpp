// SPDX-License-Identifier: MIT
#include "docbind/program_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "binding/image_builder.h"
#include "document/document_image.h"
#include "text/write_all.h"

namespace docview {
namespace {

// Every signal whose default action ends the process and that a handler
// can catch (SIGKILL cannot be), so that none leaves the temporary file.
// The real-time signals, SIGRTMIN to SIGRTMAX, are added at run time.
constexpr int kFatalSignals[] = {
    // Asked to stop: a terminal, a user, a supervisor.
    SIGHUP,
    SIGINT,
    SIGQUIT,
    SIGTERM,
    SIGPIPE,
    // Faults of the program itself, and abort().
    SIGILL,
    SIGTRAP,
    SIGABRT,
    SIGBUS,
    SIGFPE,
    SIGSEGV,
    SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    // Limits and timers: ulimit -t and -f, alarm(), setitimer().
    SIGXCPU,
    SIGXFSZ,
    SIGALRM,
    SIGVTALRM,
    SIGPROF,
    // Told by another program, or by the system.
    SIGUSR1,
    SIGUSR2,
    SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The fatal signals with the real-time ones.
const std::vector<int>& cleanup_signals() {
  static const std::vector<int> signals = [] {
    std::vector<int> all(std::begin(kFatalSignals), std::end(kFatalSignals));
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
      all.push_back(sig);
    }
    return all;
  }();
  return signals;
}

sigset_t cleanup_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : cleanup_signals()) {
    sigaddset(&set, sig);
  }
  return set;
}

// What a signal handler needs, set while the signals are blocked.
char g_temporary[4096];
volatile sig_atomic_t g_have_temporary = 0;

// Only unlink, sigaction and raise: all async-signal-safe.
extern "C" void remove_temporary_and_die(int sig) {
  if (g_have_temporary) {
    ::unlink(g_temporary);
  }
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(sig, &fallback, nullptr);
  ::raise(sig);  // delivered, with the default action, when this returns
}

// The handlers, and the name they remove, for as long as it lives.
class TemporaryFile {
 public:
  // Only a signal left at its default action would end the program: one
  // that is ignored (nohup's SIGHUP) must stay ignored, and one with a
  // handler of the program's own (a test harness's timer) keeps it.
  TemporaryFile()
      : saved_(cleanup_signals().size()),
        taken_(cleanup_signals().size(), false) {
    struct sigaction action{};
    action.sa_handler = remove_temporary_and_die;
    action.sa_mask = cleanup_set();
    const std::vector<int>& signals = cleanup_signals();
    for (size_t i = 0; i < signals.size(); ++i) {
      if (::sigaction(signals[i], nullptr, &saved_[i]) == 0 &&
          (saved_[i].sa_flags & SA_SIGINFO) == 0 &&
          saved_[i].sa_handler == SIG_DFL) {
        taken_[i] = ::sigaction(signals[i], &action, nullptr) == 0;
      }
    }
  }
  ~TemporaryFile() {
    remove();
    const std::vector<int>& signals = cleanup_signals();
    for (size_t i = 0; i < signals.size(); ++i) {
      if (taken_[i]) {
        ::sigaction(signals[i], &saved_[i], nullptr);
      }
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // mkstemp on `pattern`, with the name known to the handlers the moment
  // the file exists.
  int create(std::string& pattern) {
    if (pattern.size() >= sizeof g_temporary) {
      errno = ENAMETOOLONG;
      return -1;
    }
    Blocked blocked;
    int fd = ::mkstemp(pattern.data());
    if (fd >= 0) {
      std::memcpy(g_temporary, pattern.c_str(), pattern.size() + 1);
      g_have_temporary = 1;
    }
    return fd;
  }

  // Renames the file to `target`; afterwards the handlers have nothing to
  // remove.
  int rename_to(const std::string& target) {
    Blocked blocked;
    int status = ::rename(g_temporary, target.c_str());
    if (status == 0) {
      g_have_temporary = 0;
    }
    return status;
  }

  void remove() {
    Blocked blocked;
    if (g_have_temporary) {
      ::unlink(g_temporary);
      g_have_temporary = 0;
    }
  }

 private:
  struct Blocked {
    Blocked() {
      sigset_t set = cleanup_set();
      ::sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~Blocked() { ::sigprocmask(SIG_SETMASK, &old, nullptr); }
    sigset_t old;
  };

  std::vector<struct sigaction> saved_;
  std::vector<bool> taken_;
};

// What a name that is no regular file stands for, in words.
std::string kind_of(mode_t mode) {
  struct Kind {
    mode_t type;
    const char* words;
  };
  static constexpr Kind kKinds[] = {
      {S_IFDIR, "is a directory"},    {S_IFCHR, "is a character device"},
      {S_IFBLK, "is a block device"}, {S_IFIFO, "is a named pipe (FIFO)"},
      {S_IFSOCK, "is a socket"},
  };
  for (const Kind& kind : kKinds) {
    if ((mode & S_IFMT) == kind.type) {
      return kind.words;
    }
  }
  return "is not a regular file";
}

}  // namespace

bool is_wide_image(const std::vector<uint8_t>& image) {
  return image.size() >= 16 &&
         std::memcmp(image.data(), kWideImageMagic, 16) == 0;
}

std::string image_size_error(const std::vector<uint8_t>& image) {
  if (is_wide_image(image)) {
    return "";
  }
  return image.size() == kImageSize ? "" : "the image is not 65536 bytes";
}

BoundProgram bind_viewer(const ViewerProgram& viewer,
                         const std::vector<uint8_t>& image) {
  BoundProgram result;
  result.error = image_size_error(image);
  if (!result.ok()) {
    return result;
  }
  const uint8_t* first = viewer.bytes;
  const uint8_t* last = viewer.bytes + viewer.size;
  std::boyer_moore_horspool_searcher magic(kImageMagic, kImageMagic + 16);
  const uint8_t* at = std::search(first, last, magic);
  if (at == last) {
    result.error = "the viewer program holds no document image";
    return result;
  }
  if (std::search(at + 1, last, magic) != last) {
    result.error =
        "the viewer program holds the image marker more than once, so the "
        "image to replace is not known";
    return result;
  }
  if (static_cast<size_t>(last - at) < kImageSize) {
    result.error = "the viewer program's image is cut short";
    return result;
  }
  const size_t slot = static_cast<size_t>(at - first);
  if (!is_wide_image(image)) {
    result.program.assign(first, last);
    std::copy(image.begin(), image.end(),
              result.program.begin() + (at - first));
    return result;
  }
  // The wide image goes behind the program, on a page boundary so that the
  // viewer maps it straight from the file; the slot keeps its header and
  // says where it lies.
  constexpr size_t kPage = 4096;
  const size_t offset = (viewer.size + kPage - 1) / kPage * kPage;
  Bytes& out = result.program;
  out.reserve(offset + image.size());
  out.assign(first, last);
  std::fill(out.begin() + static_cast<long>(slot),
            out.begin() + static_cast<long>(slot + kImageSize), 0);
  std::copy(image.begin(), image.begin() + kWideTextAddress,
            out.begin() + static_cast<long>(slot));
  const uint64_t place[2] = {offset, image.size()};
  std::memcpy(out.data() + slot + kWidePlaceOffsetAddress, &place[0], 8);
  std::memcpy(out.data() + slot + kWidePlaceSizeAddress, &place[1], 8);
  out.resize(offset, 0);
  out.insert(out.end(), image.begin(), image.end());
  return result;
}

std::string output_refusal(const std::string& path) {
  if (path.empty()) {
    return "an empty name is no file name";
  }
  if (path == "-") {
    return "docbind writes a program file, not to standard output; name the "
           "file";
  }
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    return S_ISREG(st.st_mode) ? "" : kind_of(st.st_mode);
  }
  if (!std::filesystem::path(path).has_filename()) {
    return "names a directory, not a file";
  }
  return "";
}

bool write_program(const std::string& path,
                   const Bytes& bytes,
                   bool executable,
                   std::string& error,
                   const WriteProgress& progress) {
  const std::filesystem::path target(path);
  if (!target.has_filename()) {
    error = "names a directory, not a file";
    return false;
  }
  // Beside the target, so the rename stays within one file system.
  std::filesystem::path temporary_path = target;
  temporary_path.replace_filename(std::filesystem::path(".").concat(
      target.filename().native() + ".XXXXXX"));
  std::string temporary = temporary_path.native();
  TemporaryFile file;
  int fd = file.create(temporary);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  auto give_up = [&](std::string why) {
    file.remove();
    error = std::move(why);
    return false;
  };
  auto fail = [&](int code) {
    ::close(fd);
    return give_up(std::strerror(code));
  };
  constexpr size_t kPiece = 65536;
  for (size_t done = 0; done < bytes.size();) {
    size_t want = std::min(kPiece, bytes.size() - done);
    if (!write_all(fd,
                   {reinterpret_cast<const char*>(bytes.data()) + done, want},
                   kWaitAsLongAsItTakes)) {
      return fail(errno);
    }
    done += want;
    if (progress) {
      progress(done);
    }
  }
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, (executable ? 0777 : 0666) & ~mask) != 0 ||
      ::fsync(fd) != 0) {
    return fail(errno);
  }
  if (::close(fd) != 0) {
    return give_up(std::strerror(errno));
  }
  // Checked again at the last moment: the name may have changed meaning
  // while the program was written.
  if (std::string refusal = output_refusal(path); !refusal.empty()) {
    return give_up(refusal);
  }
  if (file.rename_to(path) != 0) {
    return give_up(std::strerror(errno));
  }
  return true;
}

}  // namespace docview
