// Tempo and meter commands and the tempo conventions they share.

#include "davud/engine/cmd/event/tempo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/event/tick_clips.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::event {

namespace {

using Json = nlohmann::ordered_json;

// "at", else "start", else sample 0.
std::expected<std::int64_t, EngineError> at_or_start(const Engine& engine, std::string_view id, const Json& params) {
  // `position_param` answers in two layers: an error for a value it refuses, and an empty optional
  // when it has none to give. An error in `at` therefore ends the command at once, and `start` is
  // read just when `at` came back empty.
  const auto at = position_param(engine, id, params, "at");
  if (!at) return std::unexpected(at.error());
  if (*at) return **at;
  const auto start = position_param(engine, id, params, "start");
  if (!start) return std::unexpected(start.error());
  return start->value_or(0);
}

// A missing key and an explicit null both come back as null, so callers need a single test. The
// result is a copy, which the loops in `tempo_edit` can walk without touching `params`.
Json tempo_member(const Json& params, std::string_view key) {
  if (!params.is_object()) return Json();
  const auto found = params.find(key);
  return found == params.end() ? Json() : *found;
}

// A number rounded half away from zero and held to 1..64; 4 when not a number.
std::uint32_t meter_part(const Json& params, std::string_view key) {
  const Json value = tempo_member(params, key);
  if (!value.is_number()) return 4;
  const double raw = value.get<double>();
  // NaN passes through round and clamp unchanged, and casting it to an integer is undefined, so it
  // is caught first. Other values end in range: 3.5 gives 4, 0.2 rounds to 0 and is raised to 1,
  // and 200 is held at 64.
  if (std::isnan(raw)) return 4;
  return static_cast<std::uint32_t>(std::clamp(std::round(raw), 1.0, 64.0));
}

}  // namespace

// Reads a tick from any JSON number: integers exactly, fractions rounded. Strings, booleans and
// null give an empty optional, which `tempo_edit` turns into an error.
std::optional<std::int64_t> tick_number(const nlohmann::ordered_json& value) {
  // `is_number_integer()` is also true for unsigned values, so this test has to come first.
  // Otherwise a value above the signed limit would be converted to a negative tick instead of
  // being held at the limit.
  if (value.is_number_unsigned()) {
    const auto raw = value.get<std::uint64_t>();
    return raw > static_cast<std::uint64_t>(davud_time::kInt64Max) ? davud_time::kInt64Max
                                                                   : static_cast<std::int64_t>(raw);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return davud_time::round_to_i64(value.get<double>());
  return std::nullopt;
}

// Missing, non-numeric and infinite values all become NaN, and each caller decides what that
// means: `tempo_scale` takes it as 1.0, while `tempo_edit` refuses it.
double real_number(const nlohmann::ordered_json& value) {
  if (!value.is_number()) return std::numeric_limits<double>::quiet_NaN();
  const double raw = value.get<double>();
  return std::isfinite(raw) ? raw : std::numeric_limits<double>::quiet_NaN();
}

// Converts with the map the session holds at the moment of the call. A position meant in the old
// map has to be converted before the map is edited, since the same sample can fall on another tick
// afterwards.
std::int64_t tick_at(const davud_model::session::Session& session, std::int64_t samples) {
  return davud_time::round_to_i64(session.tempo.samples_to_ticks_f(samples, session.sample_rate.hz));
}

// Walks the events in order and stops at the first later one, so it needs them sorted by tick.
// With 120 at tick 0 and 90 at tick 960, tick 959 gives 120 and tick 960 gives 90. A tick before
// the first event gets that event's tempo.
double tempo_in_force(const davud_time::tempo::TempoMap& map, std::int64_t tick) {
  if (map.tempos.empty()) return davud_time::tempo::kDefaultBpm;
  double bpm = map.tempos.front().bpm;
  for (const auto& event : map.tempos) {
    if (event.tick > tick) break;
    bpm = event.bpm;
  }
  return bpm;
}

bool remove_tempo_at(davud_time::tempo::TempoMap& map, std::int64_t tick) {
  // The event at tick 0 is the opening tempo of the map, so a request to remove it is turned down
  // without an error.
  if (tick <= 0) return false;
  const std::size_t before = map.tempos.size();
  std::erase_if(map.tempos, [tick](const auto& event) { return event.tick == tick; });
  // Each function here that edits `tempos` directly finishes with `reindex()`, before the map is
  // used for conversions again.
  map.reindex();
  return map.tempos.size() != before;
}

// Merges the sorted changes into the sorted events in a single pass. With 120 at 0 and 100 at 960,
// the changes 960:90, 480:110, 960:80 give 120 at 0, 110 at 480 and 80 at 960.
std::expected<void, davud_time::TimeError> set_tempos(davud_time::tempo::TempoMap& map,
                                                      std::vector<std::pair<std::int64_t, double>> changes) {
  // All changes are checked before the map is touched, so a refused tempo leaves it as it was.
  // Negative ticks are moved to 0 in the same pass, ahead of the sort that depends on them.
  for (auto& [tick, bpm] : changes) {
    if (auto valid = davud_time::tempo::valid_bpm(bpm); !valid) return std::unexpected(valid.error());
    tick = std::max<std::int64_t>(tick, 0);
  }
  // Stable, so among changes at one tick the last one written is the last here.
  std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<davud_time::tempo::TempoEvent> merged;
  merged.reserve(map.tempos.size() + changes.size());
  auto old = map.tempos.begin();
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto [tick, bpm] = changes[i];
    // Within a run of changes at one tick, all but the last are skipped.
    if (i + 1 < changes.size() && changes[i + 1].first == tick) continue;
    while (old != map.tempos.end() && old->tick < tick) merged.push_back(*old++);
    // Stepping over the old event at this tick is what makes the change replace it instead of
    // adding a second one.
    if (old != map.tempos.end() && old->tick == tick) ++old;
    merged.push_back({tick, bpm});
  }
  // Events after the last change are kept. With no changes at all, this copies the whole old list.
  merged.insert(merged.end(), old, map.tempos.end());
  map.tempos = std::move(merged);
  map.reindex();
  return {};
}

