#include "davud/json/text_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

#include "davud/utf8/encode.h"
#include "utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace davud_json {

namespace {

constexpr std::string_view eof_value = "EOF while parsing a value";
constexpr std::string_view eof_list = "EOF while parsing a list";
constexpr std::string_view eof_object = "EOF while parsing an object";
constexpr std::string_view eof_string = "EOF while parsing a string";
constexpr std::string_view expected_value = "expected value";
constexpr std::string_view expected_ident = "expected ident";
constexpr std::string_view expected_colon = "expected `:`";
constexpr std::string_view expected_list_comma = "expected `,` or `]`";
constexpr std::string_view expected_object_comma = "expected `,` or `}`";
constexpr std::string_view key_must_be_string = "key must be a string";
constexpr std::string_view trailing_comma = "trailing comma";
constexpr std::string_view trailing_characters = "trailing characters";
constexpr std::string_view invalid_number = "invalid number";
constexpr std::string_view number_out_of_range = "number out of range";
constexpr std::string_view control_character = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view invalid_escape = "invalid escape";
constexpr std::string_view invalid_code_point = "invalid unicode code point";
constexpr std::string_view lone_surrogate = "lone leading surrogate in hex escape";
constexpr std::string_view end_of_hex_escape = "unexpected end of hex escape";
constexpr std::string_view recursion_limit = "recursion limit exceeded";

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

#if defined(__SSE2__)
// Bytes looked at in one go by the vector scans.
constexpr std::size_t kGroup = 16;

// One bit per byte of the sixteen at `data`: set for white space.
unsigned white_bytes(const char* data) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  const __m128i white = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                                     _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')),
                                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
  return static_cast<unsigned>(_mm_movemask_epi8(white));
}
#endif

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where the run of plain ASCII bytes (none a quote, backslash, control byte
// or above 0x7F) that starts at `index` stops, or some place before that
// where a byte-by-byte look has to go on.
std::size_t plain_ascii_end(std::string_view text, std::size_t index) {
  const char* const data = text.data();
  const std::size_t size = text.size();
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1F);
  while (size - index >= kGroup) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + index));
    // A byte is a control byte when the unsigned minimum with 0x1F is the byte itself.
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                         _mm_cmpeq_epi8(_mm_min_epu8(bytes, control), bytes));
    // The sign bit of a byte is set for every byte above 0x7F.
    const unsigned stops =
        static_cast<unsigned>(_mm_movemask_epi8(special)) | static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (stops != 0) return index + static_cast<std::size_t>(std::countr_zero(stops));
    index += kGroup;
  }
#else
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  while (size - index >= sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + index, sizeof word);
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t backslash = word ^ (kOnes * '\\');
    const std::uint64_t special = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                                  ((word - kOnes * 0x20) & ~word) | word;
    if ((special & kHigh) != 0) break;
    index += sizeof word;
  }
#endif
  return index;
}

// Whether the text at `index` is `name` followed by a closing quote.
bool key_is(std::string_view text, std::size_t index, std::string_view name) {
  if (text.size() - index <= name.size() || text[index + name.size()] != '"') return false;
  // Names are a few bytes long: compared in place rather than through a call.
  const char* const at = text.data() + index;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (at[i] != name[i]) return false;
  }
  return true;
}

struct PlainUnsigned {
  std::uint64_t value;
  std::size_t end;  // one past the last digit
};

