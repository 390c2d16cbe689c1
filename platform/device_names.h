// The device and file names DOS knows, for the builds that stand in for
// DOS. Freestanding, so the web module shares them with the native files.
#pragma once

namespace docview {

// LPT1 and PRN are printer 0, LPT2 printer 1, in any case and with or
// without a colon after the name; -1 for anything else.
constexpr int printer_index(const char* name) {
  struct Device {
    const char* name;
    int printer;
  };
  constexpr Device kDevices[] = {{"LPT1", 0}, {"PRN", 0}, {"LPT2", 1}};
  for (const Device& device : kDevices) {
    int i = 0;
    for (; device.name[i] != '\0'; ++i) {
      char c = name[i];
      char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      if (upper != device.name[i]) {
        break;
      }
    }
    if (device.name[i] == '\0' &&
        (name[i] == '\0' || (name[i] == ':' && name[i + 1] == '\0'))) {
      return device.printer;
    }
  }
  return -1;
}

// A file name as DOS keeps it: 1-8 letters, digits, "_"
// or "-", and an optional extension of 1-3 of them, in capitals. False
// for any other name, which DOS could not create.
constexpr bool dos_file_name(const char* name, char (&out)[13]) {
  int base = 0;
  int extension = 0;
  bool dot = false;
  int n = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    char c = *p;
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
