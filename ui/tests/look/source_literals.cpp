#include "source_literals.h"

#include <cctype>
#include <cstdint>
#include <optional>

namespace translations_coverage {
namespace {

enum class Kind : std::uint8_t { word, text, punct, other };

struct Token {
  Kind kind = Kind::other;
  std::string spelling;  // a word's or a punctuator's characters
  std::string text;      // a string literal's bytes
};

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

void put_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of an ordinary literal's body (between its quotes).
std::string unescaped(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      out.push_back(body[i]);
      continue;
    }
    const char kind = body[++i];
    switch (kind) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'v': out.push_back('\v'); break;
      case 'x': {
        unsigned value = 0;
        while (i + 1 < body.size() && hex_value(body[i + 1]) >= 0) value = value * 16 + hex_value(body[++i]);
        out.push_back(static_cast<char>(value));
        break;
      }
      case 'u':
      case 'U': {
        const std::size_t digits = kind == 'u' ? 4 : 8;
        std::uint32_t code = 0;
        for (std::size_t d = 0; d < digits && i + 1 < body.size() && hex_value(body[i + 1]) >= 0; ++d) {
          code = code * 16 + static_cast<std::uint32_t>(hex_value(body[++i]));
        }
        put_utf8(out, code);
        break;
      }
      default:
        if (kind >= '0' && kind <= '7') {
          unsigned value = static_cast<unsigned>(kind - '0');
          for (int d = 1; d < 3 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7'; ++d) {
            value = value * 8 + static_cast<unsigned>(body[++i] - '0');
          }
          out.push_back(static_cast<char>(value));
        } else {
          out.push_back(kind);  // \\ \" \' \?
        }
    }
  }
  return out;
}

class Lexer {
public:
  explicit Lexer(std::string_view code) : code_(code) {}

  std::optional<Token> next() {
    skip_space_and_comments();
    if (at_ >= code_.size()) return std::nullopt;
    const char c = code_[at_];
    if (std::isdigit(static_cast<unsigned char>(c)) != 0 ||
        (c == '.' && at_ + 1 < code_.size() && std::isdigit(static_cast<unsigned char>(code_[at_ + 1])) != 0)) {
      number();
      return Token{Kind::other, {}, {}};
    }
    if (word_char(c)) {
      const std::size_t begin = at_;
      while (at_ < code_.size() && word_char(code_[at_])) ++at_;
      const std::string_view word = code_.substr(begin, at_ - begin);
      if (at_ < code_.size() && (code_[at_] == '"' || code_[at_] == '\'') && is_encoding_prefix(word)) {
        return quoted(word.ends_with('R'));
      }
      return Token{Kind::word, std::string(word), {}};
    }
    if (c == '"' || c == '\'') return quoted(false);
    ++at_;
    if (c == '-' && at_ < code_.size() && code_[at_] == '>') {
      ++at_;
      return Token{Kind::punct, "->", {}};
    }
    return Token{Kind::punct, std::string(1, c), {}};
  }

private:
  static bool is_encoding_prefix(std::string_view word) {
    for (const std::string_view prefix : {"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"}) {
      if (word == prefix) return true;
    }
    return false;
  }

  void skip_space_and_comments() {
    while (at_ < code_.size()) {
      if (std::isspace(static_cast<unsigned char>(code_[at_])) != 0) {
        ++at_;
      } else if (code_.substr(at_, 2) == "//") {
        while (at_ < code_.size() && code_[at_] != '\n') at_ += code_[at_] == '\\' ? 2 : 1;
      } else if (code_.substr(at_, 2) == "/*") {
        const std::size_t end = code_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? code_.size() : end + 2;
      } else if (code_.substr(at_, 2) == "\\\n") {
        at_ += 2;
      } else {
        return;
      }
    }
  }

  // A pp-number: digits, letters, digit separators and exponent signs.
  void number() {
    while (at_ < code_.size()) {
      const char c = code_[at_];
      if ((c == '+' || c == '-') && at_ > 0 && std::string_view("eEpP").find(code_[at_ - 1]) != std::string_view::npos) {
        ++at_;
      } else if (word_char(c) || c == '.' || (c == '\'' && at_ + 1 < code_.size() && word_char(code_[at_ + 1]))) {
        ++at_;
      } else {
        return;
      }
    }
  }

  Token quoted(bool raw) {
    const char quote = code_[at_++];
    Token token{quote == '"' ? Kind::text : Kind::other, {}, {}};
    if (raw && quote == '"') {
      const std::size_t open = code_.find('(', at_);
      const std::string close = ")" + std::string(code_.substr(at_, open - at_)) + "\"";
      const std::size_t end = code_.find(close, open);
      token.text = std::string(code_.substr(open + 1, end - open - 1));
      at_ = end == std::string_view::npos ? code_.size() : end + close.size();
    } else {
      const std::size_t begin = at_;
      while (at_ < code_.size() && code_[at_] != quote && code_[at_] != '\n') at_ += code_[at_] == '\\' ? 2 : 1;
      token.text = unescaped(code_.substr(begin, at_ - begin));
      ++at_;
    }
    // A user-defined literal's suffix ("..."sv) belongs to the literal.
    while (at_ < code_.size() && word_char(code_[at_])) ++at_;
    return token;
  }

  std::string_view code_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<std::string> literal_arguments(std::string_view code, std::string_view name) {
  std::vector<Token> tokens;
  Lexer lexer(code);
  while (auto token = lexer.next()) tokens.push_back(std::move(*token));

  std::vector<std::string> texts;
  for (std::size_t i = 0; i + 3 < tokens.size(); ++i) {
    if (tokens[i].kind != Kind::word || tokens[i].spelling != name) continue;
    if (i > 0 && tokens[i - 1].kind == Kind::punct && (tokens[i - 1].spelling == "." || tokens[i - 1].spelling == "->")) {
      continue;
    }
    if (tokens[i + 1].kind != Kind::punct || tokens[i + 1].spelling != "(") continue;
    std::string text;
    std::size_t j = i + 2;
    for (; j < tokens.size() && tokens[j].kind == Kind::text; ++j) text += tokens[j].text;
    if (j == i + 2 || j == tokens.size() || tokens[j].kind != Kind::punct || tokens[j].spelling != ")") continue;
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace translations_coverage
