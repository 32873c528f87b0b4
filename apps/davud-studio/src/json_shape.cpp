/*
 * Checks in one pass whether a text is well-formed JSON and reports the first place where it is
 * not, without building any values. run() alternates between reading a value and reading what may
 * follow it, and the readers below it all move the shared position at_ forward. Each returns a
 * Break on failure, which goes straight up to the caller, so nothing is read after the first
 * fault. Nesting is kept in open_ rather than in recursive calls.
 */
#include "davud/studio/json_shape.h"

#include <vector>

namespace davud_studio::json_shape {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything that is not a hex digit, which four_hex() also uses for the end of the
// text.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // In `{"a":[1]}`, value() opens the object and reads its key, the next round opens the array,
  // and the third reads 1. The inner loop then takes `]` and `}` in turn, finds nothing open and
  // ends at the end of the text.
  std::optional<Break> run() {
    skip_space();
    while (true) {
      // A value is due.
      if (auto broken = value()) return broken;
      // An empty container leaves opened_ false, so it falls through here as a finished value.
      if (opened_) {
        opened_ = false;  // the new container's first value is due
        continue;
      }
      // After a value: a separator, the end of its container, or the end.
      bool value_due = false;
      // A closing bracket finishes a value itself, so the loop goes round again with no value due.
      // After a comma exactly one value must follow, so `[1,]` breaks at the `]`, index 3, as an
      // unexpected character.
      while (!value_due) {
        skip_space();
        if (open_.empty()) {
          start_ = at_;
          if (at_ != text_.size()) return fail(at_, "expected end of input");
          return std::nullopt;
        }
        const bool in_object = open_.back();
        start_ = at_;
        if (at_ == text_.size()) return fail(at_, "unexpected end of input");
        const char c = text_[at_];
        if (c == ',') {
          ++at_;
          skip_space();
          if (in_object) {
            if (auto broken = key()) return broken;
          }
          value_due = true;
        } else if (c == (in_object ? '}' : ']')) {
          ++at_;
          open_.pop_back();
        } else {
          return fail(at_, in_object ? "expected ',' or '}'" : "expected ',' or ']'");
        }
      }
    }
  }

 private:
  // The Break carries both the exact place of the fault and start_, where the token being read
  // began. An unclosed string thus gives the end of the text and its opening quote.
  std::optional<Break> fail(std::size_t at, std::string_view reason) const { return Break{at, start_, reason}; }

