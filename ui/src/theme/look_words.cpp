/*
 * Turns the theme mode and track look enums into words and back for JSON. Writing looks the word
 * up through word(), and reading hands the same word table to settings::read_word, so an edit to a
 * table changes what is written and what is accepted together.
 */
#include "davud/ui/theme/look_words.h"

namespace davud_ui::theme {

std::string_view word(ThemeMode mode) { return settings::word_of(mode, theme_mode_words); }
std::string_view word(TrackLook look) { return settings::word_of(look, track_look_words); }

}  // namespace davud_ui::theme

namespace davud_json {

using davud_ui::theme::ThemeMode;
using davud_ui::theme::TrackLook;

void Codec<ThemeMode>::write(Writer& writer, ThemeMode mode) { write_unit_variant(writer, davud_ui::theme::word(mode)); }

Result<ThemeMode> Codec<ThemeMode>::read(Reader& reader) {
  return davud_ui::settings::read_word<ThemeMode>(reader, davud_ui::theme::theme_mode_words);
}

void Codec<TrackLook>::write(Writer& writer, TrackLook look) { write_unit_variant(writer, davud_ui::theme::word(look)); }

Result<TrackLook> Codec<TrackLook>::read(Reader& reader) {
  return davud_ui::settings::read_word<TrackLook>(reader, davud_ui::theme::track_look_words);
}

}  // namespace davud_json
