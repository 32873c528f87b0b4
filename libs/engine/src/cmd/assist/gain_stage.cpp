/*
 * Sets the input trim of tracks so that each one measures close to a target loudness. `stage`
 * measures one track at a time and changes its trim, `gain_stage_in` adds parameter reading and
 * the report, and `gain_stage` runs that on the live session and posts a message. Because trims
 * are written as the loop goes, a cancelled run leaves the earlier ones changed in the session it
 * was given.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "davud/engine/cmd/assist/actions.h"
#include "davud/engine/cmd/assist/progress.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::assist {

namespace {

// Only these three kinds are trimmed; aux and master tracks are passed over even when the caller
// lists them.
bool stageable(const davud_model::track::Track& track) {
  using davud_model::track::TrackKind;
  return (track.kind == TrackKind::Audio || track.kind == TrackKind::Midi || track.kind == TrackKind::Instrument) &&
         !track.inactive;
}

// A finite JSON number under `key`, else none.
std::optional<double> finite_number(const Json& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const auto found = params.find(key);
  if (found == params.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::expected<std::vector<Json>, std::string> stage(davud_model::session::Session& session,
                                                    std::span<const davud_model::TrackId> tracks, float target,
                                                    Progress& progress) {
  std::vector<Json> entries;
  for (const auto id : tracks) {
    const auto index = session.track_index(id);
    if (!index) continue;
    const auto& track = session.tracks[*index];
    if (!stageable(track)) continue;
    const auto span = clip_span(track);
    if (!span) continue;
    const Span w = window(session, *span, kTrackWindowSeconds);
    // Copied because it is still needed after `mut`, while `track` is a reference into the list
    // being changed.
    const std::string name = track.name;
    if (!progress.start(name)) return std::unexpected(std::string(kCancelled));
    const Measurement m = measure(session, id, true, w.start, w.end);
    progress.advance();
    // Silence has no useful loudness: reaching the target from it would ask for an enormous boost,
    // so the trim is left alone and the track is not reported.
    if (!std::isfinite(m.lufs) || m.lufs <= kSilentLufs) continue;
    float change = target - m.lufs;
    // The peak has priority over the target. At target -20, a track at -26 LUFS needs +6; with its
    // peak at -3 that would reach +3, and if this is over `kStagePeakLimit` the change shrinks
    // until the peak lands on the limit.
    if (m.true_peak_db + change > kStagePeakLimit) change = kStagePeakLimit - m.true_peak_db;
    auto& strip = session.tracks.mut(*index).mixer;
    // The change adds to the trim already set: 2 plus 6 gives 8, while 20 plus 6 stops at 24.
    strip.trim_db = std::clamp(strip.trim_db + change, -24.0F, 24.0F);
    Json entry = Json::object();
    entry["measured_lufs"] = round1(m.lufs);
    entry["track"] = name;
    entry["trim_db"] = round1(strip.trim_db);
    entries.push_back(std::move(entry));
  }
  return entries;
}

Report gain_stage_in(davud_model::session::Session& session, std::span<const davud_model::TrackId> tracks,
                     const Json& params, Progress& progress) {
  float target = kDefaultStageLufs;
  // A missing or unusable value keeps the default, and one out of range is pulled in: -5 becomes
  // -10.
  if (const auto asked = finite_number(params, "target_lufs"))
    target = static_cast<float>(std::clamp(*asked, -30.0, -10.0));
  progress.begin(tracks.size());
  auto entries = stage(session, tracks, target, progress);
  if (!entries) return std::unexpected(std::move(entries.error()));
  progress.finish();
  // Each changed track has an entry, so an empty list also means no trim was touched.
  if (entries->empty()) return std::unexpected(std::string("no track has audio to measure"));
  Json report = Json::object();
  report["target_lufs"] = static_cast<double>(target);
  report["tracks"] = Json(std::move(*entries));
  return report;
}

std::expected<std::vector<davud_model::TrackId>, EngineError> working_set(const Engine& engine,
                                                                          std::string_view id,
                                                                          const Json& params) {
  // Either key makes the choice explicit, and its errors are returned as they are.
  if (params.is_object() && (params.contains("tracks") || params.contains("track")))
    return tracks_param(engine, id, params);
  return default_tracks(engine.session());
}

CommandResult gain_stage(Engine& engine, const Json& params) {
  auto tracks = working_set(engine, "assist.gain_stage", params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  Progress progress;
  auto report = gain_stage_in(engine.session_mut(), *tracks, params, progress);
  // The inner functions report plain text; the command id is attached here.
  if (!report) return std::unexpected(bad("assist.gain_stage", std::move(report.error())));
  engine.message(fmt::format("DAVUD Assist: {} tracks gain-staged to {} LUFS", (*report)["tracks"].size(),
                             (*report)["target_lufs"].dump()));
  return std::move(*report);
}

}  // namespace davud_engine::cmd::assist
