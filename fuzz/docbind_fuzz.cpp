// SPDX-License-Identifier: MIT
// docbind's whole path, from the bytes of an author's file and the options
// the fuzzer picks to the program it writes: either a clear refusal (exit
// status 1 or, for a wrong option, 2; messages of docbind's own form; no
// program left behind) or a program whose document image meets every rule
// of a valid image. --dos writes the real DOS program the build made.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "binding/image_builder.h"
#include "binding/image_check.h"
#include "docbind/command_line.h"
#include "docbind/dos_program.h"
#include "docbind_support.h"
#include "document/com_layout.h"
#include "document/document_image.h"
#include "fuzz_check.h"

namespace docview::fuzz {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;
using testing::file_bytes;

// An option's arguments after its name, and whether docbind must take
// them as wrong usage.
struct Value {
  Arguments args;
  bool wrong = false;
};

Value one_of(FuzzedDataProvider& in, const Arguments& values) {
  return {{values[in.ConsumeIntegralInRange<size_t>(0, values.size() - 1)]}};
}

// One row per option: its name, a unique prefix of it that getopt_long's
// rules take for it, and the values the fuzzer may give it (no value for
// a flag).
struct Option {
  const char* name;
  const char* prefix;
  Value (*value)(FuzzedDataProvider&);
};
const Option kOptions[] = {
    {"--encoding", "--enc",
     [](FuzzedDataProvider& in) {
       Value v = one_of(in, {"auto", "utf-8", "utf8", "UTF-8", "cp437", "CP437",
                             "latin1", "cp1252", "utf-16", "UTF-16LE",
                             "no-such-encoding", "latin1//TRANSLIT"});
       v.wrong =
           v.args[0] == "no-such-encoding" || v.args[0] == "latin1//TRANSLIT";
       return v;
     }},
    {"--raw", "--ra", nullptr},
    {"--literal", "--lit", nullptr},
    {"--transliterate", "--transl", nullptr},
    {"--replace", "--rep",
     [](FuzzedDataProvider& in) {
       Value v = one_of(in, {"?", "~", "\xE2\x96\xA0", "ab", "", "\x1B"});
       v.wrong = v.args[0] == "ab" || v.args[0].empty() || v.args[0] == "\x1B";
       return v;
     }},
    {"--tab-width", "--tab",
     [](FuzzedDataProvider& in) {
       const int n = in.ConsumeIntegralInRange(0, 17);
       return Value{{std::to_string(n)}, n < 1 || n > 16};
     }},
    {"--title", "--titl",
     [](FuzzedDataProvider& in) {
       // A command line holds no zero bytes. The title may look like an
       // option ("--raw"): as a value it is only text.
       std::string title = in.ConsumeRandomLengthString(100);
       title.erase(std::remove(title.begin(), title.end(), '\0'), title.end());
       return Value{{title}};
     }},
    {"--from", "--fr",
     [](FuzzedDataProvider& in) {
       Value v = one_of(in, {"markdown", "text", "html"});
       v.wrong = v.args[0] == "html";
       return v;
     }},
    {"--dos", "--do", nullptr},
};

// A stand-in for the viewer docbind carries: code bytes around an image.
constexpr size_t kCodeBefore = 100;
constexpr size_t kCodeAfter = 37;

const Bytes& carried_viewer() {
  static const Bytes program = [] {
    Bytes text = {'v', 'i', 'e', 'w', 'e', 'r', '\r', '\n'};
    ImageResult image = build_image(text, centred_title({}));
    Bytes p(kCodeBefore, 0xCC);
    p.insert(p.end(), image.image.begin(), image.image.end());
    p.insert(p.end(), kCodeAfter, 0x90);
    return p;
  }();
  return program;
}

// Input and output live in a directory of this process, on a memory file
// system where there is one.
const fs::path& work_directory() {
  static const fs::path dir = [] {
    std::string base =
        fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
    std::string pattern = base + "/docbind-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      fail("cannot make a work directory under " + base);
    }
    std::atexit([] { fs::remove_all(work_directory()); });
    return fs::path(pattern);
  }();
  return dir;
}

std::string shown(const Arguments& args) {
  std::string s = "docbind";
  for (const std::string& a : args) {
    s += " '" + a + "'";
  }
  return s;
}

