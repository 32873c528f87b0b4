// Overwrite punch records over one continuous clip per track: preparing a
// track consolidates everything on it, gaps included, into that clip.

#include "davud/engine/cmd/setup/punch.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/render_consolidate.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::setup_more {

namespace {

using davud_model::TrackId;
using davud_model::track::TrackKind;

constexpr std::string_view kPrepareId = "options.prepare_dpe_tracks";
constexpr std::string_view kPreparedFlag = "options.dpe_prepared";

// The named tracks, or every record-armed one when none is named.
std::expected<std::vector<TrackId>, EngineError> chosen(const Engine& engine, const nlohmann::ordered_json& params) {
  const bool named = params.is_object() && (params.contains("tracks") || params.contains("track"));
  if (named) return tracks_param(engine, kPrepareId, params);
  std::vector<TrackId> armed;
  for (const auto& track : engine.session().tracks) {
    if (track.mixer.record_arm) armed.push_back(track.id);
  }
  return armed;
}

// The end of the track's last clip on its active version, before 0 when all
// its clips end there; 0 without clips.
std::int64_t last_clip_end(const davud_model::track::Track& track) {
  const auto& clips = track.clips();
  if (clips.empty()) return 0;
  std::int64_t last = clips.front().end();
  for (const auto& clip : clips) last = std::max(last, clip.end());
  return last;
}

}  // namespace

CommandResult prepare_dpe(Engine& engine, const nlohmann::ordered_json& params) {
  auto tracks = chosen(engine, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  std::erase_if(*tracks, [&](TrackId id) {
    const auto* track = engine.session().track(id);
    return track == nullptr || track->kind != TrackKind::Audio;
  });
  if (tracks->empty()) return std::unexpected(bad(kPrepareId, "record-enable (or pass) the audio tracks to prepare"));
  const std::int64_t end = engine.session().content_end();
  if (end <= 0) return std::unexpected(bad(kPrepareId, "there is no audio to prepare"));

  std::uint64_t prepared = 0;
  for (const TrackId id : *tracks) {
    const auto* track = engine.session().track(id);
    const auto rate = static_cast<std::int64_t>(engine.session().sample_rate.hz);
    const std::int64_t stop = std::min(davud_time::sat_add(last_clip_end(*track), rate), end);
    // A failure here fails the command, which takes back the tracks done so far.
    const auto placed =
        io::render::consolidate(engine, kPrepareId, id, std::min<std::int64_t>(stop, 0), std::max<std::int64_t>(stop, 0));
    if (!placed) return std::unexpected(placed.error());
    if (*placed) ++prepared;
  }
  engine.session_mut().edit.set_flag(kPreparedFlag, true);
  return nlohmann::ordered_json{{"prepared", prepared}};
}

}  // namespace davud_engine::cmd::setup_more