// The integer at `index` when it is a plain unsigned one of at most 19 digits
// (so it fits 64 bits), with no fraction or exponent after it; nullopt for
// anything else, which the full scan then reads or refuses.
std::optional<PlainUnsigned> plain_unsigned(std::string_view text, std::size_t index) {
  constexpr std::size_t kMaxDigits = 19;
  const std::size_t size = text.size();
  std::size_t at = index;
  std::uint64_t value = 0;
  while (at < size && at - index < kMaxDigits && is_digit(text[at])) {
    value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
    ++at;
  }
  if (at == index || (text[index] == '0' && at - index > 1)) return std::nullopt;
  if (at < size && (is_digit(text[at]) || text[at] == '.' || text[at] == 'e' || text[at] == 'E')) return std::nullopt;
  return PlainUnsigned{value, at};
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Powers of ten that a double / float holds exactly.
constexpr std::array<double, 23> kExactDoubleTens = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::array<float, 11> kExactFloatTens = {1e0F, 1e1F, 1e2F, 1e3F, 1e4F, 1e5F,
                                                   1e6F, 1e7F, 1e8F, 1e9F, 1e10F};

// The value of the decimal number whose digits lie in [first, last) (a
// decimal point among them is passed over) times ten to `exponent`, when the
// digits and the power of ten are both exact in T: one multiplication or
// division then rounds the exact value once, to the very number a full
// conversion gives. nullopt when they are not.
template <class T>
std::optional<T> exact_decimal(const char* first, const char* last, std::int64_t exponent, bool negative) {
  constexpr bool is_double = std::is_same_v<T, double>;
  constexpr std::uint64_t kMaxExact = std::uint64_t{1} << (is_double ? 53 : 24);
  constexpr std::int64_t kMaxTen = is_double ? 22 : 10;
  std::uint64_t digits = 0;
  for (const char* at = first; at != last; ++at) {
    if (*at == '.') {
      exponent -= last - at - 1;
      continue;
    }
    digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
    if (digits > kMaxExact) return std::nullopt;
  }
  if (exponent < -kMaxTen || exponent > kMaxTen) return std::nullopt;
  const T ten = is_double ? static_cast<T>(kExactDoubleTens[static_cast<std::size_t>(exponent < 0 ? -exponent : exponent)])
                          : static_cast<T>(kExactFloatTens[static_cast<std::size_t>(exponent < 0 ? -exponent : exponent)]);
  const T value = exponent < 0 ? static_cast<T>(digits) / ten : static_cast<T>(digits) * ten;
  return negative ? -value : value;
}

// The place reached after `index` bytes: the line, and the 1-based column of
// the last of those bytes on it (0 just after a line break).
Position position_in(std::string_view text, std::size_t index) {
  index = std::min(index, text.size());
  const std::string_view head = text.substr(0, index);
  const std::size_t last_break = head.rfind('\n');
  const std::size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
  const auto breaks = std::count(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
  return Position{1 + static_cast<std::uint64_t>(breaks), static_cast<std::uint64_t>(index - line_start)};
}

}  // namespace

// One number token as scanned: where its parts lie, and its magnitude while
// it fits 64 bits.
struct TextReader::Scanned {
  std::size_t start = 0;       // first byte ('-' or digit)
  std::size_t end = 0;         // one past the last byte
  std::size_t int_start = 0;   // the integer digits
  std::size_t int_end = 0;
  std::size_t frac_end = 0;    // fraction digits lie in (int_end, frac_end)
  std::int64_t exponent = 0;   // the written exponent, clamped
  std::uint64_t magnitude = 0; // the integer digits' value when !overflow
  bool negative = false;
  bool integer = true;         // neither fraction nor exponent
  bool overflow = false;
};

TextReader::TextReader(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {
  levels_.reserve(16);
}

Position TextReader::position() const { return position_in(text_, index_); }

Error TextReader::syntax_at(std::size_t index, std::string_view message) const {
  return Error{std::string(message), position_in(text_, index)};
}

Error TextReader::error_here(std::string_view message) const { return syntax_at(index_, message); }

Error TextReader::error_peek(std::string_view message) const {
  return syntax_at(std::min(text_.size(), index_ + 1), message);
}

Error TextReader::fail(Error error) {
  if (!error.position) error.position = position();
  return error;
}

void TextReader::skip_space_run() {
  const std::size_t size = text_.size();
  const char* const data = text_.data();
#if defined(__SSE2__)
  // Pretty text indents with long runs of spaces and line breaks: a line
  // break and its indent mostly fit 32 bytes, so two groups of sixteen are
  // looked at together and most runs end in the first round.
  while (size - index_ >= 2 * kGroup) {
    const std::uint32_t white = white_bytes(data + index_) | (white_bytes(data + index_ + kGroup) << 16);
    if (white != 0xFFFFFFFFU) {
      index_ += static_cast<std::size_t>(std::countr_one(white));
      return;
    }
    index_ += 2 * kGroup;
  }
  while (size - index_ >= kGroup) {
    const unsigned white = white_bytes(data + index_);
    if (white != 0xFFFFU) {
      index_ += static_cast<std::size_t>(std::countr_one(white));
      return;
    }
    index_ += kGroup;
  }
#endif
  while (index_ < size && is_space(data[index_])) ++index_;
}

Result<char> TextReader::start_value_rest() {
  if (!value_due_) return std::unexpected(fail(custom("no value is due here")));
  if (colon_due_) {
    skip_space();
    if (index_ == text_.size()) return std::unexpected(error_peek(eof_object));
    if (text_[index_] != ':') return std::unexpected(error_peek(expected_colon));
    ++index_;
    colon_due_ = false;
  }
  skip_space();
  if (index_ == text_.size()) return std::unexpected(error_peek(eof_value));
  return text_[index_];
}

Result<Kind> TextReader::peek() {
  auto next = start_value();
  if (!next) return std::unexpected(std::move(next.error()));
  switch (*next) {
    case 'n': return Kind::Null;
    case 't':
    case 'f': return Kind::Bool;
    case '"': return Kind::String;
    case '[': return Kind::Array;
    case '{': return Kind::Object;
    default: break;
  }
  if (*next == '-' || is_digit(*next)) return Kind::Number;
  return std::unexpected(error_peek(expected_value));
}

Result<void> TextReader::parse_literal(std::string_view rest) {
  for (char expected : rest) {
    if (index_ == text_.size()) return std::unexpected(error_here(eof_value));
    if (text_[index_++] != expected) return std::unexpected(error_here(expected_ident));
  }
  return {};
}

Result<void> TextReader::read_null(std::string_view expected) {
  auto next = start_value();
  if (!next) return std::unexpected(std::move(next.error()));
  if (*next != 'n') return std::unexpected(unexpected_value(expected));
  value_due_ = false;
  ++index_;
  return parse_literal("ull");
}

Result<bool> TextReader::read_bool(std::string_view expected) {
  auto next = start_value();
  if (!next) return std::unexpected(std::move(next.error()));
  if (*next != 't' && *next != 'f') return std::unexpected(unexpected_value(expected));
  value_due_ = false;
  ++index_;
  const bool value = *next == 't';
  if (auto literal = parse_literal(value ? "rue" : "alse"); !literal) {
    return std::unexpected(std::move(literal.error()));
  }
  return value;
}

Result<TextReader::Scanned> TextReader::scan_number() {
  Scanned token;
  token.start = index_;
  if (text_[index_] == '-') {
    token.negative = true;
    ++index_;
  }
  if (index_ == text_.size()) return std::unexpected(error_here(eof_value));
  token.int_start = index_;
  const char lead = text_[index_++];
  if (lead == '0') {
    if (index_ < text_.size() && is_digit(text_[index_])) return std::unexpected(error_peek(invalid_number));
  } else if (lead >= '1' && lead <= '9') {
    std::uint64_t magnitude = static_cast<std::uint64_t>(lead - '0');
    while (index_ < text_.size() && is_digit(text_[index_])) {
      const auto digit = static_cast<std::uint64_t>(text_[index_] - '0');
      if (!token.overflow) {
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
          token.overflow = true;
        } else {
          magnitude = magnitude * 10 + digit;
        }
      }
      ++index_;
    }
    token.magnitude = magnitude;
  } else {
    return std::unexpected(error_here(invalid_number));
  }
  token.int_end = index_;
  token.frac_end = index_;
  if (index_ < text_.size() && text_[index_] == '.') {
    token.integer = false;
    ++index_;
    const std::size_t digits = index_;
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
    if (index_ == digits) {
      return std::unexpected(error_peek(index_ < text_.size() ? invalid_number : eof_value));
    }
    token.frac_end = index_;
  }
  if (index_ < text_.size() && (text_[index_] == 'e' || text_[index_] == 'E')) {
    token.integer = false;
    ++index_;
    bool negative_exponent = false;
    if (index_ < text_.size() && (text_[index_] == '+' || text_[index_] == '-')) {
      negative_exponent = text_[index_] == '-';
      ++index_;
    }
    if (index_ == text_.size()) return std::unexpected(error_here(eof_value));
    if (!is_digit(text_[index_++])) return std::unexpected(error_here(invalid_number));
    std::int64_t exponent = text_[index_ - 1] - '0';
    while (index_ < text_.size() && is_digit(text_[index_])) {
      exponent = std::min<std::int64_t>(exponent * 10 + (text_[index_] - '0'), 1'000'000'000);
      ++index_;
    }
    token.exponent = negative_exponent ? -exponent : exponent;
  }
  token.end = index_;
  return token;
}

Result<Number> TextReader::number_of(const Scanned& token) {
  Number number;
  if (token.integer && !token.overflow) {
    if (!token.negative) {
      number.form = Number::Form::Unsigned;
      number.unsigned_value = token.magnitude;
      return number;
    }
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    if (token.magnitude != 0 && token.magnitude <= limit) {
      number.form = Number::Form::Signed;
      number.signed_value = token.magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                                      : -static_cast<std::int64_t>(token.magnitude);
      return number;
    }
  }
  // Everything else is a float: fractions, exponents, "-0" and integers
  // beyond the 64-bit ranges.
  number.form = Number::Form::Float;
  if (!token.overflow) {
    if (auto exact = exact_decimal<double>(text_.data() + token.int_start, text_.data() + token.frac_end,
                                               token.exponent, token.negative)) {
      number.float_value = *exact;
      return number;
    }
  }
  const char* first = text_.data() + token.start;
  const char* last = text_.data() + token.end;
  double value = 0.0;
  const auto result = std::from_chars(first, last, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the double range: too large is an error, too small is zero. The
    // decimal order of the leading digit tells which.
    std::int64_t order = 0;
    if (text_[token.int_start] != '0') {
      order = static_cast<std::int64_t>(token.int_end - token.int_start) - 1;
    } else {
      std::size_t at = token.int_end + 1;
      while (at < token.frac_end && text_[at] == '0') ++at;
      order = -static_cast<std::int64_t>(at - token.int_end);
    }
    if (order + token.exponent > 0) return std::unexpected(error_here(number_out_of_range));
    value = token.negative ? -0.0 : 0.0;
  } else if (result.ec != std::errc() || !std::isfinite(value)) {
    return std::unexpected(error_here(number_out_of_range));
  }
  number.float_value = value;
  return number;
}

Result<Number> TextReader::read_number(std::string_view expected) {
  auto next = start_value();
  if (!next) return std::unexpected(std::move(next.error()));
  if (*next != '-' && !is_digit(*next)) return std::unexpected(unexpected_value(expected));
  value_due_ = false;
  if (auto plain = plain_unsigned(text_, index_)) {
    index_ = plain->end;
    Number number;
    number.unsigned_value = plain->value;
    return number;
  }
  auto token = scan_number();
  if (!token) return std::unexpected(std::move(token.error()));
  return number_of(*token);
}

Result<float> TextReader::read_f32(std::string_view expected) {
  auto next = start_value();
  if (!next) return std::unexpected(std::move(next.error()));
  if (*next != '-' && !is_digit(*next)) return std::unexpected(unexpected_value(expected));
  value_due_ = false;
  auto token = scan_number();
  if (!token) return std::unexpected(std::move(token.error()));
  if (!token->integer) {
    // Rounded once, straight from the decimal text to 32 bits.
    if (!token->overflow) {
      if (auto exact = exact_decimal<float>(text_.data() + token->int_start, text_.data() + token->frac_end,
                                                token->exponent, token->negative)) {
        return *exact;
      }
    }
    float value = 0.0F;
    const auto result = std::from_chars(text_.data() + token->start, text_.data() + token->end, value);
    if (result.ec == std::errc() && std::isfinite(value)) return value;
  }
  auto number = number_of(*token);
  if (!number) return std::unexpected(std::move(number.error()));
  switch (number->form) {
    case Number::Form::Unsigned: return static_cast<float>(number->unsigned_value);
    case Number::Form::Signed: return static_cast<float>(number->signed_value);
    case Number::Form::Float: break;
  }
  return static_cast<float>(number->float_value);
}

Result<std::uint16_t> TextReader::parse_hex4() {
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    return std::unexpected(error_here(eof_string));
  }
  int value = 0;
  bool valid = true;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(text_[index_ + static_cast<std::size_t>(i)]);
    valid = valid && digit >= 0;
    value = value * 16 + std::max(digit, 0);
  }
  index_ += 4;
  if (!valid) return std::unexpected(error_here(invalid_escape));
  return static_cast<std::uint16_t>(value);
}

