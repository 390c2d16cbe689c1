/*
 * Turns a document into a standalone viewer program, DOS program or web page, or reports on its
 * markup without writing anything. run_docbind drives it all: it parses the arguments, converts
 * the title and the input text, and builds an image under a size limit. It then either prints a
 * CheckReport or puts the image into a copy of the chosen program and hands the bytes to
 * write_program. check_document cuts the text at each CR LF and reads every line twice, once by
 * the rules of the function keys and once by those of the line renderer, because the two treat
 * tildes differently.
 */
#include "docbind/bind.h"
#include "docbind/dos_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>

#include "cp437/cp437.h"
#include "display/display.h"
#include "docbind/html_page.h"
#include "document/document_image.h"

#ifndef DOCVIEW_VERSION
// Must be a string literal: --version joins it to the literals beside it.
#define DOCVIEW_VERSION "unknown"
#endif

namespace docview {
namespace {

std::string hex_byte(uint8_t b) {
  // Room for two digits and the closing NUL; a byte never needs more than FF.
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%02X", b);
  return buffer;
}

std::string glyph(uint8_t b) {
  return cp437_to_utf8(&b, 1);
}

std::string where(size_t line, size_t column) {
  return "line " + std::to_string(line) + " column " + std::to_string(column);
}

// The marker search of the function keys over one line: it ends only at a
// CR, passes over the byte after any tilde, and looks again at an anchor
// byte it did not want.
void find_anchors(const Bytes& t,
                  size_t begin,
                  size_t line,
                  std::vector<AnchorFound>& out) {
  // Every step below can move p past the last byte, so both the loop and the look-ahead tests
  // check the size before reading. A lone CR ends the search too, so an anchor after it is not
  // found.
  size_t p = begin;
  while (p < t.size() && t[p] != kCR) {
    if (t[p] != kTilde) {
      ++p;
      continue;
    }
    size_t q = p + 1;
    if (q >= t.size() || t[q] == kCR) {
      return;
    }
    if (t[q] != '#') {
      // The byte after the tilde is passed over unread. In "~~#1" the second tilde is used up
      // here, so "#1" is plain text and no anchor is recorded.
      p = q + 1;  // a doubled tilde, or any other code
      continue;
    }
    if (q + 1 >= t.size() || t[q + 1] == kCR) {
      return;
    }
    out.push_back({t[q + 1], line, p - begin + 1});
    // Goes on at the anchor byte itself, not after it. "~#~#1" therefore gives two anchors: '~' at
    // column 1 and '1' at column 3.
    p = q + 1;
  }
}

// The line renderer's reading of one line from its first byte, carried on
// past the 80th cell to see what lies there. `end` is the CR of the line's
// CR LF.
void render_line(const Bytes& t,
                 size_t begin,
                 size_t end,
                 size_t line,
                 CheckReport& report) {
  // Cells drawn so far, which is not the byte position: "~~" takes two bytes for one cell, while
  // "~#x" and "~1F" take three bytes for none.
  size_t cells = 0;
  size_t p = begin;
  while (p < end) {
    uint8_t b = t[p];
    size_t column = p - begin + 1;
    if (b == kCR || b == kLF) {
      // After 80 cells the row is already full, so a line end out there hides nothing and earns no
      // remark. Otherwise, for "AB", LF, "CDE" and the CR LF, p is 2 and end is 6, so 3 bytes are
      // reported as hidden.
      if (cells < 80) {
        report.remarks.push_back(
            {line, column,
             std::string("a lone ") + (b == kCR ? "CR" : "LF") +
                 " ends the drawn line here; the " +
                 std::to_string(end - p - 1) +
                 " bytes after it up to the CR LF never show"});
      }
      return;
    }
    if (b == kTilde) {
      uint8_t n = t[p + 1];  // at most the CR of the CR LF
      if (n == kTilde) {
        p += 2;
        ++cells;
        continue;
      }
      if (n == '#') {
        // A '#' at p + 1 means p + 1 is before end, so p + 2 is at most end, the CR. Equality
        // means the marker has no anchor character within its line.
        if (p + 2 >= end) {
          report.remarks.push_back(
              {line, column,
               "~# at the line end takes the line end as its anchor "
               "character, so the next line is drawn on this row too"});
          return;
        }
        p += 3;
        continue;
      }
      if (is_hex_digit(n)) {
        // In bounds even before the test below: the digit at p + 1 cannot be the CR at end, so p +
        // 2 reaches that CR at the furthest.
        uint8_t x = t[p + 2];
        if (p + 2 < end && is_hex_digit(x)) {
          uint8_t attribute =
              static_cast<uint8_t>(hex_value(n) * 16 + hex_value(x));
          // Codes past the 80th cell are recorded as well, with the flag set, and get a remark
          // besides. "~1F" gives 1 * 16 + 15, attribute 1F.
          report.colours.push_back({attribute, line, column, cells >= 80});
          if (cells >= 80) {
            report.remarks.push_back(
                {line, column,
                 "colour code " + hex_byte(attribute) +
                     " lies beyond the 80th cell and has no effect here "
                     "(only when the view is shifted right)"});
          }
          p += 3;
          continue;
        }
        // Appended, not "~" + ...: GCC 12 at -O3 warns falsely on that form.
        std::string shown(1, '~');
        shown += glyph(n);
        report.remarks.push_back(
            {line, column,
             p + 2 >= end
                 ? shown +
                       " at the line end drops the tilde (not a colour code)"
                 : shown + glyph(x) +
                       " drops the tilde (not a colour code); write ~~ for "
                       "a tilde"});
        // Steps over the tilde alone, so the digit is read again as an ordinary byte and counted
        // as a cell: "~1z" draws "1z".
        p += 1;
        continue;
      }
    }
    // Ordinary bytes come here, and so does a tilde followed by anything other than a tilde, '#'
    // or hex digit; such a tilde is drawn as itself.
    ++p;
    ++cells;
  }
}

// Goes to the error stream after each usage error and to the output ahead of kHelp. A new option
// has to be added to both texts and to the argument loop in run_docbind.
const char kUsage[] =
    "usage: docbind [--dos | --html] [--title TEXT] "
    "[--encoding auto|utf-8|cp437] [--raw] INPUT -o OUTPUT\n"
    "       docbind --check [--dos] [--title TEXT] "
    "[--encoding auto|utf-8|cp437] [--raw] INPUT\n";

const char kHelp[] =
    "Binds a document into a standalone docview viewer program.\n"
    "\n"
    "  --title TEXT       title row text, at most 80 characters, centred\n"
    "  --encoding E       how INPUT and TEXT are read: auto (the default:\n"
    "                     UTF-8 if valid, else code page 437), utf-8, cp437\n"
    "  --raw              take INPUT byte for byte: no conversion, no line\n"
    "                     end changes; it must end with CR LF\n"
    "  -o OUTPUT          the program to write\n"
    "  --dos              write a DOS program (.COM, for a 386 or later)\n"
    "                     instead; with --check, the room under its code\n"
    "  --html             write a web page instead: one HTML file that shows\n"
    "                     the document in a browser and needs nothing else\n"
    "  --check            report lines, bytes, room left, anchors, colour\n"
    "                     codes and surprising markup; write nothing\n"
    "  --help, --version  this text, the version\n"
    "\n"
    "UTF-8 is converted to code page 437 with the PC glyphs (so U+263A\n"
    "becomes 0x01); line ends become CR LF. A character code page 437 cannot\n"
    "hold is an error naming its line and column. OUTPUT takes no arguments\n"
    "and reads no file: it carries the viewer and the document.\n"
    "Exit status: 0 done, 1 the document cannot be bound or written,\n"
    "2 wrong usage.\n";

struct Options {
  bool check = false;
  bool raw = false;
  bool dos = false;
  bool html = false;
  Encoding encoding = Encoding::automatic;
  // Optional rather than an empty string, so that an option given with an empty value still counts
  // as given.
  std::optional<std::string> title;
  std::optional<std::string> output;
  std::optional<std::string> input;
};

// Compares device and inode, so two spellings of a path, or links to one file, count as the same.
// If either file does not exist the answer is false, which is the usual case for a new OUTPUT.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa;
  struct stat sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string image_size_error(const std::vector<uint8_t>& image) {
  return image.size() == kImageSize ? "" : "the image is not 65536 bytes";
}

BoundProgram bind_viewer(const ViewerProgram& viewer,
                         const std::vector<uint8_t>& image) {
  BoundProgram result;
  // An empty error means success, so the result of the size check can be stored as it is and asked
  // through ok().
  result.error = image_size_error(image);
  if (!result.ok()) {
    return result;
  }
  const uint8_t* first = viewer.bytes;
  const uint8_t* last = viewer.bytes + viewer.size;
  std::boyer_moore_horspool_searcher magic(kImageMagic, kImageMagic + 16);
  const uint8_t* at = std::search(first, last, magic);
  if (at == last) {
    result.error = "the viewer program holds no document image";
    return result;
  }
  // Starts one byte after the first match, so that match is not found again but one overlapping it
  // would be.
  if (std::search(at + 1, last, magic) != last) {
    result.error =
        "the viewer program holds the image marker more than once, so the "
        "image to replace is not known";
    return result;
  }
  // The copy below writes a full image from this offset; with fewer bytes left it would run past
  // the end of the program.
  if (static_cast<size_t>(last - at) < kImageSize) {
    result.error = "the viewer program's image is cut short";
    return result;
  }
  result.program.assign(first, last);
  // Overwrites in place at the same offset in the copy, so the program keeps its size and
  // everything around the image keeps its position.
  std::copy(image.begin(), image.end(), result.program.begin() + (at - first));
  return result;
}

CheckReport check_document(const Bytes& t) {
  CheckReport report;
  // Measured without a particular limit; run_docbind measures again with the limit of the chosen
  // output.
  report.stats = measure_document(t);
  if (t.size() >= 3 && t[0] == kTilde && is_hex_digit(t[1]) &&
      is_hex_digit(t[2])) {
    report.leading_colour =
        static_cast<uint8_t>(hex_value(t[1]) * 16 + hex_value(t[2]));
  }
  size_t begin = 0;
  size_t line = 1;
  // Written as i + 1 < size so that an empty text does not wrap around. Bytes after the last CR LF
  // belong to no line and are not examined.
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] == kCR && t[i + 1] == kLF) {
      find_anchors(t, begin, line, report.anchors);
      render_line(t, begin, i, line, report);
      begin = i + 2;
      ++line;
      ++i;
    }
  }
  return report;
}

