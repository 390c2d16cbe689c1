// SPDX-License-Identifier: MIT
#include "platform/host/printer.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

// For types and prototypes only: every call goes through a pointer found
// with dlsym, so nothing here links against the library.
#include <cups/cups.h>

#include "text/cp437.h"

namespace docview {
namespace {

struct Cups {
  decltype(&cupsGetNamedDest) get_named_dest;
  decltype(&cupsGetDests) get_dests;
  decltype(&cupsFreeDests) free_dests;
  decltype(&cupsCreateJob) create_job;
  decltype(&cupsStartDocument) start_document;
  decltype(&cupsWriteRequestData) write_request_data;
  decltype(&cupsFinishDocument) finish_document;
  decltype(&cupsCancelJob2) cancel_job;
};

std::string& library_file() {
  static std::string name = kPrintLibrary;
  return name;
}

template <class F>
bool find(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

// The library's functions, loaded into the child that asks (see
// in_child_by), or false when it cannot be loaded. The child's end unloads
// it.
bool load_cups(Cups& c) {
  void* library = dlopen(library_file().c_str(), RTLD_NOW | RTLD_LOCAL);
  return library != nullptr &&
         find(library, "cupsGetNamedDest", c.get_named_dest) &&
         find(library, "cupsGetDests", c.get_dests) &&
         find(library, "cupsFreeDests", c.free_dests) &&
         find(library, "cupsCreateJob", c.create_job) &&
         find(library, "cupsStartDocument", c.start_document) &&
         find(library, "cupsWriteRequestData", c.write_request_data) &&
         find(library, "cupsFinishDocument", c.finish_document) &&
         find(library, "cupsCancelJob2", c.cancel_job);
}

// What a child that talks to the print service must not inherit: the
// viewer's signal handlers (they would reset the viewer's terminal from
// the child), its signal mask, and the terminal as standard streams (the
// library's messages would land on the viewer's screen).
void become_print_child() {
  struct sigaction act{};
  act.sa_handler = SIG_DFL;
  sigemptyset(&act.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    sigaction(sig, &act, nullptr);  // fails harmlessly where it cannot
  }
  // A server that goes away is a failed write, not the child's end.
  act.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &act, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    for (int fd = 0; fd <= 2; ++fd) {
      dup2(null, fd);
    }
  }
}

// Runs `work` in a child process and returns its answer if it comes by
// `deadline`. A child without an answer by then is killed, which also ends
// its connection to the server: the library's own waits (a minute each)
// cannot be cut short from outside, and a process can.
template <class Work>
bool in_child_by(PrintDeadline deadline, Work work) {
  int fds[2];
  if (std::chrono::steady_clock::now() >= deadline ||
      pipe2(fds, O_CLOEXEC) != 0) {
    return false;
  }
  const pid_t child = fork();
  if (child == 0) {
    ::close(fds[0]);
    become_print_child();
    // Should the viewer end before it, the child ends on its own soon after
    // the deadline instead of waiting out the library's minutes.
    const auto left = std::chrono::ceil<std::chrono::seconds>(
        deadline - std::chrono::steady_clock::now());
    alarm(static_cast<unsigned>(std::max<long long>(left.count(), 0) + 1));
    const char answer = work() ? '1' : '0';
    ssize_t sent = ::write(fds[1], &answer, 1);
    _exit(sent == 1 ? 0 : 1);
  }
  ::close(fds[1]);
  char answer = '0';
  bool answered = false;
  while (child > 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    pollfd from_child{fds[0], POLLIN, 0};
    const int ready = poll(&from_child, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      break;
    }
    // One byte, or end of file when the child died without answering.
    const ssize_t n = ::read(fds[0], &answer, 1);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    answered = n == 1;
    break;
  }
  ::close(fds[0]);
  if (child > 0) {
    if (!answered) {
      kill(child, SIGKILL);
    }
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return answered && answer == '1';
}

bool same_instance(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) {
    return a == b;
  }
  return strcmp(a, b) == 0;
}

// Destinations looked up for one use, freed afterwards.
class Destination {
 public:
  Destination(const Cups& cups, int index) : cups_(cups) {
    default_ = cups_.get_named_dest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (index == 0) {
      chosen_ = default_;
    } else if (index == 1) {
      count_ = cups_.get_dests(&list_);
      for (int i = 0; i < count_ && chosen_ == nullptr; ++i) {
        const cups_dest_t& d = list_[i];
        bool is_default = default_ != nullptr &&
                          strcmp(d.name, default_->name) == 0 &&
                          same_instance(d.instance, default_->instance);
        if (!is_default) {
          chosen_ = &list_[i];
        }
      }
    }
  }
  ~Destination() {
    if (list_ != nullptr) {
      cups_.free_dests(count_, list_);
    }
    if (default_ != nullptr) {
      cups_.free_dests(1, default_);
    }
  }
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  const cups_dest_t* get() const { return chosen_; }

 private:
  const Cups& cups_;
  cups_dest_t* default_ = nullptr;
  cups_dest_t* list_ = nullptr;
  int count_ = 0;
  const cups_dest_t* chosen_ = nullptr;
};

}  // namespace

bool printer_available(int index, PrintDeadline deadline) {
  return in_child_by(deadline, [index] {
    Cups cups{};
    if (!load_cups(cups)) {
      return false;
    }
    Destination destination(cups, index);
    return destination.get() != nullptr;
  });
}

bool print_document(int index,
                    const uint8_t* text,
                    size_t length,
                    const std::string& title,
                    PrintDeadline deadline,
                    bool utf8) {
  return in_child_by(deadline, [&] {
    Cups cups{};
    if (!load_cups(cups)) {
      return false;
    }
    Destination destination(cups, index);
    const cups_dest_t* dest = destination.get();
    if (dest == nullptr) {
      return false;
    }
    // The destination's own options (an instance's, say) apply to the job.
    int job = cups.create_job(CUPS_HTTP_DEFAULT, dest->name, title.c_str(),
                              dest->num_options, dest->options);
    if (job <= 0) {
      return false;
    }
    // UTF-8 plain text, so that box-drawing characters print on today's
    // printers; the markup goes out as it stands in the text. A UTF-8
    // document is its own text.
    std::string job_text =
        utf8 ? std::string(reinterpret_cast<const char*>(text), length)
             : cp437_to_utf8(text, length);
    if (cups.start_document(CUPS_HTTP_DEFAULT, dest->name, job, title.c_str(),
                            CUPS_FORMAT_TEXT, 1) != HTTP_STATUS_CONTINUE ||
        cups.write_request_data(CUPS_HTTP_DEFAULT, job_text.data(),
                                job_text.size()) != HTTP_STATUS_CONTINUE) {
      cups.cancel_job(CUPS_HTTP_DEFAULT, dest->name, job, 0);
      return false;
    }
    // The successful-ok statuses are the codes below 0x0100.
    return cups.finish_document(CUPS_HTTP_DEFAULT, dest->name) < 0x0100;
  });
}

void use_print_library(const char* file_name) {
  library_file() = file_name;
}

}  // namespace docview
