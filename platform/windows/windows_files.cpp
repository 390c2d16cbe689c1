// SPDX-License-Identifier: MIT
#include "platform/windows/windows_files.h"

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "output/device_names.h"
#include "platform/windows/file_names.h"

namespace docview {
namespace {

struct Work {
  std::function<void()> work;
};

// Workers started and not yet finished.
std::atomic<int> g_running{0};

DWORD WINAPI run_work(void* parameter) {
  std::unique_ptr<std::shared_ptr<Work>> task(
      static_cast<std::shared_ptr<Work>*>(parameter));
  (*task)->work();
  --g_running;
  return 0;
}

// What is left of a deadline, none once it has passed.
std::chrono::milliseconds left_until(
    std::chrono::steady_clock::time_point deadline) {
  return std::max(std::chrono::milliseconds{0},
                  std::chrono::ceil<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now()));
}

// The spooler's functions, from its library, loaded when a printer is
// first asked for: a program that never prints never loads it (wine's
// loads its printers from the print server as it starts), and a spooler
// that hangs while loading is waited on only up to the deadline, since
// every use runs within it.
struct Spooler {
  decltype(&GetDefaultPrinterW) get_default_printer;
  decltype(&EnumPrintersW) enum_printers;
  decltype(&OpenPrinterW) open_printer;
  decltype(&StartDocPrinterW) start_doc_printer;
  decltype(&StartPagePrinter) start_page_printer;
  decltype(&WritePrinter) write_printer;
  decltype(&EndPagePrinter) end_page_printer;
  decltype(&EndDocPrinter) end_doc_printer;
  decltype(&ClosePrinter) close_printer;
};

template <class F>
bool find(HMODULE library, const char* name, F& out) {
  out = reinterpret_cast<F>(
      reinterpret_cast<void*>(GetProcAddress(library, name)));
  return out != nullptr;
}

// The functions, or null when the library cannot be loaded.
const Spooler* spooler() {
  static const Spooler* const loaded = []() -> const Spooler* {
    static Spooler s;
    HMODULE library = LoadLibraryW(L"winspool.drv");
    bool ok = library != nullptr &&
              find(library, "GetDefaultPrinterW", s.get_default_printer) &&
              find(library, "EnumPrintersW", s.enum_printers) &&
              find(library, "OpenPrinterW", s.open_printer) &&
              find(library, "StartDocPrinterW", s.start_doc_printer) &&
              find(library, "StartPagePrinter", s.start_page_printer) &&
              find(library, "WritePrinter", s.write_printer) &&
              find(library, "EndPagePrinter", s.end_page_printer) &&
              find(library, "EndDocPrinter", s.end_doc_printer) &&
              find(library, "ClosePrinter", s.close_printer);
    return ok ? &s : nullptr;
  }();
  return loaded;
}

std::wstring widened(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                        out.data(), n);
  }
  return out;
}

// Printer 0 is the spooler's default printer, printer 1 the first other
// one it lists; empty when there is no such printer.
std::wstring find_printer(int index) {
  const Spooler* sp = spooler();
  if (sp == nullptr) {
    return L"";
  }
  DWORD size = 0;
  sp->get_default_printer(nullptr, &size);
  std::wstring default_name(size, L'\0');
  if (size == 0 || !sp->get_default_printer(default_name.data(), &size)) {
    default_name.clear();
  } else {
    default_name.resize(wcslen(default_name.c_str()));
  }
  if (index == 0) {
    return default_name;
  }
  DWORD needed = 0;
  DWORD count = 0;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  sp->enum_printers(flags, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  if (needed == 0 || !sp->enum_printers(flags, nullptr, 4, buffer.data(),
                                        needed, &needed, &count)) {
    return L"";
  }
  const auto* printers =
      reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (printers[i].pPrinterName != nullptr &&
        default_name != printers[i].pPrinterName) {
      return printers[i].pPrinterName;
    }
  }
  return L"";
}

// The bytes as one raw job: the printer gets the document's own code page
// 437 bytes and CR LF line ends, as a PC's printer port would.
void print_raw(const std::wstring& printer,
               const std::vector<uint8_t>& text,
               const std::wstring& title) {
  const Spooler* sp = spooler();
  HANDLE h = nullptr;
  if (sp == nullptr ||
      !sp->open_printer(const_cast<LPWSTR>(printer.c_str()), &h, nullptr)) {
    return;
  }
  DOC_INFO_1W doc{const_cast<LPWSTR>(title.c_str()), nullptr,
                  const_cast<LPWSTR>(L"RAW")};
  if (sp->start_doc_printer(h, 1, reinterpret_cast<LPBYTE>(&doc)) != 0) {
    if (sp->start_page_printer(h)) {
      DWORD written = 0;
      sp->write_printer(h, const_cast<uint8_t*>(text.data()),
                        static_cast<DWORD>(text.size()), &written);
      sp->end_page_printer(h);
    }
    sp->end_doc_printer(h);
  }
  sp->close_printer(h);
}

