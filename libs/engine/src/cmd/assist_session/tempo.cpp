/*
 * Finds the beat of one audio clip, makes it the tempo at tick 0, and slides clips so that their
 * sound falls on the new beat grid. match_tempo reads the clip and runs the beat finder before it
 * touches the session, so a clip without a usable pulse changes nothing. Only then does it set the
 * tempo, move clips by what beat_shift returns, and make sure a click track exists.
 */
#include "davud/engine/cmd/assist_session/tempo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "davud/engine/cmd/assist_session/clip_audio.h"
#include "davud/engine/cmd/assist_session/pulse.h"
#include "davud/engine/cmd/event/tick_clips.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/move.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::assist_session {

namespace {

constexpr std::string_view kTempoId = "assist.tempo";
constexpr std::string_view kSelectTempo = "select the audio to find the tempo of";
constexpr std::string_view kNoTempoSound = "that clip has no sound to read";
constexpr std::string_view kNoBeat = "no steady beat was found: it needs at least eight seconds of music with a pulse";
// Written to a track's comments to mark it as the click track; match_tempo looks for this exact
// text, not for the track's name.
constexpr std::string_view kClickComment = "click";
// The beat finder reads at most 240 s; a little more keeps its frame count
// what the whole clip would give.
constexpr double kReadSeconds = 241.0;

std::int64_t round_to_int(double x) { return static_cast<std::int64_t>(std::llround(x)); }

}  // namespace

// Returns the samples to add to clip_start so that the beat lying `phase` seconds into the clip
// lands on the nearest whole beat from zero. At 48000 Hz and 120 bpm a beat is 24000 samples: a
// clip at 30000 with phase 0.25 has its beat at 42000, nearest 48000, so the shift is 6000.
std::int64_t beat_shift(std::int64_t clip_start, double phase, double bpm, std::uint32_t rate) {
  const double p = static_cast<double>(rate) * 60.0 / bpm;
  const double q = static_cast<double>(clip_start) + phase * rate;
  std::int64_t shift = round_to_int(std::round(q / p) * p - q);
  // Moves one beat later when the nearest beat would put the clip before zero: start 0 with phase
  // 0.1 gives -4800, which becomes 19200.
  if (clip_start + shift < 0) shift += round_to_int(p);
  return shift;
}

CommandResult match_tempo(Engine& engine, const nlohmann::ordered_json& params) {
  const auto& current = engine.session();
  const auto chosen = choose_clip(current, clip_param(params), true);
  if (!chosen) return std::unexpected(bad(kTempoId, std::string(kSelectTempo)));
  const auto* sound = sound_of(current, *chosen->clip);
  if (sound == nullptr) return std::unexpected(bad(kTempoId, std::string(kNoTempoSound)));
  // Id and start are copied here, and nothing below the read goes back through `chosen`, since the
  // session is edited from then on.
  const davud_model::ClipId clip_id = chosen->clip->id;
  const std::int64_t clip_start = chosen->clip->start;
  const double source_rate = std::max<double>(sound->sample_rate(), 1.0);
  const auto offset = davud_model::clip::source_offset(chosen->clip->content);
  const auto read = std::min(std::max<std::int64_t>(chosen->clip->length, 0),
                             static_cast<std::int64_t>(std::ceil(kReadSeconds * source_rate)));
  const auto mono = mono_mix(*sound, offset > 0 ? offset : 0, read);
  const auto pulse = pulse_of(mono, source_rate);
  if (!pulse) return std::unexpected(bad(kTempoId, std::string(kNoBeat)));
  const bool all = params.is_object() && params.contains("all") && params["all"].is_boolean() &&
                   params["all"].get<bool>();

  auto& session = engine.session_mut();
  const auto before = session.tempo;
  if (auto set = session.tempo.set_tempo(0, pulse->bpm); !set) return std::unexpected(bad(kTempoId, set.error().message()));
  event::keep_clips_on_ticks(session, before);
  const std::uint32_t rate = session.sample_rate.hz;
  std::int64_t shift = beat_shift(clip_start, pulse->phase, pulse->bpm, rate);
  const std::int64_t beat = round_to_int(static_cast<double>(rate) * 60.0 / pulse->bpm);
  std::vector<davud_model::ClipId> moving;
  if (all) {
    // The shift fits the chosen clip, but an earlier clip may then start below zero. Adding whole
    // beats cures that and keeps the beat aligned; the `beat > 0` test keeps the loop from running
    // forever.
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (const auto& track : session.tracks)
      for (const auto& clip : track.clips()) {
        moving.push_back(clip.id);
        earliest = std::min(earliest, clip.start);
      }
    if (!moving.empty() && beat > 0)
      while (earliest + shift < 0) shift += beat;
  } else {
    moving.push_back(clip_id);
  }
  std::size_t moved = 0;
  if (shift != 0) moved = davud_engine::edit::move_clips_with(session, moving, shift, {}, false);
  if (!session.edit.grid.is<davud_time::grid::Note>())
    session.edit.grid = davud_time::grid::Note{davud_time::grid::NoteValue::Quarter, false, false};
  // Reusing the first marked track keeps a repeated call from adding another one.
  std::optional<davud_model::TrackId> click;
  for (const auto& track : session.tracks)
    if (track.comments == kClickComment) {
      click = track.id;
      break;
    }
  if (!click) {
    click = session.try_add_track(davud_model::track::TrackKind::Aux, davud_model::mixer::ChannelFormat::mono(), "Click");
    if (!click) return std::unexpected(bad(kTempoId, "no ids are left for a click track"));
    session.tracks.mut(*session.track_index(*click)).comments = std::string(kClickComment);
  }
  session.edit.click = true;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["bpm"] = pulse->bpm;
  out["click_track"] = click->value;
  out["clip"] = clip_id.value;
  out["clips_moved"] = shift == 0 ? 0 : moved;
  out["moved"] = shift;
  return out;
}

}  // namespace davud_engine::cmd::assist_session
