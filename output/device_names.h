// SPDX-License-Identifier: MIT
// The device and file names DOS knows, for the builds that stand in for
// DOS. Freestanding, so the web module shares them with the native files.
#pragma once

namespace docview {

// Where a name ends for DOS: trailing spaces are no part of it, so "LPT1 "
// is the printer and a name of spaces alone is empty.
constexpr int name_end(const char* name) {
  int end = 0;
  for (int i = 0; name[i] != '\0'; ++i) {
    if (name[i] != ' ') {
      end = i + 1;
    }
  }
  return end;
}

// LPT1 and PRN are printer 0, LPT2 printer 1, in any case and with or
// without a colon after the name; -1 for anything else.
constexpr int printer_index(const char* name) {
  struct Device {
    const char* name;
    int printer;
  };
  constexpr Device kDevices[] = {{"LPT1", 0}, {"PRN", 0}, {"LPT2", 1}};
  const int end = name_end(name);
  for (const Device& device : kDevices) {
    int i = 0;
    for (; device.name[i] != '\0' && i < end; ++i) {
      char c = name[i];
      char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      if (upper != device.name[i]) {
        break;
      }
    }
    if (device.name[i] == '\0' &&
        (i == end || (name[i] == ':' && i + 1 == end))) {
      return device.printer;
    }
  }
  return -1;
}

// A file name as DOS keeps it: 1-8 letters, digits, "_"
// or "-", and an optional extension of 1-3 of them, in capitals, without
// trailing spaces. False for any other name, which DOS could not create.
constexpr bool dos_file_name(const char* name, char (&out)[13]) {
  int base = 0;
  int extension = 0;
  bool dot = false;
  int n = 0;
  const int end = name_end(name);
  for (int i = 0; i < end; ++i) {
    char c = name[i];
    if (c == '.' && !dot) {
      dot = true;
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-') {
      ++(dot ? extension : base);
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
      ++(dot ? extension : base);
    } else {
      return false;
    }
    if (base > 8 || extension > 3) {
      return false;
    }
    out[n++] = c;
  }
  out[n] = '\0';
  return base >= 1 && (!dot || extension >= 1);
}

}  // namespace docview
