// The fade commands. Parameter errors are found before the session is taken
// for writing; the few failures after it leave the rollback to the engine.

#include "davud/engine/cmd/edit/fades.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/crossfade.h"
#include "davud/engine/edit/fades.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::edit {

namespace {

using davud_model::clip::FadeShape;
using Json = nlohmann::ordered_json;

// Checks JSON parameters and turns them into fade changes on clips. A missing key is a null
// pointer, which the small readers accept and answer as none or zero, so each command decides
// whether that is an error. Creating and deleting each have two routes: one side of one clip,
// named by id, or the clips that a range touches on a set of tracks. The fade-to commands work out
// a range per track and use the same range routine. Adjusting a crossfade first looks at what
// would change, and takes the session for writing only if something does.
const Json* member(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  const auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

// A non-negative JSON integer.
std::optional<std::uint64_t> id_number(const Json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  // A JSON integer can be held as signed and still be zero or more, so only a negative one is
  // refused.
  if (!value->is_number_unsigned() && value->get<std::int64_t>() < 0) return std::nullopt;
  return value->get<std::uint64_t>();
}

// "in" gives true, "out" false, anything else none.
std::optional<bool> side_is_in(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  // The type check above is needed, since get_ref throws when the value is not a string.
  const auto& text = value->get_ref<const std::string&>();
  if (text == "in") return true;
  if (text == "out") return false;
  return std::nullopt;
}

// A JSON integer that fits a signed 64-bit value; anything else 0.
std::int64_t offset_or_zero(const Json& params, std::string_view key) {
  const Json* value = member(params, key);
  if (value == nullptr || !value->is_number_integer()) return 0;
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    // A number above the signed maximum gives 0 rather than wrapping to a negative offset.
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0 : static_cast<std::int64_t>(u);
  }
  return value->get<std::int64_t>();
}

// A single-precision value widened for an answer; null when not finite.
Json float_json(float value) { return std::isfinite(value) ? Json(static_cast<double>(value)) : Json(nullptr); }

// A number from 0 to 1 inclusive (NaN is not).
std::optional<double> unit_number(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double v = value.get<double>();
  // Written as a negated range test so that NaN fails it; testing for below 0 or above 1 would let
  // NaN through.
  if (!(v >= 0.0 && v <= 1.0)) return std::nullopt;
  return v;
}

// Sets one fade straight on the clip, without the range routine. Every parameter is checked and
// the clip looked up before the session is opened for writing.
CommandResult create_on_clip(Engine& engine, const Json& params, FadeShape shape) {
  constexpr std::string_view kId = "edit.fades_create";
  float curvature = 0.0F;
  if (const Json* value = member(params, "curvature")) {
    // Anything that is not a number becomes NaN, so the one finite check below refuses both cases.
    const double c = value->is_number() ? value->get<double>() : std::nan("");
    if (!std::isfinite(c) || std::abs(c) > 1.0) {
      return std::unexpected(bad(kId, "curvature must be a finite number from -1 to 1"));
    }
    curvature = static_cast<float>(c);
  }
  for (const std::string_view key : {"track", "tracks", "clips", "start", "end"}) {
    // Presence alone counts: a key given with a null value is refused as well.
    if (member(params, key) != nullptr) {
      return std::unexpected(bad(kId, "clip fades cannot also specify tracks or an edit range"));
    }
  }
  const auto clip = id_number(member(params, "clip"));
  if (!clip) return std::unexpected(bad(kId, "clip must be an id"));
  const auto fade_in = side_is_in(member(params, "side"));
  if (!fade_in) return std::unexpected(bad(kId, "side must be in or out"));
  const Json* length_value = member(params, "length");
  const bool positive = length_value != nullptr && length_value->is_number_integer() &&
                        (length_value->is_number_unsigned() || length_value->get<std::int64_t>() > 0);
  if (!positive) return std::unexpected(bad(kId, "length must be a positive sample count"));
  // Kept unsigned so that a value above the signed range stays large until it is cut to the clip
  // length.
  const std::uint64_t length = length_value->get<std::uint64_t>();

  const davud_model::ClipId id{*clip};
  const auto found = engine.session().find_clip(id);
  if (!found) return std::unexpected(bad(kId, "clip not found"));
  // Also keeps the cast to unsigned below from turning a negative length into a huge one.
  if (found->clip->length < 1) return std::unexpected(bad(kId, "clip has no length"));

  // The result is dereferenced unchecked because the same id was found just above and nothing has
  // changed since.
  davud_model::clip::Clip& target = *engine.session_mut().find_clip_mut(id);
  const auto clip_length = static_cast<std::uint64_t>(target.length);
  davud_model::clip::Fade& fade = *fade_in ? target.fade_in : target.fade_out;
  // A fade cannot outlast its clip: 48000 asked of a clip of 1000 gives 1000. The result fits a
  // signed value because the clip length did.
  fade.len = static_cast<std::int64_t>(std::min(length, clip_length));
  fade.curvature = curvature;
  fade.shape = shape;
  return Json{{"fades", 1}};
}

}  // namespace

