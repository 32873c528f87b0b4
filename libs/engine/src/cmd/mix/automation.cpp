// The automation commands of the mix family and the ranges an insert is
// printed into.

#include "davud/engine/cmd/mix/automation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/mix/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/automation.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::mix {

namespace {

using davud_model::automation::AutoParam;
using davud_model::automation::AutomationLane;
using Json = nlohmann::ordered_json;

constexpr std::string_view kCurveRange = "`curve` must be a number from -1 (slow start) to 1 (fast start)";
// Counts accepted entries: malformed ones that are skipped do not use up the limit, and what
// follows the last accepted entry is left unread.
constexpr std::size_t kMaxStrokeEntries = 100'000;

const Json* member(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  const auto found = params.find(key);
  return found == params.end() ? nullptr : &*found;
}

// Takes a pointer so that the result of member() can be passed on untested: a missing key and a
// value of another type both end as nullopt. Integers are accepted too, by way of double.
std::optional<float> number_f32(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return static_cast<float>(value->get<double>());
}

// One step of the pencil, sent as [at, value] or [at, value, replace]. With `replace` set, the
// step wipes the points passed over since the step before it.
struct StrokeEntry {
  std::int64_t at = 0;
  float value = 0.0F;
  bool replace = false;
};

// The accepted entries of a pencil stroke, at most kMaxStrokeEntries.
std::vector<StrokeEntry> stroke_entries(const Json* more) {
  std::vector<StrokeEntry> out;
  if (more == nullptr || !more->is_array()) return out;
  for (const Json& entry : *more) {
    if (out.size() >= kMaxStrokeEntries) break;
    // An entry of the wrong shape is skipped and the rest of the stroke still counts, so one bad
    // entry does not refuse the command.
    if (!entry.is_array() || entry.size() < 2 || entry.size() > 3) continue;
    const Json& at = entry[0];
    std::int64_t position = 0;
    if (at.is_number_unsigned()) {
      const auto n = at.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) continue;
      position = static_cast<std::int64_t>(n);
    } else if (at.is_number_integer()) {
      position = at.get<std::int64_t>();
    } else {
      continue;
    }
    if (!entry[1].is_number()) continue;
    // Positions before 0 are raised to 0, so [-5, 1.0] lands at 0. The third element counts when
    // it is the boolean true; a 1 there leaves `replace` false.
    out.push_back({std::max<std::int64_t>(position, 0), static_cast<float>(entry[1].get<double>()),
                   entry.size() == 3 && entry[2].is_boolean() && entry[2].get<bool>()});
  }
  return out;
}

// Writes `run` (ascending positions, none twice) into the lane in one pass over
// its points, as one set_point after another would: an entry that replaces
// first drops the points between the entry before it (`previous` for the
// first) and itself.
void write_run(AutomationLane& lane, std::int64_t previous, std::span<const StrokeEntry> run) {
  // The new points are gathered in a lane of their own with the same param, so that set_point
  // works under the same conditions as on the real lane. As the entries ascend, each lands at the
  // end of what has been gathered, which avoids shifting later points.
  AutomationLane merged{lane.param, {}, lane.enabled};
  merged.points.reserve(lane.points.size() + run.size());
  auto old = lane.points.cbegin();
  const auto old_end = lane.points.cend();
  for (const StrokeEntry& entry : run) {
    for (; old != old_end && old->at < entry.at; ++old) {
      // Both ends are spared. With old points at 10, 20 and 30, `previous` 10 and a replacing
      // entry at 30, the point at 10 is kept because it is not after `previous`, 20 is dropped,
      // and 30 is copied below and then overwritten.
      if (!(entry.replace && old->at > previous)) merged.points.push_back(*old);
    }
    // An old point at the very position of the entry goes in first, so that set_point finds it
    // there and changes it, just as it would in the original lane.
    if (old != old_end && old->at == entry.at) merged.points.push_back(*old++);
    merged.set_point(entry.at, entry.value);  // the last point: replaced or appended
    previous = entry.at;
  }
  // Old points after the last entry are kept as they are; with an empty run this copies the whole
  // lane back.
  merged.points.insert(merged.points.end(), old, old_end);
  lane.points = std::move(merged.points);
}

