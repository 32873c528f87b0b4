#pragma once
// Removing audio files and clips from the project (the Clip Library).
// Refusals (after "bad parameters for `<id>`: "):
//   clip.clear         "`<key>` must be an array of ids", "no clip with id <id>",
//                      "no audio file with id <id>", "nothing to clear: pass `clips`
//                      or `sources`, or select them in the Clip Library",
//                      "`<name>` is used by <n> clip(s) on the timeline; pass
//                      `with_clips: true` to remove them too"
//   clip.remove_unused "the project could not be saved, so nothing was removed: <error>"

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::cmd::clip_list {

// The sources no clip of any version plays or was re-timed from and no
// sampler plays, in the order of the session's list.
std::vector<davud_model::SourceId> unused_sources(const davud_model::session::Session& session);

// `clip.remove_unused`: {"deleted": paths, "kept": names, "names": names, "sources": count}.
// With "delete_files" the project is saved first; only then are files
// deleted and the undo history forgotten.
CommandResult remove_unused(Engine& engine, const nlohmann::ordered_json& params);
// `clip.clear`: {"clips": clips removed, "sources": sources removed}.
CommandResult clear(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::clip_list
