// SPDX-License-Identifier: MIT
#include "fixture.h"

#include "console/key_table.h"

namespace docview::testing {

Key key_char(char c) {
  // The same table the terminal's key parser reads.
  return key_for_char(static_cast<unsigned char>(c));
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
