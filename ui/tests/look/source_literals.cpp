/*
 * Cuts C++ source into a flat list of tokens and searches it for patterns, without preprocessing
 * or real parsing, to find the string literals handed to chosen functions. `translating_functions`
 * finds functions that pass a parameter straight on to a known call; its results have the form of
 * its input, so they can serve as known calls in turn and tell `literal_arguments_at` which
 * argument to read. Names are matched by spelling alone, with no regard to scope or type, and
 * overloads are told apart only by their number of arguments. The functions that take source code
 * tokenize it afresh, so nothing is kept between calls.
 */
#include "source_literals.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "davud/utf8/encode.h"

namespace translations_coverage {
namespace source_literals_detail {

// Numbers and character literals are `other`: they match no name and no bracket, but they do end a
// run of string literals.
enum class Kind : std::uint8_t { word, text, punct, other };

// Owns its characters, so tokens may outlive the source they came from. For a string literal
// `spelling` stays empty, which keeps a bracket or comma inside a text from being taken for
// punctuation.
struct Token {
  Kind kind = Kind::other;
  std::string spelling;  // a word's or a punctuator's characters
  std::string text;      // a string literal's bytes
};

// The cast matters for bytes above 127: `char` may be signed, and `isalnum` is undefined for
// negative values other than EOF.
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Marks "not a hex digit"; the loops in `unescaped` stop on it before the value is used.
  return -1;
}

// The bytes of an ordinary literal's body (between its quotes).
std::string unescaped(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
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
      // Takes as many hex digits as follow, as C++ does, and keeps the low byte: `\x41g` gives `A`
      // and then `g`.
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
        davud_utf8::append(out, code);
        break;
      }
      default:
        if (kind >= '0' && kind <= '7') {
          unsigned value = static_cast<unsigned>(kind - '0');
          // At most three octal digits, the first included: `\1012` is 0101, that is 65 or `A`,
          // followed by the character `2`.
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

// Walks forward through the source once. It holds only a view, so the source must stay alive while
// the lexer is used.
class Lexer {
public:
  explicit Lexer(std::string_view code) : code_(code) {}

  std::optional<Token> next() {
    skip_space_and_comments();
    if (at_ >= code_.size()) return std::nullopt;
    const char c = code_[at_];
    // Numbers have to be tested before words, because `word_char` accepts digits too.
    if (std::isdigit(static_cast<unsigned char>(c)) != 0 ||
        (c == '.' && at_ + 1 < code_.size() && std::isdigit(static_cast<unsigned char>(code_[at_ + 1])) != 0)) {
      number();
      return Token{Kind::other, {}, {}};
    }
    if (word_char(c)) {
      const std::size_t begin = at_;
      while (at_ < code_.size() && word_char(code_[at_])) ++at_;
      const std::string_view word = code_.substr(begin, at_ - begin);
      // A prefix counts only when it touches the quote, as in `u8"x"`. Without this check the
      // prefix would become a word of its own, and a raw literal would be read with escapes.
      if (at_ < code_.size() && (code_[at_] == '"' || code_[at_] == '\'') && is_encoding_prefix(word)) {
        return quoted(word.ends_with('R'));
      }
      return Token{Kind::word, std::string(word), {}};
    }
    if (c == '"' || c == '\'') return quoted(false);
    ++at_;
    // `->` is the only punctuator kept whole, since member access is looked for. The others come
    // one character at a time: `::` is two colons, and `>>` is two `>`, which closes two template
    // levels in `split`.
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
      // A sign belongs to the number only straight after an exponent letter: `1e-5` is one token,
      // while `1-5` is three.
      if ((c == '+' || c == '-') && at_ > 0 && std::string_view("eEpP").find(code_[at_ - 1]) != std::string_view::npos) {
        ++at_;
      } else if (word_char(c) || c == '.' || (c == '\'' && at_ + 1 < code_.size() && word_char(code_[at_ + 1]))) {
        ++at_;
      } else {
        return;
      }
    }
  }

  // Expects `at_` on the opening quote and leaves it behind the literal and its suffix. Character
  // literals come through here too, so that a quote inside one, as in `'"'`, does not open a
  // string.
  Token quoted(bool raw) {
    const char quote = code_[at_++];
    Token token{quote == '"' ? Kind::text : Kind::other, {}, {}};
    if (raw && quote == '"') {
      const std::size_t open = code_.find('(', at_);
      // The closing sequence repeats the delimiter: for `R"x(a)x"` it is `)x"`, so a plain `)"`
      // within the text does not end it. The body is taken as written, with no escapes decoded.
      const std::string close = ")" + std::string(code_.substr(at_, open - at_)) + "\"";
      const std::size_t end = code_.find(close, open);
      token.text = std::string(code_.substr(open + 1, end - open - 1));
      at_ = end == std::string_view::npos ? code_.size() : end + close.size();
    } else {
      // A backslash steps over two characters, so `\"` does not end the literal. A line end does,
      // which confines a stray quote to its own line.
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
  // The position of the next unread character.
  std::size_t at_ = 0;
};

std::vector<Token> tokens_of(std::string_view code) {
  std::vector<Token> tokens;
  Lexer lexer(code);
  while (auto token = lexer.next()) tokens.push_back(std::move(*token));
  return tokens;
}

// The check of the kind comes first, so only real punctuation can match.
bool is(const Token& token, std::string_view punct) { return token.kind == Kind::punct && token.spelling == punct; }

// The index of the bracket that closes the one at `open` (tokens.size() if none).
std::size_t closing(const std::vector<Token>& tokens, std::size_t open) {
  // `open` must be the index of an opening bracket, which makes the depth 1. The three kinds share
  // one counter: in `(a[1])` the depth runs 1, 2, 1, 0. Angle brackets are not counted, since `<`
  // may be a comparison.
  int depth = 0;
  for (std::size_t i = open; i < tokens.size(); ++i) {
    if (is(tokens[i], "(") || is(tokens[i], "[") || is(tokens[i], "{")) ++depth;
    if ((is(tokens[i], ")") || is(tokens[i], "]") || is(tokens[i], "}")) && --depth == 0) return i;
  }
  return tokens.size();
}

// Token indices, with `end` one past the last.
struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The arguments between the brackets at `open` and `close`, split at the
// commas of their own level; `angles` also counts <> (a parameter list's templates).
std::vector<Range> split(const std::vector<Token>& tokens, std::size_t open, std::size_t close, bool angles) {
  std::vector<Range> parts;
  int depth = 0;
  std::size_t begin = open + 1;
  // Starts inside the bracket, so depth 0 is the list's own level: `(a, f(b, c))` gives the parts
  // `a` and `f(b, c)`.
  for (std::size_t i = open + 1; i < close; ++i) {
    const Token& t = tokens[i];
    if (is(t, "(") || is(t, "[") || is(t, "{") || (angles && is(t, "<"))) ++depth;
    if (is(t, ")") || is(t, "]") || is(t, "}") || (angles && is(t, ">"))) --depth;
    if (depth == 0 && is(t, ",")) {
      parts.push_back({begin, i});
      begin = i + 1;
    }
  }
  // An empty list yields no part at all rather than an empty one, so the number of parts is the
  // number of arguments.
  if (begin < close) parts.push_back({begin, close});
  return parts;
}

// A call `name(` at i, of that name itself rather than of a member.
bool call_at(const std::vector<Token>& tokens, std::size_t i, std::string_view name) {
  if (tokens[i].kind != Kind::word || tokens[i].spelling != name || i + 1 >= tokens.size()) return false;
  // Only `.` and `->` are refused; a qualified call such as `i18n::tr(` still counts.
  if (i > 0 && (is(tokens[i - 1], ".") || is(tokens[i - 1], "->"))) return false;
  return is(tokens[i + 1], "(");
}

// A call of `call` at i: of that name itself, or, for a helper that may be a
// member function, also through an object (`c.name(`, `p->name(`).
bool call_at(const std::vector<Token>& tokens, std::size_t i, const Translating& call) {
  if (call_at(tokens, i, call.name)) return true;
  if (!call.member_calls || i == 0 || !(is(tokens[i - 1], ".") || is(tokens[i - 1], "->"))) return false;
  return tokens[i].kind == Kind::word && tokens[i].spelling == call.name && i + 1 < tokens.size() &&
         is(tokens[i + 1], "(");
}

// Words that can stand before a "(" without naming a function. Without them `if (x) {` would look
// like the definition of a function called `if`.
bool is_keyword(std::string_view word) {
  for (const std::string_view k : {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignof",
                                   "static_assert", "noexcept", "requires", "operator", "alignas"}) {
    if (word == k) return true;
  }
  return false;
}

// The name a definition's "(" at `open` belongs to: a function's, or a
// lambda's held in a named variable (`auto name = [...](...)`).
std::optional<std::string> defined_name(const std::vector<Token>& tokens, std::size_t open) {
  if (open == 0) return std::nullopt;
  const Token& before = tokens[open - 1];
  if (before.kind == Kind::word) {
    if (is_keyword(before.spelling)) return std::nullopt;
    return before.spelling;
  }
  if (!is(before, "]")) return std::nullopt;
  // Walks back from the `]` to its own `[`, counting nested pairs. For `auto show = [&](int x) {`
  // it stops at `[`, finds `=` before it and returns `show`; a lambda passed directly as an
  // argument has no such name.
  std::size_t i = open - 1;
  int depth = 0;
  for (;; --i) {
    if (is(tokens[i], "]")) ++depth;
    if (is(tokens[i], "[") && --depth == 0) break;
    if (i == 0) return std::nullopt;
  }
  if (i < 2 || !is(tokens[i - 1], "=") || tokens[i - 2].kind != Kind::word) return std::nullopt;
  return tokens[i - 2].spelling;
}

// Where the body of a definition whose parameter list closes at `close`
// opens: after qualifiers and a trailing return type, a "{".
std::optional<std::size_t> body_after(const std::vector<Token>& tokens, std::size_t close) {
  for (std::size_t i = close + 1; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (is(t, "{")) return i;
    // The tokens allowed between parameter list and body, as in `const noexcept ->
    // std::vector<int> {`. Anything else, such as the `;` after a plain call or a declaration,
    // means that no definition is being read.
    const bool type_part = t.kind == Kind::word || is(t, ":") || is(t, "<") || is(t, ">") || is(t, "&") ||
                           is(t, "*") || is(t, "->");
    if (!type_part) return std::nullopt;
  }
  return std::nullopt;
}

// The literal texts of one argument: a run of literals, or both runs of `c ? a : b`.
std::vector<std::string> argument_texts(const std::vector<Token>& tokens, Range arg) {
  // Joins adjacent literals as the compiler does. It gives nothing for an empty range or as soon
  // as another token is mixed in, so a half-literal expression is not reported as a text.
  const auto run = [&](std::size_t from, std::size_t to) -> std::optional<std::string> {
    std::string text;
    if (from >= to) return std::nullopt;
    for (std::size_t i = from; i < to; ++i) {
      if (tokens[i].kind != Kind::text) return std::nullopt;
      text += tokens[i].text;
    }
    return text;
  };
  if (auto whole = run(arg.begin, arg.end)) return {*whole};
  int depth = 0;
  std::optional<std::size_t> question;
  for (std::size_t i = arg.begin; i < arg.end; ++i) {
    if (is(tokens[i], "(") || is(tokens[i], "[") || is(tokens[i], "{")) ++depth;
    if (is(tokens[i], ")") || is(tokens[i], "]") || is(tokens[i], "}")) --depth;
    if (depth == 0 && is(tokens[i], "?")) question = i;
    // A colon counts only once a `?` has been seen, so the `::` of a qualified name in the
    // condition does no harm. Both branches must be literals: `n == 1 ? "One" : "Many"` gives two
    // texts, `b ? "One" : other` none.
    if (depth == 0 && is(tokens[i], ":") && question) {
      auto yes = run(*question + 1, i);
      auto no = run(i + 1, arg.end);
      if (yes && no) return {*yes, *no};
      return {};
    }
  }
  return {};
}

}  // namespace source_literals_detail
using namespace source_literals_detail;

namespace source_literals_detail {

// The texts of the source's named constants, `kName = "..." "...";`, by name:
// a constant handed to tr() is its text handed to it.
std::map<std::string, std::string> named_texts(const std::vector<Token>& tokens) {
  std::map<std::string, std::string> named;
  for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
    const std::string& name = tokens[i].spelling;
    // Only names like `kTitle`, with a `k` and then a capital, directly followed by `=`, are
    // taken.
    if (tokens[i].kind != Kind::word || name.size() < 2 || name[0] != 'k' ||
        std::isupper(static_cast<unsigned char>(name[1])) == 0 || !is(tokens[i + 1], "=")) {
      continue;
    }
    std::string text;
    std::size_t j = i + 2;
    for (; j < tokens.size() && tokens[j].kind == Kind::text; ++j) text += tokens[j].text;
    // At least one literal and then a `;` are required, so `kName = "a" + rest;` is left out.
    // `emplace` keeps the first text if a name occurs twice.
    if (j > i + 2 && j < tokens.size() && is(tokens[j], ";")) named.emplace(name, std::move(text));
  }
  return named;
}

// The texts the source puts into a member `field` of some record, by name:
// `.field = "..."` in a designated initializer or `x.field = "...";`. A
// member handed to tr() shows what was put into it.
std::vector<std::string> field_texts(const std::vector<Token>& tokens, const std::string& field) {
  std::vector<std::string> texts;
  // Starts at 1 because the token before the name is looked at.
  for (std::size_t i = 1; i + 2 < tokens.size(); ++i) {
    if (tokens[i].kind != Kind::word || tokens[i].spelling != field || !is(tokens[i + 1], "=")) continue;
    if (!is(tokens[i - 1], ".") && !is(tokens[i - 1], "->")) continue;
    std::string text;
    std::size_t j = i + 2;
    for (; j < tokens.size() && tokens[j].kind == Kind::text; ++j) text += tokens[j].text;
    // The text must be the whole value: it ends at a `;`, or at the `,` or `}` of an initializer.
    if (j > i + 2 && j < tokens.size() && (is(tokens[j], ";") || is(tokens[j], ",") || is(tokens[j], "}"))) {
      texts.push_back(std::move(text));
    }
  }
  return texts;
}

}  // namespace source_literals_detail

std::vector<std::string> defined_functions(std::string_view code) {
  const auto tokens = tokens_of(code);
  std::vector<std::string> names;
  for (std::size_t open = 0; open < tokens.size(); ++open) {
    if (!is(tokens[open], "(")) continue;
    auto name = defined_name(tokens, open);
    // Without a name `close` is set to the end, which fails the test on the next line before
    // `name` is used.
    const std::size_t close = name ? closing(tokens, open) : tokens.size();
    if (close < tokens.size() && body_after(tokens, close)) names.push_back(std::move(*name));
  }
  return names;
}

// One pass finds only functions that hand a parameter directly to a call in `known`. To follow a
// longer chain, the caller passes the results in again.
std::vector<Translating> translating_functions(std::string_view code, const std::vector<Translating>& known) {
  const auto tokens = tokens_of(code);
  std::vector<Translating> found;
  for (std::size_t open = 0; open < tokens.size(); ++open) {
    if (!is(tokens[open], "(")) continue;
    const auto name = defined_name(tokens, open);
    if (!name) continue;
    const std::size_t close = closing(tokens, open);
    const auto body = close < tokens.size() ? body_after(tokens, close) : std::nullopt;
    if (!body) continue;
    // Each parameter's name: its last word before a default value.
    std::vector<std::string> parameters;
    // The count up to and including the last parameter without a default: for `(a, b, c = 0)` it
    // ends at 2, while three arguments are the most.
    std::size_t fewest = 0;
    for (const Range part : split(tokens, open, close, true)) {
      std::string last;
      bool defaulted = false;
      for (std::size_t i = part.begin; i < part.end; ++i) {
        // Stopping here keeps words of the default value from being taken for the parameter's
        // name.
        if (is(tokens[i], "=")) {
          defaulted = true;
          break;
        }
        if (tokens[i].kind == Kind::word) last = tokens[i].spelling;
      }
      if (!defaulted) fewest = parameters.size() + 1;
      parameters.push_back(last);
    }
    const std::size_t end = closing(tokens, *body);
    for (std::size_t i = *body; i < end; ++i) {
      for (const auto& call : known) {
        if (!call_at(tokens, i, call)) continue;
        const auto args = split(tokens, i + 1, closing(tokens, i + 1), false);
        // The argument count sorts out overloads of the same name that take another number of
        // arguments; the first test also keeps the index below in range.
        if (call.parameter >= args.size() || args.size() < call.fewest || args.size() > call.most) continue;
        const Range arg = args[call.parameter];
        // The argument must be a single word. `tr(text)` passes the parameter on, while `tr(text +
        // more)` or `tr(x.text)` does not count.
        if (arg.end != arg.begin + 1 || tokens[arg.begin].kind != Kind::word) continue;
        for (std::size_t p = 0; p < parameters.size(); ++p) {
          if (!parameters[p].empty() && parameters[p] == tokens[arg.begin].spelling) {
            // Added once for each matching call, so a body that passes the parameter on twice
            // gives two equal entries.
            found.push_back({*name, p, fewest, parameters.size()});
          }
        }
      }
    }
  }
  return found;
}

std::vector<std::string> literal_arguments_at(std::string_view code, const std::vector<Translating>& calls) {
  const auto tokens = tokens_of(code);
  const auto constants = source_literals_detail::named_texts(tokens);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != Kind::word) continue;
    // Split only when the first call matches, then shared by the other entries, since they all
    // look at the same brackets.
    std::optional<std::vector<Range>> args;
    for (const auto& call : calls) {
      if (!call_at(tokens, i, call)) continue;
      if (!args) args = split(tokens, i + 1, closing(tokens, i + 1), false);
      if (call.parameter >= args->size() || args->size() < call.fewest || args->size() > call.most) continue;
      const Range arg = (*args)[call.parameter];
      // Exactly `x.field` or `p->field`. The type of `x` is unknown here, so the texts put into a
      // member of that name anywhere in this source are taken, whichever record they belong to.
      if (arg.end == arg.begin + 3 && tokens[arg.begin].kind == Kind::word &&
          (is(tokens[arg.begin + 1], ".") || is(tokens[arg.begin + 1], "->")) &&
          tokens[arg.begin + 2].kind == Kind::word) {
        for (auto& text : source_literals_detail::field_texts(tokens, tokens[arg.begin + 2].spelling)) {
          texts.push_back(std::move(text));
        }
        continue;
      }
      if (arg.end == arg.begin + 1 && tokens[arg.begin].kind == Kind::word) {
        // Constants are known only from the same source; any other single word, such as a
        // variable, adds no text.
        if (const auto named = constants.find(tokens[arg.begin].spelling); named != constants.end()) {
          texts.push_back(named->second);
        }
        continue;
      }
      for (auto& text : argument_texts(tokens, arg)) texts.push_back(std::move(text));
    }
  }
  return texts;
}

