// SPDX-License-Identifier: MIT
// A file service that records what the print command asks of it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "output/dos_services.h"

namespace docview::testing {

// Keeps files in memory: each call is logged in order in calls, and written bytes collect by name.
// A handle is an index into names_, so create or open_read_write must come before write or close.
class RecordingFiles {
 public:
  // Names in `refuse_create` cannot be created, names in `refuse_open`
  // cannot be opened either.
  std::vector<std::string> refuse_create;
  std::vector<std::string> refuse_open;

  struct Call {
    std::string op;
    std::string name;
  };
  std::vector<Call> calls;
  std::map<std::string, std::vector<uint8_t>> written;

  int16_t create(const char* name) {
    return open("create", name, refuse_create);
  }
  int16_t open_read_write(const char* name) {
    return open("open", name, refuse_open);
  }
  void write(int16_t handle, const uint8_t* data, uint32_t count) {
    // Keyed by name, not by handle: 2 bytes, then 3 through a second handle to the same name,
    // leave 5.
    std::vector<uint8_t>& out = written[name_of(handle)];
    out.insert(out.end(), data, data + count);
    calls.push_back({"write", name_of(handle)});
  }
  void close(int16_t handle) { calls.push_back({"close", name_of(handle)}); }

 private:
  const std::string& name_of(int16_t handle) const {
    // at() throws for a handle that was not given out, -1 included.
    return names_.at(static_cast<size_t>(handle));
  }
  int16_t open(const char* op,
               const char* name,
               const std::vector<std::string>& refused) {
    // Logged before the check, so refused attempts show up too.
    calls.push_back({op, name});
    for (const std::string& r : refused) {
      if (r == name) {
        return -1;
      }
    }
    // Names stay after close, so handles are not reused.
    names_.push_back(name);
    return static_cast<int16_t>(names_.size() - 1);
  }
  std::vector<std::string> names_;
};
static_assert(FileServices<RecordingFiles>);

}  // namespace docview::testing
