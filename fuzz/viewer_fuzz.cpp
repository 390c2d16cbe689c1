// SPDX-License-Identifier: MIT
// Any key sequence over any document the builder accepts. Beyond what the
// sanitizers catch (a crash, a read out of bounds), the viewer must never
// ask for a cell off the screen, must show the title and its true position
// whenever it waits for a command, and must end only on Esc or when the
// input ends.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "binding/image_builder.h"
#include "binding/image_check.h"
#include "binding/text_convert.h"
#include "console/key_table.h"
#include "document/image_damage.h"
#include "fuzz_check.h"
#include "memory_console.h"
#include "recording_files.h"
#include "viewer/loop.h"

namespace docview::fuzz {
namespace {

using testing::MemoryConsole;
using testing::RecordingFiles;
using testing::row_col_text;

// Every key the keyboard reports, from the one key table: first each key
// as pressed alone, then its forms with Shift, Ctrl, Alt and NumLock.
struct KnownKeys {
  std::vector<Key> keys;
  size_t plain = 0;  // how many of them are plain forms
};

const KnownKeys& known_keys() {
  static const KnownKeys known = [] {
    KnownKeys k;
    for (const KeyRow& row : kKeyTable) {
      if (row.plain != kNoKey) {
        k.keys.push_back(row.plain);
      }
    }
    k.plain = k.keys.size();
    for (const KeyRow& row : kKeyTable) {
      for (Key form : {row.shift, row.ctrl, row.alt, row.numlock}) {
        if (form != kNoKey) {
          k.keys.push_back(form);
        }
      }
    }
    return k;
  }();
  return known;
}

constexpr size_t kMostKeys = 4000;

// The memory console, checking each request the viewer makes of it and,
// by following the keys, knowing when the viewer waits for a command.
class CheckedConsole : public MemoryConsole {
 public:
  enum class Awaits { command, field, nothing };

  explicit CheckedConsole(DocumentImage doc) : doc_(doc) {
    keep_screens = false;
  }
  // The view whose Row and Col the status row must show.
  void watch(const ViewState& view) { view_ = &view; }

  Awaits awaits() const { return awaits_; }
  bool input_ended() const { return input_ended_; }

  void set_cursor(uint8_t row, uint8_t column) {
    if (row >= kRows || column >= kColumns) {
      fail("cursor set off the screen at row " + std::to_string(row) +
           ", column " + std::to_string(column));
    }
    MemoryConsole::set_cursor(row, column);
  }

  void write_cells(uint8_t ch, uint8_t attr, uint16_t count) {
    CursorPos at = get_cursor();
    if (at.row * kColumns + at.column + count > kRows * kColumns) {
      fail("write_cells of " + std::to_string(count) + " runs off the screen");
    }
    MemoryConsole::write_cells(ch, attr, count);
  }

  void scroll_window_up(uint8_t n,
                        uint8_t t,
                        uint8_t l,
                        uint8_t b,
                        uint8_t r,
                        uint8_t fill) {
    check_window(t, l, b, r);
    MemoryConsole::scroll_window_up(n, t, l, b, r, fill);
  }
  void scroll_window_down(uint8_t n,
                          uint8_t t,
                          uint8_t l,
                          uint8_t b,
                          uint8_t r,
                          uint8_t fill) {
    check_window(t, l, b, r);
    MemoryConsole::scroll_window_down(n, t, l, b, r, fill);
  }

  Key read_key() {
    require(awaits_ != Awaits::nothing, "a key was read after Esc or the end");
    if (awaits_ == Awaits::command) {
      check_waiting_screen();
    }
    Key key = MemoryConsole::read_key();
    if (key.scan == scan::kInputClosed) {
      // A field takes the end as Esc; at a command the viewer ends.
      input_ended_ = true;
      awaits_ = awaits_ == Awaits::field ? Awaits::command : Awaits::nothing;
    } else if (awaits_ == Awaits::command) {
      if (key.scan == scan::kEsc) {
        awaits_ = Awaits::nothing;
      } else if (key.scan == scan::kT || key.scan == scan::kF ||
                 key.scan == scan::kN) {
        awaits_ = Awaits::field;
      }
    } else if (key.ch == chr::kEsc || key.ch == chr::kEnter) {
      awaits_ = Awaits::command;
    }
    return key;
  }

 private:
  static void check_window(uint8_t t, uint8_t l, uint8_t b, uint8_t r) {
    if (t > b || l > r || b >= kRows || r >= kColumns) {
      fail("scroll window rows " + std::to_string(t) + "-" + std::to_string(b) +
           ", columns " + std::to_string(l) + "-" + std::to_string(r));
    }
  }

  // Waiting for a command: the status row was drawn last, the title row
  // stands, and Row and Col are the view's.
  void check_waiting_screen() const {
    CursorPos at = get_cursor();
    require(at.row == 24 && at.column == 79,
            "the cursor is not at the end of the status row");
    const ViewState& view = *view_;
    if (view.top_line < 0 || view.top_line >= doc_.entry_count()) {
      fail("top_line " + std::to_string(view.top_line) +
           " is outside the document's " + std::to_string(doc_.entry_count()) +
           " entries");
    }
    std::string expected =
        std::string(reinterpret_cast<const char*>(kStatusLineTemplate), 63) +
        row_col_text(view.top_line, view.column_offset);
    std::string status = row_text(24);
    if (status != expected) {
      fail("status row '" + status + "', expected '" + expected + "'");
    }
    for (int c = 0; c < kColumns; ++c) {
      if (cell(24, c).attr != kTitleStatusAttribute ||
          cell(0, c).attr != kTitleStatusAttribute ||
          cell(0, c).ch != doc_.title(c)) {
        fail("title or status row cell " + std::to_string(c) + " changed");
      }
    }
  }