// Where a save over `name` (a DOS name, in the current directory) writes:
// over a file that is there, a new file beside it that replaces it on
// close (`temporary` set), keeping its attributes; elsewhere the target,
// as before. Invalid when the target cannot be written at all, as before:
// a read-only file is refused, not replaced.
HANDLE open_for_save(const char* name, std::string& temporary) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    HANDLE old = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (old == INVALID_HANDLE_VALUE) {
      return old;
    }
    CloseHandle(old);
    char fresh[MAX_PATH];
    // A directory that takes no new file is written in place.
    if (GetTempFileNameA(".", "DV", 0, fresh) != 0) {
      HANDLE file =
          CreateFileA(fresh, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        temporary = fresh;
        return file;
      }
      DeleteFileA(fresh);
    }
  }
  return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A save's new file in the old one's place once it is on the disk, or
// gone when the save failed.
void finish_save(HANDLE file,
                 const std::string& temporary,
                 const std::string& target,
                 bool failed) {
  bool ok = !failed && FlushFileBuffers(file) != 0;
  ok = CloseHandle(file) != 0 && ok;
  if (!ok ||
      (ReplaceFileA(target.c_str(), temporary.c_str(), nullptr,
                    REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) == 0 &&
       MoveFileExA(temporary.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)) {
    DeleteFileA(temporary.c_str());
  }
}

}  // namespace

bool run_within(std::chrono::milliseconds limit, std::function<void()> work) {
  auto task = std::make_shared<Work>(Work{std::move(work)});
  auto* handed = new std::shared_ptr<Work>(task);
  ++g_running;
  HANDLE thread = CreateThread(nullptr, 0, run_work, handed, 0, nullptr);
  if (thread == nullptr) {
    --g_running;
    delete handed;
    return false;
  }
  DWORD waited = WaitForSingleObject(thread, static_cast<DWORD>(limit.count()));
  CloseHandle(thread);
  return waited == WAIT_OBJECT_0;
}

bool worker_running() {
  return g_running > 0;
}

WindowsFiles::WindowsFiles(std::string job_title,
                           std::chrono::milliseconds deadline)
    : job_title_(std::move(job_title)), deadline_(deadline) {}

WindowsFiles::~WindowsFiles() {
  for (size_t i = 0; i < handles_.size(); ++i) {
    if (handles_[i].in_use) {
      close(static_cast<int16_t>(i));
    }
  }
}

int16_t WindowsFiles::open_target(const char* typed, bool create) {
  Handle handle;
  handle.in_use = true;
  handle.deadline = Clock::now() + deadline_;
  const int printer = printer_index(typed);
  // Whether the print command's create just refused this printer; the open
  // it tries next is the same print.
  const bool asked = !create && printer >= 0 && printer == refused_printer_;
  refused_printer_ = -1;
  if (printer >= 0) {
    // Asking again would give the same answer, after a second wait.
    if (asked) {
      return -1;
    }
    // A printer that is not there cannot be opened, as with any target;
    // a spooler that does not answer has none.
    auto found = std::make_shared<std::wstring>();
    if (!run_within(left_until(handle.deadline),
                    [found, printer] { *found = find_printer(printer); }) ||
        found->empty()) {
      refused_printer_ = create ? printer : -1;
      return -1;
    }
    handle.printer = *found;
  } else {
    char name[13];
    if (!windows_file_name(typed, name)) {
      return -1;
    }
    // In the current directory, as DOS would have it.
    handle.file = create ? open_for_save(name, handle.temporary)
                         : CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle.file == INVALID_HANDLE_VALUE) {
      return -1;
    }
    if (!handle.temporary.empty()) {
      handle.target = name;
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

int16_t WindowsFiles::create(const char* name) {
  return open_target(name, true);
}

int16_t WindowsFiles::open_read_write(const char* name) {
  return open_target(name, false);
}

WindowsFiles::Handle* WindowsFiles::in_use(int16_t index) {
  if (index < 0 || static_cast<size_t>(index) >= handles_.size()) {
    return nullptr;
  }
  Handle& handle = handles_[static_cast<size_t>(index)];
  return handle.in_use ? &handle : nullptr;
}

void WindowsFiles::write(int16_t index, const uint8_t* data, uint32_t count) {
  Handle* handle = in_use(index);
  if (handle == nullptr) {
    return;
  }
  if (!handle->printer.empty()) {
    handle->job.insert(handle->job.end(), data, data + count);
    return;
  }
  // One request writes all the bytes: carry on after a partial write.
  DWORD done = 0;
  while (done < count) {
    DWORD n = 0;
    if (!WriteFile(handle->file, data + done, count - done, &n, nullptr) ||
        n == 0) {
      handle->failed = true;
      return;
    }
    done += n;
  }
}

void WindowsFiles::close(int16_t index) {
  Handle* handle = in_use(index);
  if (handle == nullptr) {
    return;
  }
  if (!handle->printer.empty()) {
    // The job owns its bytes: past the deadline the spooler may still take
    // them while the viewer goes on.
    auto job = std::make_shared<std::vector<uint8_t>>(std::move(handle->job));
    run_within(left_until(handle->deadline),
               [job, printer = handle->printer, title = widened(job_title_)] {
                 print_raw(printer, *job, title);
               });
  } else if (!handle->temporary.empty()) {
    finish_save(handle->file, handle->temporary, handle->target,
                handle->failed);
  } else {
    CloseHandle(handle->file);
  }
  *handle = Handle{};
}

}  // namespace docview
