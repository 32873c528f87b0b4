#include "davud/engine/io/damaged_audio.h"

#include <algorithm>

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

namespace damaged_detail {

// The file the user knows the audio by, or the source's name where it has none.
std::string shown_name(const Damaged& damaged) {
  return damaged.file ? damaged.file->filename().string() : damaged.name;
}

}  // namespace damaged_detail

using damaged_detail::shown_name;

std::vector<Damaged> find(const davud_model::session::Session& session) {
  std::vector<Damaged> out;
  for (const auto& source : session.sources) {
    session::SharedAudio audio = session.pool.get(source.id);
    if (!audio || !audio->damaged()) continue;
    if (std::ranges::any_of(out, [&](const Damaged& one) { return one.audio == audio; })) continue;
    Damaged one{std::move(audio), source.name, std::nullopt};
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
                             "being read again from its file; try again once the status line says it is whole");
}

session::DecodeOutcome read_again(const Damaged& damaged, std::uint32_t sample_rate) {
  if (!damaged.file) return std::unexpected(std::string("it was made by the program and has no file to read again"));
  // A failed check already gave up the cache's name: a cache found under it
  // now was made again (by a save or a bounce, say) and is taken if it is
  // whole, rather than put aside and made a third time.
  if (damaged.audio && !damaged.audio->pages_lost()) {
    session::DecodeCache once;
    auto again = session::decode_file(once, *damaged.file, sample_rate);
    const davud_model::source::Integrity* fresh = again ? (*again)->integrity() : nullptr;
    if (!again || fresh == nullptr || fresh->verify_all()) return again;
  }
  return session::decode_again(*damaged.file, sample_rate);
}

namespace damaged_detail {

// Pages lost read as silence; a failed check found the audio changed in place.
bool silenced(const Damaged& damaged) { return !damaged.audio || damaged.audio->pages_lost(); }

}  // namespace damaged_detail

using damaged_detail::silenced;

std::string found_text(const Damaged& damaged) {
  if (!silenced(damaged)) {
    return "The decoded audio of " + shown_name(damaged) +
           " changed on disk since it was made: saves and bounces decode it again from the file, and it is read "
           "again from the file for playing";
  }
  return "The decoded audio of " + shown_name(damaged) +
         " was damaged on disk (its cache file was cut short or could not be read): the lost part plays as "
         "silence while it is read again from the file";
}

std::string mended_text(const Damaged& damaged) {
  if (!silenced(damaged)) {
    return "The decoded audio of " + shown_name(damaged) +
           " changed on disk since it was made and was read again from the file: it is whole";
  }
  return "The decoded audio of " + shown_name(damaged) + " was read again from the file and is whole";
}

std::string lost_text(const Damaged& damaged, const std::string& why) {
  if (!silenced(damaged)) {
    return "The decoded audio of " + shown_name(damaged) + " changed on disk since it was made and could not be "
           "read again (" + why + "): it plays as it was found, and saving or bouncing it is refused";
  }
  return "The decoded audio of " + shown_name(damaged) +
         " was damaged on disk and could not be read again (" + why +
         "): the lost part plays as silence, and saving or bouncing it is refused";
}

}  // namespace davud_engine::io::damaged
