// How fast clips play their audio.

#include "davud/engine/cmd/clip/stretch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::clip {

namespace {

using Json = nlohmann::ordered_json;
using davud_model::ClipId;
using davud_model::clip::Clip;
using davud_model::session::EditState;
using davud_model::session::Session;

// Changes how fast clips play, either by setting the stretch factor of a clip, which is varispeed,
// or by rendering new audio that keeps the pitch. At the first render, stretch_mode and
// time_compress store the clip's source, offset and length in the session's edit values.
// warp_original reads that record back, so later stretches start from the original audio and not
// from an earlier render, and remove_warp can restore it. conform keeps a source tempo and an
// unstretched length in the same map, so repeated runs do not build on each other.
constexpr std::array<std::string_view, 4> kRecordParts = {"src", "off", "len", "ratio"};

// Clip 7 and part src give stretch_mode.7.src. Writers, readers and forget_record build their keys
// here, so the format cannot drift between them.
std::string record_key(ClipId clip, std::string_view part) { return fmt::format("stretch_mode.{}.{}", clip.value, part); }

// Also erases ratio, which write_record does not write; its callers store it after a render.
// Erasing a key that is absent does nothing.
void forget_record(EditState& edit, ClipId clip) {
  for (const auto part : kRecordParts) edit.values.erase(record_key(clip, part));
}

// The map holds doubles, so ids and sample counts come back exact up to 2^53.
void write_record(EditState& edit, ClipId clip, const WarpOriginal& original) {
  edit.values[record_key(clip, "src")] = static_cast<double>(original.source.value);
  edit.values[record_key(clip, "off")] = static_cast<double>(original.offset);
  edit.values[record_key(clip, "len")] = static_cast<double>(original.length);
}

// A stored number as a count: saturating, negative and NaN as 0.
std::int64_t count_of(double value) {
  // The negated test also catches NaN, for which every ordered comparison is false; value <= 0.0
  // would let it through.
  if (!(value > 0.0)) return 0;
  return davud_time::round_to_i64(value);
}

// The clip as it was before its first pitch-preserving render, when there is a record.
Clip working_clip(const Clip& clip, const std::optional<WarpOriginal>& original) {
  // Start, fades and the other fields stay as they are now; only content, length and stretch go
  // back to the record. The caller clamps the fades once the final length is set.
  Clip w = clip;
  if (original) {
    w.content = davud_model::clip::AudioContent{original->source, original->offset};
    w.length = std::max<std::int64_t>(original->length, 1);
    w.stretch = 1.0;
  }
  return w;
}

bool varispeed(const davud_model::track::Track& track) {
  // A track without a mode counts as varispeed, and testing that first keeps the empty optional
  // from being read.
  return !track.stretch_mode || *track.stretch_mode == "varispeed";
}

// The clip id under "clip": a non-negative integer.
std::optional<ClipId> clip_number(const Json& params) {
  if (!params.is_object()) return std::nullopt;
  const auto it = params.find("clip");
  if (it == params.end()) return std::nullopt;
  // The JSON library keeps signed and unsigned integers apart, so a non-negative id may arrive as
  // either kind. Floating-point numbers are refused, even whole ones.
  if (it->is_number_unsigned()) return ClipId{it->get<std::uint64_t>()};
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return ClipId{it->get<std::uint64_t>()};
  return std::nullopt;
}

}  // namespace

using davud_model::clip::Clip;
using davud_model::ClipId;
using Json = nlohmann::ordered_json;

// Gives nothing unless src, off and len are all there; ratio is not needed to restore a clip. A
// record whose source has left the session counts as absent, so the next render writes a new one
// from the clip as it stands.
std::optional<WarpOriginal> warp_original(const davud_model::session::Session& session, ClipId clip) {
  const auto& values = session.edit.values;
  const auto src = values.find(record_key(clip, "src"));
  const auto off = values.find(record_key(clip, "off"));
  const auto len = values.find(record_key(clip, "len"));
  if (src == values.end() || off == values.end() || len == values.end()) return std::nullopt;
  const davud_model::SourceId source{static_cast<std::uint64_t>(count_of(src->second))};
  if (session.source(source) == nullptr) return std::nullopt;
  return WarpOriginal{source, count_of(off->second), count_of(len->second)};
}

