#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "davud/json/float_text.h"
#include "davud/json/writer.h"
#include "utf8.h"

namespace davud_json {

namespace {

constexpr std::size_t buffer_size = 16 * 1024;
// A large text is mostly indentation, keys and short numbers, so tokens are
// written in place with whole-word stores: runs of 64 spaces, 8-byte copies.
// They may store up to this many bytes past the end of what they keep; the
// buffer has that much room past buffer_size, never sent to the sink.
constexpr std::size_t slack = 64;
constexpr char spaces[slack + 1] = "                                                                ";
static_assert(sizeof spaces == slack + 1 && spaces[slack - 1] == ' ');

// Writes `count` spaces at `out` and returns their end; stores up to 63
// bytes more (within the slack).
[[gnu::always_inline]] inline char* spaces_at(char* out, std::size_t count) {
  for (std::size_t done = 0; done < count; done += slack) std::memcpy(out + done, spaces, slack);
  return out + count;
}

[[gnu::always_inline]] inline std::uint64_t load8(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

[[gnu::always_inline]] inline std::uint32_t load4(const char* at) {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Whether none of eight bytes needs care in a string: no control character,
// no '"' or '\\', nothing at or above 0x80 (UTF-8 is checked on the careful
// path). Each test may also mark bytes above one that needs care, never a
// word that needs none, so the answer is exact.
[[gnu::always_inline]] inline bool plain_word(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t high = 0x8080808080808080;
  const std::uint64_t quote = word ^ (ones * '"');
  const std::uint64_t backslash = word ^ (ones * '\\');
  const std::uint64_t control = (word - ones * 0x20) & ~word;
  const std::uint64_t quotes = (quote - ones) & ~quote;
  const std::uint64_t backslashes = (backslash - ones) & ~backslash;
  return ((control | quotes | backslashes | word) & high) == 0;
}

[[gnu::always_inline]] inline bool plain_byte(unsigned char byte) { return byte >= 0x20 && byte != '"' && byte != '\\' && byte < 0x80; }

// Whether `value` can be written between quotes as it is.
[[gnu::always_inline]] inline bool plain(std::string_view value) {
  const char* at = value.data();
  std::size_t left = value.size();
  if (left >= 8) {
    for (; left > 8; at += 8, left -= 8) {
      if (!plain_word(load8(at))) return false;
    }
    return plain_word(load8(at + left - 8));  // the last eight, overlapping those checked
  }
  if (left >= 4) return plain_word(load4(at) | std::uint64_t{load4(at + left - 4)} << 32);
  for (std::size_t i = 0; i < left; ++i) {
    if (!plain_byte(static_cast<unsigned char>(at[i]))) return false;
  }
  return true;
}

// Copies `count` bytes; short runs by two overlapping loads and stores.
[[gnu::always_inline]] inline void copy_to(char* out, const char* from, std::size_t count) {
  if (count > 16) {
    std::memcpy(out, from, count);
  } else if (count >= 8) {
    const std::uint64_t head = load8(from);
    const std::uint64_t tail = load8(from + count - 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + count - 8, &tail, 8);
  } else if (count >= 4) {
    const std::uint32_t head = load4(from);
    const std::uint32_t tail = load4(from + count - 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + count - 4, &tail, 4);
  } else if (count > 0) {
    out[0] = from[0];
    out[count / 2] = from[count / 2];
    out[count - 1] = from[count - 1];
  }
}

// The decimal digits of `value` at `out`; their end. Most numbers of a
// session are below 100 (pitches, velocities, channels, flags), written
// without the general conversion.
[[gnu::always_inline]] inline char* digits_at(char* out, std::uint64_t value) {
  static constexpr char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  if (value < 100) {
    std::memcpy(out, pairs + 2 * value, 2);
    return out + 2;
  }
  return std::to_chars(out, out + 20, value).ptr;
}

// The escape of a byte that cannot stand in a string as is, or empty.
std::string_view escape_of(unsigned char byte, char (&scratch)[6]) {
  switch (byte) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
  }
  if (byte >= 0x20) return {};
  static constexpr char hex[] = "0123456789abcdef";
  scratch[0] = '\\';
  scratch[1] = 'u';
  scratch[2] = '0';
  scratch[3] = '0';
  scratch[4] = hex[byte >> 4];
  scratch[5] = hex[byte & 0xF];
  return {scratch, 6};
}

}  // namespace

TextWriter::TextWriter(Sink& sink, Layout layout)
    : sink_(&sink), layout_(layout),
      buffer_(new char[buffer_size + slack]) {
  has_value_.reserve(32);
}

TextWriter::~TextWriter() { flush(); }

void TextWriter::flush() {
  if (used_ > 0) {
    sink_->write(std::string_view(buffer_.get(), used_));
    used_ = 0;
  }
}

// Space for `size` bytes (and the slack past them) at the end of the text,
// flushing first when the buffer lacks it; null when `size` is more than the
// buffer holds.
[[gnu::always_inline]] inline char* TextWriter::room(std::size_t size) {
  if (size > buffer_size - used_) {
    flush();
    if (size > buffer_size) return nullptr;
  }
  return buffer_.get() + used_;
}

[[gnu::always_inline]] inline void TextWriter::commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

// Writes what comes before a key or a value (nothing right after a key;
// else the comma after an earlier member or element and, in the pretty
// layout, the line break and indent) and returns where the next `size` bytes
// go, with room for them; the caller commits its end. Null when `size` is
// more than the buffer holds: what comes before is then written, and the
// caller writes through put().
[[gnu::always_inline]] inline char* TextWriter::lead(std::size_t size) {
  if (after_key_) {
    after_key_ = false;
    return room(size);
  }
  if (has_value_.empty()) return room(size);
  const bool comma = has_value_.back() != 0;
  if (layout_ == Layout::Pretty) {
    const std::size_t indent = has_value_.size() * 2;
    char* out = room(2 + indent + size);
    if (out == nullptr) {  // deeper than the buffer is long, or a long token
      put(comma ? std::string_view(",\n") : std::string_view("\n"));
      put_indent();
      return room(size);
    }
    *out = ',';
    out += comma ? 1 : 0;
    *out++ = '\n';
    return spaces_at(out, indent);
  }
  char* out = room(1 + size);
  if (out == nullptr) {
    if (comma) put(',');
    return room(size);
  }
  *out = ',';
  return out + (comma ? 1 : 0);
}

void TextWriter::put(std::string_view bytes) {
  if (bytes.size() > buffer_size - used_) {
    flush();
    if (bytes.size() > buffer_size) {
      sink_->write(bytes);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void TextWriter::put(char byte) {
  if (used_ == buffer_size) flush();
  buffer_[used_++] = byte;
}

void TextWriter::put_indent() {
  std::size_t count = has_value_.size() * 2;
  while (count > 0) {
    const std::size_t step = std::min(count, slack);
    put(std::string_view(spaces, step));
    count -= step;
  }
}

[[gnu::always_inline]] inline void TextWriter::after_value() {
  if (has_value_.empty()) {
    flush();
  } else {
    has_value_.back() = 1;
  }
}

void TextWriter::open(char bracket) {
  char* out = lead(1);
  *out++ = bracket;
  commit(out);
  has_value_.push_back(0);
}

void TextWriter::close(char bracket) {
  if (has_value_.empty()) return;  // unbalanced call: nothing open to close
  const bool had_value = has_value_.back() != 0;
  has_value_.pop_back();
  if (layout_ == Layout::Pretty && had_value) {
    const std::size_t indent = has_value_.size() * 2;
    if (char* out = room(indent + 2)) {
      *out++ = '\n';
      out = spaces_at(out, indent);
      *out++ = bracket;
      commit(out);
    } else {
      put('\n');
      put_indent();
      put(bracket);
    }
  } else {
    put(bracket);
  }
  after_value();
}

void TextWriter::begin_object() { open('{'); }
void TextWriter::end_object() { close('}'); }
void TextWriter::begin_array() { open('['); }
void TextWriter::end_array() { close(']'); }

void TextWriter::key(std::string_view name) {
  const bool pretty = layout_ == Layout::Pretty;
  if (!plain(name)) {
    commit(lead(0));
    put_escaped(name);
    put(pretty ? std::string_view(": ") : std::string_view(":"));
  } else if (name.size() + 4 <= buffer_size) {
    char* out = lead(name.size() + 4);  // never null: the key fits the buffer
    *out++ = '"';
    copy_to(out, name.data(), name.size());
    out += name.size();
    std::memcpy(out, "\": ", 3);  // the space is taken only in the pretty layout
    commit(out + (pretty ? 3 : 2));
  } else {
    commit(lead(0));
    put('"');
    put(name);
    put(pretty ? std::string_view("\": ") : std::string_view("\":"));
  }
  after_key_ = true;
}

void TextWriter::null() {
  char* out = lead(4);
  std::memcpy(out, "null", 4);
  commit(out + 4);
  after_value();
}

void TextWriter::boolean(bool value) {
  char* out = lead(5);
  std::memcpy(out, value ? "true" : "false", 5);  // "true" and its terminating zero, not taken
  commit(out + (value ? 4 : 5));
  after_value();
}

void TextWriter::integer(std::int64_t value) {
  char* out = lead(24);
  commit(value >= 0 ? digits_at(out, static_cast<std::uint64_t>(value))
                    : std::to_chars(out, out + 24, value).ptr);
  after_value();
}

void TextWriter::integer(std::uint64_t value) {
  char* out = lead(24);
  commit(digits_at(out, value));
  after_value();
}

void TextWriter::number(double value) {
  char* out = lead(max_float_text);
  if (std::isfinite(value)) {
    commit(out + format_f64(value, out));
  } else {
    std::memcpy(out, "null", 4);
    commit(out + 4);
  }
  after_value();
}

void TextWriter::number(float value) {
  char* out = lead(max_float_text);
  if (std::isfinite(value)) {
    commit(out + format_f32(value, out));
  } else {
    std::memcpy(out, "null", 4);
    commit(out + 4);
  }
  after_value();
}

void TextWriter::string(std::string_view value) {
  if (!plain(value)) {
    commit(lead(0));
    put_escaped(value);
  } else if (value.size() + 2 <= buffer_size) {
    char* out = lead(value.size() + 2);  // never null: the string fits the buffer
    *out++ = '"';
    copy_to(out, value.data(), value.size());
    out += value.size();
    *out++ = '"';
    commit(out);
  } else {
    commit(lead(0));
    put('"');
    put(value);
    put('"');
  }
  after_value();
}

// A string with escapes or UTF-8 in it, byte by byte: runs of plain bytes
// and valid sequences are written as they are.
void TextWriter::put_escaped(std::string_view value) {
  put('"');
  std::size_t run = 0;  // start of the bytes not yet written
  std::size_t at = 0;
  char scratch[6];
  while (at < value.size()) {
    const auto byte = static_cast<unsigned char>(value[at]);
    if (plain_byte(byte)) {
      ++at;
      continue;
    }
    if (byte >= 0x80) {
      const std::size_t length = detail::utf8_sequence_length(value, at);
      if (length > 0) {
        at += length;
        continue;
      }
      put(value.substr(run, at - run));
      put(detail::replacement_character);
      at += detail::utf8_invalid_length(value, at);
      run = at;
      continue;
    }
    put(value.substr(run, at - run));
    put(escape_of(byte, scratch));
    ++at;
    run = at;
  }
  put(value.substr(run));
  put('"');
}

}  // namespace davud_json
