// SPDX-License-Identifier: MIT
// The tilde markup written in one place, beside its reader (markup.h):
// characters (a tilde doubled), colour codes, anchors and line ends, for
// docbind's text conversion and its Markdown renderer.
//
// The writer counts the bytes and cells each character takes once bound,
// which its caller knows (a character beyond code page 437 may take more
// than one), and keeps every colour code clear of a sideways step: the
// view shifts by kSideStep bytes, and a code a step cuts would show its
// last digits as text. A code that would straddle a step goes back before
// the blanks just written, where their background is the same in the new
// colour; failing that, a code that changes nothing goes in a character
// or two earlier and moves it past the step.
//
// The text goes to a Sink: size(), append(bytes, n) and insert(at,
// bytes, n), in bytes of the text's own form.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "console/console_services.h"
#include "document/markup.h"

namespace docview {

inline constexpr uint8_t kMarkupCodeBytes = 3;  // "~" h h, or "~#" c

struct MarkupCode {
  char bytes[kMarkupCodeBytes];
};

inline MarkupCode colour_markup(uint8_t attribute) {
  const char kHex[] = "0123456789ABCDEF";
  return {{static_cast<char>(kTilde), kHex[attribute >> 4],
           kHex[attribute & 0x0F]}};
}

inline MarkupCode anchor_markup(uint8_t c) {
  return {{static_cast<char>(kTilde), static_cast<char>(kAnchorMark),
           static_cast<char>(c)}};
}

// A byte of text as markup: a tilde stands for itself doubled. Returns
// the bytes written to `out` (1 or 2).
inline uint8_t text_markup(uint8_t b, uint8_t out[2]) {
  out[0] = b;
  if (b == kTilde) {
    out[1] = kTilde;
    return 2;
  }
  return 1;
}

// Whether a code that starts at this bound byte of a line is cut by a
// sideways step.
constexpr bool code_is_cut(int at) {
  return at % kSideStep > kSideStep - kMarkupCodeBytes;
}

template <class Sink>
class MarkupWriter {
 public:
  // `attribute`: the colour each line starts in, the document's own.
  MarkupWriter(Sink& out, uint8_t attribute)
      : out_(out), default_(attribute), attribute_(attribute) {}

  // The colour from here on.
  void colour(uint8_t to) {
    MarkupCode code = colour_markup(to);
    if (code_is_cut(bound_)) {
      int back = bound_ % kSideStep - (kSideStep - kMarkupCodeBytes);
      if (blanks_ >= back && (to & 0xF0) == (attribute_ & 0xF0)) {
        out_.insert(out_.size() - static_cast<size_t>(back), code.bytes,
                    kMarkupCodeBytes);
        finish_code(to);
        return;
      }
      for (int i = starts_count_ - 1; i >= 0; --i) {
        if (!code_is_cut(starts_[i].bound)) {
          MarkupCode same = colour_markup(attribute_);
          out_.insert(starts_[i].at, same.bytes, kMarkupCodeBytes);
          bound_ += kMarkupCodeBytes;
          break;
        }
      }
    }
    out_.append(code.bytes, kMarkupCodeBytes);
    finish_code(to);
  }

  void anchor(uint8_t c) {
    MarkupCode code = anchor_markup(c);
    out_.append(code.bytes, kMarkupCodeBytes);
    bound_ += kMarkupCodeBytes;
    blanks_ = 0;
    starts_count_ = 0;
  }

  // One character, as `n` bytes of the text's form; `bound` bytes and
  // cells once bound, a tilde's doubling aside.
  void character(const char* bytes, size_t n, int bound) {
    character(bytes, n, bound, bound);
  }

  // One character of a UTF-8 text: a cluster is one unit of a sideways
  // step (`bound`) whatever its `cells`.
  void character(const char* bytes, size_t n, int bound, int cells) {
    remember_start();
    bool tilde = n == 1 && static_cast<uint8_t>(bytes[0]) == kTilde;
    out_.append(bytes, n);
    if (tilde) {
      out_.append(bytes, 1);
    }
    bound_ += tilde ? 2 : bound;
    cells_ += cells;
    blanks_ = n == 1 && bytes[0] == ' ' ? blanks_ + 1 : 0;
  }

  void line_end() {
    out_.append("\n", 1);
    attribute_ = default_;
    bound_ = 0;
    cells_ = 0;
    blanks_ = 0;
    starts_count_ = 0;
  }

  uint8_t attribute() const { return attribute_; }
  int cells() const { return cells_; }  // of this line

 private:
  struct Start {
    int bound;  // where the character starts once bound
    size_t at;  // and in the sink
  };

  // A code never needs to go back more than a few characters: the cut
  // is two bytes wide.
  static constexpr int kStarts = 4;

  void remember_start() {
    if (starts_count_ == kStarts) {
      for (int i = 1; i < kStarts; ++i) {
        starts_[i - 1] = starts_[i];
      }
      --starts_count_;
    }
    starts_[starts_count_++] = {bound_, out_.size()};
  }

  void finish_code(uint8_t to) {
    bound_ += kMarkupCodeBytes;
    attribute_ = to;
    blanks_ = 0;
    starts_count_ = 0;
  }

  Sink& out_;
  uint8_t default_;
  int bound_ = 0;
  int cells_ = 0;
  int blanks_ = 0;  // written last, in attribute_
  uint8_t attribute_;
  Start starts_[kStarts] = {};
  int starts_count_ = 0;
};

}  // namespace docview
