/*
 * Turns the preferences page and the reduced-effects mode into their stored words and back, and
 * gives the mode its display text. Writing and reading share one word table per enum, so a word's
 * place in its table has to match the value of its enumerator. The codecs at the end write through
 * word() and read through the same tables.
 */
#include "davud/ui/preferences/preference_enums.h"

#include <fmt/format.h>

namespace davud_ui::preferences {

std::string_view word(PreferencesPage page) { return settings::word_of(page, preferences_page_words); }

std::string_view word(ReduceVisualEffects mode) {
  return settings::word_of(mode, reduce_visual_effects_words);
}

std::string_view label(ReduceVisualEffects mode) {
  switch (mode) {
    case ReduceVisualEffects::Playback: return "Only During Playback";
    case ReduceVisualEffects::Always: return "Always";
    // Leaves the switch for the final return, which also catches a value outside the enum.
    case ReduceVisualEffects::Never: break;
  }
  return "Never";
}

std::optional<ReduceVisualEffects> parse_reduce_visual_effects(std::string_view text) {
  // The index becomes the enumerator. The comparison is exact, case included.
  for (std::size_t i = 0; i < reduce_visual_effects_words.size(); ++i)
    if (text == reduce_visual_effects_words[i]) return static_cast<ReduceVisualEffects>(i);
  return std::nullopt;
}

std::string unknown_reduce_visual_effects_message(std::string_view text) {
  return fmt::format("unknown visual-effects mode `{}` (never, playback or always)", text);
}

}  // namespace davud_ui::preferences

namespace davud_json {

using davud_ui::preferences::PreferencesPage;
using davud_ui::preferences::ReduceVisualEffects;

void Codec<PreferencesPage>::write(Writer& writer, PreferencesPage page) {
  write_unit_variant(writer, davud_ui::preferences::word(page));
}

Result<PreferencesPage> Codec<PreferencesPage>::read(Reader& reader) {
  return davud_ui::settings::read_word<PreferencesPage>(reader, davud_ui::preferences::preferences_page_words);
}

void Codec<ReduceVisualEffects>::write(Writer& writer, ReduceVisualEffects mode) {
  write_unit_variant(writer, davud_ui::preferences::word(mode));
}

Result<ReduceVisualEffects> Codec<ReduceVisualEffects>::read(Reader& reader) {
  return davud_ui::settings::read_word<ReduceVisualEffects>(
      reader, davud_ui::preferences::reduce_visual_effects_words);
}

}  // namespace davud_json
