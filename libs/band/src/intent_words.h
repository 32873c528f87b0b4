#pragma once
// The vocabulary of typed requests: replacements, role words, span words,
// the rule table and the other word lists. All lower case, matched byte for
// byte; trailing spaces are part of an entry.

#include <string_view>
#include <utility>
#include <vector>

namespace davud_band::intent::intent_words {

enum class Kind { Touch, Feel, Human, Straight, MoreSwing, Complexity, Energy, Octave, NewTake };

struct Rule {
  Kind kind;
  float amount;
  std::string_view word;
  std::string_view off;
  std::string_view understood;
  std::vector<std::string_view> phrases;
};

const std::vector<std::pair<std::string_view, std::string_view>>& replacements();
const std::vector<std::vector<std::string_view>>& role_words();  // by role
const std::vector<std::string_view>& add_words();
const std::vector<std::string_view>& bar_words();
const std::vector<std::string_view>& to_words();
const std::vector<std::string_view>& before_words();
const std::vector<std::string_view>& enter_words();
const std::vector<std::string_view>& from_words();
const std::vector<std::string_view>& rest_words();
const std::vector<std::string_view>& negation_words();
const std::vector<std::string_view>& style_words();
const std::vector<std::string_view>& key_words();
const std::vector<std::string_view>& mode_words();
const std::vector<Rule>& rules();

}  // namespace davud_band::intent::intent_words
