// docbind's work, apart from its command line: a viewer program with a
// new document image in place of its own, a report of what the viewer will
// meet in a document, and writing the program so that a failure never
// leaves half of one behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "binding/image_builder.h"
#include "binding/text_convert.h"

namespace docview {

// The bytes of a viewer executable whose bound image starts with
// kImageMagic.
struct ViewerProgram {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};

// The web page that --html fills, with the viewer module and script in it
// and places left for a document's title and image (docbind/html_page.h).
// Empty when docbind was built without it.
struct PageTemplate {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};

struct BoundProgram {
  Bytes program;
  std::string error;  // empty when bound
  bool ok() const { return error.empty(); }
};

// Empty for an image of the whole 65536 bytes, else what is wrong with it;
// each binder refuses anything else.
std::string image_size_error(const std::vector<uint8_t>& image);

// A copy of `viewer` whose 65536 image bytes, found by their magic, are
// replaced by `image`. The magic must occur exactly once: with none or
// several there is no telling which bytes the viewer reads.
BoundProgram bind_viewer(const ViewerProgram& viewer,
                         const std::vector<uint8_t>& image);

struct AnchorFound {
  uint8_t character = 0;
  size_t line = 0;    // 1-based
  size_t column = 0;  // 1-based byte position of the marker's tilde
};

struct ColourFound {
  uint8_t attribute = 0;
  size_t line = 0;
  size_t column = 0;
  bool beyond_drawn_cells = false;  // after the 80th cell of its line
};

struct Remark {
  size_t line = 0;
  size_t column = 0;
  std::string text;
};

struct CheckReport {
  DocumentStats stats;
  std::optional<uint8_t> leading_colour;
  std::vector<AnchorFound> anchors;
  std::vector<ColourFound> colours;
  std::vector<Remark> remarks;  // markup that shows other than it may seem
};

// Reads a document text (ending in CR LF) the way the viewer will: the
// anchors as the function keys seek them, the colour codes and surprises
// as the line renderer draws each line from its start.
CheckReport check_document(const Bytes& text);

// "F1".."F9", "F10" for '0', empty for a character no key seeks.
std::string function_key_for(uint8_t anchor_character);

// The report as plain text, one item a line.
std::string format_report(const CheckReport& report);

// Reads a whole file; on failure `error` says why.
bool read_file_bytes(const std::string& path, Bytes& out, std::string& error);

enum class FileMode {
  program,   // executable, as far as the umask allows
  document,  // read and write only
};

// Writes `bytes` to a temporary file beside `path`, gives it `mode` and
// renames it into place.
bool write_program(const std::string& path,
                   const Bytes& bytes,
                   std::string& error,
                   FileMode mode = FileMode::program);

// The whole command: arguments without the program name. Messages go to
// `err`, one line each, reports and help to `out`. Returns the exit status.
// `dos_program` is the DOS .COM that --dos binds into (none: --dos fails).
// `page` is the web page template that --html fills (none: --html fails).
int run_docbind(const std::vector<std::string>& args,
                const ViewerProgram& viewer,
                std::ostream& out,
                std::ostream& err,
                const ViewerProgram& dos_program = {},
                const PageTemplate& page = {});

}  // namespace docview
