// Space Clips: on each track on its own, the chosen unlocked clips are laid
// one after another from the first one's start, with a fixed gap between
// them (end to start) or between their starts (start to start).

#include "davud/engine/cmd/edit/spacing.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::edit_more {

CommandResult space_clips(Engine& engine, const nlohmann::ordered_json& params) {
  using davud_model::clip::Clip;
  constexpr std::string_view kId = "edit.space_clips";
  const std::vector<davud_model::ClipId> ids = clip_ids_param(engine, params);
  const auto gap_param = position_param(engine, kId, params, "gap");
  if (!gap_param) return std::unexpected(gap_param.error());
  const std::int64_t gap = gap_param->value_or(0);
  bool end_to_start = true;
  if (const auto mode = str_param(params, "mode")) {
    if (*mode == "start_to_start") {
      end_to_start = false;
    } else if (*mode != "end_to_start") {
      return std::unexpected(bad(kId, "unknown mode `" + *mode + "`"));
    }
  }
  if (ids.size() < 2) return std::unexpected(bad(kId, "select two or more clips"));

  const std::unordered_set<davud_model::ClipId> chosen(ids.begin(), ids.end());
  const auto spaced = [&](const Clip& clip) {
    return chosen.contains(clip.id) && !clip.edit_locked && !clip.time_locked;
  };
  Session& session = engine.session_mut();
  std::size_t placed = 0;
  for (std::size_t index = 0; index < session.tracks.size(); ++index) {
    const auto& track = session.tracks[index];
    std::vector<Clip> clips;
    for (const Clip& clip : track.clips()) {
      if (spaced(clip)) clips.push_back(clip);
    }
    if (clips.size() < 2) continue;
    std::stable_sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) {
      return a.start != b.start ? a.start < b.start : a.id.value < b.id.value;
    });
    const davud_model::TrackId id = track.id;
    auto& owner = session.tracks.mut(index);
    owner.clipsets[owner.active_clipset].clips.retain([&](const Clip& clip) { return !spaced(clip); });
    std::int64_t at = clips.front().start;
    for (Clip& clip : clips) {
      at = std::max<std::int64_t>(at, 0);
      // Clip edges stay within the timeline's bound however large the gaps add up.
      clip.start = std::min(at, kPositionLimit);
      const std::int64_t length = clip.length;
      davud_engine::edit::place_clip(session, id, std::move(clip));
      ++placed;
      if (end_to_start) at = davud_time::sat_add(at, length);
      at = davud_time::sat_add(at, gap);
    }
  }
  return nlohmann::ordered_json{{"clips", placed}, {"gap", gap}};
}

}  // namespace davud_engine::cmd::edit_more
