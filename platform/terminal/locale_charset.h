// SPDX-License-Identifier: MIT
// Whether the locale's character set is UTF-8, read from the locale's name
// where it says so: a UTF-8 locale needs nothing of the C library's locale
// loaded (its files are a tenth of a viewer's memory), since the terminal
// layer reads and writes UTF-8 itself. Other locales are loaded
// (setlocale) and asked (nl_langinfo), for iconv and wcwidth.
#pragma once

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace docview {

// The locale in force for character types, as POSIX picks it: LC_ALL, then
// LC_CTYPE, then LANG; null for the C locale.
inline const char* ctype_locale_name() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') {
      return value;
    }
  }
  return nullptr;
}

// A name whose character set part ("C.UTF-8", "en_GB.utf8@euro") is UTF-8
// in any spelling.
inline bool utf8_locale_name(const char* name) {
  const char* dot = name != nullptr ? std::strchr(name, '.') : nullptr;
  if (dot == nullptr) {
    return false;
  }
  char codeset[8];
  size_t n = 0;
  for (const char* p = dot + 1; *p != '\0' && *p != '@'; ++p) {
    char c = *p >= 'A' && *p <= 'Z' ? static_cast<char>(*p - 'A' + 'a') : *p;
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      continue;  // "UTF-8" and "utf8" alike
    }
    if (n == sizeof codeset) {
      return false;
    }
    codeset[n++] = c;
  }
  return n == 4 && std::memcmp(codeset, "utf8", 4) == 0;
}

// True where the locale's name says UTF-8, or the loaded locale does.
inline bool utf8_locale() {
  return utf8_locale_name(ctype_locale_name()) ||
         std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// What main() calls first: loads the locale unless its name says UTF-8.
inline void take_locale() {
  if (!utf8_locale_name(ctype_locale_name())) {
    std::setlocale(LC_CTYPE, "");
  }
}

}  // namespace docview
