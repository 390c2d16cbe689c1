/*
 * Turns characters into the scan code and character pairs of key presses, and joins key lists into
 * longer scripts.
 */
#include <cctype>
#include <cstring>

#include "fixture.h"

namespace docview::testing {

Key key_char(char c) {
  // Scan codes of a US keyboard, by row, for the letters and digits.
  static const char* const kRows[] = {"1234567890", "qwertyuiop", "asdfghjkl",
                                      "zxcvbnm"};
  static const uint8_t kFirstScan[] = {0x02, 0x10, 0x1E, 0x2C};
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int r = 0; r < 4; ++r) {
    // strchr also finds the terminating zero, so without the test of lower a NUL would match the
    // first row.
    if (const char* at = std::strchr(kRows[r], lower); at != nullptr && lower) {
      // 'E' is at index 2 of the second row: 0x10 + 2 gives 0x12, and the character stays a
      // capital.
      return Key{static_cast<uint8_t>(kFirstScan[r] + (at - kRows[r])),
                 static_cast<uint8_t>(c)};
    }
  }
  if (c == ' ') {
    return Key{0x39, ' '};
  }
  return Key{0x35, static_cast<uint8_t>(c)};  // punctuation: scan not tested
}

std::vector<Key> type(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) {
    keys.push_back(key_char(c));
  }
  return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace docview::testing
