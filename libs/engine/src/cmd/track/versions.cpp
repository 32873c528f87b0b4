// Track versions.

#include "davud/engine/cmd/track/versions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/edit/clipsets.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/fades.h"
#include "davud/engine/edit/range.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::track {

namespace {

using davud_model::TrackId;
using davud_model::session::Session;
using davud_model::track::Clipset;
using davud_model::track::Track;
using Json = nlohmann::ordered_json;

// Creates, selects, prunes and merges the alternative versions of a track's content, called
// clipsets. Each track holds a list of them and an index to the active one, so commands that add
// or remove versions must move that index along with the list. Promotion goes further and copies a
// time range from another version into the active one through the shared range and fade functions,
// which take a track but no version, so it switches the active index for a moment. Commands look
// tracks up by id and dereference the result, relying on the parameter helpers to return existing
// tracks.
Track& version_track_mut(Session& session, TrackId id) { return session.tracks.mut(*session.track_index(id)); }

// Accepts whole numbers from 0 up. A missing key, a negative number or a float such as 1.0 gives
// no value, which callers treat as not given.
std::optional<std::uint64_t> index_of(const Json& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const auto it = params.find(key);
  if (it == params.end() || !it->is_number_integer()) return std::nullopt;
  // Unsigned values are read as such first, since those above the signed 64-bit maximum would not
  // survive the signed read below.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  const auto value = it->get<std::int64_t>();
  return value < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(value));
}

// Casting a NaN or a double outside the 64-bit range to an integer is undefined in C++, so those
// cases are settled before the cast. The limit is 2 to the 63rd, the first double too large to
// fit.
std::int64_t round_saturating(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= 9.2233720368547758e18) return INT64_MAX;
  if (rounded <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<std::int64_t>(rounded);
}

}  // namespace

// Adds one version to each target and makes it active. A new version starts empty, while a
// duplicate starts with the clips of the active version, or empty if the active index is out of
// range.
CommandResult new_clipset(Engine& engine, const nlohmann::ordered_json& params, bool duplicate) {
  const std::string_view id = duplicate ? "track.clipset_duplicate" : "track.clipset_new";
  const auto targets = tracks_required(engine, id, params);
  if (!targets) return std::unexpected(targets.error());
  const auto name = str_param(params, "name");
  Session& session = engine.session_mut();
  Json ids = Json::array();
  for (const TrackId target : *targets) {
    const Track& current = *session.track(target);
    Clipset version;
    // Without a name, the number passed on is the count after adding, so a track with 2 versions
    // asks for number 3.
    version.name = name.value_or(edit_more::clipset_name(current.name, current.clipsets.size() + 1));
    davud_model::session::truncate_chars(version.name, davud_model::session::kMaxNameChars);
    if (duplicate && current.active_clipset < current.clipsets.size()) {
      version.clips = current.clipsets[current.active_clipset].clips;
      // The source version stays on the track, so the copied clips need their own ids.
      for (std::size_t c = 0; c < version.clips.size(); ++c) version.clips.mut(c).id = session.new_clip_id();
    }
    Track& t = version_track_mut(session, target);
    t.clipsets.push_back(std::move(version));
    // Set after the push, so the index points at the version just added.
    t.active_clipset = t.clipsets.size() - 1;
    ids.push_back(target.value);
  }
  return Json{{"tracks", std::move(ids)}};
}

CommandResult clipset_new(Engine& engine, const nlohmann::ordered_json& params) {
  return new_clipset(engine, params, false);
}

CommandResult clipset_duplicate(Engine& engine, const nlohmann::ordered_json& params) {
  return new_clipset(engine, params, true);
}

CommandResult select_clipset(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.clipset_select";
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  const auto index = index_of(params, "index");
  const auto name = str_param(params, "name");
  if (!index && !name) return std::unexpected(bad(kId, "no such version"));
  Session& session = engine.session_mut();
  for (const TrackId target : *targets) {
    const Track& current = *session.track(target);
    std::optional<std::size_t> chosen;
    // When both are given, the index decides and the name is ignored. A name picks the first
    // version that matches it.
    if (index) {
      if (*index < current.clipsets.size()) chosen = static_cast<std::size_t>(*index);
    } else {
      const auto found = std::find_if(current.clipsets.begin(), current.clipsets.end(),
                                      [&](const Clipset& v) { return v.name == *name; });
      if (found != current.clipsets.end()) chosen = static_cast<std::size_t>(found - current.clipsets.begin());
    }
    if (!chosen) return std::unexpected(bad(kId, "no such version"));
    version_track_mut(session, target).active_clipset = *chosen;
  }
  return Json::object();
}