CommandResult fades_create(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.fades_create";
  // Used when no shape is given.
  auto shape = FadeShape::EqualPower;
  if (const auto* value = member(params, "shape")) {
    // A shape that is not a string ends in the same error as an unknown name.
    const auto named = value->is_string()
                           ? davud_model::clip::from_id<FadeShape>(value->get_ref<const std::string&>())
                           : std::nullopt;
    if (!named) return std::unexpected(bad(kId, "shape must be linear|equal power|s-curve|exponential|logarithmic"));
    shape = *named;
  }
  // Either key is enough to choose the clip route, so a side without a clip is reported as an
  // error there instead of being ignored.
  if (member(params, "clip") != nullptr || member(params, "side") != nullptr) {
    return create_on_clip(engine, params, shape);
  }
  // The range route has no use for curvature, so it is refused rather than silently dropped.
  if (member(params, "curvature") != nullptr) return std::unexpected(bad(kId, "curvature requires a clip and side"));

  const auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  auto& session = engine.session_mut();
  std::uint64_t total = 0;
  for (const auto track : *tracks) {
    total += davud_engine::edit::create_fades(session, track, range->start, range->end, shape);
  }
  // Creating nothing is an error, and it is known only after all tracks were tried.
  if (total == 0) {
    return std::unexpected(bad(kId, "the selection must cover a clip start, end or the boundary between two clips"));
  }
  return Json{{"fades", total}};
}

CommandResult fades_delete(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.fades_delete";
  // The clip key alone chooses the single-fade route; tracks and range are then not read.
  if (const auto* value = member(params, "clip")) {
    const auto clip = id_number(value);
    // A malformed id and an id that matches no clip give the same error.
    if (!clip || !engine.session().find_clip(davud_model::ClipId{*clip})) {
      return std::unexpected(bad(kId, "`clip`: the id of a clip"));
    }
    const auto fade_in = side_is_in(member(params, "side"));
    if (!fade_in) return std::unexpected(bad(kId, "`side` must be in or out"));
    const auto removed =
        davud_engine::edit::delete_fade(engine.session_mut(), davud_model::ClipId{*clip}, *fade_in);
    return Json{{"deleted", static_cast<std::uint64_t>(removed)}};
  }
  const auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  auto& session = engine.session_mut();
  std::uint64_t total = 0;
  for (const auto track : *tracks) total += davud_engine::edit::delete_fades(session, track, range->start, range->end);
  // Unlike creating, deleting nothing is a normal answer of 0.
  return Json{{"deleted", total}};
}

// On each track, finds the clip under the selection start and fades from that clip's edge to that
// point. With a clip from 100 to 500 and the point at 200, Start covers 100 to 200 and End covers
// 200 to 500.
CommandResult fade_to(Engine& engine, const nlohmann::ordered_json& params, FadeToward toward) {
  const std::string_view id = toward == FadeToward::Start ? "edit.fade_to_start" : "edit.fade_to_end";
  const auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(tracks.error());
  // The point comes from the session's selection, not from the parameters.
  const std::int64_t p = engine.session().edit.selection.start;

  auto& session = engine.session_mut();
  std::uint64_t total = 0;
  for (const auto track : *tracks) {
    const auto* owner = session.track(track);
    if (owner == nullptr) continue;
    // The two positions are copied out, so nothing read from the clip list is needed once
    // create_fades changes the track.
    std::optional<std::pair<std::int64_t, std::int64_t>> span;
    for (const auto& clip : owner->clips()) {
      // The clip end is exclusive, so where two clips meet, the point belongs to the later one.
      if (clip.start <= p && p < clip.end()) {
        span = toward == FadeToward::Start ? std::pair{clip.start, p} : std::pair{p, clip.end()};
        break;
      }
    }
    if (span) {
      total += davud_engine::edit::create_fades(session, track, span->first, span->second,
                                                davud_model::clip::FadeShape::EqualPower);
    }
  }
  // Tracks with no clip under the point add nothing, and a total of 0 is not an error.
  return Json{{"fades", total}};
}