// The DOS program the build made, with its empty document.
const Bytes& dos_template() {
  static const Bytes program = file_bytes(DOCVIEW_DOS_TEMPLATE);
  return program;
}

// Every line docbind's own (or a place in INPUT, as compilers give
// them), at most a screenful; true when one of them is not a warning.
bool messages_in_form(const std::string& err, const std::string& input) {
  if (!err.empty() && err.back() != '\n') {
    return false;
  }
  std::istringstream lines(err);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    if (++count > 24 ||
        (line.rfind("docbind: ", 0) != 0 && line.rfind(input + ":", 0) != 0 &&
         line.rfind("--title:", 0) != 0)) {
      return false;
    }
  }
  return true;
}

bool only_warnings(const std::string& err) {
  std::istringstream lines(err);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(": warning: ") == std::string::npos &&
        line.find(" warnings, the first ") == std::string::npos) {
      return false;
    }
  }
  return true;
}

// The image inside a viewer program docbind wrote, with its size: in
// place of the carried one, all the rest unchanged; or, for a document
// past the 64 KB image, the wide image behind the program on a page
// boundary, its header and place in the slot.
std::pair<const uint8_t*, size_t> image_in_viewer(const Bytes& program) {
  const Bytes& viewer = carried_viewer();
  require(program.size() >= viewer.size(), "the program got shorter");
  require(std::equal(viewer.begin(), viewer.begin() + kCodeBefore,
                     program.begin()) &&
              std::equal(viewer.end() - kCodeAfter, viewer.end(),
                         program.begin() +
                             static_cast<long>(viewer.size() - kCodeAfter)),
          "docbind changed the viewer's code bytes");
  const uint8_t* slot = program.data() + kCodeBefore;
  if (program.size() == viewer.size()) {
    return {slot, kImageSize};
  }
  require(slot[kImageMagicFormAt] == '2', "a grown program has no wide image");
  uint64_t offset = 0;
  uint64_t size = 0;
  std::memcpy(&offset, slot + kWidePlaceOffsetAddress, 8);
  std::memcpy(&size, slot + kWidePlaceSizeAddress, 8);
  require(offset % 4096 == 0 && offset >= viewer.size() &&
              offset + size == program.size(),
          "the wide image is not where the slot says");
  const uint8_t* image = program.data() + offset;
  require(std::equal(slot + kTitleRowAddress, slot + kWideTextAddress,
                     image + kTitleRowAddress),
          "the slot's header is not the wide image's");
  return {image, static_cast<size_t>(size)};
}

