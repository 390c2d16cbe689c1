// Terminal bytes to PC keys until the key parser of its own lands: the
// terminal's key strings and the common CSI and SS3 forms, a lone Esc
// after the Esc delay, Alt as Esc plus a letter, and other characters
// through the key table. Same shape as that parser: bytes and their time
// in, keys out, and a timeout to wait on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/key.h"

namespace docview {

class InterimKeyParser {
 public:
  InterimKeyParser(std::vector<std::pair<std::string, Key>> strings,
                   std::uint8_t erase,
                   int esc_delay_ms);

  void push(std::string_view bytes, std::int64_t now_ms);
  std::optional<Key> next(std::int64_t now_ms);
  // -1: wait for input as long as it takes; else the ms until next()
  // settles what is pending.
  int timeout_ms(std::int64_t now_ms) const;
  void clear();

 private:
  std::vector<std::pair<std::string, Key>> strings_;
  std::uint8_t erase_;
  int delay_;
  std::string pending_;
  std::int64_t last_ = 0;
};

}  // namespace docview