CommandResult delete_unused_clipsets(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.clipset_delete_unused", params);
  if (!targets) return std::unexpected(targets.error());
  Session& session = engine.session_mut();
  std::size_t deleted = 0;
  for (const TrackId target : *targets) {
    const Track& current = *session.track(target);
    // Without a valid active version there is none to keep, so the track is left as it is.
    if (current.active_clipset >= current.clipsets.size()) continue;
    // With 4 versions this adds 3, and with a single version it adds 0.
    deleted += current.clipsets.size() - 1;
    if (current.clipsets.size() == 1 && current.active_clipset == 0) continue;
    Track& t = version_track_mut(session, target);
    // Moved out before the clear, which would otherwise destroy it, then put back as the sole
    // entry at index 0.
    Clipset kept = std::move(t.clipsets[t.active_clipset]);
    t.clipsets.clear();
    t.clipsets.push_back(std::move(kept));
    t.active_clipset = 0;
  }
  return Json{{"deleted", deleted}};
}

// Works on a `tracks` list or on a single `track`. A single track that cannot be promoted is an
// error, while in list mode such tracks are skipped and the reply holds the clips pasted on the
// others.
CommandResult promote_clipset(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.clipset_promote";
  std::vector<TrackId> targets;
  bool list_mode = false;
  // The key is tested first because reading a missing key from a const JSON object is undefined in
  // this library.
  if (params.is_object() && params.contains("tracks") && params["tracks"].is_array()) {
    for (const auto& element : params["tracks"]) {
      if (element.is_number_unsigned()) targets.push_back(TrackId{element.get<std::uint64_t>()});
      else if (element.is_number_integer() && element.get<std::int64_t>() >= 0) {
        targets.push_back(TrackId{static_cast<std::uint64_t>(element.get<std::int64_t>())});
      }
    }
    // Entries that are not whole numbers from 0 up were passed over. If none is left, the command
    // falls back to `track`.
    list_mode = !targets.empty();
  }
  if (!list_mode) {
    const auto one = track_param(engine, kId, params, "track");
    if (!one) return std::unexpected(one.error());
    if (!*one) return std::unexpected(bad(kId, "`track` required"));
    targets = {**one};
  }
  const auto source = index_of(params, "clipset");
  if (!source) return std::unexpected(bad(kId, "`clipset` index required"));
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  const std::int64_t start = range->start;
  const std::int64_t end = range->end;
  if (!(start < end)) return std::unexpected(bad(kId, "give `start` and `end`"));
  const double fade_ms = f64_or(params, "crossfade_ms", 0.0);
  Session& session = engine.session_mut();
  if (!list_mode) {
    const Track& only = *session.track(targets[0]);
    if (*source >= only.clipsets.size()) return std::unexpected(bad(kId, "no such version"));
    if (*source == only.active_clipset) return std::unexpected(bad(kId, "that version is already active"));
  }
  const double clamped_ms = std::clamp(fade_ms, 0.0, kMaxPromoteCrossfadeMs);
  // Half the crossfade in samples, hence 2000 rather than 1000: 10 ms at 48000 Hz gives 240. The
  // cap of a quarter of the range keeps the fades at its two ends apart. For a range of 400
  // samples half is at most 100, so one fade ends at start + 100 and the other begins at end -
  // 100.
  const std::int64_t half = std::min(round_saturating(static_cast<double>(session.sample_rate.hz) * clamped_ms / 2000.0),
                                     (end - start) / 4);
  Json clips = Json::array();
  for (const TrackId target : targets) {
    const Track* current = session.track(target);
    if (current == nullptr || *source >= current->clipsets.size() || *source == current->active_clipset) continue;
    // Saved by value, since `current` may be stale once the track is changed.
    const std::uint64_t active = current->active_clipset;
    // Made active so that copy_range reads from the source version. The old index must be back
    // before the paste, or the clips would land in the version they came from.
    version_track_mut(session, target).active_clipset = *source;
    const auto copies = ::davud_engine::edit::copy_range(session, target, start, end);
    version_track_mut(session, target).active_clipset = active;
    const auto pasted = ::davud_engine::edit::paste(session, target, start, copies, end - start, false);
    // A failed paste skips this track and adds nothing to the reply. The active index is already
    // restored by then.
    if (!pasted) continue;
    if (half > 0 && !pasted->empty()) {
      const auto shape = davud_model::clip::FadeShape::EqualPower;
      ::davud_engine::edit::create_fades(session, target, start - half, start + half, shape);
      ::davud_engine::edit::create_fades(session, target, end - half, end + half, shape);
    }
    for (const auto id : *pasted) clips.push_back(id.value);
  }
  return Json{{"clips", std::move(clips)}};
}

}  // namespace davud_engine::cmd::track