CommandResult fade_to_start(Engine& engine, const nlohmann::ordered_json& params) {
  return fade_to(engine, params, FadeToward::Start);
}

CommandResult fade_to_end(Engine& engine, const nlohmann::ordered_json& params) {
  return fade_to(engine, params, FadeToward::End);
}

// Has two separate routes: `centre` bends the two fades and leaves the span alone, while slide,
// start and end move the span.
CommandResult crossfade_adjust(Engine& engine, const nlohmann::ordered_json& params) {
  namespace ed = davud_engine::edit;
  constexpr std::string_view kId = "edit.crossfade_adjust";
  constexpr std::string_view kNoCrossfade = "that clip does not begin with a crossfade";
  const auto clip_value = id_number(member(params, "clip"));
  if (!clip_value) return std::unexpected(bad(kId, "`clip` id required"));
  const davud_model::ClipId clip{*clip_value};
  // An offset that is missing or not an integer reads as 0.
  const std::int64_t slide = offset_or_zero(params, "slide");
  const std::int64_t start_change = offset_or_zero(params, "start");
  const std::int64_t end_change = offset_or_zero(params, "end");

  const auto crossfade = ed::crossfade_of(engine.session(), clip);
  if (!crossfade) return std::unexpected(bad(kId, std::string(kNoCrossfade)));
  const std::int64_t span_start = crossfade->start;
  const std::int64_t span_end = crossfade->end;

  if (const auto* centre = member(params, "centre")) {
    std::optional<double> along;
    std::optional<double> gain;
    // Elements after the first two are ignored. A shorter array or another type leaves both values
    // empty and ends in the error below.
    if (centre->is_array() && centre->size() >= 2) {
      along = unit_number((*centre)[0]);
      gain = unit_number((*centre)[1]);
    }
    if (!along || !gain) return std::unexpected(bad(kId, "centre must be [along, gain], each from 0 to 1"));
    // An offset given as 0 counts as not given and passes here.
    if (slide != 0 || start_change != 0 || end_change != 0) {
      return std::unexpected(bad(kId, "centre cannot be given with slide, start or end"));
    }
    const auto curves = ed::crossfade_fades(engine.session(), clip);
    if (!curves) return std::unexpected(bad(kId, std::string(kNoCrossfade)));
    const auto along_f = static_cast<float>(*along);
    const auto gain_f = static_cast<float>(*gain);
    // Works out the bends without storing them, so a request that would change nothing is refused
    // before the session is opened for writing.
    const ed::CrossBends bends = ed::crossfade_bends(curves->fade_in, curves->fade_out, along_f, gain_f);
    // Both bends must be within the tolerance; if only one fade would change, the request goes
    // ahead.
    if (std::abs(bends.fade_in - curves->fade_in.curvature) < 1e-6F &&
        std::abs(bends.fade_out - curves->fade_out.curvature) < 1e-6F) {
      return std::unexpected(bad(kId, "the centre of the crossfade is already there"));
    }
    if (!ed::centre_crossfade(engine.session_mut(), clip, along_f, gain_f)) {
      return std::unexpected(bad(kId, std::string(kNoCrossfade)));
    }
    // Read again after the change, so the answer gives the bends and crossing point that the
    // stored fades now have, not the values asked for.
    const auto now = ed::crossfade_fades(engine.session(), clip);
    if (!now) return std::unexpected(bad(kId, std::string(kNoCrossfade)));
    const ed::CrossPoint cross = ed::fades_cross(now->fade_in, now->fade_out);
    return Json{{"start", span_start},
                   {"end", span_end},
                   {"centre", Json::array({float_json(cross.along), float_json(cross.gain)})},
                   {"bends", Json::array({float_json(now->fade_in.curvature),
                                             float_json(now->fade_out.curvature)})}};
  }

  // A trial run on the unchanged session: if the span would come out the same, the request is
  // refused. An empty result is not handled here and goes on to adjust_crossfade.
  const auto moved = ed::crossfade_moved(engine.session(), clip, slide, start_change, end_change);
  if (moved && moved->first == span_start && moved->second == span_end) {
    return std::unexpected(bad(kId, "the crossfade is already as far as it goes"));
  }
  const auto span = ed::adjust_crossfade(engine.session_mut(), clip, slide, start_change, end_change);
  if (!span) return std::unexpected(bad(kId, std::string(kNoCrossfade)));
  // Answers the span returned by the adjustment, which need not be the full offsets asked for.
  return Json{{"start", span->first}, {"end", span->second}};
}

}  // namespace davud_engine::cmd::edit
