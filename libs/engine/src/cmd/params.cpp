/*
 * Turns JSON command parameters into numbers, text, track and clip ids, sample positions and
 * ranges. Keys are found through one lookup, so parameters that are not an object act like an
 * object without the key. The scalar readers fall back quietly, while the track, position and
 * range readers return a bad-parameters error naming the command. Where a call names no tracks,
 * clips or range, the edit state's selection takes their place. The engine is only read here.
 */
#include "davud/engine/cmd/params.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/format.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd {

namespace {

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

// The value under `key` when the parameters are an object holding it.
const Params* lookup(const Params& params, std::string_view key) {
  // The pointer leads into the caller's parameters and lasts no longer than they do. A key holding
  // null gives a pointer to a null value, not a null pointer, so callers can tell it from a
  // missing key.
  if (!params.is_object()) return nullptr;
  const auto found = params.find(key);
  return found == params.end() ? nullptr : &*found;
}

std::int64_t unsigned_to_i64(std::uint64_t value) {
  // A plain cast would turn values past the signed maximum negative: 9223372036854775808 is held
  // at 9223372036854775807 instead.
  return value > static_cast<std::uint64_t>(kI64Max) ? kI64Max : static_cast<std::int64_t>(value);
}

// True for a JSON number held as a non-negative integer (values built in
// memory hold small integers as signed ones).
bool is_id_number(const Params& value) {
  // The signed read happens only when the value is not held as unsigned, so a huge id is not
  // misread as negative. Here 7 passes, while -1 and 7.0 do not.
  return value.is_number_integer() && (value.is_number_unsigned() || value.get<std::int64_t>() >= 0);
}

std::int64_t clamp_position(std::int64_t value) { return std::clamp(value, -kPositionLimit, kPositionLimit); }

std::optional<davud_model::TrackId> track_by_value(const davud_model::session::Session& session,
                                                   const Params& value) {
  // A number is taken as an id only and does not fall back to a name. The string "3" is looked up
  // as a track named 3, not as id 3.
  if (is_id_number(value)) {
    const davud_model::TrackId id{value.get<std::uint64_t>()};
    if (session.track(id) != nullptr) return id;
    return std::nullopt;
  }
  if (value.is_string()) {
    if (const auto* track = session.track_by_name(value.get_ref<const std::string&>())) return track->id;
  }
  return std::nullopt;
}

std::expected<std::int64_t, EngineError> parse_text(const davud_model::session::Session& session, std::string_view id,
                                                    const std::string& text) {
  using davud_time::format::TimeFormat;
  const auto colon = text.find(':');
  if (colon != std::string::npos) {
    // The part before the first colon may name a format. If it does not, the whole text, colon
    // included, goes on to the attempts below, so times that contain colons still work.
    if (const auto format = davud_time::format::from_id<TimeFormat>(std::string_view(text).substr(0, colon))) {
      auto parsed = session.parse_position(std::string_view(text).substr(colon + 1), *format);
      if (parsed) return *parsed;
      // A named format is binding: when the rest does not parse in it, no other format is tried.
      return std::unexpected(bad(id, fmt::format("cannot parse position `{}`", text)));
    }
  }
  // The first format that parses wins, so the main counter leads and text that fits several
  // formats is read as the session counts. Its second turn later in the list changes nothing, as
  // it has already failed by then.
  const TimeFormat order[] = {session.edit.main_counter, TimeFormat::BarsBeats, TimeFormat::MinSecs,
                              TimeFormat::Timecode,      TimeFormat::FeetFrames, TimeFormat::Samples};
  for (const TimeFormat format : order) {
    auto parsed = session.parse_position(text, format);
    if (parsed) return *parsed;
  }
  return std::unexpected(bad(id, fmt::format("cannot parse position `{}`", text)));
}

}  // namespace

EngineError bad(std::string_view id, std::string message) { return EngineError::bad_params(id, std::move(message)); }

float f32_or(const Params& params, std::string_view key, float fallback) {
  const Params* value = lookup(params, key);
  if (value == nullptr || !value->is_number()) return fallback;
  const double number = value->get<double>();
  // JSON text cannot hold NaN or infinity, but a value built in memory can, and it takes the
  // fallback.
  if (!std::isfinite(number)) return fallback;
  // A finite number beyond the 32-bit range would round to infinity; it is
  // clamped like every other out-of-range number instead.
  constexpr double kLargest = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(number, -kLargest, kLargest));
}

double f64_or(const Params& params, std::string_view key, double fallback) {
  const Params* value = lookup(params, key);
  if (value == nullptr || !value->is_number()) return fallback;
  const double number = value->get<double>();
  return std::isfinite(number) ? number : fallback;
}

