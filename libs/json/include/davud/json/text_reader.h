#pragma once
// Reads JSON text (RFC 8259, UTF-8). Syntax errors have fixed messages and
// places: "expected value", "trailing characters",
// "expected `,` or `}`", "EOF while parsing a string", ... each followed by
// " at line L column C" in Error::text().

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "davud/json/reader.h"

namespace davud_json {

class TextReader final : public Reader {
public:
  // The text must outlive the reader. `max_depth`: how deep containers may
  // nest before "recursion limit exceeded".
  explicit TextReader(std::string_view text, std::size_t max_depth = default_max_depth);

  // After the one top-level value: only whitespace may follow
  // ("trailing characters" otherwise). A top-level value not yet read is
  // read (skipped) first.
  Result<void> finish();

  // Where reading stands: the place attached by fail().
  Position position() const;

  Result<Kind> peek() override;
  Result<void> read_null(std::string_view expected = "unit") override;
  Result<bool> read_bool(std::string_view expected = "a boolean") override;
  Result<Number> read_number(std::string_view expected = "a number") override;
  Result<std::string_view> read_str(std::string_view expected = "a string") override;
  Result<float> read_f32(std::string_view expected = "f32") override;
  Result<void> begin_object(std::string_view expected = "a map") override;
  Result<std::optional<std::string_view>> next_key() override;
  Result<void> begin_array(std::string_view expected = "a sequence") override;
  Result<bool> next_element() override;
  Result<std::size_t> next_field(std::span<const Field> fields, std::size_t likely) override;
  Result<void> skip_value() override;
  Error unexpected_value(std::string_view expected) override;
  Error fail(Error error) override;

private:
  struct Scanned;  // one number token

  // Up to the first byte of the due value (past the colon after a key). The
  // usual case, a colon and at most one space, is settled inline.
  Result<char> start_value() {
    if (value_due_) [[likely]] {
      if (colon_due_ && index_ < text_.size() && text_[index_] == ':') {
        ++index_;
        colon_due_ = false;
      }
      if (!colon_due_) {
        skip_space();
        if (index_ < text_.size()) return text_[index_];
      }
    }
    return start_value_rest();
  }
  Result<char> start_value_rest();
  Error syntax_at(std::size_t index, std::string_view message) const;
  Error error_here(std::string_view message) const;  // at the last consumed byte
  Error error_peek(std::string_view message) const;  // at the next byte
  Result<void> parse_literal(std::string_view rest);
  Result<Scanned> scan_number();
  Result<Number> number_of(const Scanned& token);
  Result<std::string_view> parse_string();
  Result<void> parse_escape();
  Result<std::uint16_t> parse_hex4();
  Result<void> skip_string();
  Result<void> skip_number();
  Result<void> enter(bool object);
  // Up to a member's opening quote (true) or past the object's end (false).
  Result<bool> key_start();
  // Up to the first byte of the open level's next member, past the comma
  // before it (none before the first): that byte as an unsigned char, or
  // `kLevelClosed` past the level's end at `close`. `eof` and `no_comma` are
  // the level's faults: the text ends, or something else follows a member.
  // Inline in both callers: each element and each key passes here.
  static constexpr int kLevelClosed = -1;
  [[gnu::always_inline]] inline Result<int> member_start(char close, std::string_view eof, std::string_view no_comma);
  // Most calls stand on a token already, or on the one space after a colon,
  // and return at once, inline; a longer run of white space is skipped out
  // of line.
  [[gnu::always_inline]] void skip_space() {
    if (index_ < text_.size() && !is_space_byte(text_[index_])) return;
    if (text_.size() - index_ >= 2 && text_[index_] == ' ' && !is_space_byte(text_[index_ + 1])) {
      ++index_;
      return;
    }
    skip_space_run();
  }
  void skip_space_run();
  static bool is_space_byte(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

  std::string_view text_;
  std::size_t max_depth_;
  std::size_t index_ = 0;
  bool colon_due_ = false;
  bool value_due_ = true;
  struct Level {
    bool object;
    bool first;
  };
  std::vector<Level> levels_;
  std::string scratch_;
};

}  // namespace davud_json