  DocumentImage doc_;
  const ViewState* view_ = nullptr;
  Awaits awaits_ = Awaits::command;
  bool input_ended_ = false;
};

Bytes repeated(const Bytes& piece, size_t times) {
  Bytes out;
  // Past the image size every document is refused; no need to go on.
  for (size_t i = 0; i < times && out.size() <= kImageSize; ++i) {
    out.insert(out.end(), piece.begin(), piece.end());
  }
  return out;
}

// A byte below 0xE0 is a key pressed alone, up to 0xEF any form of any
// key; above, any scan code with any character, as no keyboard gives.
std::vector<Key> keys_from(FuzzedDataProvider& in) {
  const KnownKeys& known = known_keys();
  std::vector<Key> keys;
  while (in.remaining_bytes() > 0 && keys.size() < kMostKeys) {
    const auto b = in.ConsumeIntegral<uint8_t>();
    if (b < 0xE0) {
      keys.push_back(known.keys[b % known.plain]);
    } else if (b < 0xF0) {
      keys.push_back(known.keys[in.ConsumeIntegralInRange<size_t>(
          0, known.keys.size() - 1)]);
    } else {
      Key key{in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>()};
      // 0xFF is the console's own end-of-input mark, not a key.
      if (key.scan == scan::kInputClosed) {
        key.scan = 0xFE;
      }
      keys.push_back(key);
    }
  }
  return keys;
}

}  // namespace
}  // namespace docview::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace docview;
  using namespace docview::fuzz;
  FuzzedDataProvider in(data, size);
  // The document as docbind reads it; a piece repeated, so that a short
  // input can fill the image.
  TextOptions reading;
  reading.raw = in.ConsumeBool();
  reading.encoding = in.PickValueInArray(
      {Encoding::automatic, Encoding::utf8, Encoding::cp437});
  const size_t times = in.ConsumeIntegralInRange<size_t>(1, 20000);
  const Bytes piece = in.ConsumeBytes<uint8_t>(
      in.ConsumeIntegralInRange<size_t>(0, kImageSize));
  Converted text = document_text(repeated(piece, times), reading);
  if (!text.ok()) {
    return -1;  // not a document the viewer can be given
  }
  ImageResult image = build_image(text.bytes, centred_title({'F', 'u', 'z'}));
  if (!image.ok()) {
    return -1;
  }
  if (std::string problem = image_problem(image.image); !problem.empty()) {
    fail("the builder made an invalid image: " + problem);
  }
  // A wide image may come damaged, as a program file on disk can: a few
  // bytes of its header words or its line table changed, or its tail cut.
  // Whatever the load check lets through, the viewer must show within
  // the image; the copy is exactly the image's size, so that the
  // sanitizer sees a read past it.
  const int edits = in.ConsumeIntegralInRange<int>(0, 4);
  std::vector<uint8_t> bytes = std::move(image.image);
  for (int i = 0; i < edits; ++i) {
    const int where = in.ConsumeIntegralInRange<int>(0, 3);
    const auto at = in.ConsumeIntegral<uint32_t>();
    const auto value = in.ConsumeIntegral<uint8_t>();
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    if (!image.wide || length < kWideTextAddress) {
      continue;  // the 64 KB image keeps its addresses to 16 bits
    }
    const uint32_t table = image_at(bytes.data()).line_table_address();
    switch (table < length ? where : where & 2) {
      case 0:
        bytes[kWideTextLengthAddress +
              at % (kWideTextAddress - kWideTextLengthAddress)] = value;
        break;
      case 1:
        bytes[table + at % (length - table)] = value;
        break;
      case 2:
        bytes[at % length] = value;
        break;
      default:
        bytes.resize(at % length);
        break;
    }
  }
  if (image.wide && wide_image_damage(bytes.data(), bytes.size()) != nullptr) {
    return 0;  // refused at load, with a message
  }
  const std::vector<uint8_t> exact(bytes.begin(), bytes.end());

  const DocumentImage doc = image_at(exact.data());
  CheckedConsole console(doc);
  RecordingFiles files;
  DosOnConsole<RecordingFiles, CheckedConsole> dos{files, console};
  Viewer<CheckedConsole, DosOnConsole<RecordingFiles, CheckedConsole>> viewer(
      console, dos, doc);
  console.watch(viewer.view);
  console.push(keys_from(in));
  if (run_viewer(viewer) == Exit::quit) {
    // Esc, read at a command, was the last key read.
    require(console.awaits() == CheckedConsole::Awaits::nothing &&
                !console.input_ended(),
            "the viewer ended, but not on Esc");
    require(console.row_text(24) == std::string(80, ' ') &&
                console.row_attrs(24) == "07*80",
            "Esc left the status row");
    CursorPos at = console.get_cursor();
    require(at.row == 23 && at.column == 0, "Esc left the cursor elsewhere");
  } else {
    require(console.input_ended(), "the viewer stopped before the input ended");
    require(console.awaits() == CheckedConsole::Awaits::nothing,
            "the viewer ended inside a prompt");
  }
  return 0;
}