std::int64_t i64_or(const Params& params, std::string_view key, std::int64_t fallback) {
  const Params* value = lookup(params, key);
  if (value == nullptr) return fallback;
  // This test must precede the next one, because is_number_integer is also true for unsigned
  // values and a signed read would wrap the large ones.
  if (value->is_number_unsigned()) return unsigned_to_i64(value->get<std::uint64_t>());
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    const double number = value->get<double>();
    if (!std::isfinite(number)) return fallback;
    return davud_time::round_to_i64(number);
  }
  return fallback;
}

bool bool_or(const Params& params, std::string_view key, bool fallback) {
  const Params* value = lookup(params, key);
  // Only a real JSON boolean counts; 1 and "true" give the fallback.
  return value != nullptr && value->is_boolean() ? value->get<bool>() : fallback;
}

std::optional<std::string> str_param(const Params& params, std::string_view key) {
  const Params* value = lookup(params, key);
  // Numbers are not converted to text: a value of 12 gives none.
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::expected<davud_model::ClipId, EngineError> clip_id(const Params& params, std::string_view id) {
  const Params* value = lookup(params, "clip");
  // Only the form of the id is checked. No session is at hand here, so a returned id may belong to
  // no clip.
  if (value == nullptr || !is_id_number(*value)) return std::unexpected(bad(id, "`clip` id required"));
  return davud_model::ClipId{value->get<std::uint64_t>()};
}

std::expected<std::optional<davud_model::TrackId>, EngineError> track_param(const Engine& engine, std::string_view id,
                                                                            const Params& params,
                                                                            std::string_view key) {
  const Params* value = lookup(params, key);
  // A missing key is a success holding an empty optional, which lets callers choose their own
  // default. A null value is not missing and ends in the error at the bottom.
  if (value == nullptr) return std::optional<davud_model::TrackId>{};
  const auto& session = engine.session();
  if (is_id_number(*value)) {
    const davud_model::TrackId track{value->get<std::uint64_t>()};
    if (session.track(track) == nullptr) return std::unexpected(bad(id, fmt::format("no track with id {}", track.value)));
    return std::optional(track);
  }
  if (value->is_string()) {
    const auto& name = value->get_ref<const std::string&>();
    if (const auto* track = session.track_by_name(name)) return std::optional(track->id);
    return std::unexpected(bad(id, fmt::format("no track named `{}`", name)));
  }
  return std::unexpected(bad(id, fmt::format("`{}` must be a track id or name", key)));
}

std::expected<std::vector<davud_model::TrackId>, EngineError> tracks_param(const Engine& engine, std::string_view id,
                                                                           const Params& params) {
  const auto& session = engine.session();
  std::vector<davud_model::TrackId> out;
  // The sources are tried in a fixed order: a "tracks" array, then "track", then the selection. A
  // "tracks" value that is not an array is passed over.
  if (const Params* list = lookup(params, "tracks"); list != nullptr && list->is_array()) {
    for (const Params& element : *list) {
      const auto track = track_by_value(session, element);
      // One unknown element fails the whole list, so a command does not run on part of the tracks
      // it was given.
      if (!track) return std::unexpected(bad(id, fmt::format("unknown track {}", element.dump())));
      // Repeats are dropped and the first place is kept: ids 5, 2, 5 give 5, 2, and so does naming
      // track 5 by its name the second time.
      if (std::find(out.begin(), out.end(), *track) == out.end()) out.push_back(*track);
    }
    // An empty array returns an empty list here and does not fall back to the selection.
    return out;
  }
  auto one = track_param(engine, id, params, "track");
  if (!one) return std::unexpected(std::move(one.error()));
  if (*one) {
    out.push_back(**one);
    return out;
  }
  const auto& selected = session.edit.selected_tracks;
  // Walking the session's tracks rather than the selection gives the result in session order and
  // leaves out selected ids that no longer have a track.
  for (const auto& track : session.tracks) {
    if (std::find(selected.begin(), selected.end(), track.id) != selected.end()) out.push_back(track.id);
  }
  return out;
}

std::expected<std::vector<davud_model::TrackId>, EngineError> tracks_required(const Engine& engine,
                                                                              std::string_view id,
                                                                              const Params& params) {
  auto tracks = tracks_param(engine, id, params);
  // An error from tracks_param passes through unchanged; only a successful but empty list becomes
  // this one.
  if (tracks && tracks->empty()) {
    return std::unexpected(bad(id, "no tracks: pass `track`/`tracks` or select tracks"));
  }
  return tracks;
}

std::vector<davud_model::ClipId> clip_ids_param(const Engine& engine, const Params& params) {
  std::vector<davud_model::ClipId> out;
  if (const Params* list = lookup(params, "clips"); list != nullptr && list->is_array()) {
    for (const Params& element : *list) {
      // There is no error path here, so unusable elements are skipped, where tracks_param would
      // refuse the list. Ids are not looked up in the session.
      if (!is_id_number(element)) continue;
      const davud_model::ClipId clip{element.get<std::uint64_t>()};
      if (std::find(out.begin(), out.end(), clip) == out.end()) out.push_back(clip);
    }
    return out;
  }
  if (const Params* one = lookup(params, "clip"); one != nullptr && is_id_number(*one)) {
    out.push_back(davud_model::ClipId{one->get<std::uint64_t>()});
    return out;
  }
  const auto& session = engine.session();
  const auto& edit = session.edit;
  // Clips selected by hand take precedence over whatever the time selection covers.
  if (!edit.selected_clips.empty()) return edit.selected_clips;
  const std::int64_t s = edit.selection.start;
  const std::int64_t e = edit.selection.end;
  for (const auto& track : session.tracks) {
    if (std::find(edit.selected_tracks.begin(), edit.selected_tracks.end(), track.id) == edit.selected_tracks.end()) {
      continue;
    }
    for (const auto& clip : track.clips()) {
      const std::int64_t end = clip.end();
      // Clip ends are exclusive. For a range of 100 to 200, a clip from 50 to 100 is out and one
      // from 50 to 101 is in. With the cursor at 100, a clip starting at 100 is in and one ending
      // there is out.
      const bool meets = s < e ? (clip.start < e && end > s) : (clip.start <= s && end > s);
      if (meets) out.push_back(clip.id);
    }
  }
  return out;
}

std::expected<std::optional<std::int64_t>, EngineError> position_param(const Engine& engine, std::string_view id,
                                                                       const Params& params, std::string_view key) {
  const Params* value = lookup(params, key);
  if (value == nullptr) return std::optional<std::int64_t>{};
  std::int64_t samples = 0;
  if (value->is_number_unsigned()) {
    samples = unsigned_to_i64(value->get<std::uint64_t>());
  } else if (value->is_number_integer()) {
    samples = value->get<std::int64_t>();
  } else if (value->is_number_float()) {
    samples = davud_time::round_to_i64(value->get<double>());
  } else if (const Params* seconds = value->is_object() ? lookup(*value, "seconds") : nullptr;
             seconds != nullptr && seconds->is_number()) {
    const double rate = static_cast<double>(engine.session().sample_rate.hz);
    // At 48000 Hz, 1.5 seconds gives 72000 samples.
    samples = davud_time::round_to_i64(seconds->get<double>() * rate);
  } else if (value->is_string()) {
    auto parsed = parse_text(engine.session(), id, value->get_ref<const std::string&>());
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    samples = *parsed;
  } else {
    return std::unexpected(bad(id, fmt::format("`{}` must be samples, {{seconds}}, or a time string", key)));
  }
  // Every accepted form passes through this clamp, so a result lies within kPositionLimit on
  // either side of zero.
  return std::optional(clamp_position(samples));
}

std::expected<davud_time::Range, EngineError> range_param(const Engine& engine, std::string_view id,
                                                          const Params& params) {
  std::optional<std::int64_t> start;
  // A null start is treated as not given, whereas position_param alone would refuse it.
  if (const Params* raw = lookup(params, "start"); raw != nullptr && !raw->is_null()) {
    auto read = position_param(engine, id, params, "start");
    if (!read) return std::unexpected(std::move(read.error()));
    start = *read;
  }
  auto end = position_param(engine, id, params, "end");
  if (!end) return std::unexpected(std::move(end.error()));
  // The length is read even when an end is given, so a malformed one is still an error.
  auto length = position_param(engine, id, params, "length");
  if (!length) return std::unexpected(std::move(length.error()));

  const davud_time::Range selection = engine.session().edit.selection;
  if (!start && !*end && !*length) return selection;
  const std::int64_t from = start.value_or(selection.start);
  // The end wins over a length. The ends are put in order, so start 500 with end 200 gives 200 to
  // 500; without a start, the selection's start is used.
  if (*end) return davud_time::Range{std::min(from, **end), std::max(from, **end)};
  if (*length) {
    // A negative length reaches backwards: from 500 with -100 gives 400 to 500. The addition
    // saturates instead of overflowing.
    const std::int64_t other = davud_time::sat_add(from, **length);
    return davud_time::Range{std::min(from, other), std::max(from, other)};
  }
  // A start alone gives an empty range at that point and does not borrow the selection's end.
  return davud_time::Range{from, from};
}

}  // namespace davud_engine::cmd