// The ratio is relative to the original, not to the last result: a 48000-sample clip rendered at
// 2.0 becomes 96000, and 0.5 after that gives 24000. Ids that match no clip are skipped.
CommandResult stretch_mode(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.stretch_properties";
  const std::vector<ClipId> ids = clip_ids_param(engine, params);
  const double ratio = std::clamp(f64_or(params, "ratio", 1.0), 0.05, 20.0);
  auto& session = engine.session_mut();
  std::size_t rendered = 0;
  for (const ClipId id : ids) {
    const auto found = session.find_clip(id);
    if (!found) continue;
    // A copy, because the session is changed below while these values are still needed.
    const Clip current = *found->clip;
    const davud_model::TrackId track = found->track;
    const auto original = warp_original(session, id);
    const Clip w = working_clip(current, original);
    // Here only the factor is set; length and content stay. Clips without audio take this path on
    // any track, as there is nothing to render.
    if (varispeed(*session.track(track)) || !w.audio_source()) {
      session.find_clip_mut(id)->stretch = ratio;
      continue;
    }
    const double wanted = std::round(static_cast<double>(w.length) * ratio);
    // At least one sample remains: 3 samples at 0.05 round to 0 and become 1.
    const std::int64_t target = std::max<std::int64_t>(davud_time::round_to_i64(wanted), 1);
    auto source = more_util::render_stretched(session, kId, w, target);
    if (!source) return std::unexpected(std::move(source.error()));
    if (!*source) continue;
    // Written once only. Overwriting it on a second stretch would make rendered audio the new
    // original.
    if (!original) write_record(session.edit, id, {*w.audio_source(), davud_model::clip::source_offset(w.content), w.length});
    session.edit.values[record_key(id, "ratio")] = ratio;
    Clip made = w;
    made.content = davud_model::clip::AudioContent{**source, 0};
    made.length = target;
    made.stretch = 1.0;
    made.clamp_fades();
    more_util::replace_clip(session, track, id, std::move(made));
    ++rendered;
  }
  return Json{{"ratio", ratio}, {"rendered", rendered}};
}

// A clip with a record gets its source, offset and length back; one without only has its factor
// reset and keeps its length. restored counts the first kind.
CommandResult remove_warp(Engine& engine, const Json& params) {
  const std::vector<ClipId> ids = clip_ids_param(engine, params);
  auto& session = engine.session_mut();
  std::size_t restored = 0;
  for (const ClipId id : ids) {
    const auto original = warp_original(session, id);
    if (Clip* c = session.find_clip_mut(id)) {
      c->stretch = 1.0;
      if (original) {
        c->content = davud_model::clip::AudioContent{original->source, original->offset};
        c->length = std::max<std::int64_t>(original->length, 1);
        c->clamp_fades();
        ++restored;
      }
    }
    // Runs even when the clip is gone, so no stale record stays behind.
    forget_record(session.edit, id);
  }
  return Json{{"restored", restored}};
}

// Fits a clip to an exact length while one edge stays put. Parameters are checked before the
// session is touched, and a clip that cannot be stretched is an error here, not skipped as in
// stretch_mode.
CommandResult time_compress(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.time_compress";
  const auto id = clip_number(params);
  if (!id) return std::unexpected(bad(kId, "`clip` id required"));
  const auto length_param = params.find("length");
  const bool whole = length_param != params.end() &&
                     (length_param->is_number_unsigned() ||
                      (length_param->is_number_integer() && length_param->get<std::int64_t>() >= 1));
  // An unsigned value above the int64 maximum has to be refused before the conversion below, which
  // would not preserve it.
  if (!whole || (length_param->is_number_unsigned() && length_param->get<std::uint64_t>() == 0) ||
      (length_param->is_number_unsigned() &&
       length_param->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
    return std::unexpected(bad(kId, "`length` must be a positive sample count"));
  }
  const auto requested = length_param->get<std::int64_t>();
  const auto side = str_param(params, "side");
  if (side && *side != "start" && *side != "end") return std::unexpected(bad(kId, "side must be start or end"));
  const bool keep_end = side && *side == "start";

  auto& session = engine.session_mut();
  const auto found = session.find_clip(*id);
  if (!found) return std::unexpected(bad(kId, "clip not found"));
  if (!found->clip->audio_source()) return std::unexpected(bad(kId, "only an audio clip stretches"));
  const Clip current = *found->clip;
  const davud_model::TrackId track = found->track;
  const auto original = warp_original(session, *id);
  Clip w = working_clip(current, original);
  const std::int64_t base = std::max<std::int64_t>(w.length, 1);
  // Taken from the clip as it lies on the timeline now; the working clip may have its original
  // length and so another end.
  const std::int64_t end = current.end();
  // With the end at 1000, a length of 1500 would start at -500 and is refused.
  if (keep_end && davud_time::sat_sub(end, requested) < 0) {
    return std::unexpected(bad(kId, "there is no room before the project start"));
  }
  const double ratio = static_cast<double>(requested) / static_cast<double>(base);
  // The original length needs no render: the working clip already has the original audio, so the
  // record can go.
  if (std::abs(ratio - 1.0) <= 1e-6) {
    w.stretch = 1.0;
    forget_record(session.edit, *id);
  } else {
    auto source = more_util::render_stretched(session, kId, w, requested);
    if (!source) return std::unexpected(std::move(source.error()));
    if (!*source) return std::unexpected(bad(kId, "the clip's audio is not in the project"));
    if (!original) {
      write_record(session.edit, *id, {*w.audio_source(), davud_model::clip::source_offset(w.content), base});
    }
    session.edit.values[record_key(*id, "ratio")] = ratio;
    w.content = davud_model::clip::AudioContent{**source, 0};
    w.length = requested;
    w.stretch = 1.0;
  }
  // Uses w.length and not the requested length, so the held end also fits the path without a
  // render.
  w.start = keep_end ? davud_time::sat_sub(end, w.length) : current.start;
  w.clamp_fades();
  more_util::replace_clip(session, track, *id, std::move(w));
  return Json{{"clip", id->value}, {"ratio", ratio}};
}

}  // namespace davud_engine::cmd::clip

