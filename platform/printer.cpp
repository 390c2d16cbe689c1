#include "platform/printer.h"

namespace docview {

// No print service is wired in yet: every printer is unavailable.
bool print_document(int, const uint8_t*, size_t, const std::string&) {
  return false;
}

}  // namespace docview
