#include "davud/ui/edit_window/damage_words.h"

#include <array>

#include "davud/ui/i18n/forms.h"
#include "davud/ui/i18n/translate.h"

namespace davud_ui::edit_window {

namespace {

// The engine's texts about damaged decoded audio, each as a row of the
// translation table: %N the file the user knows the audio by (or the names
// of several), %F a file read or written, %C the project's copy read, %R the
// reason the engine gave and %S how long plays as silence.
constexpr std::array<std::string_view, 23> kDamageForms = {
    // Found.
    "The decoded audio of %N changed on disk since it was made: it is made again from a copy that holds it, and "
    "nothing is saved or bounced from what changed",
    "The decoded audio of %N was damaged on disk (its cache file was cut short or could not be read): the lost part "
    "plays as silence while it is made again from a copy that holds it",
    // Made again: from a copy, or from what was whole.
    "The decoded audio of %N changed on disk since it was made and was read again from %F, the file it was imported "
    "from: it is whole",
    "The decoded audio of %N was damaged on disk and was read again from %F, the file it was imported from: it is "
    "whole",
    "The decoded audio of %N changed on disk since it was made and was read again from the project's copy %C: it is "
    "whole",
    "The decoded audio of %N was damaged on disk and was read again from the project's copy %C: it is whole",
    "The decoded audio of %N changed on disk since it was made and was read again from the autosave's copy of it: it "
    "is whole",
    "The decoded audio of %N was damaged on disk and was read again from the autosave's copy of it: it is whole",
    "The decoded audio of %N changed on disk since it was made and was made again from what its cache still held: it "
    "is whole",
    "The decoded audio of %N was damaged on disk and was made again from what its cache still held: it is whole",
    "The decoded audio of %N changed on disk since it was made and was made again from what its cache still held: it "
    "is whole (kept in memory: the cache folder cannot take it)",
    "The decoded audio of %N was damaged on disk and was made again from what its cache still held: it is whole "
    "(kept in memory: the cache folder cannot take it)",
    // Made again in part: how much plays as silence, and what to do.
    "The decoded audio of %N changed on disk since it was made and no copy that holds it is left (%R): %S of it play "
    "as silence in one channel or more, and a save keeps the silence. To get that part back, import the original %N "
    "again, from a backup if need be",
    "The decoded audio of %N was damaged on disk and no copy that holds it is left (%R): %S of it play as silence in "
    "one channel or more, and a save keeps the silence. To get that part back, import the original %N again, from a "
    "backup if need be",
    "The decoded audio of %N changed on disk since it was made and no copy that holds it is left (%R): %S of it play "
    "as silence in one channel or more, and a save keeps the silence. To get that part back, make it again",
    "The decoded audio of %N was damaged on disk and no copy that holds it is left (%R): %S of it play as silence in "
    "one channel or more, and a save keeps the silence. To get that part back, make it again",
    "The decoded audio of %N changed on disk since it was made and no copy that holds it is left (%R): %S of it play "
    "as silence in one channel or more, and a save keeps the silence (kept in memory: the cache folder cannot take "
    "it). To get that part back, import the original %N again, from a backup if need be",
    "The decoded audio of %N was damaged on disk and no copy that holds it is left (%R): %S of it play as silence in "
    "one channel or more, and a save keeps the silence (kept in memory: the cache folder cannot take it). To get "
    "that part back, import the original %N again, from a backup if need be",
    "The decoded audio of %N changed on disk since it was made and no copy that holds it is left (%R): %S of it play "
    "as silence in one channel or more, and a save keeps the silence (kept in memory: the cache folder cannot take "
    "it). To get that part back, make it again",
    "The decoded audio of %N was damaged on disk and no copy that holds it is left (%R): %S of it play as silence in "
    "one channel or more, and a save keeps the silence (kept in memory: the cache folder cannot take it). To get "
    "that part back, make it again",
    // Could not be made again.
    "The decoded audio of %N changed on disk since it was made and could not be made again (%R): it plays as it was "
    "found, and saving or bouncing it is refused",
    "The decoded audio of %N was damaged on disk and could not be made again (%R): the lost part plays as silence, "
    "and saving or bouncing it is refused",
    // A bounce refused while audio it reads is being made again.
    "The bounce %F was not written: the decoded audio of %N was damaged on disk (its cache file was cut short or "
    "could not be read) and is being made again; try again once the status line says what became of it",
};

// A save refused for audio that could not be made again: the reason is one of the texts above.
constexpr std::string_view kNotSaved = "The project was not saved: ";

std::optional<std::string> one_of_the_forms(std::string_view text) {
  for (const std::string_view form : kDamageForms) {
    if (auto said = i18n::tr_filled(text, form)) return said;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> damage_words(std::string_view text) {
  if (!text.starts_with("The ")) return std::nullopt;
  if (text.starts_with(kNotSaved)) {
    const auto why = one_of_the_forms(text.substr(kNotSaved.size()));
    if (!why) return std::nullopt;
    i18n::FormValues values{};
    values['E' - 'A'] = *why;
    return i18n::filled(i18n::tr("The project was not saved: %E"), values);
  }
  return one_of_the_forms(text);
}

}  // namespace davud_ui::edit_window
