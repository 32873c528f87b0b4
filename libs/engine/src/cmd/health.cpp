/*
 * Checks whether the project's audio can play and reports what stands in the way, without changing
 * the session. The report walks the clips of every clipset on each track, inactive ones included,
 * and hands the audio clips to a chain of checks. Those compare the clip with its source metadata
 * and with the audio loaded in the pool, and append an issue for each problem. The project counts
 * as healthy when the list of issues ends up empty.
 */
#include "davud/engine/cmd/health.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::health {

namespace {

using Json = nlohmann::ordered_json;

// Both views point at string literals, which live as long as the program.
struct Issue {
  std::string_view code;
  std::string_view message;
};

constexpr Issue kInvalidSampleRate{
    "invalid_sample_rate",
    "The project sample rate is zero. Make a new project with a valid rate (File \u203a New Project) before playback."};
constexpr Issue kMissingSource{"missing_source", "Source metadata is missing. Reimport the audio and replace this clip."};
constexpr Issue kUnavailableAudio{
    "unavailable_audio",
    "Audio is not loaded; this clip will be silent. Restore the media and reopen the project, or reimport it."};
constexpr Issue kSampleRateMismatch{
    "sample_rate_mismatch", "Loaded audio differs from the project sample rate. Reimport it to convert to the project rate."};
constexpr Issue kEmptyAudio{"empty_audio", "Loaded audio has no playable frames. Reimport a valid audio file."};
constexpr Issue kUnevenChannels{
    "uneven_channels",
    "Loaded audio channels have different lengths. Reimport a valid audio file; bounds below use the shortest channel."};
constexpr Issue kInvalidClip{"invalid_clip", "Clip length or stretch is invalid. Replace this clip."};
constexpr Issue kSourceBounds{
    "source_bounds", "Clip extends outside the loaded audio; part will be silent. Trim the clip or replace its source."};

// Rejects NaN and infinity as well as zero and negatives, so a stretch that passes can be divided
// by.
bool usable_stretch(double stretch) { return std::isfinite(stretch) && stretch > 0.0; }

// Runs the checks of one audio clip in order, adding each issue it raises.
void check_clip(Json& issues, const ClipPlace& place, const davud_model::session::Session& session,
                const davud_model::clip::AudioContent& audio) {
  const auto add = [&](const Issue& issue) { check_audio_clip(issues, place, issue.code, issue.message); };
  const auto& clip = *place.clip;
  // Missing metadata does not end the checks: the pool is asked by source id on its own, so the
  // audio may still be loaded and can be checked.
  if (place.source == nullptr) add(kMissingSource);
  const auto loaded = session.pool.get(audio.source);
  if (!loaded) {
    add(kUnavailableAudio);
    // The checks below all read the loaded audio, so there is nothing more to say about this clip.
    return;
  }
  if (loaded->sample_rate() != session.sample_rate.hz) add(kSampleRateMismatch);
  const std::size_t frames = loaded->frames();
  if (loaded->channel_count() == 0 || frames == 0) {
    add(kEmptyAudio);
    return;
  }
  for (std::size_t c = 0; c < loaded->channel_count(); ++c) {
    // One differing channel is enough. The loop stops there so that a clip gets this issue at most
    // once.
    if (loaded->view(c).size() != frames) {
      add(kUnevenChannels);
      break;
    }
  }
  if (!usable_stretch(clip.stretch) || clip.length < 1) add(kInvalidClip);
  // Returns at once, so that the end check below cannot add the same issue a second time.
  if (audio.offset < 0) {
    add(kSourceBounds);
    return;
  }
  // An invalid stretch has already been reported. The bounds are still checked, as if the clip
  // were not stretched, and the division stays defined.
  const double ratio = usable_stretch(clip.stretch) ? clip.stretch : 1.0;
  // Works out the source position of the clip's last sample. With offset 1000, length 48000 and
  // stretch 2, n is 47999 and the position is 1000 + 23999.5 = 24999.5, which fits audio of 25000
  // frames but not of 24999.
  const std::int64_t n = std::max<std::int64_t>(davud_time::sat_sub(clip.length, 1), 0);
  const double last = static_cast<double>(audio.offset) + static_cast<double>(n) / ratio;
  // A position equal to the frame count is already outside, since frames are counted from 0.
  if (!(last < static_cast<double>(frames))) add(kSourceBounds);
}

}  // namespace

void check_audio_clip(Json& issues, const ClipPlace& place, std::string_view code, std::string_view message) {
  const auto source_id = place.clip->audio_source().value_or(davud_model::SourceId{});
  Json issue = Json::object();
  issue["active"] = place.active;
  issue["clip"] = place.clip->name;
  issue["clip_id"] = place.clip->id.value;
  issue["clipset"] = place.clipset->name;
  issue["code"] = code;
  issue["message"] = message;
  // The path comes from the source metadata, so it is null when that is missing; the source id is
  // still given.
  issue["path"] = place.source != nullptr ? Json(place.source->path) : Json(nullptr);
  issue["source_id"] = source_id.value;
  issue["track"] = place.track->name;
  issue["track_id"] = place.track->id.value;
  issues.push_back(std::move(issue));
}

CommandResult report(Engine& engine, const Json&) {
  const auto& session = engine.session();
  std::map<davud_model::SourceId, const davud_model::source::Source*> sources;
  // The map holds pointers into the session, valid here because the report does not change it. If
  // an id occurs twice, the first source is kept.
  for (const auto& source : session.sources) sources.emplace(source.id, &source);

  Json issues = Json::array();
  const std::uint32_t rate = session.sample_rate.hz;
  // This issue belongs to no clip, so it is built here without the clip and track id fields. The
  // clips are still checked afterwards.
  if (rate == 0) {
    Json issue = Json::object();
    issue["active"] = true;
    issue["code"] = kInvalidSampleRate.code;
    issue["message"] = kInvalidSampleRate.message;
    issue["track"] = "Project";
    issues.push_back(std::move(issue));
  }

  std::int64_t active_end = 0;
  std::uint64_t audio_clips = 0;
  for (const auto& track : session.tracks) {
    for (std::size_t index = 0; index < track.clipsets.size(); ++index) {
      const auto& clipset = track.clipsets[index];
      const bool active = index == track.active_clipset;
      for (const auto& clip : clipset.clips) {
        const auto* audio = std::get_if<davud_model::clip::AudioContent>(&clip.content);
        if (audio == nullptr) continue;
        ++audio_clips;
        // Only clips in the active clipset move the end, while clips of the others are still
        // counted and checked.
        if (active) active_end = std::max(active_end, clip.end());
        const auto known = sources.find(audio->source);
        const ClipPlace place{&track, &clipset, active, &clip, known == sources.end() ? nullptr : known->second};
        check_clip(issues, place, session, *audio);
      }
    }
  }

  Json out = Json::object();
  out["active_audio_end_samples"] = active_end;
  // An end at 96000 samples and a rate of 48000 give 2.0 seconds. A zero rate gives null instead
  // of a division by zero.
  out["active_audio_end_seconds"] =
      rate == 0 ? Json(nullptr) : Json(static_cast<double>(active_end) / static_cast<double>(rate));
  out["audio_clips"] = audio_clips;
  // The emptiness and the count must be read before the list is moved into the reply.
  out["healthy"] = issues.empty();
  out["issue_count"] = issues.size();
  out["issues"] = std::move(issues);
  out["scope"] = kScope;
  return out;
}

}  // namespace davud_engine::cmd::health
