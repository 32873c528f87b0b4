/*
 * Writes chosen clips to a clip group file and brings such a file back into the session. Both
 * commands read and check their parameters first, then leave the file work to clip_group_file and
 * pass its errors on unchanged. Export reports what was written, while import also makes the new
 * clips the selection.
 */
#include "davud/engine/cmd/file/clip_groups.h"

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/clip_group_file.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::file {

CommandResult export_clip_groups(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "file.export_clip_groups";
  const auto path = str_param(params, "path");
  if (!path) return std::unexpected(bad(kId, "`path` required"));
  const std::vector<davud_model::ClipId> clips = clip_ids_param(engine, params);
  auto written = clip_group_file::export_group(engine, clips, *path);
  if (!written) return std::unexpected(written.error());
  nlohmann::ordered_json out;
  out["clips"] = *written;
  out["path"] = *path;
  return out;
}

CommandResult import_clip_groups(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "file.import_clip_groups";
  const auto path = str_param(params, "path");
  if (!path) return std::unexpected(bad(kId, "`path` required"));
  auto at = position_param(engine, kId, params, "at");
  if (!at) return std::unexpected(at.error());
  // Without `at` the clips land at the start of the edit selection; a negative position is raised
  // to 0.
  const std::int64_t position = std::max<std::int64_t>(at->value_or(engine.session().edit.selection.start), 0);
  auto tracks = tracks_param(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  // Only the first listed track is used as the target; an empty list passes no target on to
  // import_group.
  const std::optional<davud_model::TrackId> target =
      tracks->empty() ? std::nullopt : std::optional<davud_model::TrackId>(tracks->front());
  auto clips = clip_group_file::import_group(engine, *path, target, position);
  if (!clips) return std::unexpected(clips.error());
  // Reached only after a successful import, so a failed one leaves the clip selection as it was.
  engine.session_mut().edit.selected_clips = *clips;
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (const auto id : *clips) ids.push_back(id.value);
  nlohmann::ordered_json out;
  out["clips"] = std::move(ids);
  return out;
}

}  // namespace davud_engine::cmd::file
