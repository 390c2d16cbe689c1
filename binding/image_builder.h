// SPDX-License-Identifier: MIT
// Builds the 64 KB document image from document text and a title row.
// A host-side library: the build, the tests and docbind use it; the viewer
// only reads what it produces.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "binding/text_convert.h"
#include "document/document_image.h"

namespace docview {

using TitleRow = std::array<uint8_t, 80>;

// Marks the image inside a viewer executable so a bound copy can be made
// by replacing it. It sits below 0x0100, where a PC program has its
// prefix, so no document address ever holds it.
inline constexpr char kImageMagic[17] = "docview-image-01";
// The wide image's marker: the same but for its last character, which
// image_at() reads.
inline constexpr char kWideImageMagic[17] = "docview-image-02";
static_assert(kWideImageMagic[kImageMagicFormAt] == '2');

// Which forms a build may take: the DOS program has only the 64 KB image.
enum class ImageForms : uint8_t { small_only, small_or_wide };

// The wide image's limits, as parameters so tests can reach them; the
// programs pass the defaults (document/document_image.h).
struct WideLimits {
  size_t text_bytes = kMostWideTextBytes;
  size_t lines = kMostWideLines;
};

struct ImageResult {
  std::vector<uint8_t> image;  // 65536 bytes, or a wide image; by address
  bool wide = false;
  std::string error;  // empty when the image was built
  bool ok() const { return error.empty(); }
};

struct DocumentStats {
  size_t lines = 0;
  size_t text_bytes = 0;
  size_t table_bytes = 0;
  long room_left = 0;  // bytes below the limit; negative when over
};

// Where each line starts: 0, then the byte after each CR LF. For a text
// that ends in CR LF the last start is the end sentinel's offset.
std::vector<size_t> line_starts(const Bytes& text);

// Lines, sizes and the room left below `limit` for a text that ends in
// CR LF.
DocumentStats measure_document(const Bytes& text, uint32_t limit = kImageLimit);
DocumentStats measure_lines(const Bytes& text,
                            const std::vector<size_t>& starts,
                            uint32_t limit = kImageLimit);

// Refuses text that does not end in CR LF, or that with its line table
// would reach beyond `limit`, saying by how much. A program that keeps more
// than the stack above its document (the DOS program's code) passes a
// lower limit than the image's own.
//
// With ImageForms::small_or_wide a document the 64 KB image cannot hold
// gets the wide image instead, up to `wide` (else one message names the
// limits).
ImageResult build_image(const Bytes& text,
                        const TitleRow& title,
                        uint32_t limit = kImageLimit,
                        ImageForms forms = ImageForms::small_only,
                        const WideLimits& wide = {});

// The message that refuses a document past the wide image's limits.
std::string wide_limit_error(size_t text_bytes,
                             size_t lines,
                             const WideLimits& wide = {});

// n cells centred in 80: (80 - n) / 2 zero bytes on the left. Longer input
// is cut to 80.
TitleRow centred_title(const Bytes& cells);

// An image address as messages give it: "0x0CF5".
std::string hex_address(uint32_t address);

// The image's length up to its last non-zero byte: what a copy must spell
// out when the rest reads as zero.
size_t used_length(const std::vector<uint8_t>& image);

// C++ source defining `array_name` as the image, for binding at build time.
std::string image_to_source(const std::vector<uint8_t>& image,
                            const std::string& array_name);

}  // namespace docview
