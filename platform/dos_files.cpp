/*
 * Gives the print command small integer handles over two kinds of target, POSIX files and
 * printers. Opening picks the kind by name and stores a Handle in a table; the index into that
 * table is what the caller holds. Bytes for a file go out at once, while those for a printer
 * gather in the handle's job until close sends them. Writing or closing through an index that is
 * not open does nothing.
 */
#include "platform/dos_files.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "platform/device_names.h"
#include "platform/printer.h"

namespace docview {

DosFiles::DosFiles(std::string job_title) : job_title_(std::move(job_title)) {}

DosFiles::~DosFiles() {
  // Closing here also sends the job of a printer still open, so its text is not lost.
  for (size_t i = 0; i < handles_.size(); ++i) {
    if (handles_[i].in_use) {
      close(static_cast<int16_t>(i));
    }
  }
}

int DosFiles::printer_index(const char* name) {
  return docview::printer_index(name);
}

int16_t DosFiles::open_target(const char* name, bool create) {
  Handle handle;
  handle.in_use = true;
  handle.printer = printer_index(name);
  if (handle.printer >= 0) {
    // A device that is not there cannot be opened, as with any target.
    if (!printer_available(handle.printer)) {
      return -1;
    }
  } else {
    // Opening what the reader names is the job: the name is used as typed,
    // relative to the current directory.
    int flags = create ? O_WRONLY | O_CREAT | O_TRUNC : O_RDWR;
    handle.fd = ::open(name, flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (handle.fd < 0) {
      return -1;
    }
  }
  // A freed slot is taken before the table grows: with 0, 1 and 2 open, closing 1 makes the next
  // open return 1.
  for (size_t i = 0; i < handles_.size(); ++i) {
    if (!handles_[i].in_use) {
      handles_[i] = std::move(handle);
      return static_cast<int16_t>(i);
    }
  }
  handles_.push_back(std::move(handle));
  return static_cast<int16_t>(handles_.size() - 1);
}

int16_t DosFiles::create(const char* name) {
  return open_target(name, true);
}

int16_t DosFiles::open_read_write(const char* name) {
  return open_target(name, false);
}

// The pointer is good only until the next open, as push_back may move the table.
DosFiles::Handle* DosFiles::in_use(int16_t index) {
  if (index < 0 || static_cast<size_t>(index) >= handles_.size()) {
    return nullptr;
  }
  Handle& handle = handles_[static_cast<size_t>(index)];
  return handle.in_use ? &handle : nullptr;
}

void DosFiles::write(int16_t index, const uint8_t* data, uint16_t count) {
  Handle* found = in_use(index);
  if (found == nullptr) {
    return;
  }
  Handle& handle = *found;
  if (handle.printer >= 0) {
    handle.job.insert(handle.job.end(), data, data + count);
    return;
  }
  // One request writes all the bytes: carry on after a partial write.
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(handle.fd, data + done, count - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // The rest of the bytes are dropped without a report, since the caller gets no result.
    if (n <= 0) {
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void DosFiles::close(int16_t index) {
  Handle* found = in_use(index);
  if (found == nullptr) {
    return;
  }
  Handle& handle = *found;
  if (handle.printer >= 0) {
    print_document(handle.printer, handle.job.data(), handle.job.size(),
                   job_title_);
  } else {
    ::close(handle.fd);
  }
  // The reset frees the slot for reuse and empties the job; the slot itself stays, so other
  // handles keep their index.
  handle = Handle{};
}

}  // namespace docview
