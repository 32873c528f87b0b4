// The trim commands: one clip's edges like the Trim tool, the edges that the
// insertion point or the edit selection cut, and audio clips opened out to
// their file (or to fill the edit selection) as far as their neighbours allow.

#include "davud/engine/cmd/edit/trim.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/trim.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::edit {

namespace {

using davud_model::ClipId;
using davud_model::clip::Clip;
using davud_time::kInt64Max;
using davud_time::kInt64Min;

constexpr std::int64_t kEdgeLimit = std::int64_t{1} << 40;

// The playback rate that the clip's offset and file length are scaled by, as
// Clip::trim_start_to and the trim algorithms count it: 1 unless the stretch
// is a positive finite number that differs from 1 by 1e-9 or more.
std::optional<double> scaling(double stretch) {
  if (!std::isfinite(stretch) || stretch <= 0.0 || std::abs(stretch - 1.0) < 1e-9) return std::nullopt;
  return stretch;
}

// Where the clip's file lies on the timeline: [first, first + length).
struct FileSpan {
  std::int64_t first = 0;
  std::int64_t length = 0;
};

// The file start is the clip's start minus its source offset, and the file
// is `frames` long, both measured in source frames; a stretched clip plays
// `stretch` timeline samples per frame, so both are scaled before they meet
// timeline positions (otherwise a stretched clip stops short of its file or
// runs past it).
FileSpan file_span(const Clip& clip, std::int64_t frames) {
  std::int64_t offset = davud_model::clip::source_offset(clip.content);
  std::int64_t length = frames;
  if (const auto rate = scaling(clip.stretch)) {
    offset = davud_time::round_to_i64(static_cast<double>(offset) * *rate);
    length = davud_time::round_to_i64(static_cast<double>(length) * *rate);
  }
  return FileSpan{davud_time::sat_sub(clip.start, offset), length};
}

// Moves the clip's edges to [start, end): the end is held within +-2^40 and
// at least one sample past the start. When the start moves to or past the
// clip's present end, the end goes first, so neither trim is cut short by
// the other.
void set_edges(Clip& clip, std::int64_t start, std::int64_t end) {
  const auto end_after = [end](std::int64_t first) {
    return std::max(std::clamp(end, -kEdgeLimit, kEdgeLimit), davud_time::sat_add(first, 1));
  };
  if (start < clip.end()) {
    clip.trim_start_to(start);
    clip.trim_end_to(end_after(clip.start));
  } else {
    clip.trim_end_to(end_after(start));
    clip.trim_start_to(start);
  }
}

// Opens out (or cuts back) every listed audio clip to its file, within its
// neighbours and, when given, within the range. The start is not taken before
// timeline position 0 unless the clip already starts there: the Trim tool and
// the moves keep clips at or after 0 too.
std::size_t fit_to_file(davud_model::session::Session& session, const std::vector<ClipId>& ids,
                        std::optional<davud_time::Range> range) {
  std::size_t count = 0;
  for (const ClipId id : ids) {
    const auto limits = trim_limits(session, id);
    if (!limits) continue;
    Clip* clip = session.find_clip_mut(id);
    if (clip == nullptr) continue;
    const FileSpan file = file_span(*clip, limits->frames);
    std::int64_t start = std::max({file.first, limits->earliest_start, std::min<std::int64_t>(0, clip->start)});
    std::int64_t end = std::min(limits->latest_end, davud_time::sat_add(file.first, file.length));
    if (range) {
      start = std::max(start, range->start);
      end = std::min(end, range->end);
    }
    set_edges(*clip, start, end);
    ++count;
  }
  return count;
}

}  // namespace

std::optional<TrimLimits> trim_limits(const davud_model::session::Session& session, davud_model::ClipId clip) {
  const auto found = session.find_clip(clip);
  if (!found) return std::nullopt;
  const Clip& target = *found->clip;
  const auto* audio = std::get_if<davud_model::clip::AudioContent>(&target.content);
  if (audio == nullptr) return std::nullopt;
  const auto* source = session.source(audio->source);
  if (source == nullptr) return std::nullopt;
  TrimLimits limits;
  limits.frames = static_cast<std::int64_t>(std::min<std::uint64_t>(source->frames, kInt64Max));
  std::optional<std::int64_t> before_end;
  std::optional<std::int64_t> after_start;
  for (const Clip& other : session.track(found->track)->clips()) {
    if (&other == &target) continue;
    if (other.start < target.start) before_end = std::max(before_end.value_or(kInt64Min), other.end());
    if (other.start > target.start) after_start = std::min(after_start.value_or(kInt64Max), other.start);
  }
  limits.earliest_start = before_end ? std::min(target.start, *before_end) : kInt64Min;
  limits.latest_end = after_start ? std::max(target.end(), *after_start) : kInt64Max;
  return limits;
}

