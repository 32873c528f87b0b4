#pragma once
// Folder tracks: making one around tracks, moving tracks into and out of
// folders with their output routes kept in step with the folder bus, and
// opening and closing folders; plus the folder rules other track commands share.

#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/ids.h"
#include "davud/model/route.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::track {
struct Track;
}

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::track {

// Folder links followed upwards before a track counts as outside.
inline constexpr int kMaxFolderDepth = 64;

// True when `folder` is met walking up from `track` (at most 64 links; a
// track is not its own descendant).
bool in_folder(const davud_model::session::Session& session, const davud_model::track::Track& track,
               davud_model::TrackId folder);
// The listed ids, in list order, none of whose ancestors is another listed id.
std::vector<davud_model::TrackId> root_tracks(const davud_model::session::Session& session,
                                              std::span<const davud_model::TrackId> ids);
// The folder's input when it is a bus route; none otherwise (also for an unknown track).
std::optional<davud_model::mixer::Route> folder_bus(const davud_model::session::Session& session,
                                                    davud_model::TrackId folder);
// Moves the listed tracks with their descendants just below the folder's
// block, keeping their order. Links and routes are set by the callers first.
void place_under(davud_model::session::Session& session, davud_model::TrackId folder,
                 std::span<const davud_model::TrackId> ids);

// track.move_to_new_folder {tracks?, name?} -> {"bus", "folder"}.
CommandResult move_to_folder(Engine& engine, const nlohmann::ordered_json& params);
// track.move_to_folder {tracks?, folder} -> {"folder", "moved"}.
CommandResult move_into_folder(Engine& engine, const nlohmann::ordered_json& params);
// track.remove_from_folder {tracks?} -> {"removed"}.
CommandResult remove_from_folder(Engine& engine, const nlohmann::ordered_json& params);
// track.folder_toggle {track, open?} -> {"open"}.
CommandResult folder_toggle(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::track
