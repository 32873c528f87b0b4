// Stretch Selection to Playback Range: one audio clip is rendered stretched
// (pitch kept) to the range's length, and a clip of the new audio takes its
// place over the range with its envelope, fades and snap point scaled along.

#include "davud/engine/cmd/edit/stretch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::edit_more {

namespace {

using davud_model::clip::Clip;

std::int64_t scaled(std::int64_t value, double ratio) {
  return davud_time::round_to_i64(static_cast<double>(value) * ratio);
}

// The old clip as it plays the new audio over [start, start + target).
Clip stretched_copy(const Clip& old, davud_model::SourceId source, std::int64_t start, std::int64_t target,
                    double ratio) {
  Clip out = old;
  out.content = davud_model::clip::AudioContent{source, 0};
  out.start = start;
  out.length = target;
  // The stretch is already in the rendered audio, so keeping the old factor would apply it twice.
  out.stretch = 1.0;
  for (auto& point : out.gain_env) point.first = scaled(point.first, ratio);
  // Each fade is held between 0 and the new length, so rounding or an overlong old fade cannot
  // carry it past the clip.
  out.fade_in.len = std::clamp<std::int64_t>(scaled(old.fade_in.len, ratio), 0, target);
  out.fade_out.len = std::clamp<std::int64_t>(scaled(old.fade_out.len, ratio), 0, target);
  out.snap_point = std::clamp<std::int64_t>(scaled(old.snap_point, ratio), 0, target);
  return out;
}

}  // namespace

CommandResult stretch(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.stretch_to_range";
  const auto start = position_param(engine, kId, params, "start");
  if (!start) return std::unexpected(start.error());
  const auto end = position_param(engine, kId, params, "end");
  if (!end) return std::unexpected(end.error());
  const Session& before = engine.session();
  davud_time::Range range = before.edit.timeline_selection;
  // The parameters replace the timeline selection only when both ends are given; one alone is
  // ignored. Ends in reverse order are swapped, so 900 and 300 give 300 to 900.
  if (*start && *end) range = {std::min(**start, **end), std::max(**start, **end)};
  if (range.end <= range.start || range.start < 0) {
    return std::unexpected(bad(kId, "make a timeline selection first"));
  }

  std::optional<davud_model::session::FoundClip> found;
  for (const auto id : clip_ids_param(engine, params)) {
    const auto candidate = before.find_clip(id);
    if (candidate && std::holds_alternative<davud_model::clip::AudioContent>(candidate->clip->content)) {
      found = candidate;
      break;
    }
  }
  if (!found) return std::unexpected(bad(kId, "select an audio clip"));
  // The search stops at the first audio clip listed, so if that one is locked the command fails
  // and does not try the next.
  if (found->clip->edit_locked || found->clip->time_locked) return std::unexpected(bad(kId, "the clip is locked"));
  // Copied before the session is opened for writing, because the found clip belongs to the session
  // that is about to change.
  const Clip old = *found->clip;
  const davud_model::TrackId track = found->track;

  Session& session = engine.session_mut();
  const std::int64_t target = davud_time::sat_sub(range.end, range.start);
  const auto source = more_util::render_stretched(session, kId, old, target);
  if (!source) return std::unexpected(source.error());
  if (!*source) return std::unexpected(bad(kId, "the clip's audio is not loaded"));
  // The floor of 1 keeps an old clip of zero length from causing a division by zero.
  const double ratio = static_cast<double>(target) / static_cast<double>(std::max<std::int64_t>(1, old.length));

  more_util::replace_clip(session, track, old.id, stretched_copy(old, **source, range.start, target, ratio));
  session.edit.selected_clips = {old.id};
  nlohmann::ordered_json reply{{"clip", old.id.value}, {"source", (*source)->value}};
  const auto narrow = static_cast<float>(ratio);
  reply["ratio"] = std::isfinite(narrow) ? nlohmann::ordered_json(static_cast<double>(narrow)) : nullptr;
  return reply;
}

}  // namespace davud_engine::cmd::edit_more
