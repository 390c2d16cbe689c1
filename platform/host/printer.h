// SPDX-License-Identifier: MIT
// The printer devices, on the system's print service. Its client library
// is loaded on first use, so a viewer starts where there is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace docview {

inline constexpr const char kPrintLibrary[] = "libcups.so.2";

// Printer 0 is the service's default destination; printer 1 is the first
// other destination in its list. False when the library cannot be loaded,
// there is no print service, or no such destination.
bool printer_available(int index);

// Sends code page 437 text, as UTF-8 plain text, as one job named `title`
// (UTF-8) to printer `index`. False when the job could not be sent.
bool print_document(int index,
                    const uint8_t* text,
                    size_t length,
                    const std::string& title);

// The file the client library is loaded from; tests name one that does not
// exist. Takes effect at the next use.
void use_print_library(const char* file_name);

}  // namespace docview
