// docbind's whole path, from the bytes of an author's file and the options
// the fuzzer picks to the program it writes: either a clear refusal (exit
// status 1, one message line, no program left behind) or a program whose
// document image meets every rule of a valid image.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "binding/image_builder.h"
#include "binding/image_check.h"
#include "docbind/bind.h"
#include "document/document_image.h"
#include "fuzz_check.h"

namespace docview::fuzz {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

Arguments one_of(FuzzedDataProvider& in, const Arguments& values) {
  return {values[in.ConsumeIntegralInRange<size_t>(0, values.size() - 1)]};
}

// One row per option: its name and the values the fuzzer may give it (no
// value for a flag).
struct Option {
  const char* name;
  Arguments (*value)(FuzzedDataProvider&);
};
const Option kOptions[] = {
    {"--encoding",
     [](FuzzedDataProvider& in) {
       return one_of(in, {"auto", "utf-8", "utf8", "UTF-8", "cp437", "CP437"});
     }},
    {"--raw", nullptr},
    {"--title",
     [](FuzzedDataProvider& in) {
       // A command line holds no zero bytes.
       std::string title = in.ConsumeRandomLengthString(100);
       title.erase(std::remove(title.begin(), title.end(), '\0'), title.end());
       return Arguments{title};
     }},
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

Bytes file_bytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::string shown(const Arguments& args) {
  std::string s = "docbind";
  for (const std::string& a : args) {
    s += " '" + a + "'";
  }
  return s;
}

}  // namespace
}  // namespace docview::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace docview;
  using namespace docview::fuzz;
  FuzzedDataProvider in(data, size);
  Arguments args;
  for (const Option& option : kOptions) {
    if (!in.ConsumeBool()) {
      continue;
    }
    Arguments value = option.value ? option.value(in) : Arguments{};
    if (value.size() == 1 && in.ConsumeBool()) {
      args.push_back(std::string(option.name) + "=" + value[0]);
    } else {
      args.push_back(option.name);
      args.insert(args.end(), value.begin(), value.end());
    }
  }
  const bool check = in.ConsumeBool();
  const bool raw = std::find(args.begin(), args.end(), "--raw") != args.end();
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
    args.insert(args.end(), {"-o", output.string()});
  }

  const Bytes& viewer = carried_viewer();
  std::ostringstream out;
  std::ostringstream err;
  const int status =
      run_docbind(args, {viewer.data(), viewer.size()}, out, err);
  const std::string message = err.str();
  const bool written = fs::exists(output);
  if (status == 1) {
    // A refusal: said in one line, and nothing left behind.
    if (message.rfind("docbind: ", 0) != 0 ||
        std::count(message.begin(), message.end(), '\n') != 1 ||
        message.back() != '\n') {
      fail(shown(args) +
           ": a refusal that is not one message line: " + message);
    }
    require(!written, "a refused document left a program behind");
    return 0;
  }
  if (status != 0) {
    fail(shown(args) + ": exit status " + std::to_string(status) + ": " +
         message);
  }
  require(message.empty(), "docbind succeeded with a message");
  if (check) {
    require(!written, "--check wrote a program");
    require(out.str().rfind("lines: ", 0) == 0, "--check reported nothing");
    return 0;
  }
  require(written, "docbind succeeded but wrote no program");
  const Bytes program = file_bytes(output);
  fs::remove(output);
  require(program.size() == viewer.size(), "the program's size changed");
  require(std::equal(viewer.begin(), viewer.begin() + kCodeBefore,
                     program.begin()) &&
              std::equal(viewer.end() - kCodeAfter, viewer.end(),
                         program.end() - kCodeAfter),
          "docbind changed the viewer's code bytes");
  const uint8_t* image = program.data() + kCodeBefore;
  if (std::string problem = image_problem(image, kImageSize);
      !problem.empty()) {
    fail(shown(args) + ": the written image is invalid: " + problem);
  }
  if (raw) {
    // --raw binds the bytes exactly as they are.
    DocumentImage doc{image};
    require(doc.text_length() == document.size() &&
                std::equal(document.begin(), document.end(), doc.text()),
            "--raw changed the document's bytes");
  }
  return 0;
}
