// SPDX-License-Identifier: MIT
#include "platform/host/printer.h"

#include <dlfcn.h>
#include <string.h>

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

struct Loader {
  std::string file_name = kPrintLibrary;
  bool tried = false;
  bool loaded = false;
  Cups cups{};
};

Loader& loader() {
  static Loader instance;
  return instance;
}

template <class F>
bool find(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

// The library's functions, or null when it cannot be loaded. Tried once
// per library name: a missing library stays missing for the run.
const Cups* cups_library() {
  Loader& l = loader();
  if (!l.tried) {
    l.tried = true;
    void* library = dlopen(l.file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    Cups& c = l.cups;
    l.loaded = library != nullptr &&
               find(library, "cupsGetNamedDest", c.get_named_dest) &&
               find(library, "cupsGetDests", c.get_dests) &&
               find(library, "cupsFreeDests", c.free_dests) &&
               find(library, "cupsCreateJob", c.create_job) &&
               find(library, "cupsStartDocument", c.start_document) &&
               find(library, "cupsWriteRequestData", c.write_request_data) &&
               find(library, "cupsFinishDocument", c.finish_document) &&
               find(library, "cupsCancelJob2", c.cancel_job);
    // The library stays loaded: the service's client keeps state in it.
  }
  return l.loaded ? &l.cups : nullptr;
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

bool printer_available(int index) {
  const Cups* cups = cups_library();
  if (cups == nullptr) {
    return false;
  }
  Destination destination(*cups, index);
  return destination.get() != nullptr;
}

bool print_document(int index,
                    const uint8_t* text,
                    size_t length,
                    const std::string& title) {
  const Cups* cups = cups_library();
  if (cups == nullptr) {
    return false;
  }
  Destination destination(*cups, index);
  const cups_dest_t* dest = destination.get();
  if (dest == nullptr) {
    return false;
  }
  // The destination's own options (an instance's, say) apply to the job.
  int job = cups->create_job(CUPS_HTTP_DEFAULT, dest->name, title.c_str(),
                             dest->num_options, dest->options);
  if (job <= 0) {
    return false;
  }
  // UTF-8 plain text, so that box-drawing characters print on today's
  // printers; the markup goes out as it stands in the text.
  std::string job_text = cp437_to_utf8(text, length);
  if (cups->start_document(CUPS_HTTP_DEFAULT, dest->name, job, title.c_str(),
                           CUPS_FORMAT_TEXT, 1) != HTTP_STATUS_CONTINUE ||
      cups->write_request_data(CUPS_HTTP_DEFAULT, job_text.data(),
                               job_text.size()) != HTTP_STATUS_CONTINUE) {
    cups->cancel_job(CUPS_HTTP_DEFAULT, dest->name, job, 0);
    return false;
  }
  // The successful-ok statuses are the codes below 0x0100.
  return cups->finish_document(CUPS_HTTP_DEFAULT, dest->name) < 0x0100;
}

void use_print_library(const char* file_name) {
  Loader& l = loader();
  l.file_name = file_name;
  l.tried = false;
  l.loaded = false;
}

}  // namespace docview