Result<void> TextReader::parse_escape() {
  if (index_ == text_.size()) return std::unexpected(error_here(eof_string));
  switch (text_[index_++]) {
    case '"': scratch_.push_back('"'); return {};
    case '\\': scratch_.push_back('\\'); return {};
    case '/': scratch_.push_back('/'); return {};
    case 'b': scratch_.push_back('\b'); return {};
    case 'f': scratch_.push_back('\f'); return {};
    case 'n': scratch_.push_back('\n'); return {};
    case 'r': scratch_.push_back('\r'); return {};
    case 't': scratch_.push_back('\t'); return {};
    case 'u': break;
    default: return std::unexpected(error_here(invalid_escape));
  }
  auto first = parse_hex4();
  if (!first) return std::unexpected(std::move(first.error()));
  const std::uint16_t lead = *first;
  if (lead >= 0xDC00 && lead <= 0xDFFF) return std::unexpected(error_here(lone_surrogate));
  if (lead < 0xD800 || lead > 0xDBFF) {
    davud_utf8::append(scratch_, lead);
    return {};
  }
  // A leading surrogate must be followed by an escaped trailing one.
  for (char expected : {'\\', 'u'}) {
    if (index_ == text_.size()) return std::unexpected(error_here(eof_string));
    if (text_[index_++] != expected) return std::unexpected(error_here(end_of_hex_escape));
  }
  auto second = parse_hex4();
  if (!second) return std::unexpected(std::move(second.error()));
  const std::uint16_t trail = *second;
  if (trail < 0xDC00 || trail > 0xDFFF) return std::unexpected(error_here(lone_surrogate));
  davud_utf8::append(scratch_, 0x10000 + ((static_cast<std::uint32_t>(lead - 0xD800) << 10) |
                                         static_cast<std::uint32_t>(trail - 0xDC00)));
  return {};
}