namespace davud_engine::cmd::clip_more {

namespace {

using Json = nlohmann::ordered_json;

// A finite number, or null.
Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace

// Scales length and factor by source tempo over project tempo. A clip recorded at 120 with 96000
// unstretched samples gets ratio 1.2 and 115200 samples at 100. Locked clips and clips without
// audio are left alone.
CommandResult conform(Engine& engine, const nlohmann::ordered_json& params) {
  std::optional<double> given;
  if (params.is_object() && params.contains("source_bpm") && params["source_bpm"].is_number()) {
    const double bpm = params["source_bpm"].get<double>();
    if (!(bpm >= 5.0 && bpm <= 1000.0)) {
      return std::unexpected(bad("clip.conform_to_tempo", "source_bpm must be 5..1000"));
    }
    given = bpm;
  }
  const std::vector<davud_model::ClipId> ids = clip_ids_param(engine, params);
  auto& session = engine.session_mut();
  Json changed = Json::array();
  for (const davud_model::ClipId id : ids) {
    const auto found = session.find_clip(id);
    if (!found || !found->clip->audio_source() || found->clip->edit_locked) continue;
    const davud_model::clip::Clip& c = *found->clip;
    // The tempo at the clip's start counts for the whole clip; tempo changes further in are not
    // looked at.
    const double ticks = session.tempo.samples_to_ticks_f(c.start, session.sample_rate.hz);
    const double project = session.tempo.tempo_at_tick(davud_time::round_to_i64(ticks));
    const double stretch = std::isfinite(c.stretch) && c.stretch > 0.0 ? c.stretch : 1.0;
    const std::string bpm_key = fmt::format("clip.bpm.{}", id.value);
    const std::string len_key = fmt::format("clip.len0.{}", id.value);
    const auto stored = [&](const std::string& key) -> std::optional<double> {
      const auto it = session.edit.values.find(key);
      if (it == session.edit.values.end() || !std::isfinite(it->second)) return std::nullopt;
      return it->second;
    };
    // A given tempo wins over the stored one, and the project tempo is the last resort. A first
    // run without source_bpm thus gives ratio 1 and records the tempo that later runs compare
    // with.
    const double source = given ? *given : stored(bpm_key).value_or(project);
    // The stored length comes first, so rounding and clamping in one run do not carry into the
    // next.
    const double unstretched = std::max(stored(len_key).value_or(static_cast<double>(c.length) / stretch), 1.0);
    session.edit.values[bpm_key] = source;
    session.edit.values[len_key] = unstretched;
    const double ratio = std::clamp(source / project, 0.05, 20.0);
    davud_model::clip::Clip* target = session.find_clip_mut(id);
    target->length = std::clamp<std::int64_t>(davud_time::round_to_i64(unstretched * ratio), 1,
                                              davud_model::clip::kPositionLimit);
    target->stretch = ratio;
    target->fade_in.len = std::min(target->fade_in.len, target->length);
    target->fade_out.len = std::min(target->fade_out.len, target->length);
    changed.push_back(Json{{"bpm", number(project)},
                           {"clip", id.value},
                           {"source_bpm", number(source)},
                           {"stretch", number(ratio)}});
  }
  return Json{{"clips", std::move(changed)}};
}

// Renders to the length the clip has now, so it keeps its place and duration while the factor
// returns to 1.
CommandResult remove_pitch_shift(Engine& engine, const nlohmann::ordered_json& params) {
  const std::vector<davud_model::ClipId> ids = clip_ids_param(engine, params);
  auto& session = engine.session_mut();
  std::size_t count = 0;
  for (const davud_model::ClipId id : ids) {
    const auto found = session.find_clip(id);
    if (!found) continue;
    const davud_model::clip::Clip c = *found->clip;
    const davud_model::TrackId track = found->track;
    // Erased for each clip found, including those the next check skips.
    session.edit.values.erase(fmt::format("clip.pitch.{}", id.value));
    if (!c.audio_source() || !std::isfinite(c.stretch) || std::abs(c.stretch - 1.0) < 1e-9) continue;
    auto source = more_util::render_stretched(session, "clip.remove_pitch_shift", c, c.length);
    if (!source) return std::unexpected(std::move(source.error()));
    if (!*source) continue;
    davud_model::clip::Clip made = c;
    made.content = davud_model::clip::AudioContent{**source, 0};
    made.stretch = 1.0;
    more_util::replace_clip(session, track, id, std::move(made));
    ++count;
  }
  return Json{{"clips", count}};
}

}  // namespace davud_engine::cmd::clip_more