std::vector<std::string> literal_arguments(std::string_view code, std::string_view name) {
  const auto tokens = tokens_of(code);

  std::vector<std::string> texts;
  // The shortest match is four tokens long, `name ( "text" )`, hence the bound of `i + 3`.
  for (std::size_t i = 0; i + 3 < tokens.size(); ++i) {
    if (tokens[i].kind != Kind::word || tokens[i].spelling != name) continue;
    if (i > 0 && tokens[i - 1].kind == Kind::punct && (tokens[i - 1].spelling == "." || tokens[i - 1].spelling == "->")) {
      continue;
    }
    if (tokens[i + 1].kind != Kind::punct || tokens[i + 1].spelling != "(") continue;
    std::string text;
    std::size_t j = i + 2;
    for (; j < tokens.size() && tokens[j].kind == Kind::text; ++j) text += tokens[j].text;
    // Only a call whose sole argument is a run of literals passes: there must be at least one, and
    // the next token must be the closing bracket.
    if (j == i + 2 || j == tokens.size() || tokens[j].kind != Kind::punct || tokens[j].spelling != ")") continue;
    texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<std::string> member_texts(std::string_view code, std::string_view field) {
  return source_literals_detail::field_texts(tokens_of(code), std::string(field));
}

std::vector<Source> sources(const std::vector<std::filesystem::path>& roots) {
  std::vector<Source> codes;
  for (const auto& root : roots) {
    // Throws if a root cannot be opened, so a mistyped directory does not pass for an empty one.
    // The order of the entries is unspecified.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream buffer;
      buffer << in.rdbuf();
      codes.push_back({ext == ".h", buffer.str()});
    }
  }
  return codes;
}

std::vector<std::string> string_literals(std::string_view code) {
  const auto tokens = tokens_of(code);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != Kind::text) continue;
    std::string text;
    // Ends on the token after the run. The outer `++i` then skips that token, which loses nothing
    // because it is known not to be a text.
    for (; i < tokens.size() && tokens[i].kind == Kind::text; ++i) text += tokens[i].text;
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace translations_coverage