CommandResult trim_clip(Engine& engine, const nlohmann::ordered_json& params) {
  namespace algo = davud_engine::edit;
  constexpr std::string_view kId = "edit.trim_clip";
  const auto id = clip_id(params, kId);
  if (!id) return std::unexpected(id.error());
  const auto start = position_param(engine, kId, params, "start");
  if (!start) return std::unexpected(start.error());
  const auto end = position_param(engine, kId, params, "end");
  if (!end) return std::unexpected(end.error());
  if (!*start && !*end) return std::unexpected(bad(kId, "pass `start` and/or `end`"));

  const Session& before = engine.session();
  const bool ripple = before.edit.edit_mode == davud_model::session::EditMode::Ripple;
  std::vector<davud_model::ClipId> start_mates;
  std::vector<davud_model::ClipId> end_mates;
  if (bool_or(params, "grouped", false)) {
    if (*start) start_mates = algo::trim_mates(before, *id, true);
    if (*end) end_mates = algo::trim_mates(before, *id, false);
  }

  Session& session = engine.session_mut();
  const auto trimmed = algo::trim_clip(session, *id, *start, *end, ripple);
  if (!trimmed) return std::unexpected(bad(kId, "no such clip, or it is edit-locked"));
  const std::int64_t new_start = trimmed->start;
  const std::int64_t new_end = trimmed->end();
  std::size_t with = 0;
  // The mates follow the edge where the clip actually went.
  for (const auto mate : start_mates) with += algo::trim_clip(session, mate, new_start, std::nullopt, ripple) ? 1 : 0;
  for (const auto mate : end_mates) with += algo::trim_clip(session, mate, std::nullopt, new_end, ripple) ? 1 : 0;
  return nlohmann::ordered_json{{"start", new_start}, {"end", new_end}, {"with", with}};
}

CommandResult trim_edge(Engine& engine, const nlohmann::ordered_json& params, bool start) {
  const std::string_view id = start ? "edit.trim_start_to_insertion" : "edit.trim_end_to_insertion";
  const auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto at_param = position_param(engine, id, params, "at");
  if (!at_param) return std::unexpected(at_param.error());
  const std::int64_t at = at_param->value_or(engine.session().edit.selection.start);
  Session& session = engine.session_mut();
  std::size_t trimmed = 0;
  for (const auto track : *tracks) {
    trimmed += start ? davud_engine::edit::trim_start_to(session, track, at)
                     : davud_engine::edit::trim_end_to(session, track, at);
  }
  return nlohmann::ordered_json{{"trimmed", trimmed}};
}

CommandResult trim_to_selection(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.trim_to_selection";
  const auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  Session& session = engine.session_mut();
  std::size_t trimmed = 0;
  for (const auto track : *tracks) trimmed += davud_engine::edit::trim_to(session, track, range->start, range->end);
  return nlohmann::ordered_json{{"trimmed", trimmed}};
}

CommandResult trim_to_file(Engine& engine, const nlohmann::ordered_json& params) {
  const std::vector<davud_model::ClipId> ids = clip_ids_param(engine, params);
  Session& session = engine.session_mut();
  return nlohmann::ordered_json{{"trimmed", fit_to_file(session, ids, std::nullopt)}};
}

CommandResult trim_to_fill(Engine& engine, const nlohmann::ordered_json& params) {
  const auto range = range_param(engine, "edit.trim_to_fill_selection", params);
  if (!range) return std::unexpected(range.error());
  const std::vector<davud_model::ClipId> ids = clip_ids_param(engine, params);
  Session& session = engine.session_mut();
  return nlohmann::ordered_json{{"trimmed", fit_to_file(session, ids, *range)}};
}

}  // namespace davud_engine::cmd::edit

namespace davud_engine::cmd::edit {

CommandResult trim_start_to_insertion(Engine& engine, const nlohmann::ordered_json& params) {
  return trim_edge(engine, params, true);
}

CommandResult trim_end_to_insertion(Engine& engine, const nlohmann::ordered_json& params) {
  return trim_edge(engine, params, false);
}

}  // namespace davud_engine::cmd::edit