Result<std::string_view> TextReader::parse_string() {
  // index_ stands just past the opening quote.
  scratch_.clear();
  bool copied = false;
  bool non_ascii = false;
  std::size_t run = index_;
  for (;;) {
    // Plain ASCII bytes several at a time; the byte loop below settles the
    // rest exactly.
    index_ = plain_ascii_end(text_, index_);
    while (index_ < text_.size()) {
      const auto byte = static_cast<unsigned char>(text_[index_]);
      if (byte == '"' || byte == '\\' || byte < 0x20) break;
      non_ascii = non_ascii || byte >= 0x80;
      ++index_;
    }
    if (index_ == text_.size()) return std::unexpected(error_here(eof_string));
    const char byte = text_[index_];
    if (byte == '"') {
      std::string_view result;
      if (copied) {
        scratch_.append(text_.substr(run, index_ - run));
        result = scratch_;
      } else {
        result = text_.substr(run, index_ - run);
      }
      ++index_;
      if (non_ascii && !detail::is_valid_utf8(result)) return std::unexpected(error_here(invalid_code_point));
      return result;
    }
    if (byte == '\\') {
      scratch_.append(text_.substr(run, index_ - run));
      copied = true;
      ++index_;
      if (auto escape = parse_escape(); !escape) return std::unexpected(std::move(escape.error()));
      run = index_;
      continue;
    }
    ++index_;
    return std::unexpected(error_here(control_character));
  }
}

