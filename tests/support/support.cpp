#include "fixture.h"
#include "platform/key_map.h"

namespace docview::testing {

Key key_char(char c) {
  // The same table the terminal reads a US keyboard through.
  return key_from_char(static_cast<unsigned char>(c), 0);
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
