/*
 * Turns a free-text request into an `Intent` by matching it against the word lists, without any
 * grammar. `read` first makes a lowercased, padded copy with some phrases replaced, and finds
 * roles, bar positions, tempo, rules and style in that copy. Key and chords are read from the
 * request as typed, because letter case matters there. Later steps correct earlier ones, so the
 * order of the blocks is part of the result. Along the way `understood` collects short phrases
 * that say what was recognized.
 */
#include "davud/band/intent.h"

#include <algorithm>

#include "intent_words.h"
#include "text_util.h"

namespace davud_band::intent {
namespace {

using namespace intent_words;
using text_util::starts_with;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool contains_any(std::string_view text, const std::vector<std::string_view>& list) {
  return std::any_of(list.begin(), list.end(), [&](std::string_view w) { return contains(text, w); });
}

bool begins_with_any(std::string_view word, const std::vector<std::string_view>& list) {
  return std::any_of(list.begin(), list.end(), [&](std::string_view w) { return starts_with(word, w); });
}

// Tests the start of the word and the text after each hyphen, so `bars` matches and so does
// `8-bar`.
bool is_bar_word(std::string_view word) {
  for (std::string_view b : bar_words()) {
    if (starts_with(word, b)) return true;
    std::size_t at = 0;
    while ((at = word.find('-', at)) != std::string_view::npos) {
      if (starts_with(word.substr(at + 1), b)) return true;
      ++at;
    }
  }
  return false;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Skipping the inserted text keeps the loop finite when `to` contains `from`, as with `bumbo`
    // becoming `bumbo kick`.
    at += to.size();
  }
}

// The text of up to `count` characters that end at byte `end`.
std::string_view chars_before(std::string_view text, std::size_t end, std::size_t count) {
  std::size_t begin = end;
  while (begin > 0 && count > 0) {
    // One step back may land inside a multi-byte UTF-8 character, so the continuation bytes are
    // skipped too and the view starts on a whole character.
    --begin;
    while (begin > 0 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    --count;
  }
  return text.substr(begin, end - begin);
}

// Looks at the character just before `at`, or the one starting there, and reports an edge when it
// is neither letter nor digit. Both ends of the text count as edges. Letters are decoded, so an
// accented neighbour also counts as part of the word.
bool word_edge(std::string_view text, std::size_t at, bool before) {
  if (before) {
    if (at == 0) return true;
    std::size_t start = at - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    text_util::Decoded d = text_util::decode(text, start);
    return !text_util::is_letter(d.code) && !(d.code >= '0' && d.code <= '9') && !text_util::is_digit(d.code);
  }
  if (at >= text.size()) return true;
  text_util::Decoded d = text_util::decode(text, at);
  return !text_util::is_letter(d.code) && !(d.code >= '0' && d.code <= '9') && !text_util::is_digit(d.code);
}

// Gives the wording for a rule's `off` name. A new `off` value in the rules needs a line here, or
// it is reported as `as asked`.
std::string_view negated_word(std::string_view off, std::string_view understood) {
  if (off == "hats") return "on the hi-hat";
  if (off == "close") return "close voicings";
  if (off == "no_fills") return "no fills";
  if (off == "no_ghosts") return "no ghost notes";
  if (off == "no_follow") return "free from the kick drum";
  if (off == "no_percussion") return "no percussion";
  (void)understood;
  return "as asked";
}

}  // namespace

// Reads only the leading digits, so `120bpm` gives 120 and `5-8` gives 5. No digits, zero, or a
// value above 99999 gives nothing; the limit is checked at each digit, which also keeps the sum
// from overflowing.
std::optional<std::uint32_t> number(std::string_view word) {
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (char c : word) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    ++digits;
    if (value > 99999) return std::nullopt;
  }
  if (digits == 0 || value == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::vector<std::string> words(std::string_view text) { return text_util::split_words(text, "!(),.:;?"); }

Intent read(std::string_view request) {
  Intent intent;
  // The added spaces let list entries that carry a space, such as `add `, match at the edges of
  // the request.
  std::string work = " " + text_util::lower(request) + " ";
  // Must run before the role search: `bass drum` has to become `kick` first, or its `bass` would
  // select the bass role.
  for (const auto& [from, to] : replacements()) replace_all(work, from, to);

  for (std::size_t r = 0; r < kRoleCount; ++r)
    if (contains_any(work, role_words()[r])) intent.roles.push_back(static_cast<Role>(r));
  // An adding word applies to all roles found, not just to the one beside it.
  if (contains_any(work, add_words())) intent.add = intent.roles;

  const std::vector<std::string> list = words(work);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& w = list[i];
    const std::string next = i + 1 < list.size() ? list[i + 1] : std::string();
    if (auto n = number(w)) {
      // Accepts `8 bars` and `8-bar`. A number in front of a bar word is a length, while one
      // behind it, handled below, is a position.
      if (is_bar_word(next) || (contains(w, "-") && is_bar_word(w))) intent.bars = *n;
      continue;
    }
    if (!is_bar_word(w) || i + 1 >= list.size()) continue;
    auto s = number(next);
    if (!s) continue;
    std::optional<std::uint32_t> e;
    std::size_t dash = next.find('-');
    std::size_t dash_len = 1;
    // The en dash takes several bytes in UTF-8, so its length is kept to start the second number
    // right after it. Whichever dash comes first wins.
    if (std::size_t en = next.find("–"); en != std::string::npos && (dash == std::string::npos || en < dash)) {
      dash = en;
      dash_len = std::string_view("–").size();
    }
    if (dash != std::string::npos) e = number(std::string_view(next).substr(dash + dash_len));
    // With no second number in the same word, `bars 5 to 8` is read from the following two words.
    if (!e && i + 2 < list.size() && std::find(to_words().begin(), to_words().end(), list[i + 2]) != to_words().end() &&
        i + 3 < list.size())
      e = number(list[i + 3]);
    // Only the three words before the bar word decide what the position means.
    const std::size_t from = i >= 3 ? i - 3 : 0;
    auto group_matches = [&](const std::vector<std::string_view>& group) {
      for (std::size_t k = from; k < i; ++k)
        if (begins_with_any(list[k], group)) return true;
      return false;
    };
    auto span_of = [&](std::uint32_t open) {
      // The two ends are sorted, so `bars 8-5` gives 5 to 8. Without a second number the caller's
      // `open` closes the span.
      return e ? std::pair{std::min(*s, *e), std::max(*s, *e)} : std::pair{*s, open};
    };
    if (group_matches(before_words())) {
      // A fill before bar 9 goes in bar 8. Bar 1 has no bar before it, so it stays 1.
      const std::uint32_t bar = std::max<std::uint32_t>(std::max<std::uint32_t>(*s, 1) - 1, 1);
      intent.fill_bar = bar;
      if (!intent.span) intent.span = std::pair{bar, bar};
    } else if (group_matches(enter_words())) {
      intent.enter_bar = *s;
    } else if (group_matches(from_words())) {
      intent.span = span_of(kOpenEnd);
    } else {
      intent.span = span_of(*s);
    }
  }

  // A silencing word counts only when it has a target, either a span or a role.
  if (contains_any(work, rest_words()) && (intent.span || !intent.roles.empty())) {
    intent.rest = true;
    intent.understood.emplace_back("silent there");
  }
  if (intent.enter_bar) intent.understood.emplace_back("comes in later");

  for (std::size_t i = 0; i < list.size(); ++i) {
    auto n = number(list[i]);
    if (!n) continue;
    const std::string& w = list[i];
    if ((w.size() >= 3 && w.compare(w.size() - 3, 3, "bpm") == 0) || (i + 1 < list.size() && list[i + 1] == "bpm"))
      intent.tempo = static_cast<float>(*n);
    const std::size_t lo = i >= 2 ? i - 2 : 0;
    // `list.size() - 1` cannot wrap around, since the loop body runs only for a list with entries.
    const std::size_t hi = std::min(i + 2, list.size() - 1);
    bool swing_near = false;
    for (std::size_t k = lo; k <= hi; ++k) swing_near = swing_near || contains(list[k], "swing") || contains(list[k], "suingue");
    // In `swing 60 at 120 bpm` the 120 also stands within two words of `swing`, but the 50 to 75
    // range keeps it out.
    if (swing_near && *n >= 50 && *n <= 75) intent.swing = static_cast<float>(*n);
  }

  for (const Rule& rule : rules()) {
    std::size_t at = std::string::npos;
    for (std::string_view phrase : rule.phrases) {
      // The phrase order in the rule decides which hit is used, not the position in the text, and
      // the negation check below looks only before that hit.
      at = work.find(phrase);
      if (at != std::string::npos) break;
    }
    if (at == std::string::npos) continue;
    // Negation changes only touches that have an `off` name; the other kinds ignore it.
    const bool negated = contains_any(chars_before(work, at, 14), negation_words());
    switch (rule.kind) {
      case Kind::Touch: {
        const bool off = negated && !rule.off.empty();
        const std::string word(off ? rule.off : rule.word);
        // Two rules can yield the same touch: a negated `open` gives `close`, which also has a
        // rule of its own.
        if (std::find(intent.touches.begin(), intent.touches.end(), word) != intent.touches.end()) break;
        intent.touches.push_back(word);
        intent.understood.emplace_back(off ? negated_word(rule.off, rule.understood) : rule.understood);
        break;
      }
      case Kind::Complexity:
        // Zero means not yet set, so the first matching rule wins and a later opposite one is
        // ignored. Energy, human and octave work the same way.
        if (intent.complexity == 0.0F) {
          intent.complexity = rule.amount;
          intent.understood.emplace_back(rule.understood);
        }
        break;
      case Kind::Energy:
        if (intent.energy == 0.0F) {
          intent.energy = rule.amount;
          intent.understood.emplace_back(rule.understood);
        }
        break;
      case Kind::Human:
        if (intent.human == 0.0F) {
          intent.human = rule.amount;
          intent.understood.emplace_back(rule.understood);
        }
        // Asking for tightness also puts the feel on the beat, unless an earlier feel rule has
        // already set it.
        if (rule.amount < 0.0F && !intent.feel) intent.feel = 0.0F;
        break;
      case Kind::Feel:
        if (!intent.feel) {
          intent.feel = rule.amount;
          intent.understood.emplace_back(rule.understood);
        }
        break;
      case Kind::MoreSwing:
        // An explicit swing value beats a relative one, so `no swing`, already taken by the
        // straight rule, adds no swing through its word `swing`.
        if (intent.swing_delta == 0.0F && !intent.swing) {
          intent.swing_delta = rule.amount;
          intent.understood.emplace_back(rule.understood);
        }
        break;
      case Kind::Straight:
        intent.swing = 50.0F;
        intent.understood.emplace_back(rule.understood);
        break;
      case Kind::Octave:
        if (intent.octave == 0) {
          intent.octave = static_cast<std::int8_t>(rule.amount);
          intent.understood.emplace_back(rule.understood);
        }
        break;
      case Kind::NewTake:
        intent.new_take = true;
        intent.understood.emplace_back(rule.understood);
        break;
    }
  }

  if (intent.swing == 50.0F) {
    intent.swing_delta = 0.0F;
    std::erase(intent.understood, std::string("more swing"));
  }
  // In `bass with the kick` the drums are only a reference for the bass, so they are taken out of
  // the requested roles.
  if (std::find(intent.touches.begin(), intent.touches.end(), "follow_kick") != intent.touches.end() &&
      std::find(intent.roles.begin(), intent.roles.end(), Role::Bass) != intent.roles.end()) {
    std::erase(intent.roles, Role::Drums);
    std::erase(intent.add, Role::Drums);
  }
  if (intent.swing) intent.swing_delta = 0.0F;
  if (intent.fill_bar) {
    // A fill at a named bar replaces the general wish for fills.
    std::erase(intent.touches, std::string("fills"));
    if (std::find(intent.understood.begin(), intent.understood.end(), "a fill") == intent.understood.end())
      intent.understood.emplace_back("a fill");
  }

  // The style: the longest name that stands as a word of its own.
  std::string_view best;
  const styles::Style* best_style = nullptr;
  for (const styles::Style& style : styles::all()) {
    std::vector<std::string_view> names(style.aliases.begin(), style.aliases.end());
    names.push_back(style.id);
    for (std::string_view name : names) {
      std::size_t at = work.find(name);
      if (at == std::string::npos) continue;
      if (!word_edge(work, at, true) || !word_edge(work, at + name.size(), false)) continue;
      // Strictly longer, so among names of equal length the first one found stays.
      if (name.size() > best.size()) {
        best = name;
        best_style = &style;
      }
    }
  }
  if (best_style) {
    std::size_t tokens = 0;
    {
      bool in_token = false;
      std::size_t at = 0;
      while (at < work.size()) {
        text_util::Decoded d = text_util::decode(work, at);
        bool space = text_util::is_space(d.code);
        if (!space && !in_token) ++tokens;
        in_token = !space;
        at += d.bytes;
      }
    }
    // A short name in a longer sentence may be an ordinary word. A name of up to 10 bytes
    // therefore needs a request under five tokens or a style word.
    if (best.size() > 10 || tokens < 5 || contains_any(work, style_words())) intent.style = best_style;
  }

  // The key: a note word followed by a mode word, or after a key word.
  const std::vector<std::string> typed = words(request);
  std::vector<std::string> lower_words;
  for (const std::string& w : typed) lower_words.push_back(text_util::lower(w));
  const bool key_word_in_text = contains_any(work, key_words());
  for (std::size_t i = 0; i < typed.size(); ++i) {
    auto note = theory::parse_note(typed[i]);
    if (!note) continue;
    std::string_view rest = std::string_view(typed[i]).substr(note->second);
    // Whatever follows the note must be nothing or a bare `m` or `M`, which rejects longer words
    // that merely begin with a note.
    if (!(rest.empty() || rest == "m" || rest == "M")) continue;
    if (i + 1 < typed.size() &&
        std::find(mode_words().begin(), mode_words().end(), lower_words[i + 1]) != mode_words().end()) {
      intent.key = Key::parse(typed[i] + " " + typed[i + 1]);
      break;
    }
    if (!key_word_in_text) continue;
    bool after_key_word = false;
    // Reaches back three words, so `key of D` finds `key` two words before the note.
    for (std::size_t back = 1; back <= 3 && back <= i; ++back) {
      const std::string& before = lower_words[i - back];
      for (std::string_view k : key_words()) {
        std::string_view trimmed = text_util::trim(k);
        if (before == trimmed || starts_with(before, k)) after_key_word = true;
      }
    }
    if (after_key_word) {
      intent.key = Key::parse(typed[i]);
      break;
    }
  }

  // The chords: the longest run of chord symbols as typed.
  std::vector<std::string> tokens;
  {
    std::string current;
    std::size_t at = 0;
    // Runs one step past the end, where a made-up space closes the last token.
    while (at <= request.size()) {
      text_util::Decoded d = at < request.size() ? text_util::decode(request, at) : text_util::Decoded{' ', 1};
      if (text_util::is_space(d.code)) {
        if (!current.empty()) tokens.push_back(std::move(current));
        // A moved-from string has an unspecified value, so it is cleared before reuse.
        current.clear();
      } else {
        current.append(request.substr(at, d.bytes));
      }
      at += d.bytes;
    }
  }
  std::vector<std::string> best_run, run;
  std::size_t best_count = 0, count = 0;
  auto close_run = [&] {
    // Only a strictly longer run replaces the best, so the first of two equal runs is kept.
    if (count > best_count) {
      best_count = count;
      best_run = run;
    }
    run.clear();
    count = 0;
  };
  for (std::string token : tokens) {
    std::string_view t = token;
    while (!t.empty() && (t.front() == ',' || t.front() == ';')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ',' || t.back() == ';')) t.remove_suffix(1);
    if (t == "%" || t == "|") {
      // Repeat and bar marks stay in the run but are not counted, so marks alone can never make a
      // progression.
      run.emplace_back(t);
      continue;
    }
    // The capital letter is required, so a lowercase `a` in a sentence is not taken for a chord.
    if (!t.empty() && t.size() <= 9 && t.front() >= 'A' && t.front() <= 'G' && theory::Chord::parse(t)) {
      run.emplace_back(t);
      ++count;
      continue;
    }
    close_run();
  }
  // Closes a run that reaches the end of the request.
  close_run();
  // A single symbol could be a key or a plain capital letter, so at least two chords are needed.
  if (best_count >= 2) {
    std::string joined;
    for (const std::string& t : best_run) joined += (joined.empty() ? "" : " ") + t;
    intent.chords = joined;
  }

  if (intent.chords) intent.understood.emplace_back("the chords you wrote");
  if (intent.tempo) intent.understood.emplace_back("the tempo");
  if (intent.style) intent.understood.emplace_back("the style");
  if (intent.key) intent.understood.emplace_back("the key");
  if (intent.bars) intent.understood.emplace_back("the length");
  return intent;
}

}  // namespace davud_band::intent