std::string function_key_for(uint8_t c) {
  if (c == '0') {
    return "F10";
  }
  if (c >= '1' && c <= '9') {
    return std::string("F") + static_cast<char>(c);
  }
  return "";
}

std::string format_report(const CheckReport& r) {
  std::string out;
  out += "lines: " + std::to_string(r.stats.lines) + "\n";
  out += "bytes: " + std::to_string(r.stats.text_bytes) + "\n";
  out += "line table: " + std::to_string(r.stats.table_bytes) + " bytes\n";
  out += "room left: " + std::to_string(r.stats.room_left) + " bytes" +
         (r.stats.room_left < 0 ? " (over the limit)" : "") + "\n";
  // Tests whether a colour is present, not its value, so a leading 00 is still reported as a
  // colour.
  out += r.leading_colour
             ? "leading colour: " + hex_byte(*r.leading_colour) + "\n"
             : std::string("leading colour: none (the viewer starts in 07)\n");
  for (const AnchorFound& a : r.anchors) {
    std::string key = function_key_for(a.character);
    out += "anchor " + glyph(a.character) + " at " + where(a.line, a.column) +
           (key.empty() ? " (no function key seeks it)" : " (" + key + ")") +
           "\n";
  }
  for (const ColourFound& c : r.colours) {
    out += "colour " + hex_byte(c.attribute) + " at " +
           where(c.line, c.column) + "\n";
  }
  // Remarks follow all anchors and colours, each group in the order it was found; the groups are
  // not merged by line.
  for (const Remark& m : r.remarks) {
    out += "warning: " + where(m.line, m.column) + ": " + m.text + "\n";
  }
  return out;
}

