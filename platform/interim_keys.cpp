/*
 * Turns a stream of terminal bytes into PC keys, one at a time. push() adds bytes to one buffer
 * under a single time stamp; next() takes the key at the front, trying the known strings first,
 * then swallowing other control sequences, then reading Alt or Esc. No key means the buffer is
 * used up or its front may still grow, so a caller repeats next() until then and waits for
 * timeout_ms(). The times passed in must come from one clock.
 */
#include "platform/interim_keys.h"

#include "platform/key_map.h"

namespace docview {

namespace {

// Forms many terminals send whatever their entry says.
const std::pair<const char*, Key> kCommon[] = {
    {"\033[A", {scan::kUp, 0}},    {"\033[B", {scan::kDown, 0}},
    {"\033[C", {scan::kRight, 0}}, {"\033[D", {scan::kLeft, 0}},
    {"\033OA", {scan::kUp, 0}},    {"\033OB", {scan::kDown, 0}},
    {"\033OC", {scan::kRight, 0}}, {"\033OD", {scan::kLeft, 0}},
    {"\033[H", {scan::kHome, 0}},  {"\033[F", {scan::kEnd, 0}},
    {"\033OH", {scan::kHome, 0}},  {"\033OF", {scan::kEnd, 0}},
    {"\033[1~", {scan::kHome, 0}}, {"\033[4~", {scan::kEnd, 0}},
    {"\033[7~", {scan::kHome, 0}}, {"\033[8~", {scan::kEnd, 0}},
    {"\033[5~", {scan::kPgUp, 0}}, {"\033[6~", {scan::kPgDn, 0}},
    {"\033[2~", {scan::kIns, 0}},  {"\033[3~", {scan::kDel, 0}},
    {"\033OP", {0x3B, 0}},         {"\033OQ", {0x3C, 0}},
    {"\033OR", {0x3D, 0}},         {"\033OS", {0x3E, 0}},
    {"\033[11~", {0x3B, 0}},       {"\033[12~", {0x3C, 0}},
    {"\033[13~", {0x3D, 0}},       {"\033[14~", {0x3E, 0}},
    {"\033[15~", {0x3F, 0}},       {"\033[17~", {0x40, 0}},
    {"\033[18~", {0x41, 0}},       {"\033[19~", {0x42, 0}},
    {"\033[20~", {0x43, 0}},       {"\033[21~", {0x44, 0}},
};

bool is_final(char c) {
  return c >= 0x40 && c <= 0x7E;
}

}  // namespace

InterimKeyParser::InterimKeyParser(
    std::vector<std::pair<std::string, Key>> strings,
    std::uint8_t erase,
    int esc_delay_ms)
    : strings_(std::move(strings)), erase_(erase), delay_(esc_delay_ms) {
  // These go after the terminal's own strings, and next() takes the first match in order, so for
  // equal bytes the terminal's entry wins.
  for (const auto& c : kCommon) {
    strings_.emplace_back(c.first, c.second);
  }
}

// The one time covers the whole buffer, so a push restarts the delay for bytes already waiting.
void InterimKeyParser::push(std::string_view bytes, std::int64_t now_ms) {
  pending_.append(bytes);
  last_ = now_ms;
}

void InterimKeyParser::clear() {
  pending_.clear();
}

int InterimKeyParser::timeout_ms(std::int64_t now_ms) const {
  if (pending_.empty()) {
    return -1;
  }
  std::int64_t left = last_ + delay_ - now_ms;
  return left > 0 ? static_cast<int>(left) : 0;
}

std::optional<Key> InterimKeyParser::next(std::int64_t now_ms) {
  while (!pending_.empty()) {
    auto c = static_cast<unsigned char>(pending_[0]);
    if (c != 0x1B) {
      // One character, UTF-8 decoded.
      size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (pending_.size() < n) {
        if (now_ms - last_ < delay_) {
          return std::nullopt;
        }
        n = pending_.size();
      }
      // The mask keeps the lead byte's payload: for C3 A9, n is 2, C3 & 1F is 3, and 3 << 6 | 29
      // gives E9.
      char32_t u = n == 1 ? c : c & (0x7F >> n);
      for (size_t i = 1; i < n; ++i) {
        u = (u << 6) | (static_cast<unsigned char>(pending_[i]) & 0x3F);
      }
      pending_.erase(0, n);
      Key key = key_from_char(u, erase_);
      if (key.scan != 0 || key.ch != 0) {
        return key;
      }
      continue;
    }
    bool partial = false;
    for (const auto& [bytes, key] : strings_) {
      // A one-byte string would match a bare Esc at once and cut off the longer sequences.
      if (bytes.size() > 1 && pending_.compare(0, bytes.size(), bytes) == 0) {
        pending_.erase(0, bytes.size());
        return key;
      }
      if (bytes.size() > pending_.size() &&
          bytes.compare(0, pending_.size(), pending_) == 0) {
        partial = true;
      }
    }
    bool fresh = now_ms - last_ < delay_;
    if (pending_.size() >= 2 && (pending_[1] == '[' || pending_[1] == 'O')) {
      // Some other control sequence: swallowed whole.
      size_t i = 2;
      // "\033[1;5A", if no string matched it, scans past "1;5" to A and goes as a whole; otherwise
      // its tail would be read as typed characters. After 'O' a single byte ends the form.
      if (pending_[1] == '[') {
        while (i < pending_.size() && !is_final(pending_[i])) {
          ++i;
        }
      }
      if (i < pending_.size()) {
        pending_.erase(0, i + 1);
        continue;
      }
      partial = true;
    }
    if ((partial || pending_.size() == 1) && fresh) {
      return std::nullopt;
    }
    if (pending_.size() >= 2 && pending_[1] != 0x1B) {
      Key alt = alt_key(static_cast<unsigned char>(pending_[1]));
      pending_.erase(0, 2);
      if (alt.scan != 0) {
        return alt;
      }
      continue;
    }
    // Reached by a lone Esc whose delay has passed, or by Esc Esc: only the first is taken, and
    // the second may still begin a sequence.
    pending_.erase(0, 1);
    return Key{scan::kEsc, chr::kEsc};
  }
  return std::nullopt;
}

}  // namespace docview
