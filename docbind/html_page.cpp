// SPDX-License-Identifier: MIT
#include "docbind/html_page.h"

#include <zlib.h>

#include <string>
#include <string_view>

#include "binding/image_builder.h"
#include "console/cell_console.h"
#include "document/document_image.h"
#include "document/markup.h"
#include "output/dos_services.h"
#include "text/cell_text.h"
#include "text/cp437.h"
#include "text/page_fill.h"
#include "viewer/loop.h"
#include "viewer/viewer.h"

namespace docview {

namespace {

// The title row as the page's title; a page needs one even when the row is
// blank.
std::string page_title(const std::vector<uint8_t>& image) {
  std::string title = title_row_text(image.data() + kTitleRowAddress,
                                     static_cast<size_t>(kTitleWidth));
  return title.empty() ? "docview" : title;
}

// The most blocks the page's text is cut into: past that a block holds a
// run of lines, and the browser's find brings the run's first to the top.
constexpr Number kMostTextBlocks = 20000;

// The document's text for the page's readers that are no eyes on the
// screen (the browser's find, reader modes, pages without script): every
// line whole, in order, the markup read as the screen reads it, so colour
// codes and anchor markers take no room. The browser's find searches
// blocks that it does not show (hidden="until-found"), each naming its
// first line, so that the page can bring a match's line to the screen.
std::string page_text(const std::vector<uint8_t>& image) {
  DocumentImage doc = image_at(image.data());
  std::string out;
  Number lines = doc.entry_count() - 1;  // the last entry is the end sentinel
  Number per_block = (lines + kMostTextBlocks - 1) / kMostTextBlocks;
  per_block = per_block < 1 ? 1 : per_block;
  // A 64 KB image's addresses wrap: a line with no end stops after one
  // round. A wide image's lines end within its text.
  uint32_t most = doc.wide ? doc.text_length() + 1 : kImageSize;
  for (Number line = 0; line < lines; ++line) {
    if (line % per_block == 0) {
      out += line == 0 ? "" : "</div>";
      out += "<div hidden=\"until-found\" data-line=\"" + std::to_string(line) +
             "\">";
    }
    Address p = doc.line_address(line);
    std::string utf8;
    for (uint32_t taken = 0; taken < most;) {
      MarkupItem item = read_markup(doc, p);
      if (item.kind == Markup::line_end) {
        break;
      }
      if (item.kind == Markup::cell) {
        append_utf8(utf8, kCp437Glyphs[item.value]);
      }
      p = static_cast<Address>(p + item.length);
      taken += item.length;
    }
    out += html_escaped(utf8);
    out += '\n';
  }
  return lines > 0 ? out + "</div>" : out;
}

// The viewer's first screen, as the page shows it before its script has
// run: the core itself draws it, stopped at its first key read.
class FirstScreenConsole : public CellConsole {
 public:
  Key read_key() { return kInputClosedKey; }
};
static_assert(ConsoleServices<FirstScreenConsole>);

// Nothing is printed before the first key.
struct NoFiles {
  int16_t create(const char*) { return -1; }
  int16_t open_read_write(const char*) { return -1; }
  void write(int16_t, const uint8_t*, Address) {}
  void close(int16_t) {}
};

// Each row one element of runs of one attribute, as the page's script
// writes them.
std::string first_screen(const std::vector<uint8_t>& image) {
  FirstScreenConsole console;
  NoFiles files;
  DosOnConsole<NoFiles, FirstScreenConsole> dos{files, console};
  Viewer<FirstScreenConsole, DosOnConsole<NoFiles, FirstScreenConsole>> viewer(
      console, dos, image_at(image.data()));
  run_viewer(viewer);
  std::string html;
  for (int r = 0; r < CellConsole::kRows; ++r) {
    html += "<div class=\"row\">";
    for (int c = 0; c < CellConsole::kColumns;) {
      uint8_t attr = console.cell(r, c).attr;
      std::string run;
      for (; c < CellConsole::kColumns && console.cell(r, c).attr == attr;
           ++c) {
        append_cell_text(run, console.cell(r, c), image.data());
      }
      html += "<span class=\"f" + std::to_string(attr & 15) + " b" +
              std::to_string(attr >> 4) + "\">" + html_escaped(run) + "</span>";
    }
    // No line ends between rows: the screen keeps white space.
    html += "</div>";
  }
  return html;
}

// The gzip form of `bytes`, which the page's browser unpacks with its own
// DecompressionStream.
std::string gzipped(const std::vector<uint8_t>& bytes) {
  z_stream z{};
  // 15 + 16: a window of 32 KB with the gzip header and trailer.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return "";
  }
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return status == Z_STREAM_END ? out : "";
}

}  // namespace

BoundProgram bind_page(const PageTemplate& page,
                       const std::vector<uint8_t>& image) {
  BoundProgram result;
  if (page.size == 0) {
    result.error =
        "this docbind was built without the web page (it needs clang with "
        "lld and binaryen at build time)";
    return result;
  }
  result.error = image_size_error(image);
  if (!result.ok()) {
    return result;
  }
  std::string_view text(reinterpret_cast<const char*>(page.bytes), page.size);
  // A wide image travels compressed: a tenth of the page for a large
  // document, and its first screen sooner (bench/web). The 64 KB image
  // goes in as it always has.
  std::string carried;
  if (is_wide_image(image)) {
    std::string packed = gzipped(image);
    if (packed.empty()) {
      result.error = "the document could not be compressed for the page";
      return result;
    }
    carried =
        base64(reinterpret_cast<const uint8_t*>(packed.data()), packed.size());
  } else {
    carried = base64(image.data(), used_length(image));
  }
  std::string filled =
      fill_places(text, {{"TITLE", html_escaped(page_title(image))},
                         {"SCREEN", first_screen(image)},
                         {"TEXT", page_text(image)},
                         {"IMAGE", carried}});
  result.program.assign(filled.begin(), filled.end());
  return result;
}

}  // namespace docview
