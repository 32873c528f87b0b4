// Mute as one switch over a set of clips.

#include "davud/engine/cmd/edit/mute_clips.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::edit {

CommandResult mute_clips(Engine& engine, const nlohmann::ordered_json& params) {
  const std::vector<davud_model::ClipId> ids = clip_ids_param(engine, params);
  auto& session = engine.session_mut();
  // Muted unless every clip found is muted already; nothing found unmutes.
  const bool muted = std::any_of(ids.begin(), ids.end(), [&](davud_model::ClipId id) {
    const auto found = session.find_clip(id);
    return found && !found->clip->muted;
  });
  for (const auto id : ids) {
    if (auto* clip = session.find_clip_mut(id)) clip->muted = muted;
  }
  return nlohmann::ordered_json{{"muted", muted}, {"clips", ids.size()}};
}

}  // namespace davud_engine::cmd::edit
