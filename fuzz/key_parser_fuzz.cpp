// SPDX-License-Identifier: MIT
// The terminal key parser over any bytes arriving with any gaps, under
// options the fuzzer picks. It must never give a key the keyboard cannot
// report, never give more keys than it took bytes, never ask to be called
// again at once without having a key, and never be stuck: once time has
// passed every deadline it names, nothing is pending any more.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "console/key_table.h"
#include "fuzz_check.h"
#include "platform/terminal/key_parser.h"

namespace docview::fuzz {
namespace {

// Reads every key the parser has at `now`, checking each; false when it
// asks to be called again at once yet has nothing to give.
struct Reader {
  KeyParser& parser;
  size_t bytes_in = 0;
  size_t keys_out = 0;

  void drain(std::int64_t now) {
    for (;;) {
      std::optional<Key> key = parser.next(now);
      if (!key) {
        if (parser.timeout_ms(now) == 0) {
          fail("timeout 0 after next() gave nothing");
        }
        return;
      }
      if (!is_known_key(*key)) {
        fail("key {" + std::to_string(key->scan) + ", " +
             std::to_string(key->ch) + "} is no key of the keyboard");
      }
      if (++keys_out > bytes_in) {
        fail("more keys than bytes");
      }
    }
  }
};

KeyParserOptions options_from(FuzzedDataProvider& in) {
  KeyParserOptions o;
  o.esc_delay_ms = in.ConsumeIntegralInRange(0, 200);
  o.late_tail_ms = in.ConsumeIntegralInRange(0, 1000);
  const auto any = in.ConsumeIntegral<std::uint8_t>();
  o.erase = in.PickValueInArray<std::uint8_t>({0x7F, 0x08, 0x15, any});
  o.utf8 = in.ConsumeBool();
  if (!o.utf8) {
    for (int n = in.ConsumeIntegralInRange(0, 8); n > 0; --n) {
      const size_t byte = in.ConsumeIntegralInRange<size_t>(0, 127);
      o.high_bytes[byte] = in.ConsumeIntegral<std::uint8_t>();
    }
  }
  // Strings as a terminal database may give them, for any key of the
  // table (the parser drops those it has no use for).
  for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n) {
    const KeyRow& row = kKeyTable[in.ConsumeIntegralInRange<size_t>(
        0, std::size(kKeyTable) - 1)];
    const Key key = in.PickValueInArray(
        {row.plain, row.shift, row.ctrl, row.alt, row.numlock});
    std::string bytes = in.ConsumeRandomLengthString(8);
    o.key_strings.push_back({std::move(bytes), key});
  }
  return o;
}

}  // namespace
}  // namespace docview::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace docview;
  using namespace docview::fuzz;
  FuzzedDataProvider in(data, size);
  KeyParser parser(options_from(in));
  Reader reader{parser};
  std::int64_t now = 1'000'000;
  while (in.remaining_bytes() > 0) {
    now += in.ConsumeIntegralInRange(0, 1200);
    reader.drain(now);
    const std::string bytes = in.ConsumeRandomLengthString(24);
    parser.push(bytes, now);
    reader.bytes_in += bytes.size();
    reader.drain(now);
  }
  // No more input: each wait the parser asks for ends something, so within
  // a few rounds nothing is left.
  for (int round = 0;; ++round) {
    const int wait = parser.timeout_ms(now);
    if (wait < 0) {
      break;
    }
    if (round == 100) {
      fail("still pending after 100 waits");
    }
    now += wait;
    reader.drain(now);
  }
  require(!parser.deadline().has_value(), "a deadline with nothing pending");
  return 0;
}
