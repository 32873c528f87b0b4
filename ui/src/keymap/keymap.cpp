#include "davud/ui/keymap/keymap.h"

namespace davud_ui::keymap {

std::string_view word(Keymap keymap) { return settings::word_of(keymap, keymap_words); }

}  // namespace davud_ui::keymap

namespace davud_json {

using davud_ui::keymap::Keymap;

void Codec<Keymap>::write(Writer& writer, Keymap keymap) { write_unit_variant(writer, davud_ui::keymap::word(keymap)); }

Result<Keymap> Codec<Keymap>::read(Reader& reader) {
  return davud_ui::settings::read_word<Keymap>(reader, davud_ui::keymap::keymap_words);
}

}  // namespace davud_json