// Returns the number of distinct ticks that lost an event, not the number of events erased. Ticks
// of 0 or below are dropped from the request, so the opening tempo stays.
std::size_t remove_tempos_at(davud_time::tempo::TempoMap& map, const std::vector<std::int64_t>& ticks) {
  std::vector<std::int64_t> wanted;
  for (const std::int64_t tick : ticks) {
    if (tick > 0) wanted.push_back(tick);
  }
  // `binary_search` below needs this order.
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  std::size_t removed = 0;
  // 0 can stand for "nothing removed yet" because `wanted` holds just ticks above 0. Events at one
  // tick lie side by side in the sorted map, so comparing with the previous removal is enough to
  // count each tick once.
  std::int64_t last_removed = 0;
  std::erase_if(map.tempos, [&](const auto& event) {
    if (!std::binary_search(wanted.begin(), wanted.end(), event.tick)) return false;
    if (event.tick != last_removed) ++removed;
    last_removed = event.tick;
    return true;
  });
  map.reindex();
  return removed;
}

EngineError tempo_error(std::string_view id, const davud_time::TimeError& error) { return bad(id, error.message()); }

// Has to be taken before the edit, as it records the tempo in force at the end of the range. With
// 120 throughout, writing 90 at tick 960 would also slow everything after an end at 1920;
// `restore` then writes 120 there.
EndKeeping EndKeeping::note(const davud_time::tempo::TempoMap& map, std::int64_t end) {
  const bool had = std::ranges::any_of(map.tempos, [end](const auto& event) { return event.tick == end; });
  return EndKeeping{end, had, tempo_in_force(map, end)};
}

std::expected<void, davud_time::TimeError> EndKeeping::restore(davud_time::tempo::TempoMap& map) const {
  // An event already at the end keeps the tempo from there on by itself, because the range edits
  // change nothing at the end tick.
  if (had_event) return {};
  return map.set_tempo(end, bpm);
}

CommandResult tempo(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.tempo";
  const double bpm = real_number(tempo_member(params, "bpm"));
  const auto position = at_or_start(engine, kId, params);
  if (!position) return std::unexpected(position.error());
  auto& session = engine.session_mut();
  // A copy, not a reference: `keep_clips_on_ticks` needs the old map to find the tick each clip
  // was on.
  const auto before = session.tempo;
  const std::int64_t tick = tick_at(session, *position);
  if (auto written = session.tempo.set_tempo(tick, bpm); !written) return std::unexpected(tempo_error(kId, written.error()));
  // Clip positions are stored in samples, so after a tempo change clips on tick-based tracks would
  // sit on other beats unless they are moved here.
  keep_clips_on_ticks(session, before);
  return Json{{"bpm", bpm}, {"tick", tick}};
}

