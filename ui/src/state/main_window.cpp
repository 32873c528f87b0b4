/*
 * Converts the MainWindow choice to and from its stored word. Writing and reading use the same
 * table, main_window_words, so a word written can be read back as the same window.
 */
#include "davud/ui/state/main_window.h"

namespace davud_ui::state {

std::string_view word(MainWindow window) { return settings::word_of(window, main_window_words); }

}  // namespace davud_ui::state

namespace davud_json {

using davud_ui::state::MainWindow;

void Codec<MainWindow>::write(Writer& writer, MainWindow window) {
  write_unit_variant(writer, davud_ui::state::word(window));
}

Result<MainWindow> Codec<MainWindow>::read(Reader& reader) {
  return davud_ui::settings::read_word<MainWindow>(reader, davud_ui::state::main_window_words);
}

}  // namespace davud_json
