#pragma once
// Writing JSON: where the bytes go (Sink), the interface records write to
// (Writer) and the text form (TextWriter). The value form is in
// value_writer.h, so that this header stays free of nlohmann.

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace davud_json {

// Receives the bytes of a text. Never fails.
class Sink {
public:
  virtual ~Sink() = default;
  virtual void write(std::string_view bytes) = 0;
};

// Appends to a string the caller owns.
class StringSink final : public Sink {
public:
  explicit StringSink(std::string& out) : out_(&out) {}
  void write(std::string_view bytes) override { out_->append(bytes); }

private:
  std::string* out_;
};

// Counts the bytes offered, saturating at the largest 64-bit count: the
// length of a text without building it.
class CountSink final : public Sink {
public:
  void write(std::string_view bytes) override {
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - count_;
    count_ = bytes.size() > room ? std::numeric_limits<std::uint64_t>::max() : count_ + bytes.size();
  }
  std::uint64_t count() const { return count_; }

private:
  std::uint64_t count_ = 0;
};

// The output interface record writers use. Calls must form one well-nested
// JSON value: inside an object every value is preceded by key().
// A non-finite float has no JSON number form: callers repair such values
// before writing; as a last resort it is written as null.
class Writer {
public:
  virtual ~Writer() = default;

  virtual void begin_object() = 0;
  virtual void key(std::string_view name) = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;

  virtual void null() = 0;
  virtual void boolean(bool value) = 0;
  virtual void integer(std::int64_t value) = 0;
  virtual void integer(std::uint64_t value) = 0;
  virtual void number(double value) = 0;  // shortest text at 64 bits
  virtual void number(float value) = 0;   // shortest text at 32 bits
  virtual void string(std::string_view value) = 0;

  // Any other integer type (int, std::uint8_t, ...), so that calls are never
  // ambiguous between the two 64-bit forms.
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, std::int64_t> &&
             !std::same_as<T, std::uint64_t>)
  void integer(T value) {
    if constexpr (std::signed_integral<T>) {
      integer(static_cast<std::int64_t>(value));
    } else {
      integer(static_cast<std::uint64_t>(value));
    }
  }
};

enum class Layout : std::uint8_t {
  Pretty,   // two-space indent, one member or element per line, ": " after keys
  Compact,  // no whitespace at all
};

// Writes JSON text to a sink. Strings are escaped the standard way (\" \\ \b
// \t \n \f \r, other control characters as \u00xx) and otherwise written as
// UTF-8; invalid UTF-8 is written as U+FFFD so that the text always reads
// back. The bytes reach the sink at the latest when the top-level value is
// complete (or on flush() / destruction).
class TextWriter final : public Writer {
public:
  explicit TextWriter(Sink& sink, Layout layout = Layout::Pretty);
  ~TextWriter() override;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  using Writer::integer;

  void begin_object() override;
  void key(std::string_view name) override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;
  void null() override;
  void boolean(bool value) override;
  void integer(std::int64_t value) override;
  void integer(std::uint64_t value) override;
  void number(double value) override;
  void number(float value) override;
  void string(std::string_view value) override;

  void flush();

private:
  // Most of the text is written in place: room() gives a pointer into the
  // buffer with space for a whole token, and commit() takes the bytes up to
  // where the token ends. put() is the general path, for what does not fit.
  char* room(std::size_t size);
  void commit(const char* end);
  char* lead(std::size_t size);
  void open(char bracket);
  void close(char bracket);
  void after_value();
  void put(std::string_view bytes);
  void put(char byte);
  void put_indent();
  void put_escaped(std::string_view value);

  Sink* sink_;
  Layout layout_;
  bool after_key_ = false;
  std::vector<std::uint8_t> has_value_;  // per open container: holds a value yet
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace davud_json