// The stroke after a point at `previous`, entry by entry as set_point (with the
// replacing entries' clearing) would write it, in time proportional to the lane
// and the stroke: each stretch drawn forwards is merged in one pass; a stretch
// drawn backwards (or in place) clears nothing, so its entries are merged in
// ascending order, the last one drawn at a position winning.
void write_stroke(AutomationLane& lane, std::int64_t previous, std::span<const StrokeEntry> stroke) {
  std::vector<StrokeEntry> backwards;
  std::size_t k = 0;
  while (k < stroke.size()) {
    // A step to the same position counts as backwards, since a forward run must not hold a
    // position twice.
    const bool forwards = stroke[k].at > previous;
    // Extends the stretch while the direction stays the same. With `previous` 100 and steps at
    // 110, 120, 115, 105, 130, the stretches are 110 to 120, then 115 to 105, then 130 alone.
    std::size_t end = k + 1;
    while (end < stroke.size() && (stroke[end].at > stroke[end - 1].at) == forwards) ++end;
    if (forwards) {
      write_run(lane, previous, stroke.subspan(k, end - k));
    } else {
      backwards.clear();
      // Walking from the end turns a falling stretch into a rising one and meets the latest of
      // several entries at one position first. Steps 50=a, 40=b, 40=c come out as 40=c, 50=a, with
      // b skipped as the earlier one.
      for (std::size_t i = end; i-- > k;) {
        if (!backwards.empty() && backwards.back().at == stroke[i].at) continue;
        backwards.push_back({stroke[i].at, stroke[i].value, false});
      }
      write_run(lane, previous, backwards);
    }
    // The place where the pencil last was, not the furthest it reached. After steps at 120, 115
    // and 105, a replacing step to 130 clears everything between 105 and 130, the freshly drawn
    // 115 and 120 included.
    previous = stroke[end - 1].at;
    k = end;
  }
}

// `at` with the start of the edit selection as default, raised to 0.
std::expected<std::int64_t, EngineError> at_param(const Engine& engine, std::string_view id, const Json& params) {
  auto at = position_param(engine, id, params, "at");
  if (!at) return std::unexpected(std::move(at.error()));
  return std::max<std::int64_t>(at->value_or(engine.session().edit.selection.start), 0);
}

// A flat stretch over [start, end] with its guard points. Positions before 0
// never play, so a range starting at 0 takes no guard before it.
void write_flat(AutomationLane& lane, const davud_time::Range& range, float value, float fallback) {
  // Has to be asked before write_range, which may itself put a guard point at start - 1.
  // Afterwards the two could not be told apart, and a point that was already there would be lost
  // in the clearing below.
  const bool had_guard_place = std::any_of(lane.points.begin(), lane.points.end(),
                                           [&](const auto& p) { return p.at == range.start - 1; });
  lane.write_range(range.start, range.end, value, fallback);
  // For a range that starts at 0 the guard place is -1, and this takes just that position out
  // again. An empty range is left alone.
  if (range.start == 0 && !range.empty() && !had_guard_place) lane.clear_range(-1, 0);
}