CommandResult tempo_remove(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.tempo_remove";
  const auto at = position_param(engine, kId, params, "at");
  if (!at) return std::unexpected(at.error());
  auto& session = engine.session_mut();
  const auto before = session.tempo;
  // Without `at` the position is 0, which `remove_tempo_at` leaves alone, so the answer is
  // `removed: false`. Otherwise the position must round to exactly the tick of an event.
  const bool removed = remove_tempo_at(session.tempo, tick_at(session, at->value_or(0)));
  keep_clips_on_ticks(session, before);
  return nlohmann::ordered_json{{"removed", removed}};
}

// Reads and checks the whole request before it asks for the mutable session, so a malformed entry
// changes nothing. Removals are applied before the new tempos, so a tick named in both ends up
// with the new one.
CommandResult tempo_edit(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.tempo_edit";
  const auto& map_before = engine.session().tempo;

  std::vector<std::int64_t> removals;
  if (const Json clear = tempo_member(params, "clear"); !clear.is_null()) {
    if (!clear.is_array() || clear.size() != 2) return std::unexpected(bad(kId, "`clear` is [from_tick, to_tick]"));
    const auto from = tick_number(clear[0]);
    const auto to = tick_number(clear[1]);
    if (!from || !to) return std::unexpected(bad(kId, "`clear` takes ticks"));
    // Both ends are included: [480, 960] takes the events at 480 and at 960. An event at tick 0
    // may be collected too, but `remove_tempos_at` passes over it.
    for (const auto& event : map_before.tempos) {
      if (*from <= event.tick && event.tick <= *to) removals.push_back(event.tick);
    }
  }
  if (const Json remove = tempo_member(params, "remove"); remove.is_array()) {
    for (const Json& element : remove) {
      const auto tick = tick_number(element);
      if (!tick) return std::unexpected(bad(kId, "`remove` takes ticks"));
      removals.push_back(*tick);
    }
  }
  std::vector<std::pair<std::int64_t, double>> pairs;
  if (const Json set = tempo_member(params, "set"); set.is_array()) {
    for (const Json& element : set) {
      if (!element.is_array() || element.size() != 2) return std::unexpected(bad(kId, "`set` is a list of [tick, bpm]"));
      const auto tick = tick_number(element[0]);
      if (!tick) return std::unexpected(bad(kId, "`set` takes [tick, bpm]"));
      // Anything that is not a finite number arrives as NaN and fails the range test below.
      const double bpm = real_number(element[1]);
      // 999 rather than the map's 1000: the editing windows offer no more.
      // Past 2^40 ticks is beyond what a project file keeps.
      if (!(std::isfinite(bpm) && bpm >= 5.0 && bpm <= 999.0) || *tick < 0 ||
          *tick > davud_time::tempo::kMaxEventTick) {
        return std::unexpected(bad(kId, davud_time::format_bpm(bpm) + " BPM at tick " + std::to_string(*tick) +
                                            " is not a change that can be written"));
      }
      pairs.emplace_back(*tick, bpm);
    }
  }
  // Counts the pairs as given, repeated ticks included.
  if (pairs.size() > kMaxTempoEditPairs) return std::unexpected(bad(kId, "too many changes at once"));

  auto& session = engine.session_mut();
  const auto before = session.tempo;
  auto& map = session.tempo;
  const std::size_t removed = remove_tempos_at(map, removals);
  // Taken before `pairs` is moved away. It counts requested pairs, so two pairs at one tick report
  // 2 although one event is written.
  const std::size_t written = pairs.size();
  if (auto set = set_tempos(map, std::move(pairs)); !set) return std::unexpected(tempo_error(kId, set.error()));
  keep_clips_on_ticks(session, before);
  return Json{{"changes", map.tempos.size()}, {"removed", removed}, {"set", written}};
}

