// The printer devices, on the system's print service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace docview {

// Sends code page 437 text as one print job to printer `index` (0 is the
// default destination, 1 the next in the service's list). False when there
// is no print service or no such destination.
bool print_document(int index,
                    const uint8_t* text,
                    size_t length,
                    const std::string& title);

}  // namespace docview
