// The settings document's word enumerations: how each is read back from a
// JSON value, with the exact error texts users and control clients see.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "davud/json/value_codec.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/preferences/preference_enums.h"
#include "davud/ui/state/main_window.h"

namespace preference_words_test_detail {

using davud_ui::i18n::Lang;
using davud_ui::preferences::PreferencesPage;
using davud_ui::preferences::ReduceVisualEffects;
using davud_ui::state::MainWindow;

// Reads `json` as T and gives the word read back or the error text.
template <class T>
std::string outcome(std::string_view json) {
  // `parse` throws on malformed JSON, so every case has to be valid JSON; what is tested is the
  // step from the parsed value to the enumeration.
  auto value = nlohmann::ordered_json::parse(json);
  auto read = davud_json::from_value<T>(value);
  if (!read) return "error: " + read.error().text();
  // The word comes from writing the value back, not from the input, so an "ok" case covers both
  // directions. The prefixes keep words and error texts apart.
  return "ok: " + davud_json::to_value(*read).template get<std::string>();
}

struct Case {
  std::string_view json;
  std::string_view expected;
};

TEST(PreferenceWords, MainWindowReading) {
  // A word may stand alone or be the single key of an object whose value is null. Matching is
  // exact: `edit` and `Mix ` with its space are refused, and the message repeats the input
  // unchanged. Two choices are joined by "or"; the longer enumerations below read "expected one
  // of".
  const Case cases[] = {
      {R"("Edit")", "ok: Edit"},
      {R"({"Mix": null})", "ok: Mix"},
      {R"("edit")", "error: unknown variant `edit`, expected `Edit` or `Mix`"},
      {R"("Mix ")", "error: unknown variant `Mix `, expected `Edit` or `Mix`"},
      {R"(1)", "error: invalid type: integer `1`, expected string or map"},
      {R"(null)", "error: invalid type: null, expected string or map"},
      {R"(["Edit"])", "error: invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<MainWindow>(c.json), c.expected) << c.json;
}

TEST(PreferenceWords, PreferencesPageReading) {
  // The two object errors differ: a wrong number of keys, none or two, is an invalid map, while a
  // single known key with a value other than null fails on that value and expects a "unit
  // variant".
  const Case cases[] = {
      {R"("display")", "ok: display"},
      {R"("synchronization")", "ok: synchronization"},
      {R"({"midi": null})", "ok: midi"},
      {R"({"midi": 1})", "error: invalid type: integer `1`, expected unit variant"},
      {R"({})", "error: invalid value: map, expected map with a single key"},
      {R"({"midi": null, "display": null})", "error: invalid value: map, expected map with a single key"},
      {R"(3)", "error: invalid type: integer `3`, expected string or map"},
      {R"(true)", "error: invalid type: boolean `true`, expected string or map"},
      {R"("Display")",
       "error: unknown variant `Display`, expected one of `display`, `operation`, `editing`, `mixing`, "
       "`metering`, `processing`, `midi`, `collaboration`, `synchronization`"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<PreferencesPage>(c.json), c.expected) << c.json;
}

TEST(PreferenceWords, ReduceVisualEffectsReading) {
  // Leading spaces and other capitals are refused here as well, and a number with a fraction is
  // reported as a floating point and not as an integer.
  const Case cases[] = {
      {R"("never")", "ok: never"},
      {R"("playback")", "ok: playback"},
      {R"({"always": null})", "ok: always"},
      {R"("Never")", "error: unknown variant `Never`, expected one of `never`, `playback`, `always`"},
      {R"(" never")", "error: unknown variant ` never`, expected one of `never`, `playback`, `always`"},
      {R"("NEVER")", "error: unknown variant `NEVER`, expected one of `never`, `playback`, `always`"},
      {R"(2.5)", "error: invalid type: floating point `2.5`, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<ReduceVisualEffects>(c.json), c.expected) << c.json;
}

TEST(PreferenceWords, LanguageReading) {
  // The errors list the languages in a fixed order, so adding or moving one changes these texts.
  // In the last case the offending string is itself shown in quotes.
  const Case cases[] = {
      {R"("en")", "ok: en"},
      {R"({"ja": null})", "ok: ja"},
      {R"("ru")", "ok: ru"},
      {R"("DE")",
       "error: unknown variant `DE`, expected one of `en`, `pt`, `es`, `de`, `zh`, `ja`, `fr`, `ru`"},
      {R"(" de")",
       "error: unknown variant ` de`, expected one of `en`, `pt`, `es`, `de`, `zh`, `ja`, `fr`, `ru`"},
      {R"(4)", "error: invalid type: integer `4`, expected string or map"},
      {R"({"fr": "x"})", R"(error: invalid type: string "x", expected unit variant)"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<Lang>(c.json), c.expected) << c.json;
}

TEST(PreferenceWords, EveryValueWritesTheWordItIsReadFrom) {
  // `dump()` puts the word in JSON quotes, as a settings document would hold it. Running over the
  // word tables includes a newly added word without a change here.
  for (auto word : davud_ui::preferences::preferences_page_words)
    EXPECT_EQ(outcome<PreferencesPage>(nlohmann::ordered_json(word).dump()), "ok: " + std::string(word));
  for (auto word : davud_ui::preferences::reduce_visual_effects_words)
    EXPECT_EQ(outcome<ReduceVisualEffects>(nlohmann::ordered_json(word).dump()), "ok: " + std::string(word));
  // The loops above would also pass if two words had changed places between enumerators; these
  // lines tie particular enumerators to their words.
  EXPECT_EQ(davud_json::to_value(PreferencesPage::Metering), "metering");
  EXPECT_EQ(davud_json::to_value(MainWindow::Mix), "Mix");
  // Value initialization gives the enumerator with value 0, so reordering an enumeration would
  // silently change its default.
  EXPECT_EQ(PreferencesPage{}, PreferencesPage::Display);
  EXPECT_EQ(ReduceVisualEffects{}, ReduceVisualEffects::Never);
  EXPECT_EQ(MainWindow{}, MainWindow::Edit);
}

TEST(PreferenceWords, ReduceVisualEffectsParseTakesOnlyExactWords) {
  using davud_ui::preferences::parse_reduce_visual_effects;
  // This parser takes the bare word, not JSON, and answers a refused word with an empty result and
  // no error text.
  EXPECT_EQ(parse_reduce_visual_effects("never"), ReduceVisualEffects::Never);
  EXPECT_EQ(parse_reduce_visual_effects("playback"), ReduceVisualEffects::Playback);
  EXPECT_EQ(parse_reduce_visual_effects("always"), ReduceVisualEffects::Always);
  for (std::string_view refused : {"Never", " never", "NEVER", "never ", "", "sometimes"})
    EXPECT_FALSE(parse_reduce_visual_effects(refused)) << '"' << refused << '"';
  // The message for a refused word is built separately and repeats that word in backticks.
  EXPECT_EQ(davud_ui::preferences::unknown_reduce_visual_effects_message("often"),
            "unknown visual-effects mode `often` (never, playback or always)");
  // The label is the text for display and differs from the stored word `playback`.
  EXPECT_EQ(davud_ui::preferences::label(ReduceVisualEffects::Playback), "Only During Playback");
}

}  // namespace preference_words_test_detail
