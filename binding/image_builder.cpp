// SPDX-License-Identifier: MIT
#include "binding/image_builder.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "document/document_image.h"
#include "text/message_text.h"

namespace docview {
namespace {

// Lays out a document image: a header holding marker, title, text length, entry count and table
// address, then the text, then a table with the address of each line. build_image finds the line
// starts once, measures them against the limit, and from the same list fills either the fixed-size
// image with 16-bit entries or, if allowed and needed, the wide one with 32-bit entries. Numbers
// are stored low byte first. The other functions centre the title, word the refusals and turn a
// finished image into C++ source.
void put_word(std::vector<uint8_t>& image, uint32_t address, uint32_t value) {
  image[address] = static_cast<uint8_t>(value & 0xFF);
  image[address + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void put_word32(std::vector<uint8_t>& image, size_t address, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    image[address + static_cast<size_t>(i)] =
        static_cast<uint8_t>(value >> (8 * i));
  }
}

// The table starts on a 4-byte boundary, so entries are whole words.
uint32_t wide_table_address(size_t text_bytes) {
  // Adding 3 and clearing the low two bits rounds up: an end of text at 1001 gives 1004, while
  // 1004 stays as it is.
  return static_cast<uint32_t>((kWideTextAddress + text_bytes + 3) & ~3u);
}

ImageResult build_wide_image(const Bytes& text,
                             const TitleRow& title,
                             const std::vector<size_t>& starts) {
  ImageResult result;
  result.wide = true;
  const size_t n = text.size();
  const uint32_t table = wide_table_address(n);
  std::vector<uint8_t>& image = result.image;
  // Built by appending, so that megabytes are not zeroed only to be
  // written over.
  image.reserve(table + 4 * starts.size());
  // Only the header is zeroed here; the appended text then lands exactly at kWideTextAddress, so
  // this must come before the insert.
  image.assign(kWideTextAddress, 0);
  std::memcpy(image.data(), kWideImageMagic, 16);
  std::memcpy(image.data() + kTitleRowAddress, title.data(), title.size());
  put_word32(image, kWideTextLengthAddress, static_cast<uint32_t>(n));
  put_word32(image, kWideEntryCountAddress,
             static_cast<uint32_t>(starts.size()));
  put_word32(image, kWideLineTableAddressAddress, table);
  image.insert(image.end(), text.begin(), text.end());
  // Up to three zero bytes pad the text to the table's boundary. The last entry still points at
  // the end of the text, so it can be slightly below the table's own address.
  image.resize(table, 0);
  image.resize(table + 4 * starts.size());
  uint8_t* entry = image.data() + table;
  for (size_t start : starts) {
    const uint32_t address = static_cast<uint32_t>(kWideTextAddress + start);
    std::memcpy(entry, &address, 4);  // little-endian hosts only, checked
    entry += 4;
  }
  static_assert(std::endian::native == std::endian::little);
  return result;
}

}  // namespace

std::string wide_limit_error(size_t text_bytes,
                             size_t lines,
                             const WideLimits& wide) {
  return "document too large: " +
         plural(static_cast<long>(text_bytes), "byte", "bytes") + " in " +
         plural(static_cast<long>(lines), "line", "lines") +
         ", and a bound document holds at most " +
         std::to_string(wide.text_bytes) + " bytes of text in at most " +
         std::to_string(wide.lines) + " lines";
}

std::string hex_address(uint32_t a) {
  char buffer[16];
  // Four digits is a minimum, so an end past 0xFFFF prints in full; the longest result, 0x and
  // eight digits, fits the buffer.
  std::snprintf(buffer, sizeof buffer, "0x%04X", a);
  return buffer;
}

std::vector<size_t> line_starts(const Bytes& text) {
  std::vector<size_t> starts{0};
  // memchr runs to each CR at the C library's speed; most bytes are none.
  const uint8_t* first = text.data();
  const uint8_t* last = first + text.size();
  // The search leaves out the last byte, so p[1] can always be read. For "a", CR, LF, "b", CR, LF
  // the starts are 0, 3 and 6, the last being the text's size. A CR without LF starts no line.
  for (const uint8_t* p = first; p + 1 < last; ++p) {
    p = static_cast<const uint8_t*>(
        std::memchr(p, kCR, static_cast<size_t>(last - 1 - p)));
    if (p == nullptr) {
      break;
    }
    if (p[1] == kLF) {
      starts.push_back(static_cast<size_t>(p + 2 - first));
    }
  }
  return starts;
}

DocumentStats measure_document(const Bytes& text, uint32_t limit) {
  return measure_lines(text, line_starts(text), limit);
}

DocumentStats measure_lines(const Bytes& text,
                            const std::vector<size_t>& starts,
                            uint32_t limit) {
  DocumentStats stats;
  stats.text_bytes = text.size();
  // The list has one entry more than there are lines, for the end sentinel. It must not be empty,
  // or this subtraction would wrap around.
  stats.lines = starts.size() - 1;
  stats.table_bytes = 2 * starts.size();
  // Both sides are made signed before subtracting, so a document over the limit gives a negative
  // number. Exactly 0 still fits.
  stats.room_left =
      static_cast<long>(limit) -
      static_cast<long>(kTextAddress + stats.text_bytes + stats.table_bytes);
  return stats;
}

ImageResult build_image(const Bytes& text,
                        const TitleRow& title,
                        uint32_t limit,
                        ImageForms forms,
                        const WideLimits& wide) {
  ImageResult result;
  size_t n = text.size();
  // The line table depends on this: with a closing CR LF the last start equals n and serves as the
  // end sentinel. Without it, the final line would have no entry marking its end.
  if (n < 2 || text[n - 2] != kCR || text[n - 1] != kLF) {
    result.error = "the text does not end with CR LF";
    return result;
  }
  const std::vector<size_t> starts = line_starts(text);
  DocumentStats stats = measure_lines(text, starts, limit);
  // The wide form is a fallback: a document that fits the small image gets that one even when both
  // are allowed.
  if (stats.room_left < 0 && forms == ImageForms::small_or_wide) {
    if (stats.text_bytes > wide.text_bytes || stats.lines > wide.lines) {
      result.error = wide_limit_error(stats.text_bytes, stats.lines, wide);
      return result;
    }
    return build_wide_image(text, title, starts);
  }
  if (stats.room_left < 0) {
    uint32_t end = static_cast<uint32_t>(kTextAddress + stats.text_bytes +
                                         stats.table_bytes);
    // The limit in both units an author can act on: bytes of text for
    // this many lines, and lines if they were all empty.
    const long room = static_cast<long>(limit - kTextAddress);
    // This goes negative when the table alone overfills the room; the message then shows 0.
    const long text_room = room - static_cast<long>(stats.table_bytes);
    // An empty line costs four bytes, two for CR LF and two for its table entry, and the sentinel
    // takes two more. With a room of 100 that makes 24 lines: 48 bytes of text and 50 of table.
    const long most_lines = (room - 2) / 4;
    const std::string lines =
        plural(static_cast<long>(stats.lines), "line", "lines");
    result.error =
        "document too large: " +
        plural(static_cast<long>(stats.text_bytes), "byte", "bytes") + " in " +
        lines + " and a " + std::to_string(stats.table_bytes) +
        "-byte line table end at " + hex_address(end) + ", " +
        plural(-stats.room_left, "byte", "bytes") + " over the limit " +
        hex_address(limit) + " (text and table may take " +
        std::to_string(room) + " bytes: " + lines + " may hold at most " +
        std::to_string(text_room < 0 ? 0 : text_room) +
        " text bytes, and no document more than " + std::to_string(most_lines) +
        " lines)";
    return result;
  }
  std::vector<uint8_t>& image = result.image;
  // Everything not written below stays zero, which is what lets used_length() find the end of the
  // content.
  image.assign(kImageSize, 0);
  // Sixteen bytes copy the marker without its terminating NUL.
  std::memcpy(image.data(), kImageMagic, 16);
  std::memcpy(image.data() + kTitleRowAddress, title.data(), title.size());
  // The table follows the text directly, with no alignment, so its address is also the value of
  // the last entry. The room check above keeps both within the limit, and put_word would silently
  // drop any bits above 16.
  const uint32_t table = static_cast<uint32_t>(kTextAddress + n);
  put_word(image, kTextLengthAddress, static_cast<uint32_t>(n));
  put_word(image, kEntryCountAddress, static_cast<uint32_t>(stats.lines + 1));
  put_word(image, kLineTableAddressAddress, table);
  std::memcpy(image.data() + kTextAddress, text.data(), n);
  uint32_t entry = table;
  for (size_t start : starts) {
    put_word(image, entry, static_cast<uint32_t>(kTextAddress + start));
    entry += 2;
  }
  return result;
}

TitleRow centred_title(const Bytes& cells) {
  TitleRow row{};
  size_t n = cells.size() < row.size() ? cells.size() : row.size();
  // An odd remainder leaves the extra zero cell on the right: 5 cells get 37 before them and 38
  // after.
  size_t left = (row.size() - n) / 2;
  // std::copy, not memcpy: an empty title has no data pointer.
  std::copy(cells.begin(), cells.begin() + static_cast<long>(n),
            row.begin() + static_cast<long>(left));
  return row;
}

size_t used_length(const std::vector<uint8_t>& image) {
  size_t used = image.size();
  // Zero bytes that belong to the content's tail are dropped too, so the result is only good where
  // the missing rest reads as zero. An image of nothing but zeros gives 0.
  while (used > 0 && image[used - 1] == 0) {
    --used;
  }
  return used;
}

std::string image_to_source(const std::vector<uint8_t>& image,
                            const std::string& array_name) {
  // Only up to the last non-zero byte is spelled out; the rest of the
  // 64 KB is zero-filled by the compiler but still stored in the program,
  // so a bound copy can replace all of it.
  const size_t used = used_length(image);
  // The extern declaration comes first because a const array at namespace scope is otherwise
  // private to its source file in C++, and other files could not link to it. array_name goes in as
  // given, so it must be a valid identifier.
  std::string out =
      "// Generated at build time: the bound document image.\n"
      "#include <cstdint>\n\n"
      "alignas(64) extern const std::uint8_t " +
      array_name + "[65536];\n" + "alignas(64) const std::uint8_t " +
      array_name + "[65536] = {\n";
  char buffer[8];
  for (size_t i = 0; i < used; ++i) {
    std::snprintf(buffer, sizeof buffer, "%u,", image[i]);
    out += buffer;
    // A line break after every 24 values keeps the generated lines short.
    if (i % 24 == 23) {
      out += '\n';
    }
  }
  out += "\n};\n";
  return out;
}

}  // namespace docview
