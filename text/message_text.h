// SPDX-License-Identifier: MIT
// Pieces of messages: text from outside (file names, arguments) made safe
// to show on a terminal, where a raw ESC or CSI would start a command,
// and counts with their nouns.
#pragma once

#include <string>
#include <string_view>

namespace docview {

// `text` with each C0 or C1 control, DEL and each byte that is not part of
// valid UTF-8 written as \xNN.
std::string printable(std::string_view text);

// `text` as one shell word: unchanged when it needs no quoting, else in
// single quotes. Controls are escaped as in printable(), so the result is
// safe to show but then no longer the same word.
std::string shell_word(std::string_view text);

// "1 line", "2 lines".
std::string plural(long n, const char* one, const char* many);

}  // namespace docview
