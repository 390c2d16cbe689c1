// SPDX-License-Identifier: MIT
// The file a name typed at the print prompt stands for on Windows: the
// name as DOS keeps it, unless Windows would open a device by it.
// Freestanding, so native tests check it.
#pragma once

#include "output/device_names.h"

namespace docview {

// False when DOS could not create the name, or when Windows takes it for a
// device (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, with any extension);
// otherwise `out` holds it in capitals.
constexpr bool windows_file_name(const char* typed, char (&out)[13]) {
  if (!dos_file_name(typed, out)) {
    return false;
  }
  int base = 0;
  while (out[base] != '\0' && out[base] != '.') {
    ++base;
  }
  auto starts = [&](const char* word) {
    for (int i = 0; word[i] != '\0'; ++i) {
      if (out[i] != word[i]) {
        return false;
      }
    }
    return true;
  };
  constexpr const char* kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  if (base == 3) {
    for (const char* device : kDevices) {
      if (starts(device)) {
        return false;
      }
    }
  }
  return !(base == 4 && (starts("COM") || starts("LPT")) && out[3] >= '0' &&
           out[3] <= '9');
}

}  // namespace docview