// JSON has no way to write infinity or NaN, so such a value is reported as null.
Json number_or_null(float value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace

// A missing `param`, or one that is not a string, means the volume lane; an error comes only from
// a string that does not parse. A caller for which "no param" means something else must look at
// the key first, as clear_lane does.
std::expected<davud_model::automation::AutoParam, EngineError> lane_param(const nlohmann::ordered_json& params,
                                                                         std::string_view id) {
  const auto* raw = member(params, "param");
  if (raw == nullptr || !raw->is_string()) return davud_model::automation::AutoParam::volume();
  const auto& text = raw->get_ref<const std::string&>();
  auto parsed = davud_model::automation::AutoParam::parse(text);
  if (!parsed) return std::unexpected(bad(id, "unknown automation param `" + text + "`"));
  return *parsed;
}

float current_value(const davud_model::mixer::Mixer& mixer, const davud_model::automation::AutoParam& param) {
  if (const auto value = mixer.automated_value(param)) return *value;
  // Used where the mixer has no value for the param. A send without one counts as silent at -144
  // dB, since 0 there would mean full level; other params fall back to 0.
  return param.kind == davud_model::automation::AutoParam::Kind::SendLevel ? -144.0F : 0.0F;
}

// Works in two ways. With a time selection there is at most one range, the selection itself;
// without one, each selected audio clip of the track gives its own range, in the track's clip
// order. An unknown track gives an empty list.
std::vector<davud_time::Range> apply_ranges(const davud_model::session::Session& session,
                                            davud_model::TrackId track) {
  std::vector<davud_time::Range> out;
  const auto index = session.track_index(track);
  if (!index) return out;
  const auto& owner = session.tracks[*index];
  const davud_time::Range selection = session.edit.selection;
  if (selection.empty()) {
    const auto& chosen = session.edit.selected_clips;
    for (const auto& clip : owner.clips()) {
      if (!clip.audio_source()) continue;
      if (std::find(chosen.begin(), chosen.end(), clip.id) == chosen.end()) continue;
      out.push_back({clip.start, clip.end()});
    }
    return out;
  }
  const auto& tracks = session.edit.selected_tracks;
  // No selected tracks means that the time selection applies to every track.
  const bool takes_part = tracks.empty() || std::find(tracks.begin(), tracks.end(), track) != tracks.end();
  if (!takes_part) return out;
  const bool has_audio = std::any_of(owner.clips().begin(), owner.clips().end(), [&](const auto& clip) {
    // Both spans are half-open, so touching is not overlapping: a clip from 100 to 200 and a
    // selection from 200 to 300 fail the second comparison, 200 < 200.
    return clip.audio_source().has_value() && clip.start < selection.end && selection.start < clip.end();
  });
  // The selection is not trimmed to the audio. A clip from 100 to 200 and a selection from 150 to
  // 400 give 150 to 400.
  if (has_audio) out.push_back(selection);
  return out;
}

// All parameters are read and checked before session_mut(), so a refused command leaves every lane
// as it was. The write order per track matters: clear the way from `from`, set the point, shape
// it, then carry on with the stroke.
CommandResult set_point(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "automation.set_point";
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  const auto param = lane_param(params, id);
  if (!param) return std::unexpected(param.error());
  const auto at = at_param(engine, id, params);
  if (!at) return std::unexpected(at.error());
  const auto from = position_param(engine, id, params, "from");
  if (!from) return std::unexpected(from.error());
  const auto value = number_f32(member(params, "value"));
  if (!value) return std::unexpected(bad(id, "`value` required"));
  const auto curve = curve_param(params);
  if (!curve) return std::unexpected(curve.error());
  const auto stroke = stroke_entries(member(params, "more"));

  auto& session = engine.session_mut();
  for (const auto track : *tracks) {
    const auto index = session.track_index(track);
    if (!index) continue;
    AutomationLane& lane = session.tracks.mut(*index).lane_mut(*param);
    if (*from) {
      // Clearing starts one past `from` so that the point the drag came from survives: from 1000
      // to 2000, positions 1001 to 1999 are emptied. The test for the largest value keeps the
      // addition from overflowing. If `at` is not beyond that start, nothing is cleared.
      const std::int64_t after = **from == std::numeric_limits<std::int64_t>::max() ? **from : **from + 1;
      if (after < *at) lane.clear_range(after, *at);
    }
    lane.set_point(*at, *value);
    // The curve belongs to the point at this position, which the line before has just put there.
    if (*curve) lane.set_curve(*at, **curve);
    write_stroke(lane, *at, stroke);
  }
  // `more` reports how many stroke entries were accepted, which can be fewer than were sent.
  return Json{{"at", *at}, {"more", stroke.size()}, {"value", number_or_null(*value)}};
}

CommandResult bend(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "automation.bend";
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  const auto param = lane_param(params, id);
  if (!param) return std::unexpected(param.error());
  const auto at = at_param(engine, id, params);
  if (!at) return std::unexpected(at.error());
  const Json* raw = member(params, "curve");
  if (raw == nullptr || raw->is_null()) return std::unexpected(bad(id, "`curve` required"));
  // Written as a negated comparison so that NaN is refused as well: it fails `<= 1.0`, whereas a
  // test for `> 1.0` would let it through.
  if (!raw->is_number() || !(std::abs(raw->get<double>()) <= 1.0)) {
    return std::unexpected(bad(id, std::string(kCurveRange)));
  }
  const auto curve = static_cast<float>(raw->get<double>());

  auto& session = engine.session_mut();
  std::optional<std::int64_t> bent_from;
  for (const auto track : *tracks) {
    const auto index = session.track_index(track);
    if (!index) continue;
    const auto* lane = session.tracks[*index].lane(*param);
    // Lanes of the mute kind are passed over, as is a track without such a lane; neither is an
    // error as long as another track has a line to bend.
    if (lane == nullptr || param->is_mute_like()) continue;
    const auto& points = lane->points;
    // n is the index of the first point after `at`, so n - 1 is the last one at or before it. With
    // points at 0, 100 and 200 and `at` 100, n is 2 and the line from 100 to 200 is bent; with
    // `at` 250, n is 3 and there is no line.
    const auto n = static_cast<std::size_t>(
        std::upper_bound(points.begin(), points.end(), *at, [](std::int64_t pos, const auto& p) { return pos < p.at; }) -
        points.begin());
    if (n < 1 || n >= points.size()) continue;
    // Copied out while `points` is still good, because the call to mut() below may put other
    // storage behind the lane.
    const std::int64_t start = points[n - 1].at;
    session.tracks.mut(*index).lane_mut(*param).set_curve(start, curve);
    bent_from = start;
  }
  // Reached when no track had a line at that position. When several did, the reply names the start
  // of the one bent last.
  if (!bent_from) {
    return std::unexpected(bad(id, "no line of automation there: it takes a point before and one after"));
  }
  return Json{{"curve", curve}, {"from", *bent_from}};
}

CommandResult write_range(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "automation.write_range";
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  const auto param = lane_param(params, id);
  if (!param) return std::unexpected(param.error());
  const auto range = range_param(engine, id, params);
  if (!range) return std::unexpected(range.error());
  const auto value = number_f32(member(params, "value"));
  if (!value) return std::unexpected(bad(id, "`value` required"));

  auto& session = engine.session_mut();
  for (const auto track : *tracks) {
    const auto index = session.track_index(track);
    if (!index) continue;
    auto& owner = session.tracks.mut(*index);
    // Taken from the mixer before the lane is touched: the value this param has without the new
    // stretch, handed to the lane along with the flat value.
    const float fallback = current_value(owner.mixer, *param);
    write_flat(owner.lane_mut(*param), *range, *value, fallback);
  }
  return Json::object();
}

CommandResult clear_lane(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "automation.clear";
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  std::optional<AutoParam> only;
  // The key is tested here because lane_param reads a missing `param` as volume. Without this, a
  // clear with no param would empty the volume lane alone instead of every lane.
  if (const Json* raw = member(params, "param"); raw != nullptr && raw->is_string()) {
    auto param = lane_param(params, id);
    if (!param) return std::unexpected(param.error());
    only = *param;
  }
  const auto range = range_param(engine, id, params);
  if (!range) return std::unexpected(range.error());
  // An empty range stands for the whole lane, not for nothing.
  const bool whole = range->empty();
  const std::int64_t start = whole ? std::numeric_limits<std::int64_t>::min() : range->start;
  const std::int64_t end = whole ? std::numeric_limits<std::int64_t>::max() : range->end;

  auto& session = engine.session_mut();
  std::size_t removed = 0;
  for (const auto track : *tracks) {
    const auto index = session.track_index(track);
    if (!index) continue;
    // Goes by index and looks each lane up afresh, so no reference from the read-only side is used
    // once mut() has been called.
    for (std::size_t i = 0; i < session.tracks[*index].automation.size(); ++i) {
      const auto& lane = session.tracks[*index].automation[i];
      if (only && !(lane.param == *only)) continue;
      const bool touched = std::any_of(lane.points.begin(), lane.points.end(), [&](const auto& p) {
        return whole || (start <= p.at && p.at < end);
      });
      if (!touched) continue;  // lanes left alone stay shared with the previous snapshot
      auto& target = session.tracks.mut(*index).automation.mut(i);
      // Emptying the points directly also catches one at the largest position, which a half-open
      // range ending there would miss. The lane itself stays, without points.
      if (whole) {
        removed += target.points.size();
        target.points.clear();
      } else {
        removed += target.clear_range(start, end);
      }
    }
  }
  return Json{{"removed", removed}};
}

CommandResult thin(Engine& engine, const nlohmann::ordered_json& params, bool all) {
  std::vector<davud_model::TrackId> targets;
  if (all) {
    // Here `tracks` in the parameters is not looked at; every track of the session is taken.
    for (const auto& track : engine.session().tracks) targets.push_back(track.id);
  } else {
    auto tracks = tracks_required(engine, "automation.thin", params);
    if (!tracks) return std::unexpected(std::move(tracks.error()));
    targets = std::move(*tracks);
  }
  float tolerance = number_f32(member(params, "tolerance")).value_or(0.1F);
  // clamp would hand NaN straight back, so it is replaced by the default first.
  if (std::isnan(tolerance)) tolerance = 0.1F;
  tolerance = std::clamp(tolerance, 0.0F, 100.0F);

  auto& session = engine.session_mut();
  std::size_t removed = 0;
  for (const auto track : targets) {
    const auto index = session.track_index(track);
    if (!index) continue;
    for (std::size_t i = 0; i < session.tracks[*index].automation.size(); ++i) {
      // Thin a copy first so that lanes with nothing to remove stay shared.
      AutomationLane copy = session.tracks[*index].automation[i];
      const std::size_t gone = copy.thin(tolerance);
      if (gone == 0) continue;
      session.tracks.mut(*index).automation.mut(i) = std::move(copy);
      removed += gone;
    }
  }
  return Json{{"removed", removed}};
}

CommandResult thin_selected(Engine& engine, const nlohmann::ordered_json& params) {
  return thin(engine, params, false);
}

CommandResult thin_all(Engine& engine, const nlohmann::ordered_json& params) { return thin(engine, params, true); }

// Writes the present values as a flat stretch over the range. `all` chooses both the set of lanes
// and the command name used in errors.
CommandResult write_current(Engine& engine, const nlohmann::ordered_json& params, bool all) {
  const std::string_view id = all ? "automation.write_to_all" : "automation.write_to_current";
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  const auto range = range_param(engine, id, params);
  if (!range) return std::unexpected(range.error());

  auto& session = engine.session_mut();
  for (const auto track : *tracks) {
    const auto index = session.track_index(track);
    if (!index) continue;
    auto& owner = session.tracks.mut(*index);
    std::vector<AutoParam> chosen;
    if (all) {
      // These three are written even where the track has no such lane yet. Lanes that exist are
      // added after them, and the search keeps volume, pan and mute from appearing twice. The list
      // is finished before lane_mut is called, which may add to the collection being walked.
      chosen = {AutoParam::volume(), AutoParam::pan(0), AutoParam::mute()};
      for (const auto& lane : owner.automation) {
        if (std::find(chosen.begin(), chosen.end(), lane.param) == chosen.end()) chosen.push_back(lane.param);
      }
    } else {
      // The lane the track is showing. A view that names no automation param falls back to volume.
      chosen = {AutoParam::parse(owner.view).value_or(AutoParam::volume())};
    }
    for (const AutoParam& param : chosen) {
      const float value = current_value(owner.mixer, param);
      write_flat(owner.lane_mut(param), *range, value, value);
    }
  }
  return Json::object();
}

CommandResult write_to_current(Engine& engine, const nlohmann::ordered_json& params) {
  return write_current(engine, params, false);
}

CommandResult write_to_all(Engine& engine, const nlohmann::ordered_json& params) {
  return write_current(engine, params, true);
}

CommandResult copy_to_send(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "automation.copy_to_send";
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  std::uint8_t slot = 0;
  // A null `send` counts as missing and leaves slot 0, while a value that cannot be read is an
  // error.
  if (const Json* raw = member(params, "send"); raw != nullptr && !raw->is_null()) {
    const auto read = slot_of(params, "send");
    if (!read) return std::unexpected(bad(id, "`send` must be 0..9 or a..j"));
    slot = static_cast<std::uint8_t>(*read);
  }

  auto& session = engine.session_mut();
  for (const auto track : *tracks) {
    const auto index = session.track_index(track);
    if (!index) continue;
    auto& owner = session.tracks.mut(*index);
    // A copy of the points, not a reference: lane_mut below may add the send lane to the same
    // collection, which could leave a pointer to the volume lane dangling.
    std::vector<davud_model::automation::AutomationPoint> copied;
    if (const auto* volume = owner.lane(AutoParam::volume())) copied = volume->points;
    auto& send = owner.lane_mut(AutoParam::send_level(slot));
    // Without volume automation the fader alone sets the level, so the send gets a single point at
    // 0 with that level.
    if (copied.empty()) {
      send.set_point(0, owner.mixer.volume_db);
      continue;
    }
    // The send lane is not cleared first; the copied points go in among those it already has, each
    // with its curve.
    for (const auto& point : copied) send.put(point.at, point.value, point.curve);
  }
  return Json::object();
}

CommandResult automation_mode(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "mix.automation_mode";
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  const Json* raw = member(params, "mode");
  // A missing mode, one that is not a string and an unknown name all end as nullopt and share one
  // error, raised before any track is changed.
  const auto mode = raw != nullptr && raw->is_string()
                        ? davud_model::automation::from_id<davud_model::automation::AutomationMode>(
                              raw->get_ref<const std::string&>())
                        : std::nullopt;
  if (!mode) return std::unexpected(bad(id, "unknown mode"));

  auto& session = engine.session_mut();
  for (const auto track : *tracks) {
    const auto index = session.track_index(track);
    if (!index) continue;
    session.tracks.mut(*index).mixer.automation_mode = *mode;
  }
  return Json{{"mode", std::string(davud_model::automation::name(*mode))}};
}

}  // namespace davud_engine::cmd::mix