bool read_file_bytes(const std::string& path, Bytes& out, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  // Cleared only once the file is open: a failed open leaves out untouched, while a failed read
  // leaves the bytes read up to then.
  out.clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    out.insert(out.end(), buffer, buffer + n);
  }
  bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno. fread returns 0 both at the end and on an error,
  // so ferror has to tell them apart.
  int saved = errno;
  std::fclose(f);
  if (failed) {
    error = std::strerror(saved);
    return false;
  }
  return true;
}

bool write_program(const std::string& path,
                   const Bytes& bytes,
                   std::string& error,
                   FileMode mode) {
  // An existing file at path stays as it was until the final rename, and every failure after the
  // temporary file is made removes it again.
  const std::filesystem::path target(path);
  // Catches an empty path and one ending in a slash.
  if (!target.has_filename()) {
    error = "not a file name";
    return false;
  }
  // Beside the target, so the rename stays within one file system.
  std::filesystem::path temporary_path = target;
  // "out/view" becomes "out/.view.XXXXXX". mkstemp needs the six X at the end and overwrites them
  // in the string, so temporary afterwards holds the real name.
  temporary_path.replace_filename(std::filesystem::path(".").concat(
      target.filename().native() + ".XXXXXX"));
  std::string temporary = temporary_path.native();
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // Takes the error code as an argument, so errno is read before close and unlink can change it.
  auto fail = [&](int code) {
    error = std::strerror(code);
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  };
  // write may take fewer bytes than offered, so each round continues from done; an interrupted
  // call is simply repeated. Empty input makes no write at all.
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  // The umask can only be read by setting it, so it is set to 0 and put back at once.
  mode_t mask = ::umask(0);
  ::umask(mask);
  mode_t permissions = mode == FileMode::program ? 0777 : 0666;
  // mkstemp makes the file private to its owner, and fchmod does not apply the umask, so it is
  // done by hand: with mask 022 a program gets 0755, a document 0644. The fsync comes before the
  // rename so that the new name does not point at data not yet on disk.
  if (::fchmod(fd, permissions & ~mask) != 0 || ::fsync(fd) != 0) {
    return fail(errno);
  }
  // A write error may show only here. fail no longer fits, since it would close fd a second time.
  if (::close(fd) != 0) {
    int code = errno;
    ::unlink(temporary.c_str());
    error = std::strerror(code);
    return false;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int code = errno;
    ::unlink(temporary.c_str());
    error = std::strerror(code);
    return false;
  }
  return true;
}

