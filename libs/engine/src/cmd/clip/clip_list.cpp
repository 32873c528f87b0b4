// Removing audio files and clips from the project.

#include "davud/engine/cmd/clip/clip_list.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/save.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::clip_list {

namespace {

using Json = nlohmann::ordered_json;
using davud_model::SourceId;
using davud_model::session::Session;

// The sources leave the list, the pool and the Clip Library selection.
void drop_sources(Session& session, const std::set<std::uint64_t>& ids) {
  std::erase_if(session.sources, [&](const auto& s) { return ids.contains(s.id.value); });
  for (const std::uint64_t id : ids) session.pool.remove(SourceId{id});
  std::erase_if(session.edit.selected_sources, [&](SourceId id) { return ids.contains(id.value); });
}

// An array of non-negative integers under `key`, as a set; none when absent.
std::expected<std::optional<std::set<std::uint64_t>>, EngineError> id_set(const Json& params, std::string_view key) {
  // An absent key is a success without a set, while an empty array gives an empty set. `clear`
  // depends on the difference when it decides whether to use the selection.
  if (!params.is_object() || !params.contains(key)) return std::nullopt;
  const Json& given = params[std::string(key)];
  std::set<std::uint64_t> ids;
  // Signed values are checked for a minus sign before the conversion to unsigned, where -1 would
  // turn into a huge id.
  const bool ids_only = given.is_array() && std::all_of(given.begin(), given.end(), [](const Json& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
  });
  if (!ids_only) return std::unexpected(bad("clip.clear", fmt::format("`{}` must be an array of ids", key)));
  for (const Json& v : given) ids.insert(v.get<std::uint64_t>());
  return ids;
}

}  // namespace

using Json = nlohmann::ordered_json;
using davud_model::SourceId;

// Gathers the ids that instruments, insert slots and clips refer to, then returns the listed
// sources outside that set, in list order.
std::vector<SourceId> unused_sources(const davud_model::session::Session& session) {
  std::set<std::uint64_t> used;
  for (const auto& track : session.tracks) {
    if (track.instrument && track.instrument->sample) used.insert(track.instrument->sample->value);
    for (const auto& slot : track.mixer.inserts) {
      // Both the slot and its sample can be empty.
      if (slot && slot->sample) used.insert(slot->sample->value);
    }
  }
  for (const auto& clip : session.all_clips()) {
    if (const auto source = clip.audio_source()) used.insert(source->value);
    // A retimed clip may play another source than the one it was made from. Counting the original
    // too keeps it from being removed as unused.
    if (clip.retime) used.insert(clip.retime->original.value);
  }
  std::vector<SourceId> unused;
  for (const auto& source : session.sources) {
    if (!used.contains(source.id.value)) unused.push_back(source.id);
  }
  return unused;
}

// Takes the unused sources out of the project and, with `delete_files`, deletes their files as
// well. Names and paths are gathered first, because the entries are gone after `drop_sources`.
// Without `delete_files` the files on disk stay and the history is left alone.
CommandResult remove_unused(Engine& engine, const Json& params) {
  namespace fs = std::filesystem;
  const bool delete_files = bool_or(params, "delete_files", false);
  const std::vector<SourceId> unused = unused_sources(engine.session());
  if (unused.empty()) {
    // The same keys as the full answer, so a caller can read both alike.
    return Json{{"deleted", Json::array()}, {"kept", Json::array()}, {"names", Json::array()}, {"sources", 0}};
  }
  std::optional<fs::path> folder;
  if (engine.path()) folder = io::session_file(fs::path(*engine.path())).parent_path();

  Json names = Json::array();
  Json kept = Json::array();
  std::vector<fs::path> candidates;
  std::set<std::uint64_t> ids;
  for (const SourceId id : unused) {
    // The ids were just taken from `session.sources`, so the lookup finds an entry and needs no
    // null check.
    const auto* source = engine.session().source(id);
    ids.insert(id.value);
    names.push_back(source->name);
    const fs::path path(source->path);
    // With no project folder a relative path cannot be resolved; such a source appears in `names`
    // but not in `kept`.
    if (path.is_relative() && !folder) continue;
    const fs::path file = path.is_absolute() ? path : *folder / path;
    // With the project in `/p`, `audio/a.wav` becomes `/p/audio/a.wav` and may be deleted, while
    // `/music/b.wav` lies outside and is listed as kept. A source marked `unsaved` is kept too.
    if (folder && !source->unsaved && io::inside_folder(*folder, file)) {
      candidates.push_back(file);
    } else {
      kept.push_back(source->name);
    }
  }
  // Has to come before the save, so that the saved project no longer refers to files that are
  // about to be deleted.
  drop_sources(engine.session_mut(), ids);

  Json deleted = Json::array();
  if (delete_files) {
    // Saved first: a project that cannot be saved keeps its files and its
    // history, and the failed command leaves the session as it was.
    if (engine.path()) {
      if (auto saved = io::session::save_session(engine, fs::path(*engine.path())); !saved) {
        return std::unexpected(bad("clip.remove_unused",
                                   "the project could not be saved, so nothing was removed: " + saved.error().display()));
      }
    }
    if (folder) {
      // Reports what `delete_files_in` returns, which need not be all candidates.
      for (const fs::path& gone : io::delete_files_in(*folder, candidates)) deleted.push_back(gone.string());
    }
    // An undo step could otherwise bring back a source whose file is gone.
    engine.clear_history();
  }
  return Json{{"deleted", std::move(deleted)}, {"kept", std::move(kept)}, {"names", std::move(names)}, {"sources", ids.size()}};
}