// The image inside a DOS program docbind wrote, made whole again: the
// program holds it from the title row to the end of the line table, below
// that its stub and above it its code, both as they were.
std::vector<uint8_t> image_in_dos_program(const Bytes& program) {
  const Bytes& carried = dos_template();
  const DosProgramInfo info =
      read_dos_program({carried.data(), carried.size()});
  require(info.ok(), "the build's DOS program is not one");
  const size_t below = kTitleRowAddress - dos::kLoadAddress;
  require(program.size() >= kTextAddress - dos::kLoadAddress,
          "the DOS program is too short for its header");
  std::vector<uint8_t> image(kImageSize, 0);
  std::memcpy(image.data(), kImageMagic, 16);
  const DocumentImage header{program.data() - dos::kLoadAddress};
  const uint32_t table_end = static_cast<uint32_t>(
      header.line_table_address() + 2 * header.word(kEntryCountAddress));
  require(table_end <= info.code_address,
          "the document reaches the DOS program's code");
  require(program.size() == table_end - dos::kLoadAddress + info.code_size,
          "the DOS program's size does not fit its document");
  std::copy(program.begin() + static_cast<long>(below),
            program.begin() + (table_end - dos::kLoadAddress),
            image.begin() + kTitleRowAddress);
  const uint8_t* code = carried.data() + (info.table_end - dos::kLoadAddress);
  require(
      std::equal(carried.begin(), carried.begin() + static_cast<long>(below),
                 program.begin()) &&
          std::equal(code, code + info.code_size,
                     program.end() - info.code_size),
      "docbind changed the DOS program's stub or code");
  return image;
}

}  // namespace
}  // namespace docview::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace docview;
  using namespace docview::fuzz;
  FuzzedDataProvider in(data, size);
  Arguments args;
  // The options given, by name: what an argument is comes from how it was
  // made, never from its text, since a value may read as an option.
  std::vector<std::pair<std::string, std::string>> given;  // name, value
  bool wrong_usage = false;
  for (const Option& option : kOptions) {
    if (!in.ConsumeBool()) {
      continue;
    }
    Value value = option.value ? option.value(in) : Value{};
    given.emplace_back(option.name, value.args.empty() ? "" : value.args[0]);
    wrong_usage = wrong_usage || value.wrong;
    const std::string name = in.ConsumeBool() ? option.prefix : option.name;
    if (value.args.size() == 1 && in.ConsumeBool()) {
      args.push_back(name + "=" + value.args[0]);
    } else {
      args.push_back(name);
      args.insert(args.end(), value.args.begin(), value.args.end());
    }
  }
  auto has = [&](const char* name, const char* value = nullptr) {
    return std::any_of(given.begin(), given.end(), [&](const auto& g) {
      return g.first == name && (value == nullptr || g.second == value);
    });
  };
  const bool check = in.ConsumeBool();
  const bool joined = in.ConsumeBool();
  const bool raw = has("--raw");
  const bool dos = has("--dos");
  // Bytes taken as they are cannot also be changed.
  // The input is input.txt: only --from makes it Markdown.
  const bool markdown = has("--from", "markdown");
  wrong_usage =
      wrong_usage || (raw && (has("--transliterate") || has("--literal") ||
                              has("--replace") || markdown));
  const fs::path input = work_directory() / "input.txt";
  const fs::path output = work_directory() / "program";
  const Bytes document = in.ConsumeRemainingBytes<uint8_t>();
  {
    std::ofstream f(input, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(document.data()),
            static_cast<std::streamsize>(document.size()));
    require(f.good(), "cannot write the input file");
  }
  args.push_back(input.string());
  if (check) {
    args.push_back("--check");
  } else {
    // "-o FILE" or getopt_long's "-oFILE".
    if (joined) {
      args.push_back("-o" + output.string());
    } else {
      args.insert(args.end(), {"-o", output.string()});
    }
  }

  const Bytes& viewer = carried_viewer();
  const Bytes& dos_program = dos_template();
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_docbind(args, {viewer.data(), viewer.size()}, out, err,
                                 {dos_program.data(), dos_program.size()});
  const std::string message = err.str();
  const bool written = fs::exists(output);
  if (wrong_usage || status == 2) {
    require(wrong_usage && status == 2,
            wrong_usage ? "a wrong option was taken" : "right usage refused");
    // Why, then the synopsis.
    require(message.rfind("docbind: ", 0) == 0 &&
                message.find("\nusage: docbind ") != std::string::npos,
            "wrong usage not said as such");
    require(!written, "wrong usage left a program behind");
    return 0;
  }
  if (!messages_in_form(message, input.string())) {
    fail(shown(args) + ": messages not in docbind's form:\n" + message);
  }
  if (status == 1) {
    require(!message.empty() && !only_warnings(message),
            "a refusal that says nothing");
    require(!written, "a refused document left a program behind");
    return 0;
  }
  if (status != 0) {
    fail(shown(args) + ": exit status " + std::to_string(status));
  }
  require(only_warnings(message), "docbind succeeded with an error");
  if (check) {
    require(!written, "--check wrote a program");
    require(out.str().rfind("lines: ", 0) == 0, "--check reported nothing");
    return 0;
  }
  require(written, "docbind succeeded but wrote no program");
  const Bytes program = file_bytes(output);
  fs::remove(output);
  std::vector<uint8_t> dos_image;
  const uint8_t* image = nullptr;
  size_t image_size = kImageSize;
  if (dos) {
    dos_image = image_in_dos_program(program);
    image = dos_image.data();
  } else {
    std::tie(image, image_size) = image_in_viewer(program);
  }
  if (std::string problem = image_problem(image, image_size);
      !problem.empty()) {
    fail(shown(args) + ": the written image is invalid: " + problem);
  }
  if (raw) {
    // --raw binds the bytes exactly as they are.
    DocumentImage doc = image_at(image);
    require(doc.text_length() == document.size() &&
                std::equal(document.begin(), document.end(), doc.text()),
            "--raw changed the document's bytes");
  }
  return 0;
}
