// SPDX-License-Identifier: MIT
#include "binding/text_unpack.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace docview {
namespace {

// The first bytes of formats that are never text, and what to call them.
struct Magic {
  size_t offset;
  std::string_view bytes;
  const char* name;
};
using namespace std::string_view_literals;
constexpr Magic kMagics[] = {
    // Programs and libraries.
    {0,
     "\x7F"
     "ELF"sv,
     "an ELF program or library"},
    {0, "\xCF\xFA\xED\xFE"sv, "a Mach-O program"},
    {0, "\0asm"sv, "a WebAssembly module"},
    // Archives and compressed data docbind does not unpack.
    {0, "PK\x03\x04"sv, "a zip archive"},
    {0,
     "\xFD"
     "7zXZ\0"sv,
     "an xz-compressed file"},
    {0, "\x28\xB5\x2F\xFD"sv, "a zstd-compressed file"},
    {0, "7z\xBC\xAF\x27\x1C"sv, "a 7-Zip archive"},
    {0, "!<arch>\n"sv, "an ar archive (a .deb package or a library)"},
    {257, "ustar"sv, "a tar archive"},
    // Documents and images.
    {0, "%PDF-"sv, "a PDF document"},
    {0, "\x89PNG\r\n\x1A\n"sv, "a PNG image"},
    {0, "GIF87a"sv, "a GIF image"},
    {0, "GIF89a"sv, "a GIF image"},
    {0, "\xFF\xD8\xFF"sv, "a JPEG image"},
    {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "an old Microsoft Office file"},
    {0, "SQLite format 3\0"sv, "an SQLite database"},
};

bool starts_with(const Bytes& b, size_t offset, std::string_view magic) {
  return b.size() >= offset + magic.size() &&
         std::equal(
             magic.begin(), magic.end(), b.begin() + static_cast<long>(offset),
             [](char m, uint8_t x) { return static_cast<uint8_t>(m) == x; });
}

// bzip2 has a short magic that text can start with, so more of its header
// is checked: "BZh", a block size digit, and the block's own magic.
bool is_bzip2(const Bytes& b) {
  return starts_with(b, 0, "BZh") && b.size() >= 10 && b[3] >= '1' &&
         b[3] <= '9' && starts_with(b, 4, "1AY&SY");
}

// Every member of a gzip file, as gzip -d reads them one after another.
Unpacked gunzip(const Bytes& input, size_t limit) {
  Unpacked out;
  out.gzip = true;
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    out.error = "cannot be decompressed: zlib would not start";
    return out;
  }
  z.next_in = const_cast<Bytes::value_type*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  constexpr size_t kChunk = 65536;
  for (;;) {
    size_t have = out.bytes.size();
    if (have > limit) {
      out.error = "too large: decompressed, it is over " +
                  std::to_string(limit) +
                  " bytes, and a bound text holds at most " +
                  std::to_string(kMostWideTextBytes);
      break;
    }
    out.bytes.resize(have + kChunk);
    z.next_out = out.bytes.data() + have;
    z.avail_out = static_cast<uInt>(kChunk);
    int status = inflate(&z, Z_NO_FLUSH);
    out.bytes.resize(have + kChunk - z.avail_out);
    if (status == Z_STREAM_END) {
      if (z.avail_in == 0) {
        if (out.bytes.size() > limit) {
          continue;  // said as too large above
        }
        break;
      }
      inflateReset(&z);  // the next member
      continue;
    }
    if (status == Z_BUF_ERROR && z.avail_in == 0) {
      out.error = "is gzip-compressed but cut short";
      break;
    }
    if (status != Z_OK) {
      out.error = std::string(
                      "is gzip-compressed but cannot be "
                      "decompressed: ") +
                  (z.msg != nullptr ? z.msg : "corrupt data");
      break;
    }
  }
  inflateEnd(&z);
  return out;
}

}  // namespace

Unpacked unpack(const Bytes& input, size_t limit, bool nul_allowed) {
  Unpacked out;
  if (starts_with(input, 0, "\x1F\x8B")) {
    out = gunzip(input, limit);
    if (!out.error.empty()) {
      return out;
    }
  } else {
    out.bytes = input;
  }
  out.error = out.gzip && starts_with(out.bytes, 0, "\x1F\x8B")
                  ? "is a gzip file inside a gzip file, not a text"
                  : binary_refusal(out.bytes, nul_allowed);
  return out;
}

ByteOrderMark byte_order_mark(const Bytes& text) {
  if (starts_with(text, 0, "\xFF\xFE\0\0"sv)) {
    return ByteOrderMark::utf32le;
  }
  if (starts_with(text, 0, "\0\0\xFE\xFF"sv)) {
    return ByteOrderMark::utf32be;
  }
  if (starts_with(text, 0, "\xEF\xBB\xBF"sv)) {
    return ByteOrderMark::utf8;
  }
  if (starts_with(text, 0, "\xFF\xFE"sv)) {
    return ByteOrderMark::utf16le;
  }
  if (starts_with(text, 0, "\xFE\xFF"sv)) {
    return ByteOrderMark::utf16be;
  }
  return ByteOrderMark::none;
}

std::string binary_refusal(const Bytes& b, bool nul_allowed) {
  if (starts_with(b, 0, "\x1F\x8B")) {
    return "";
  }
  for (const Magic& m : kMagics) {
    if (starts_with(b, m.offset, m.bytes)) {
      return std::string("is ") + m.name + ", not a text";
    }
  }
  if (is_bzip2(b)) {
    return "is a bzip2-compressed file, not a text";
  }
  // UTF-16 and UTF-32 with their byte order mark hold NUL bytes in any
  // Latin text.
  const ByteOrderMark bom = byte_order_mark(b);
  if (nul_allowed ||
      (bom != ByteOrderMark::none && bom != ByteOrderMark::utf8)) {
    return "";
  }
  auto nul = std::find(b.begin(), b.end(), uint8_t{0});
  if (nul == b.end()) {
    return "";
  }
  return "holds a NUL byte (at byte " + std::to_string(nul - b.begin() + 1) +
         "), so it is binary data, not a text; for UTF-16 without "
         "a byte order mark, name it with --encoding utf-16le or "
         "utf-16be";
}

}  // namespace docview