int run_docbind(const std::vector<std::string>& args,
                const ViewerProgram& viewer,
                std::ostream& out,
                std::ostream& err,
                const ViewerProgram& dos_program,
                const PageTemplate& page) {
  Options o;
  auto usage = [&](const std::string& why) {
    err << "docbind: " << why << "\n" << kUsage;
    return 2;
  };
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the value of an option given as "--name VALUE" or "--name=VALUE".
    auto value = [&](const std::string& option, std::string& v) {
      // The separate form moves i on, so the loop does not read the value as an argument of its
      // own. The value is taken whatever it looks like, even with a leading dash.
      if (a == option) {
        if (i + 1 >= args.size()) {
          return false;
        }
        v = args[++i];
        return true;
      }
      // For "--title=Abc" the name has 7 characters, so the value starts at 8; "--title=" gives an
      // empty value.
      v = a.substr(option.size() + 1);
      return true;
    };
    auto is = [&](const std::string& option) {
      // The "=" is part of the match, so "--titles" is not taken for "--title".
      return a == option || a.rfind(option + "=", 0) == 0;
    };
    std::string v;
    // An empty argument and a single "-" count as INPUT, as does everything after "--".
    if (options_end || a.empty() || a[0] != '-' || a == "-") {
      if (o.input) {
        return usage("more than one INPUT: " + *o.input + ", " + a);
      }
      o.input = a;
    } else if (a == "--") {
      options_end = true;
    } else if (a == "--help" || a == "-h") {
      out << kUsage << "\n" << kHelp;
      // Answers at once: later arguments are not looked at, and a missing INPUT is no error.
      return 0;
    } else if (a == "--version") {
      out << "docbind " DOCVIEW_VERSION "\n";
      return 0;
    } else if (a == "--check") {
      o.check = true;
    } else if (a == "--raw") {
      o.raw = true;
    } else if (a == "--dos") {
      o.dos = true;
    } else if (a == "--html") {
      o.html = true;
    } else if (is("--title")) {
      if (!value("--title", v)) {
        return usage("--title needs a TEXT");
      }
      o.title = v;
    } else if (is("--encoding")) {
      if (!value("--encoding", v)) {
        return usage("--encoding needs auto, utf-8 or cp437");
      }
      if (!parse_encoding(v, o.encoding)) {
        return usage("unknown encoding '" + v + "' (auto, utf-8, cp437)");
      }
    } else if (a == "-o" || is("--output")) {
      // "-o" takes its value only from the next argument, which is just checked for here and taken
      // below; "-oFILE" ends up as an unknown option. For "--output" the value has already been
      // taken into v.
      if (a == "-o" ? i + 1 >= args.size() : !value("--output", v)) {
        return usage("-o needs an OUTPUT");
      }
      o.output = a == "-o" ? args[++i] : v;
    } else {
      return usage("unknown option " + a);
    }
  }
  // The combinations are checked only after all arguments are read, so the order of the options
  // does not matter.
  if (!o.input) {
    return usage("no INPUT given");
  }
  if (o.dos && o.html) {
    return usage("--dos and --html each write a different thing; give one");
  }
  if (o.check && o.output) {
    return usage("--check writes nothing; leave out -o");
  }
  if (!o.check && !o.output) {
    return usage("no OUTPUT given (-o OUTPUT)");
  }
  const std::string& input = *o.input;

  Bytes title_row(0);
  if (o.title) {
    // Read with the same encoding as INPUT, and before INPUT is opened, so a bad title is reported
    // first.
    Converted title =
        title_cells(Bytes(o.title->begin(), o.title->end()), o.encoding);
    if (!title.ok) {
      err << "docbind: --title: " << title.error.message << "\n";
      return 1;
    }
    title_row = title.bytes;
  }
  Bytes raw_input;
  std::string error;
  if (!read_file_bytes(input, raw_input, error)) {
    err << "docbind: " << input << ": cannot read: " << error << "\n";
    return 1;
  }
  Converted text = document_text(raw_input, o.encoding, o.raw);
  if (!text.ok) {
    err << "docbind: " << input << ": " << text.error.message << "\n";
    return 1;
  }
  // The DOS program's code sits above its document, so its limit is lower.
  uint32_t limit = kImageLimit;
  if (o.dos) {
    // Read under --check as well, since the room left depends on the program's code address.
    DosProgramInfo dos = read_dos_program(dos_program);
    if (!dos.ok()) {
      err << "docbind: --dos: " << dos.error << "\n";
      return 1;
    }
    limit = dos.code_address;
  }
  // Built even for --check, so that a document that cannot be bound prints its report and still
  // ends with status 1.
  ImageResult image = build_image(text.bytes, centred_title(title_row), limit);
  if (o.check) {
    CheckReport report = check_document(text.bytes);
    // Replaces the figures from check_document, so that the room left is counted against the limit
    // of this output.
    report.stats = measure_document(text.bytes, limit);
    out << format_report(report);
    if (o.dos) {
      out << dos_limit_note(limit);
    }
    if (o.title) {
      out << "title: " << title_row.size() << " cells\n";
    }
    if (!image.ok()) {
      err << "docbind: " << input << ": " << image.error << "\n";
      return 1;
    }
    return 0;
  }
  if (!image.ok()) {
    err << "docbind: " << input << ": " << image.error << "\n";
    return 1;
  }
  const std::string& output = *o.output;
  // Must come before the write, whose rename would put the program in place of the user's
  // document.
  if (same_file(input, output)) {
    err << "docbind: " << output
        << ": is the input; refusing to overwrite it\n";
    return 1;
  }
  // The order of the tests does not matter, as --dos together with --html was refused above.
  BoundProgram program = o.dos    ? bind_dos_program(dos_program, image.image)
                         : o.html ? bind_page(page, image.image)
                                  : bind_viewer(viewer, image.image);
  if (!program.ok()) {
    err << "docbind: " << output << ": " << program.error << "\n";
    return 1;
  }
  if (!write_program(output, program.program, error,
                     o.html ? FileMode::document : FileMode::program)) {
    err << "docbind: " << output << ": cannot write: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace docview
