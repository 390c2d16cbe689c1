// SPDX-License-Identifier: MIT
// The printer devices, on the system's print service. Each question to the
// service runs in a child process that loads the service's client library
// and is abandoned at a deadline, so the viewer never loads that library,
// starts where there is none, and a server that never answers costs no more
// than the deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace docview {

inline constexpr const char kPrintLibrary[] = "libcups.so.2";

using PrintDeadline = std::chrono::steady_clock::time_point;

// Printer 0 is the service's default destination; printer 1 is the first
// other destination in its list. False when the library cannot be loaded,
// there is no print service, no such destination, or no answer by
// `deadline`.
bool printer_available(int index, PrintDeadline deadline);

// Sends code page 437 text, as UTF-8 plain text, as one job named `title`
// (UTF-8) to printer `index`; `utf8` text goes as it is. False when the job
// could not be sent by `deadline`; a job still going then is given up.
bool print_document(int index,
                    const uint8_t* text,
                    size_t length,
                    const std::string& title,
                    PrintDeadline deadline,
                    bool utf8 = false);

// The file the client library is loaded from; tests name one that does not
// exist. Takes effect at the next use.
void use_print_library(const char* file_name);

}  // namespace docview