CommandResult meter(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.meter";
  // A missing part counts as 4, so a call without parameters asks for 4/4 at the start.
  // `set_meter` can still refuse a pair that is within 1..64, and its error is passed on.
  const std::uint32_t numerator = meter_part(params, "numerator");
  const std::uint32_t denominator = meter_part(params, "denominator");
  const auto at = position_param(engine, kId, params, "at");
  if (!at) return std::unexpected(at.error());
  auto& session = engine.session_mut();
  const std::int64_t tick = tick_at(session, at->value_or(0));
  if (auto set = session.tempo.set_meter(tick, numerator, denominator); !set) {
    return std::unexpected(tempo_error(kId, set.error()));
  }
  return Json{{"meter", std::to_string(numerator) + "/" + std::to_string(denominator)}};
}

CommandResult tempo_scale(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.tempo_scale";
  double factor = real_number(tempo_member(params, "factor"));
  // Without a usable factor the tempos are scaled by 1.
  if (std::isnan(factor)) factor = 1.0;
  auto& session = engine.session_mut();
  const auto before = session.tempo;
  if (auto scaled = session.tempo.scale_tempos(factor); !scaled) return std::unexpected(tempo_error(kId, scaled.error()));
  keep_clips_on_ticks(session, before);
  return Json::object();
}

CommandResult tempo_constant(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.tempo_constant";
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  const double bpm = real_number(tempo_member(params, "bpm"));
  // Both ends are converted before the write, because the new tempo at `start` would change which
  // tick the end sample falls on.
  const std::int64_t start = tick_at(engine.session(), range->start);
  const std::int64_t end = tick_at(engine.session(), range->end);

  auto& session = engine.session_mut();
  const auto before = session.tempo;
  auto& map = session.tempo;
  // Also reached by a range too short to cover a tick. At 120 BPM and 48000 Hz a tick is 25
  // samples, so samples 0 to 10 both round to tick 0. One event is then written, and its tempo
  // holds up to the next event.
  if (start >= end) {
    if (auto written = map.set_tempo(start, bpm); !written) return std::unexpected(tempo_error(kId, written.error()));
    keep_clips_on_ticks(session, before);
    return Json{{"bpm", bpm}, {"tick", start}};
  }
  // Noted before `set_tempo`, or the tempo in force at the end could already be the new one. With
  // 120 at 0 and 100 at 960, setting 90 over 480..1920 writes 90 at 480, removes 960 and puts 100
  // back at 1920.
  const EndKeeping keep = EndKeeping::note(map, end);
  if (auto written = map.set_tempo(start, bpm); !written) return std::unexpected(tempo_error(kId, written.error()));
  // Gathered in a list of its own, since `remove_tempos_at` erases from the vector being walked
  // here.
  std::vector<std::int64_t> inner;
  for (const auto& event : map.tempos) {
    if (start < event.tick && event.tick < end) inner.push_back(event.tick);
  }
  remove_tempos_at(map, inner);
  if (auto kept = keep.restore(map); !kept) return std::unexpected(tempo_error(kId, kept.error()));
  keep_clips_on_ticks(session, before);
  return Json{{"bpm", bpm}, {"end_tick", end}, {"tick", start}};
}

nlohmann::ordered_json time_state(const davud_model::session::Session& session) {
  using Json = nlohmann::ordered_json;
  Json tempos = Json::array();
  for (const auto& event : session.tempo.tempos) tempos.push_back(Json{{"bpm", event.bpm}, {"tick", event.tick}});
  Json meters = Json::array();
  for (const auto& event : session.tempo.meters) {
    meters.push_back(Json{{"denominator", event.denominator}, {"numerator", event.numerator}, {"tick", event.tick}});
  }
  // A stored value that is missing or not finite is reported as 0, as JSON has no way to write NaN
  // or infinity.
  double song_start = 0.0;
  if (const auto found = session.edit.values.find("song.start");
      found != session.edit.values.end() && std::isfinite(found->second)) {
    song_start = found->second;
  }
  // `ordered_json` keeps the order of insertion, so the keys come out in the alphabetical order
  // written here.
  return Json{{"meters", std::move(meters)},
              {"sample_rate", session.sample_rate.hz},
              {"selection", Json{{"end", session.edit.selection.end}, {"start", session.edit.selection.start}}},
              {"song_start", song_start},
              {"tempos", std::move(tempos)}};
}

CommandResult time_state_command(Engine& engine, const nlohmann::ordered_json&) {
  return time_state(engine.session());
}

}  // namespace davud_engine::cmd::event
