#include "davud/ui/edit_window/damage_words.h"

#include <algorithm>
#include <utility>

#include "davud/ui/i18n/forms.h"
#include "davud/ui/i18n/translate.h"

namespace davud_ui::edit_window {

namespace {

// The engine's texts about damaged or changed decoded audio and about where
// decoded audio is kept, each as a row of the translation table: %N the file
// the user knows the audio by (or the names of several), %F a file or folder
// read or written, %C the project's copy read, %R the reason the engine gave
// and %S how long plays as silence.
constexpr std::string_view kDamageForms[] = {
    // Found.
    "The decoded audio of %N changed on disk since it was made: a copy that holds it is looked for, and until the "
    "status line says what became of it nothing is saved or bounced from what changed",
    "The decoded audio of %N was damaged on disk (its cache file was cut short or could not be read): the lost part "
    "plays as silence while a copy that holds it is looked for",
    // The project's own file written anew: the audio as it is now.
    "%C changed on disk and is used as it is now",
    "%C changed on disk and could not be read as it is now (%R): the audio read before plays on and is bounced, and "
    "a save keeps the file as it is on disk",
    // The project's own file gone, its audio read again from where it was imported.
    "%C is gone and was read again from %F, the file it was imported from: it is whole, and the next save writes it "
    "back into the project",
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
    // Made again in part from the project's own file, which a save keeps as it is on disk.
    "The decoded audio of %N changed on disk since it was made and no copy that holds it is left (%R): %S of it play "
    "as silence in one channel or more in the mix and in a bounce, and a save keeps %C as it is on disk. To get that "
    "part back, import the original %N again, from a backup if need be",
    "The decoded audio of %N changed on disk since it was made and no copy that holds it is left (%R): %S of it play "
    "as silence in one channel or more in the mix and in a bounce, and a save keeps %C as it is on disk (kept in "
    "memory: the cache folder cannot take it). To get that part back, import the original %N again, from a backup if "
    "need be",
    "The decoded audio of %N was damaged on disk and no copy that holds it is left (%R): %S of it play as silence in "
    "one channel or more in the mix and in a bounce, and a save keeps %C as it is on disk. To get that part back, "
    "import the original %N again, from a backup if need be",
    "The decoded audio of %N was damaged on disk and no copy that holds it is left (%R): %S of it play as silence in "
    "one channel or more in the mix and in a bounce, and a save keeps %C as it is on disk (kept in memory: the cache "
    "folder cannot take it). To get that part back, import the original %N again, from a backup if need be",
    // Could not be made again.
    "The decoded audio of %N changed on disk since it was made and could not be made again (%R): it plays as it was "
    "found, and saving or bouncing it is refused",
    "The decoded audio of %N was damaged on disk and could not be made again (%R): the lost part plays as silence, "
    "and saving or bouncing it is refused",
    // A bounce refused while audio it reads is being made again.
    "The bounce %F was not written: the decoded audio of %N was damaged on disk (its cache file was cut short or "
    "could not be read) and is being made again; try again once the status line says what became of it",
    // A bounce, or an edit or render of a clip or track, refused because
    // what it reads could not be made whole.
    "Nothing is bounced: %R",
    "%N was not edited: %R",
    "%N was not exported: %R",
    "%N was not committed: %R",
    "%N was not converted: %R",
    "%N was not rendered: %R",
    "%N was not consolidated: %R",
    // A save that found a copy of the project's changed and wrote the audio again.
    "%F changed on disk since it was read: the project's audio was written again",
    // A save that goes on naming a file whose audio the program does not hold.
    "%F is missing or cannot be read, and no audio of it is held: the project goes on naming the file, and its clips "
    "play silence in the mix and in a bounce",
    // A save that kept the project's own file, damaged with no copy left, as it is on disk.
    "%C is damaged on disk and no copy that holds its audio is left: the project goes on naming the file as it is on "
    "disk, and %S of it play as silence in one channel or more in the mix and in a bounce",
    // The cache folder could not take decoded audio.
    "The decoded audio of %N is kept in memory: %F cannot take its cache (%R)",
    "Audio made by the program is kept in memory: %F cannot take it (%R)",
    "What was whole of damaged audio is kept in memory: %F cannot take it (%R)",
    "What was whole of damaged audio is kept in memory: %F cannot take it",
};

// The reasons the engine words itself, given as %R above: %F a file, %N a
// name, %R the reason inside the reason, said the same way. Any other reason
// is the system's own and stays as it was given.
constexpr std::string_view kReasonForms[] = {
    // Why no copy holds the audio. The project's own copy changed, and why
    // the file it was imported from no longer holds it (one of the reasons
    // below): first, so that those do not take the whole text as their file.
    "it was read from the project's own copy %F, which is what changed, and no other copy of its audio is left: %R",
    "it was made by the program and no copy of it is left",
    "%F changed since it was imported",
    "%F no longer holds the audio it was imported with",
    "it was read from the project's own copy %F, which is what changed, and no other copy of its audio is left",
    "%F is gone",
    "%F cannot be read (%R)",
    // Why it could not be made again at all.
    "it keeps no checks to tell what of it is whole",
    "it was damaged again each time it was read",
    // Why a render found nothing whole to read.
    "the decoded audio it reads changed on disk each time it was read",
    "the decoded audio of audio made by the program changed on disk and could not be made again: %R",
    "the decoded audio of %N changed on disk and could not be made again: %R",
    // Why a cache could not be taken.
    "the written cache could not be read back",
    "audio of this shape is not cached",
};

// How long plays as silence and where, given as %S above: %D the length
// and %W the stretches, on the timeline or in the file, which are one of the
// stretch forms below, or several of the first joined by ", ". A length
// alone is the same in every language.
constexpr std::string_view kSilenceForms[] = {
    "%D (on the timeline %W)",
    "%D (of the file %W, which no clip on the timeline plays)",
};
constexpr std::string_view kOneStretch = "from %A to %B";
constexpr std::string_view kManyStretches = "in %K stretches from %A to %B";
constexpr std::string_view kStretchesJoined = ", ";

// A save refused for audio that could not be made again: the reason is one of the texts above.
constexpr std::string_view kNotSaved = "The project was not saved: ";

std::optional<std::string> said_as(std::string_view text, std::string_view form);

// `stretches` (%W of a silence form) in the current language; as they are where they are not the engine's.
std::string stretches_words(std::string_view stretches) {
  if (auto said = i18n::tr_filled(stretches, kManyStretches)) return std::move(*said);
  std::string out;
  for (std::size_t at = 0; at <= stretches.size();) {
    const std::size_t end = std::min(stretches.find(kStretchesJoined, at), stretches.size());
    auto said = i18n::tr_filled(stretches.substr(at, end - at), kOneStretch);
    if (!said) return std::string(stretches);
    if (!out.empty()) out += kStretchesJoined;
    out += *said;
    at = end + kStretchesJoined.size();
  }
  return out;
}

// `silence` (%S above) in the current language: the length kept, where it lies said in that language.
std::string silence_words(std::string_view silence) {
  for (const std::string_view form : kSilenceForms) {
    auto values = i18n::values_in(silence, form);
    if (!values) continue;
    const std::string stretches = stretches_words(*(*values)['W' - 'A']);
    (*values)['W' - 'A'] = stretches;
    return i18n::filled(i18n::tr(form), *values);
  }
  return std::string(silence);
}

// `reason` in the current language where the engine worded it; as it is otherwise.
std::string reason_words(std::string_view reason) {
  for (const std::string_view form : kReasonForms) {
    if (auto said = said_as(reason, form)) return std::move(*said);
  }
  return std::string(reason);
}

// `text` in the current language where it is `form` filled in: the reason
// it gives said in that language too.
std::optional<std::string> said_as(std::string_view text, std::string_view form) {
  auto values = i18n::values_in(text, form);
  if (!values) return std::nullopt;
  std::string reason;
  if (auto& why = (*values)['R' - 'A']) {
    reason = reason_words(*why);
    why = reason;
  }
  std::string silence;
  if (auto& heard = (*values)['S' - 'A']) {
    silence = silence_words(*heard);
    heard = silence;
  }
  return i18n::filled(i18n::tr(form), *values);
}

std::optional<std::string> one_of_the_forms(std::string_view text) {
  for (const std::string_view form : kDamageForms) {
    if (auto said = said_as(text, form)) return said;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> damage_words(std::string_view text) {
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