// Removes the given clips and sources, along with the clips that use those sources. All checks run
// on the read-only session, and the writable one is taken only after the last refusal.
CommandResult clear(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.clear";
  const auto clips_given = id_set(params, "clips");
  if (!clips_given) return std::unexpected(clips_given.error());
  const auto sources_given = id_set(params, "sources");
  if (!sources_given) return std::unexpected(sources_given.error());
  std::set<std::uint64_t> clips, sources;
  const auto& session = engine.session();
  // The selection counts only when both keys are absent. Passing `clips: []` alone therefore ends
  // in the error about nothing to clear, whatever is selected.
  if (!*clips_given && !*sources_given) {
    for (const auto id : session.edit.selected_clips) clips.insert(id.value);
    for (const auto id : session.edit.selected_sources) sources.insert(id.value);
  } else {
    // One key may be missing here, and then stands for an empty set.
    clips = clips_given->value_or(std::set<std::uint64_t>{});
    sources = sources_given->value_or(std::set<std::uint64_t>{});
  }
  std::set<std::uint64_t> present;
  for (const auto& c : session.all_clips()) present.insert(c.id.value);
  for (const std::uint64_t id : clips) {
    if (!present.contains(id)) return std::unexpected(bad(kId, fmt::format("no clip with id {}", id)));
  }
  for (const std::uint64_t id : sources) {
    if (session.source(SourceId{id}) == nullptr) {
      return std::unexpected(bad(kId, fmt::format("no audio file with id {}", id)));
    }
  }
  if (clips.empty() && sources.empty()) {
    return std::unexpected(bad(kId, "nothing to clear: pass `clips` or `sources`, or select them in the Clip Library"));
  }
  // A retimed clip depends on two sources, the one it plays and its original, and removing either
  // affects it.
  const auto uses = [&](const davud_model::clip::Clip& c, std::uint64_t source) {
    const auto played = c.audio_source();
    const bool plays = played && played->value == source;
    const bool made_from = c.retime && c.retime->original.value == source && !plays;
    return plays || made_from;
  };
  if (!bool_or(params, "with_clips", false)) {
    for (const std::uint64_t source : sources) {
      std::size_t count = 0;
      // Clips that are being removed anyway do not block a source. If clips 1 and 2 use it and
      // `clips` holds only 1, the count is 1 and the command is refused; with both listed it goes
      // through.
      for (const auto& c : session.all_clips()) count += (uses(c, source) && !clips.contains(c.id.value)) ? 1 : 0;
      if (count > 0) {
        return std::unexpected(bad(kId, fmt::format("`{}` is used by {} clip{} on the timeline; pass `with_clips: true` to "
                                                    "remove them too",
                                                    session.source(SourceId{source})->name, count, count == 1 ? "" : "s")));
      }
    }
  }
  // Past the check above, the clips added here are either listed already or allowed by
  // `with_clips`.
  std::set<std::uint64_t> removal = clips;
  for (const auto& c : session.all_clips()) {
    if (std::any_of(sources.begin(), sources.end(), [&](std::uint64_t s) { return uses(c, s); })) removal.insert(c.id.value);
  }

  auto& writable = engine.session_mut();
  for (std::size_t t = 0; t < writable.tracks.size(); ++t) {
    const auto& track = writable.tracks[t];
    for (std::size_t v = 0; v < track.clipsets.size(); ++v) {
      const bool any = std::any_of(track.clipsets[v].clips.begin(), track.clipsets[v].clips.end(),
                                   [&](const auto& c) { return removal.contains(c.id.value); });
      // Clipsets that lose nothing are skipped, so `mut` is called only where a clip goes.
      if (!any) continue;
      writable.tracks.mut(t).clipsets[v].clips.retain([&](const auto& c) { return !removal.contains(c.id.value); });
    }
  }
  drop_sources(writable, sources);
  std::erase_if(writable.edit.selected_clips, [&](davud_model::ClipId id) { return removal.contains(id.value); });
  // The clip count includes those removed because of their source.
  return Json{{"clips", removal.size()}, {"sources", sources.size()}};
}

}  // namespace davud_engine::cmd::clip_list
