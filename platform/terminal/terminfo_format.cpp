// SPDX-License-Identifier: MIT
#include "platform/terminal/terminfo_format.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string_view>

namespace docview {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A number as printf's %d, %o, %x and %X print it, with the flags, width and
// precision terminfo allows (%:-3d, %02x, %#o).
struct NumberFormat {
  bool alternate = false;  // #
  bool space = false;      // ' '
  bool sign = false;       // +
  bool left = false;       // -
  bool zero = false;       // 0
  int width = -1;
  int precision = -1;
};

// Octal and hex take a negative value as its unsigned bit pattern; a minus sign comes out for d
// alone. The digits are built from the last to the first, then filled to the precision, and the
// whole is padded to the width.
void put_number(int value,
                char conversion,
                const NumberFormat& f,
                std::string& out) {
  bool negative = conversion == 'd' && value < 0;
  // Subtracting from unsigned zero gives the magnitude even of INT_MIN, whose negation does not
  // fit an int.
  unsigned magnitude = conversion == 'd' && value < 0
                           ? 0U - static_cast<unsigned>(value)
                           : static_cast<unsigned>(value);
  unsigned base = conversion == 'o' ? 8 : (conversion == 'd' ? 10 : 16);
  const char* digits =
      conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string body;
  // Zero leaves the body empty; the minimum of one digit below then supplies the 0.
  for (unsigned v = magnitude; v != 0; v /= base) {
    body.insert(body.begin(), digits[v % base]);
  }
  // The precision is the fewest digits; 0 with a precision of 0 is none.
  size_t fewest = f.precision >= 0 ? static_cast<size_t>(f.precision) : 1;
  if (body.size() < fewest) {
    body.insert(0, fewest - body.size(), '0');
  }
  if (conversion == 'o' && f.alternate && (body.empty() || body[0] != '0')) {
    body.insert(body.begin(), '0');
  }
  std::string_view prefix;  // a view: GCC 12 -O3 warns falsely on a string
  if (negative) {
    prefix = "-";
  } else if (conversion == 'd' && f.sign) {
    prefix = "+";
  } else if (conversion == 'd' && f.space) {
    prefix = " ";
  }
  if ((conversion == 'x' || conversion == 'X') && f.alternate &&
      magnitude != 0) {
    prefix = conversion == 'x' ? "0x" : "0X";
  }
  size_t length = prefix.size() + body.size();
  size_t room = f.width > static_cast<int>(length)
                    ? static_cast<size_t>(f.width) - length
                    : 0;
  if (f.left) {
    out += prefix;
    out += body;
    out.append(room, ' ');
  } else if (f.zero && f.precision < 0) {
    // Zeros go between the sign and the digits: -42 with the 0 flag and a width of 5 gives -0042.
    // The left flag or a precision turns this off.
    out += prefix;
    out.append(room, '0');
    out += body;
  } else {
    out.append(room, ' ');
    out += prefix;
    out += body;
  }
}

// Walks a capability string, appending to the output as it goes. Each handler takes a pointer into
// the string and returns where reading resumes, so a malformed construct puts out a character or
// two and the rest is read on from there. The padding and the output are held by reference and
// must outlive it.
class Evaluator {
 public:
  Evaluator(int p1, int p2, const TerminfoPadding& padding, std::string& out)
      : padding_(padding), out_(out) {
    params_[0] = p1;
    params_[1] = p2;
  }

  void run(const char* s) {
    while (*s != '\0') {
      if (*s == '$') {
        s = padding(s);
      } else if (*s == '%') {
        s = operation(s + 1);
      } else {
        out_ += *s++;
      }
    }
  }

 private:
  // An empty stack gives 0 and a full one drops what is pushed, so an unbalanced string cannot
  // index outside the array.
  int pop() { return depth_ > 0 ? stack_[--depth_] : 0; }
  void push(int v) {
    if (depth_ < kStack) {
      stack_[depth_++] = v;
    }
  }

