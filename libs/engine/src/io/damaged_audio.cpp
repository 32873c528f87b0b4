#include "davud/engine/io/damaged_audio.h"

#include <algorithm>

#include <fmt/format.h>

#include "davud/engine/io/session_open.h"
#include "davud/model/integrity.h"
#include "davud/model/session.h"
#include "davud/model/source.h"

namespace davud_engine::io::damaged {

std::optional<std::filesystem::path> file_of(const davud_model::session::Session& session, const std::string& stored) {
  // A relative path names a file of the project's folder; any name in it serves as the link.
  const std::filesystem::path link =
      session.project_folder ? *session.project_folder / "project" : std::filesystem::path();
  auto resolved = stored_path(stored, link);
  std::error_code error;
  // Audio the program made has a name for its file to be, but no file yet.
  if (!resolved || !std::filesystem::is_regular_file(*resolved, error)) return std::nullopt;
  return *resolved;
}

namespace {

// The file the audio was imported from, gone or not; none for audio the program made.
std::filesystem::path imported_from(const Damaged& damaged) {
  const auto* integrity = damaged.audio ? damaged.audio->integrity() : nullptr;
  return integrity != nullptr ? integrity->source() : std::filesystem::path();
}

// The file the user knows the audio by (the one its source names, else the
// one it was imported from), or the source's name where it has none.
std::string shown_name(const Damaged& damaged) {
  if (damaged.file) return damaged.file->filename().string();
  if (const std::filesystem::path from = imported_from(damaged); !from.empty()) return from.filename().string();
  return damaged.name;
}

}  // namespace

std::vector<std::filesystem::path> files_naming(const davud_model::session::Session& session,
                                                const davud_model::source::SourceAudio& audio) {
  std::vector<std::filesystem::path> out;
  for (const auto& source : session.sources) {
    if (source.path.empty() || session.pool.get(source.id).get() != &audio) continue;
    auto file = file_of(session, source.path);
    if (file && std::ranges::find(out, *file) == out.end()) out.push_back(std::move(*file));
  }
  return out;
}

std::vector<davud_model::source::ImportedFrom> originals_of(const davud_model::session::Session& session,
                                                            const davud_model::source::SourceAudio& audio) {
  std::vector<davud_model::source::ImportedFrom> out;
  for (const auto& source : session.sources) {
    if (!source.imported_from || session.pool.get(source.id).get() != &audio) continue;
    if (std::ranges::find(out, *source.imported_from) == out.end()) out.push_back(*source.imported_from);
  }
  return out;
}

std::vector<Damaged> find(const davud_model::session::Session& session) {
  std::vector<Damaged> out;
  for (const auto& source : session.sources) {
    trusted_audio::SharedAudio audio = session.pool.get(source.id);
    if (!audio || !audio->damaged()) continue;
    if (std::ranges::any_of(out, [&](const Damaged& one) { return one.audio == audio; })) continue;
    Damaged one{audio, source.name, std::nullopt, files_naming(session, *audio), originals_of(session, *audio)};
    if (!source.path.empty()) one.file = file_of(session, source.path);
    out.push_back(std::move(one));
  }
  return out;
}

std::optional<EngineError> refusal(const davud_model::session::Session& session, std::string_view what) {
  const std::vector<Damaged> found = find(session);
  if (found.empty()) return std::nullopt;
  std::string names;
  for (const Damaged& one : found) names += (names.empty() ? "" : ", ") + shown_name(one);
  return EngineError::failed(std::string(what) + " was not written: the decoded audio of " + names +
                             " was damaged on disk (its cache file was cut short or could not be read) and is "
                             "being made again; try again once the status line says what became of it");
}

namespace {

// Pages lost read as silence; a failed check found the audio changed in place.
bool silenced(const Damaged& damaged) { return !damaged.audio || damaged.audio->pages_lost(); }

// How the damage was found, after "The decoded audio of <name>".
std::string damage(const Damaged& damaged) {
  return silenced(damaged) ? " was damaged on disk" : " changed on disk since it was made";
}

// A copy's name as the user knows it: the project's "Audio Files/x.wav".
std::string copy_name(const std::filesystem::path& file) {
  return (file.parent_path().filename() / file.filename()).string();
}

std::string seconds(std::uint64_t frames, std::uint32_t rate) {
  return fmt::format("{:.1f} s", rate == 0 ? 0.0 : static_cast<double>(frames) / rate);
}

}  // namespace

std::string found_text(const Damaged& damaged) {
  // Said before anything is known of a copy: what the next words will tell, and what holds meanwhile.
  if (!silenced(damaged)) {
    return "The decoded audio of " + shown_name(damaged) +
           " changed on disk since it was made: a copy that holds it is looked for, and until the status line says "
           "what became of it nothing is saved or bounced from what changed";
  }
  return "The decoded audio of " + shown_name(damaged) +
         " was damaged on disk (its cache file was cut short or could not be read): the lost part plays as "
         "silence while a copy that holds it is looked for";
}

std::string new_version_text(const std::filesystem::path& file) {
  return copy_name(file) + " changed on disk and is used as it is now";
}

std::string new_version_unread_text(const std::filesystem::path& file, const std::string& why) {
  return copy_name(file) + " changed on disk and could not be read as it is now (" + why +
         "): the audio read before plays on and is bounced, and a save keeps the file as it is on disk";
}

std::string kept_on_disk_text(const std::filesystem::path& file, std::uint64_t silent_frames, std::uint32_t rate) {
  return copy_name(file) + " is damaged on disk and no copy that holds its audio is left: the project goes on "
         "naming the file as it is on disk, and " + seconds(silent_frames, rate) +
         " of it play as silence in one channel or more in the mix and in a bounce";
}

std::string made_again_text(const Damaged& damaged, const trusted_audio::Remade& remade) {
  using trusted_audio::MadeFrom;
  const std::string told = "The decoded audio of " + shown_name(damaged) + damage(damaged);
  switch (remade.from) {
    case MadeFrom::Source:
      return told + " and was read again from " + remade.file.filename().string() +
             ", the file it was imported from: it is whole";
    case MadeFrom::NamedCopy:
      return told + " and was read again from the project's copy " + copy_name(remade.file) +
             ": it is whole";
    case MadeFrom::AutosaveCopy:
      return told + " and was read again from the autosave's copy of it: it is whole";
    case MadeFrom::NewVersion: return new_version_text(remade.file);
    case MadeFrom::WhatWasWhole: break;
  }
  // The status line shows this in place of the folder's own warning: it says where the audio went.
  const std::string kept = remade.in_memory ? " (kept in memory: the cache folder cannot take it)" : "";
  if (remade.whole()) return told + " and was made again from what its cache still held: it is whole" + kept;
  const std::uint32_t rate = remade.audio ? remade.audio->sample_rate() : 0;
  const std::string back = damaged.file || !imported_from(damaged).empty()
                               ? "import the original " + shown_name(damaged) + " again, from a backup if need be"
                               : "make it again";
  // A project's own file is the user's: a save keeps it as it is, and only the mix and a bounce hold the silence.
  const std::string saved = remade.kept_on_disk
                                ? " in the mix and in a bounce, and a save keeps " + copy_name(remade.file) +
                                      " as it is on disk"
                                : ", and a save keeps the silence";
  return told + " and no copy that holds it is left (" + remade.no_copy +
         "): " + seconds(remade.silent_frames, rate) +
         " of it play as silence in one channel or more" + saved + kept + ". To get that part back, " + back;
}

std::string lost_text(const Damaged& damaged, const std::string& why) {
  if (!silenced(damaged)) {
    return "The decoded audio of " + shown_name(damaged) + " changed on disk since it was made and could not be "
           "made again (" + why + "): it plays as it was found, and saving or bouncing it is refused";
  }
  return "The decoded audio of " + shown_name(damaged) +
         " was damaged on disk and could not be made again (" + why +
         "): the lost part plays as silence, and saving or bouncing it is refused";
}

}  // namespace davud_engine::io::damaged
