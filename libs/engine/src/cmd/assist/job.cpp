/*
 * Runs an Assist action on a private copy of the session and later writes the outcome into the
 * live one. `job` returns the report together with the mixer strips that differ from its starting
 * snapshot, `edited_meanwhile` names the tracks whose strips were changed in the meantime, and
 * `apply` checks such a set of changes and stores it. The changes travel as JSON, so
 * `strip_object` and `StripChange::read` must agree on keys.
 */
#include "davud/engine/cmd/assist/job.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "davud/engine/cmd/assist/actions.h"
#include "davud/engine/cmd/assist/progress.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/json/value_codec.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::assist {

namespace {

using davud_model::mixer::Insert;
using davud_model::mixer::Mixer;
using davud_model::track::TrackKind;
using Slots = std::vector<std::optional<Insert>>;

constexpr std::string_view kApply = "assist.apply";

// JSON has no infinity or NaN, so such a level is written as null.
Json level(float db) { return std::isfinite(db) ? Json(static_cast<double>(db)) : Json(nullptr); }

Json strip_object(const davud_model::track::Track& track) {
  Json out = Json::object();
  out["id"] = track.id.value;
  out["trim_db"] = level(track.mixer.trim_db);
  out["volume_db"] = level(track.mixer.volume_db);
  out["inserts"] = davud_json::to_value(track.mixer.inserts);
  return out;
}

// The pointer refers into the session and holds only as long as its track list is left alone.
const davud_model::track::Track* first_master(const davud_model::session::Session& session) {
  for (const auto& track : session.tracks)
    if (track.kind == TrackKind::Master) return &track;
  return nullptr;
}

Json changes_of(const davud_model::session::Session& start, const davud_model::session::Session& copy) {
  Json tracks = Json::array();
  for (const auto& track : copy.tracks) {
    // Tracks are paired by id. One that exists only in the copy has no counterpart and is not
    // listed here; a master created by the action is reported separately below.
    const auto* before = start.track(track.id);
    if (before != nullptr && !(before->mixer == track.mixer)) tracks.push_back(strip_object(track));
  }
  Json out = Json::object();
  out["tracks"] = std::move(tracks);
  // With no master at the start, the new one's id means nothing to the live session, so it gets
  // its own key and `apply` finds or creates the track itself.
  if (first_master(start) == nullptr) {
    if (const auto* made = first_master(copy)) out["master"] = strip_object(*made);
  }
  return out;
}

std::expected<float, EngineError> level_of(const Json& value, std::string_view key, float low, float high) {
  const Json* found = nullptr;
  if (value.is_object()) {
    const auto it = value.find(key);
    if (it != value.end()) found = &*it;
  }
  if (found == nullptr || !found->is_number() || !std::isfinite(found->get<double>()))
    return std::unexpected(bad(kApply, fmt::format("`{}` must be a number", key)));
  // The inner clamp comes first because converting a double beyond float range is undefined: for
  // the volume, 1e300 becomes 1e30 and then 12.
  return std::clamp(static_cast<float>(std::clamp(found->get<double>(), -1e30, 1e30)), low, high);
}

// Accepts 7 but not -1, 7.5 or "7". Callers rely on this before reading the id as an unsigned
// number, where a negative one would turn into a huge id.
bool whole_id(const Json& value) {
  if (!value.is_object()) return false;
  const auto id = value.find("id");
  return id != value.end() && (id->is_number_unsigned() || (id->is_number_integer() && id->get<std::int64_t>() >= 0));
}

// Replaces the two levels and the whole insert list and assigns nothing else itself; `sanitize`
// runs last so that it sees the new values.
void set_strip(Mixer& mixer, const StripChange& change) {
  mixer.volume_db = change.volume_db;
  mixer.trim_db = change.trim_db;
  mixer.inserts = change.inserts;
  mixer.sanitize();
}

}  // namespace

std::expected<StripChange, EngineError> StripChange::read(const Json& value) {
  // A missing list is decoded as null, leaving it to the codec to accept or refuse it.
  Json inserts = nullptr;
  if (value.is_object()) {
    const auto found = value.find("inserts");
    if (found != value.end()) inserts = *found;
  }
  auto slots = davud_json::from_value<Slots>(inserts);
  if (!slots) return std::unexpected(bad(kApply, "bad inserts: " + slots.error().message));
  auto trim = level_of(value, "trim_db", -24.0F, 24.0F);
  if (!trim) return std::unexpected(std::move(trim.error()));
  auto volume = level_of(value, "volume_db", -144.0F, 12.0F);
  if (!volume) return std::unexpected(std::move(volume.error()));
  return StripChange{std::move(*slots), *trim, *volume};
}