Result<std::string_view> TextReader::read_str(std::string_view expected) {
  auto next = start_value();
  if (!next) return std::unexpected(std::move(next.error()));
  if (*next != '"') return std::unexpected(unexpected_value(expected));
  value_due_ = false;
  ++index_;
  return parse_string();
}

Result<void> TextReader::enter(bool object) {
  if (levels_.size() >= max_depth_) return std::unexpected(error_peek(recursion_limit));
  ++index_;
  levels_.push_back(Level{object, true});
  value_due_ = false;
  return {};
}

Result<void> TextReader::begin_object(std::string_view expected) {
  auto next = start_value();
  if (!next) return std::unexpected(std::move(next.error()));
  if (*next != '{') return std::unexpected(unexpected_value(expected));
  return enter(true);
}

Result<void> TextReader::begin_array(std::string_view expected) {
  auto next = start_value();
  if (!next) return std::unexpected(std::move(next.error()));
  if (*next != '[') return std::unexpected(unexpected_value(expected));
  return enter(false);
}

Result<int> TextReader::member_start(char close, std::string_view eof, std::string_view no_comma) {
  if (value_due_) {
    if (auto skipped = skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
  }
  Level& level = levels_.back();
  skip_space();
  if (index_ == text_.size()) return std::unexpected(error_peek(eof));
  char next = text_[index_];
  if (next == close) {
    ++index_;
    levels_.pop_back();
    return kLevelClosed;
  }
  if (next == ',' && !level.first) {
    ++index_;
    skip_space();
    if (index_ == text_.size()) return std::unexpected(error_peek(eof_value));
    next = text_[index_];
  } else if (level.first) {
    level.first = false;
  } else {
    return std::unexpected(error_peek(no_comma));
  }
  return static_cast<unsigned char>(next);
}

Result<bool> TextReader::key_start() {
  if (levels_.empty() || !levels_.back().object) return std::unexpected(fail(custom("no object is open")));
  auto next = member_start('}', eof_object, expected_object_comma);
  if (!next) return std::unexpected(std::move(next.error()));
  if (*next == kLevelClosed) return false;
  if (*next == '"') return true;
  return std::unexpected(error_peek(*next == '}' ? trailing_comma : key_must_be_string));
}

Result<std::optional<std::string_view>> TextReader::next_key() {
  auto started = key_start();
  if (!started) return std::unexpected(std::move(started.error()));
  if (!*started) return std::nullopt;
  ++index_;
  auto key = parse_string();
  if (!key) return std::unexpected(std::move(key.error()));
  colon_due_ = true;
  value_due_ = true;
  return std::optional<std::string_view>(*key);
}

Result<std::size_t> TextReader::next_field(std::span<const Field> fields, std::size_t likely) {
  auto started = key_start();
  if (!started) return std::unexpected(std::move(started.error()));
  if (!*started) return no_more_fields;
  // The likely field's name standing in the text as it is, closing quote
  // included, is that key: a field name holds no quote, backslash or control
  // byte, so parsing it would give the same text. Anything else is parsed.
  ++index_;
  std::size_t index = not_a_field;
  if (likely < fields.size() && key_is(text_, index_, fields[likely].name)) {
    index_ += fields[likely].name.size() + 1;
    index = likely;
  } else {
    auto key = parse_string();
    if (!key) return std::unexpected(std::move(key.error()));
    index = field_index(fields, *key, likely).value_or(not_a_field);
  }
  colon_due_ = true;
  value_due_ = true;
  return index;
}

Result<bool> TextReader::next_element() {
  if (levels_.empty() || levels_.back().object) return std::unexpected(fail(custom("no array is open")));
  auto next = member_start(']', eof_list, expected_list_comma);
  if (!next) return std::unexpected(std::move(next.error()));
  if (*next == kLevelClosed) return false;
  if (*next == ']') return std::unexpected(error_peek(trailing_comma));
  value_due_ = true;
  return true;
}

Result<void> TextReader::skip_string() {
  for (;;) {
    while (index_ < text_.size()) {
      const auto byte = static_cast<unsigned char>(text_[index_]);
      if (byte == '"' || byte == '\\' || byte < 0x20) break;
      ++index_;
    }
    if (index_ == text_.size()) return std::unexpected(error_here(eof_string));
    const char byte = text_[index_];
    if (byte == '"') {
      ++index_;
      return {};
    }
    if (byte != '\\') return std::unexpected(error_here(control_character));
    ++index_;
    if (index_ == text_.size()) return std::unexpected(error_here(eof_string));
    switch (text_[index_++]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        break;
      case 'u':
        // Only the form is checked here: a skipped value is never used.
        if (auto hex = parse_hex4(); !hex) return std::unexpected(std::move(hex.error()));
        break;
      default:
        return std::unexpected(error_here(invalid_escape));
    }
  }
}

Result<void> TextReader::skip_number() {
  // index_ stands on the first digit (after any minus sign).
  const char lead = index_ < text_.size() ? text_[index_] : '\0';
  if (index_ < text_.size()) ++index_;
  if (lead == '0') {
    if (index_ < text_.size() && is_digit(text_[index_])) return std::unexpected(error_peek(invalid_number));
  } else if (lead >= '1' && lead <= '9') {
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
  } else {
    return std::unexpected(error_here(invalid_number));
  }
  if (index_ < text_.size() && text_[index_] == '.') {
    ++index_;
    const std::size_t digits = index_;
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
    if (index_ == digits) return std::unexpected(error_peek(invalid_number));
  }
  if (index_ < text_.size() && (text_[index_] == 'e' || text_[index_] == 'E')) {
    ++index_;
    if (index_ < text_.size() && (text_[index_] == '+' || text_[index_] == '-')) ++index_;
    const char first = index_ < text_.size() ? text_[index_] : '\0';
    if (index_ < text_.size()) ++index_;
    if (!is_digit(first)) return std::unexpected(error_here(invalid_number));
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
  }
  return {};
}

Result<void> TextReader::skip_value() {
  if (auto next = start_value(); !next) return std::unexpected(std::move(next.error()));
  value_due_ = false;
  // Iterative, so that a skipped value may nest as deep as it likes.
  std::string open;
  for (;;) {
    skip_space();
    if (index_ == text_.size()) return std::unexpected(error_peek(eof_value));
    const char next = text_[index_];
    bool scalar = true;
    Result<void> scanned;
    switch (next) {
      case 'n': ++index_; scanned = parse_literal("ull"); break;
      case 't': ++index_; scanned = parse_literal("rue"); break;
      case 'f': ++index_; scanned = parse_literal("alse"); break;
      case '"': ++index_; scanned = skip_string(); break;
      case '-': ++index_; scanned = skip_number(); break;
      case '[':
      case '{':
        ++index_;
        open.push_back(next);
        scalar = false;
        break;
      default:
        if (!is_digit(next)) return std::unexpected(error_peek(expected_value));
        scanned = skip_number();
    }
    if (!scanned) return std::unexpected(std::move(scanned.error()));
    // After a value: close finished containers, then find the next value.
    bool accept_comma = scalar;
    if (scalar && open.empty()) return {};
    for (;;) {
      skip_space();
      const char frame = open.back();
      if (index_ == text_.size()) return std::unexpected(error_peek(frame == '[' ? eof_list : eof_object));
      const char c = text_[index_];
      if (c == ',' && accept_comma) {
        ++index_;
        break;
      }
      if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
        ++index_;
        open.pop_back();
        if (open.empty()) return {};
        accept_comma = true;
        continue;
      }
      if (accept_comma) {
        return std::unexpected(error_peek(frame == '[' ? expected_list_comma : expected_object_comma));
      }
      break;
    }
    if (open.back() == '{') {
      skip_space();
      if (index_ == text_.size()) return std::unexpected(error_peek(eof_object));
      if (text_[index_] != '"') return std::unexpected(error_peek(key_must_be_string));
      ++index_;
      if (auto key = skip_string(); !key) return std::unexpected(std::move(key.error()));
      skip_space();
      if (index_ == text_.size()) return std::unexpected(error_peek(eof_object));
      if (text_[index_] != ':') return std::unexpected(error_peek(expected_colon));
      ++index_;
    }
  }
}