  void skip_space() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }

  // `"key" :` with the space after it.
  std::optional<Break> key() {
    // Also reached after a comma in an object, so the trailing comma of `{"a":1,}` breaks at index
    // 7, where a key's quote was expected.
    start_ = at_;
    if (at_ == text_.size()) return fail(at_, "unexpected end of input");
    if (text_[at_] != '"') return fail(at_, "expected a string as an object key");
    if (auto broken = string()) return broken;
    skip_space();
    start_ = at_;
    if (at_ == text_.size()) return fail(at_, "unexpected end of input");
    if (text_[at_] != ':') return fail(at_, "expected ':'");
    ++at_;
    skip_space();
    return std::nullopt;
  }

  // One value. A container that is not empty is only opened (`opened_`):
  // its members are read by run(), so that deep nesting takes no stack.
  std::optional<Break> value() {
    start_ = at_;
    if (at_ == text_.size()) return fail(at_, "unexpected end of input");
    const char c = text_[at_];
    if (c == '{' || c == '[') {
      ++at_;
      skip_space();
      const bool object = c == '{';
      if (at_ < text_.size() && text_[at_] == (object ? '}' : ']')) {
        ++at_;
        return std::nullopt;
      }
      // Pushed even when the text ends right after the bracket; the end is then reported by key()
      // or by the next value().
      open_.push_back(object);
      opened_ = true;
      if (object) return key();
      return std::nullopt;
    }
    if (c == '"') return string();
    if (c == '-' || is_digit(c)) return number();
    // The three words differ in their first letter, so that letter settles which one is meant. The
    // break lies at the first wrong character: index 3 for `trux`.
    for (const std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
      if (c != word.front()) continue;
      for (std::size_t i = 0; i < word.size(); ++i, ++at_) {
        if (at_ == text_.size() || text_[at_] != word[i]) return fail(at_, "invalid literal");
      }
      return std::nullopt;
    }
    return fail(at_, "unexpected character");
  }

  // Needs at_ on the opening quote, which both callers have checked, and leaves it after the
  // closing one. Bytes from 0x80 up pass as they are: UTF-8 is not checked here.
  std::optional<Break> string() {
    ++at_;  // the opening quote
    while (true) {
      if (at_ == text_.size()) return fail(at_, "invalid string: missing closing quote");
      // Where char is signed, a byte from 0x80 up would be negative and count as a control
      // character below.
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return std::nullopt;
      }
      if (c < 0x20) return fail(at_, "invalid string: control character must be escaped");
      if (c != '\\') {
        ++at_;
        continue;
      }
      ++at_;
      if (at_ == text_.size()) return fail(at_, "invalid string: missing closing quote");
      const char e = text_[at_];
      if (e == 'u') {
        // On success at_ already stands after the last digit, so the step at the end of the loop
        // must be skipped.
        if (auto broken = unicode_escape()) return broken;
        continue;
      }
      if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') {
        return fail(at_, "invalid string: forbidden character after backslash");
      }
      ++at_;
    }
  }

  // At the 'u' of \uXXXX: four hex digits, a high surrogate followed by a
  // low one, never a low one alone. A wrong pairing breaks at the last digit
  // of the escape read last.
  std::optional<Break> unicode_escape() {
    int code = 0;
    if (auto broken = four_hex(code)) return broken;
    // four_hex() has moved past the last digit, so at_ - 1 points back at it.
    if (code >= 0xDC00 && code <= 0xDFFF) {
      return fail(at_ - 1, "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
    }
    if (code < 0xD800 || code > 0xDBFF) return std::nullopt;
    if (at_ + 1 >= text_.size() || text_[at_] != '\\' || text_[at_ + 1] != 'u') {
      return fail(at_ - 1, "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
    }
    ++at_;
    int low = 0;
    if (auto broken = four_hex(low)) return broken;
    if (low < 0xDC00 || low > 0xDFFF) {
      return fail(at_ - 1, "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
    }
    return std::nullopt;
  }

  // At a 'u': reads it and four hex digits into `code`.
  std::optional<Break> four_hex(int& code) {
    ++at_;
    for (int i = 0; i < 4; ++i, ++at_) {
      const int digit = at_ < text_.size() ? hex_value(text_[at_]) : -1;
      if (digit < 0) return fail(at_, "invalid string: '\\u' must be followed by 4 hex digits");
      code = code * 16 + digit;
    }
    return std::nullopt;
  }

  // Starts on a minus sign or a digit. A leading zero ends the whole part, so in `01` the number
  // is just 0 and run() then refuses the 1 at index 1. A point or an exponent needs at least one
  // digit after it: `1.` breaks at index 2.
  std::optional<Break> number() {
    if (text_[at_] == '-') ++at_;
    if (at_ == text_.size() || !is_digit(text_[at_])) return fail(at_, "invalid number");
    if (text_[at_] == '0') {
      ++at_;
    } else {
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (at_ == text_.size() || !is_digit(text_[at_])) return fail(at_, "invalid number");
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (at_ == text_.size() || !is_digit(text_[at_])) return fail(at_, "invalid number");
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t start_ = 0;
  // The containers still open, innermost last; it decides which closing bracket fits and whether a
  // key follows a comma.
  std::vector<bool> open_;  // true: an object
  bool opened_ = false;
};

}  // namespace

// An empty or all-space text breaks at its end, since a value is required.
std::optional<Break> first_break(std::string_view text) { return Scanner(text).run(); }

}  // namespace davud_studio::json_shape