  // $<n.n*/>, $<.n>, $<n*>, $<n/>: the delay in tenths of a millisecond
  // (a second decimal is ignored). Anything else, the dollar sign as it
  // stands.
  const char* padding(const char* s) {
    // Nothing is written until the closing > is found. If it is missing, only the dollar sign
    // comes out and reading resumes just after it.
    const char* v = s + 1;
    if (*v != '<' || !(is_digit(v[1]) || (v[1] == '.' && is_digit(v[2])))) {
      out_ += '$';
      return s + 1;
    }
    ++v;
    long delay = 0;
    for (; is_digit(*v); ++v) {
      delay = std::min(delay * 10 + (*v - '0'), 1000000L);
    }
    // From here on in tenths: $<2.5> gives 20 + 5 = 25.
    delay *= 10;
    if (*v == '.') {
      ++v;
      if (is_digit(*v)) {
        delay += *v++ - '0';
      }
      while (is_digit(*v)) {
        ++v;
      }
    }
    bool forced = false;
    for (int i = 0; i < 2 && (*v == '/' || *v == '*'); ++i) {
      forced = forced || *v == '/';
      ++v;
    }
    if (*v != '>') {
      out_ += '$';
      return s + 1;
    }
    // Due only above the entry's padding speed, and with flow control
    // only where mandatory.
    const TerminfoPadding& p = padding_;
    if (!(p.xon && !forced) && p.baud >= p.padding_baud) {
      // A character takes ten bits, and part of one counts as a whole: 5 ms at 38400 baud is a
      // delay of 50, so (192000 + 9999) / 10000 = 20 characters for 19.2.
      auto count = static_cast<size_t>((delay * p.baud / 10 + 9999) / 10000);
      out_.append(count, p.pad);
    }
    return v + 1;
  }

