// The stem separation launch: which clip, which options, and the job start.

#include "davud/ui/jobs/stems_launch.h"

#include <algorithm>

#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/plugins/stems_job.h"

namespace davud_ui::stems_ui {

namespace {

// Turns the parameters of a separation command into a request and starts the job. The clip is the
// one the parameters name, or else one picked from the session's audio clips by selection and
// length. An option that is missing or of the wrong type counts as not given, so the caller's
// default applies. A second start is refused while a job exists.
std::optional<bool> flag(const nlohmann::ordered_json& params, const char* key) {
  if (!params.is_object()) return std::nullopt;
  const auto found = params.find(key);
  if (found == params.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

// An absent, negative or non-integer "clip" gives no id, and start_command then picks a clip
// itself.
std::optional<davud_model::ClipId> named_clip(const nlohmann::ordered_json& params) {
  if (!params.is_object()) return std::nullopt;
  const auto found = params.find("clip");
  if (found == params.end() || !found->is_number_integer()) return std::nullopt;
  // Unsigned values are read as such first, because an id above the int64 maximum would not
  // survive the signed read below.
  if (found->is_number_unsigned()) return davud_model::ClipId{found->get<std::uint64_t>()};
  const auto value = found->get<std::int64_t>();
  if (value < 0) return std::nullopt;
  return davud_model::ClipId{static_cast<std::uint64_t>(value)};
}

// The longest of the candidates that pass `keep`; the later of equals.
std::optional<davud_model::ClipId> longest(const std::vector<Candidate>& candidates, const auto& keep) {
  const Candidate* best = nullptr;
  for (const auto& candidate : candidates) {
    if (!keep(candidate)) continue;
    if (best == nullptr || candidate.length >= best->length) best = &candidate;
  }
  if (best == nullptr) return std::nullopt;
  return best->clip;
}

}  // namespace

std::vector<Candidate> audio_clips(const davud_model::session::Session& session) {
  std::vector<Candidate> out;
  for (const auto& track : session.tracks) {
    for (const auto& clip : track.clips()) {
      if (clip.audio_source()) out.push_back({clip.id, track.id, clip.length});
    }
  }
  return out;
}

// Selected clips come first, then clips on selected tracks, then the rest; length decides only
// within a group. A selected clip of length 100 wins over an unselected one of length 900. The
// result is empty only when there are no candidates.
std::optional<davud_model::ClipId> default_clip(const davud_model::session::Session& session,
                                                const std::vector<Candidate>& candidates) {
  const auto& edit = session.edit;
  const auto selected_clip = [&](const Candidate& c) {
    return std::find(edit.selected_clips.begin(), edit.selected_clips.end(), c.clip) != edit.selected_clips.end();
  };
  const auto on_selected_track = [&](const Candidate& c) {
    return std::find(edit.selected_tracks.begin(), edit.selected_tracks.end(), c.track) != edit.selected_tracks.end();
  };
  if (auto picked = longest(candidates, selected_clip)) return picked;
  if (auto picked = longest(candidates, on_selected_track)) return picked;
  return longest(candidates, [](const Candidate&) { return true; });
}

std::expected<nlohmann::ordered_json, std::string> start_command(
    AppCore& core, StemsJobs& jobs, const std::optional<std::filesystem::path>& autosave_dir,
    const nlohmann::ordered_json& params) {
  if (jobs.job()) return std::unexpected(std::string("a separation is already running"));
  StemsRequest request;
  request.clip = named_clip(params);
  // With no audio clip in the session the request keeps an empty clip, and start_stems decides
  // what to make of it.
  if (!request.clip) request.clip = default_clip(core.engine.session(), audio_clips(core.engine.session()));
  request.drum_pieces = flag(params, "drum_pieces").value_or(false);
  request.mute_original = flag(params, "mute_original").value_or(true);
  JobContext context{core.engine, core.status, autosave_dir};
  context.run = core.run;
  if (auto started = jobs.start_stems(context, request); !started) return std::unexpected(started.error());
  core.repaint_wanted = true;
  // The reply names the clip that was used, which tells a caller that gave none what was picked;
  // with no clip it is null.
  return nlohmann::ordered_json{{"clip", request.clip ? nlohmann::ordered_json(request.clip->value)
                                                      : nlohmann::ordered_json(nullptr)}};
}

void window(AppCore& core, widgets::Kit& /*kit*/) { core.state.show_stems = false; }

}  // namespace davud_ui::stems_ui