Error TextReader::unexpected_value(std::string_view expected) {
  auto next = start_value();
  if (!next) return std::move(next.error());
  value_due_ = false;
  Unexpected found;
  switch (*next) {
    case 'n':
      ++index_;
      if (auto literal = parse_literal("ull"); !literal) return std::move(literal.error());
      found = Unexpected::null();
      break;
    case 't':
    case 'f': {
      ++index_;
      const bool value = *next == 't';
      if (auto literal = parse_literal(value ? "rue" : "alse"); !literal) return std::move(literal.error());
      found = Unexpected::of_bool(value);
      break;
    }
    case '"': {
      ++index_;
      auto text = parse_string();
      if (!text) return std::move(text.error());
      found = Unexpected::of_string(*text);
      break;
    }
    case '[': found = Unexpected::sequence(); break;
    case '{': found = Unexpected::map(); break;
    default: {
      if (*next != '-' && !is_digit(*next)) return error_peek(expected_value);
      auto token = scan_number();
      if (!token) return std::move(token.error());
      auto number = number_of(*token);
      if (!number) return std::move(number.error());
      found = number->unexpected();
    }
  }
  return fail(invalid_type(found, expected));
}

Result<void> TextReader::finish() {
  // Complete whatever the caller left unread, so that the whole text is
  // checked.
  if (value_due_ && levels_.empty()) {
    if (auto skipped = skip_value(); !skipped) return skipped;
  }
  while (!levels_.empty()) {
    if (levels_.back().object) {
      auto key = next_key();
      if (!key) return std::unexpected(std::move(key.error()));
    } else {
      auto more = next_element();
      if (!more) return std::unexpected(std::move(more.error()));
    }
  }
  skip_space();
  if (index_ < text_.size()) return std::unexpected(error_peek(trailing_characters));
  return {};
}

}  // namespace davud_json