  // What follows a %: returns where the string goes on.
  const char* operation(const char* s) {
    char op = *s;
    // + and - are not looked for here because after a bare % they are operators; as the first flag
    // they need the colon, as in %:-3d.
    if (is_digit(op) || (op != '\0' && std::string_view(":# .doxX").find(op) !=
                                           std::string_view::npos)) {
      return number(s);
    }
    // A lone % at the end: s stays on the terminator so that run stops there.
    if (op == '\0') {
      out_ += '%';
      return s;
    }
    ++s;
    switch (op) {
      case '%':
        out_ += '%';
        return s;
      case 'c':
        out_ += static_cast<char>(static_cast<unsigned char>(pop()));
        return s;
      case 's':
        pop();  // numbers only: as an empty string
        return s;
      case 'p':
        if (*s >= '1' && *s <= '9') {
          push(params_[*s - '1']);
          return s + 1;
        }
        break;
      case 'P':
      case 'g':
        if ((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z')) {
          int& var = *s >= 'a' ? dynamic_[*s - 'a'] : static_[*s - 'A'];
          if (op == 'P') {
            var = pop();
          } else {
            push(var);
          }
          return s + 1;
        }
        break;
      case '\'':
        if (*s != '\0' && s[1] == '\'') {
          push(static_cast<unsigned char>(*s));
          return s + 2;
        }
        break;
      case '{': {
        const char* v = s;
        int n = 0;
        for (; is_digit(*v); ++v) {
          n = std::min(n * 10 + (*v - '0'), 1000000000);
        }
        if (v != s && *v == '}') {
          push(n);
          return v + 1;
        }
        break;
      }
      case 'l':
        pop();
        push(0);  // the length of a number's empty string
        return s;
      case 'i':
        // Changes only what later %p1 and %p2 push, which is how positions counted from 0 come out
        // counted from 1.
        ++params_[0];
        ++params_[1];
        return s;
      case '?':
      case ';':
        return s;
      case 't':
        // A false condition resumes after its %e, where the next test of an else-if chain may
        // stand, or after %; when there is no else.
        return pop() != 0 ? s : skip(s, true);
      case 'e':
        // Reached by running on from a then part that was taken, so everything up to the matching
        // %; is passed over.
        return skip(s, false);
      case '!':
        push(!pop());
        return s;
      case '~':
        push(~pop());
        return s;
      default:
        if (binary(op)) {
          return s;
        }
        break;
    }
    // Not an operation: the two characters as they stand.
    out_ += '%';
    out_ += op;
    return s;
  }

  bool binary(char op) {
    if (std::string_view("+-*/m&|^=<>AO").find(op) == std::string_view::npos) {
      return false;
    }
    // The right operand was pushed last: with p1 = 12, %p1%{8}%- gives 12 - 8 = 4.
    int y = pop();
    int x = pop();
    auto ux = static_cast<unsigned>(x);
    auto uy = static_cast<unsigned>(y);
    int r = 0;
    switch (op) {
      case '+':
        r = static_cast<int>(ux + uy);
        break;
      case '-':
        r = static_cast<int>(ux - uy);
        break;
      case '*':
        r = static_cast<int>(ux * uy);
        break;
      case '/':
        // Division by zero and INT_MIN / -1, both undefined in C++, give 0.
        r = y != 0 && !(x == INT_MIN && y == -1) ? x / y : 0;
        break;
      case 'm':
        r = y != 0 && !(x == INT_MIN && y == -1) ? x % y : 0;
        break;
      case '&':
        r = x & y;
        break;
      case '|':
        r = x | y;
        break;
      case '^':
        r = x ^ y;
        break;
      case '=':
        r = x == y;
        break;
      case '<':
        r = x < y;
        break;
      case '>':
        r = x > y;
        break;
      case 'A':
        r = x != 0 && y != 0;
        break;
      case 'O':
        r = x != 0 || y != 0;
        break;
    }
    push(r);
    return true;
  }

  // Past the else part (%e) or the end (%;) of this condition; `to_else`
  // stops after a %e of the same level too.
  static const char* skip(const char* s, bool to_else) {
    int nesting = 0;
    for (; *s != '\0'; ++s) {
      if (*s != '%') {
        continue;
      }
      // Stepping over the character after % as well keeps %% followed by ; or e from being read as
      // a mark.
      ++s;
      if (*s == '?') {
        ++nesting;
      } else if (*s == ';') {
        if (nesting == 0) {
          return s + 1;
        }
        --nesting;
      } else if (*s == 'e' && to_else && nesting == 0) {
        return s + 1;
      } else if (*s == '\0') {
        // Stops on the terminator: the loop's own step would go past it.
        return s;
      }
    }
    return s;
  }

  // %[:][flags][width][.precision](d|o|x|X|s)
  const char* number(const char* s) {
    const char* v = s;
    if (*v == ':') {
      ++v;
    }
    NumberFormat f;
    // Flags are read before the width, so a leading 0 is a flag: %02x means zero filling to a
    // width of 2, and 10 prints as 0a.
    for (;; ++v) {
      if (*v == '#') {
        f.alternate = true;
      } else if (*v == ' ') {
        f.space = true;
      } else if (*v == '0') {
        f.zero = true;
      } else if (*v == '+') {
        f.sign = true;
      } else if (*v == '-') {
        f.left = true;
      } else {
        break;
      }
    }
    auto read = [&v] {
      int n = 0;
      for (; is_digit(*v); ++v) {
        // The limit bounds the filling a string can ask for and keeps n * 10 within int.
        n = std::min(n * 10 + (*v - '0'), 4096);
      }
      return n;
    };
    if (is_digit(*v)) {
      f.width = read();
    }
    if (*v == '.' && is_digit(v[1])) {
      ++v;
      f.precision = read();
    }
    char conversion = *v;
    if (conversion == '\0' ||
        std::string_view("doxXs").find(conversion) == std::string_view::npos) {
      // Not a number after all: the % and the next character as they are.
      out_ += '%';
      out_ += *s;
      return s + 1;
    }
    // Popped only once the conversion letter has proved valid, so text that is no number leaves
    // the stack as it was.
    int value = pop();
    if (conversion == 's') {
      // A number as a string is empty: only its padding to the width shows.
      out_.append(static_cast<size_t>(std::max(f.width, 0)), ' ');
    } else {
      put_number(value, conversion, f, out_);
    }
    return v + 1;
  }

  static constexpr int kStack = 123;
  const TerminfoPadding& padding_;
  std::string& out_;
  int params_[9] = {};
  int stack_[kStack] = {};
  int depth_ = 0;
  int dynamic_[26] = {};
  int static_[26] = {};
};

}  // namespace

// Each call makes a new Evaluator, so no stack entry, variable or %i increment carries over to the
// next string. A null cap adds nothing.
void format_terminfo(const char* cap,
                     int p1,
                     int p2,
                     const TerminfoPadding& padding,
                     std::string& out) {
  if (cap != nullptr) {
    Evaluator(p1, p2, padding, out).run(cap);
  }
}

}  // namespace docview