std::expected<JobResult, std::string> job(const std::shared_ptr<const davud_model::session::Session>& session,
                                          std::string_view action, const Json& params, Progress& progress) {
  // `session` must not be null. It stays unmodified as the reference that `changes_of` compares
  // the edited copy with.
  const davud_model::session::Session& start = *session;
  davud_model::session::Session copy = start;
  Report report;
  if (action == "assist.analyze") {
    report = analyze_in(copy, progress);
    if (!report) return std::unexpected(std::move(report.error()));
    // Analysis only measures, so there is no change set at all, which differs from an empty one.
    return JobResult{std::move(*report), std::nullopt};
  }
  if (action == "assist.gain_stage") {
    // The tracks come from the snapshot's defaults; `params` supplies only the target here.
    const auto tracks = default_tracks(start);
    report = gain_stage_in(copy, tracks, params, progress);
  } else if (action == "assist.mix") {
    const auto tracks = default_tracks(start);
    report = smart_mix_in(copy, tracks, progress);
  } else if (action == "assist.master") {
    report = master_in(copy, params, progress);
  } else {
    return std::unexpected(fmt::format("`{}` is not an Assist action", action));
  }
  if (!report) return std::unexpected(std::move(report.error()));
  return JobResult{std::move(*report), changes_of(start, copy)};
}

std::vector<std::string> edited_meanwhile(const davud_model::session::Session& start,
                                          const davud_model::session::Session& now, const Json& changes) {
  std::vector<std::string> out;
  if (!changes.is_object()) return out;
  const auto tracks = changes.find("tracks");
  if (tracks != changes.end() && tracks->is_array()) {
    for (const auto& entry : *tracks) {
      // Entries without a usable id are passed over, whereas `apply` refuses them.
      if (!whole_id(entry)) continue;
      const davud_model::TrackId id{entry["id"].get<std::uint64_t>()};
      const auto* before = start.track(id);
      const auto* after = now.track(id);
      // A deleted track is skipped by apply, so it loses nothing.
      if (before == nullptr || after == nullptr) continue;
      // A strip that differs between the snapshot and now holds edits that applying would
      // overwrite. The current name is reported, in case the track was renamed.
      if (!(before->mixer == after->mixer)) out.push_back(after->name);
    }
  }
  if (changes.contains("master")) {
    // The action had to create a master, but one has since appeared in the session, and `apply`
    // would write over that one.
    if (const auto* made = first_master(now); made != nullptr && first_master(start) == nullptr)
      out.push_back(made->name);
  }
  return out;
}

CommandResult apply(Engine& engine, const Json& params) {
  std::vector<std::pair<davud_model::TrackId, StripChange>> entries;
  std::optional<StripChange> master;
  if (params.is_object()) {
    const auto tracks = params.find("tracks");
    if (tracks != params.end() && tracks->is_array()) {
      // Everything is read and checked before the session is opened for writing, so one bad entry
      // leaves all tracks unchanged.
      for (const auto& entry : *tracks) {
        if (!whole_id(entry)) return std::unexpected(bad(kApply, "each track needs an `id`"));
        auto change = StripChange::read(entry);
        if (!change) return std::unexpected(std::move(change.error()));
        entries.emplace_back(davud_model::TrackId{entry["id"].get<std::uint64_t>()}, std::move(*change));
      }
    }
    const auto found = params.find("master");
    if (found != params.end()) {
      auto change = StripChange::read(*found);
      if (!change) return std::unexpected(std::move(change.error()));
      master = std::move(*change);
    }
  }
  if (entries.empty() && !master) return std::unexpected(bad(kApply, "nothing to apply"));
  std::uint64_t applied = 0;
  auto& session = engine.session_mut();
  for (const auto& [id, change] : entries) {
    const auto index = session.track_index(id);
    // A track deleted since then is skipped and not counted: three entries with one gone, plus a
    // master, give 3 applied. If none is left the answer is 0, still a success.
    if (!index) continue;
    set_strip(session.tracks.mut(*index).mixer, change);
    ++applied;
  }
  if (master) {
    std::optional<std::size_t> index;
    // An existing master is reused, so applying never adds a second one.
    for (std::size_t i = 0; i < session.tracks.size(); ++i) {
      if (session.tracks[i].kind == TrackKind::Master) {
        index = i;
        break;
      }
    }
    if (!index) {
      const auto id =
          session.add_track(TrackKind::Master, davud_model::mixer::ChannelFormat::stereo(), "Master");
      index = session.track_index(id);
    }
    if (index) {
      set_strip(session.tracks.mut(*index).mixer, *master);
      ++applied;
    }
  }
  Json out = Json::object();
  out["applied"] = applied;
  return out;
}

}  // namespace davud_engine::cmd::assist
