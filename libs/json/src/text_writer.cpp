#include <charconv>
#include <cmath>
#include <cstring>

#include "davud/json/float_text.h"
#include "davud/json/writer.h"
#include "utf8.h"

namespace davud_json {

namespace text_writer_detail {

constexpr std::size_t buffer_size = 16 * 1024;
constexpr std::string_view spaces = "                                                                ";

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

}  // namespace text_writer_detail

TextWriter::TextWriter(Sink& sink, Layout layout)
    : sink_(&sink), layout_(layout), buffer_(new char[text_writer_detail::buffer_size]) {
  has_value_.reserve(32);
}

TextWriter::~TextWriter() { flush(); }

void TextWriter::flush() {
  if (used_ > 0) {
    sink_->write(std::string_view(buffer_.get(), used_));
    used_ = 0;
  }
}

void TextWriter::put(std::string_view bytes) {
  if (bytes.size() > text_writer_detail::buffer_size - used_) {
    flush();
    if (bytes.size() > text_writer_detail::buffer_size) {
      sink_->write(bytes);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void TextWriter::put(char byte) {
  if (used_ == text_writer_detail::buffer_size) flush();
  buffer_[used_++] = byte;
}

void TextWriter::put_indent() {
  std::size_t count = has_value_.size() * 2;
  if (count <= text_writer_detail::buffer_size - used_) {
    std::memset(buffer_.get() + used_, ' ', count);
    used_ += count;
    return;
  }
  while (count > 0) {
    const std::size_t step = std::min(count, text_writer_detail::spaces.size());
    put(text_writer_detail::spaces.substr(0, step));
    count -= step;
  }
}

void TextWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_value_.empty()) return;
  if (layout_ == Layout::Pretty) {
    put(has_value_.back() ? std::string_view(",\n") : std::string_view("\n"));
    put_indent();
  } else if (has_value_.back()) {
    put(',');
  }
}

void TextWriter::after_value() {
  if (has_value_.empty()) {
    flush();
  } else {
    has_value_.back() = 1;
  }
}

void TextWriter::open(char bracket) {
  before_value();
  put(bracket);
  has_value_.push_back(0);
}

void TextWriter::close(char bracket) {
  if (has_value_.empty()) return;  // unbalanced call: nothing open to close
  const bool had_value = has_value_.back() != 0;
  has_value_.pop_back();
  if (layout_ == Layout::Pretty && had_value) {
    put('\n');
    put_indent();
  }
  put(bracket);
  after_value();
}

void TextWriter::begin_object() { open('{'); }
void TextWriter::end_object() { close('}'); }
void TextWriter::begin_array() { open('['); }
void TextWriter::end_array() { close(']'); }

void TextWriter::key(std::string_view name) {
  before_value();
  put_string(name);
  put(layout_ == Layout::Pretty ? std::string_view(": ") : std::string_view(":"));
  after_key_ = true;
}

void TextWriter::null() {
  before_value();
  put("null");
  after_value();
}

void TextWriter::boolean(bool value) {
  before_value();
  put(value ? std::string_view("true") : std::string_view("false"));
  after_value();
}

void TextWriter::integer(std::int64_t value) {
  before_value();
  char digits[24];
  put(std::string_view(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits)));
  after_value();
}

void TextWriter::integer(std::uint64_t value) {
  before_value();
  char digits[24];
  put(std::string_view(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits)));
  after_value();
}

void TextWriter::number(double value) {
  before_value();
  if (std::isfinite(value)) {
    char text[max_float_text];
    put(std::string_view(text, format_f64(value, text)));
  } else {
    put("null");
  }
  after_value();
}

void TextWriter::number(float value) {
  before_value();
  if (std::isfinite(value)) {
    char text[max_float_text];
    put(std::string_view(text, format_f32(value, text)));
  } else {
    put("null");
  }
  after_value();
}

void TextWriter::string(std::string_view value) {
  before_value();
  put_string(value);
  after_value();
}

void TextWriter::put_string(std::string_view value) {
  // Most strings are short plain ASCII: copied whole when the buffer has room.
  if (value.size() + 2 <= text_writer_detail::buffer_size - used_) {
    std::size_t plain = 0;
    while (plain < value.size()) {
      const auto byte = static_cast<unsigned char>(value[plain]);
      if (byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80) break;
      ++plain;
    }
    if (plain == value.size()) {
      char* out = buffer_.get() + used_;
      out[0] = '"';
      std::memcpy(out + 1, value.data(), value.size());
      out[value.size() + 1] = '"';
      used_ += value.size() + 2;
      return;
    }
  }
  put('"');
  std::size_t run = 0;  // start of the bytes not yet written
  std::size_t at = 0;
  char scratch[6];
  while (at < value.size()) {
    const auto byte = static_cast<unsigned char>(value[at]);
    if (byte >= 0x20 && byte != '"' && byte != '\\' && byte < 0x80) {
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
    put(text_writer_detail::escape_of(byte, scratch));
    ++at;
    run = at;
  }
  put(value.substr(run));
  put('"');
}

}  // namespace davud_json
