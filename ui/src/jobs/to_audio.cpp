/*
 * Converts MIDI tracks to audio one after another, in time slices on the calling thread.
 * host.jobs.converting holds the track being rendered, the ids still to do and the tracks already
 * placed. When a track finishes, step places it in the session with its own undo step and sets up
 * the next one. At the end, after an error or on a cancel, close joins those undo steps into one,
 * and tracks already placed stay.
 */
#include "davud/ui/jobs/to_audio.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <imgui.h>

#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/jobs/bounce.h"
#include "davud/ui/jobs/host.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/look/theme.h"

namespace davud_ui::to_audio {

namespace {

using davud_engine::io::to_audio::MidiToAudio;
using davud_model::TrackId;

constexpr float kMinWidth = 380.0F;
constexpr float kTitleSize = 14.0F;

// The non-negative integers of a JSON array as track ids; other entries are skipped.
std::vector<TrackId> ids_of(const nlohmann::ordered_json& list) {
  std::vector<TrackId> ids;
  for (const auto& entry : list) {
    if (entry.is_number_unsigned()) {
      ids.push_back(TrackId{entry.get<std::uint64_t>()});
    } else if (entry.is_number_integer() && entry.get<std::int64_t>() >= 0) {
      ids.push_back(TrackId{static_cast<std::uint64_t>(entry.get<std::int64_t>())});
    }
  }
  return ids;
}

// A non-empty "tracks" list goes before the selection, and "track" is looked at only when "tracks"
// is absent or not an array. A list without a valid id falls back to the selected tracks.
std::vector<TrackId> chosen_tracks(const davud_engine::Engine& engine, const nlohmann::ordered_json& params) {
  const auto& session = engine.session();
  if (params.is_object()) {
    if (auto list = params.find("tracks"); list != params.end() && list->is_array()) {
      auto ids = ids_of(*list);
      if (!ids.empty()) {
        auto usable = tracks_of(session, ids);
        // None usable: the engine names the first one's fault.
        return usable.empty() ? ids : usable;
      }
    } else if (auto one = params.find("track"); one != params.end()) {
      auto ids = ids_of(nlohmann::ordered_json::array({*one}));
      // A single named track is not filtered, so that MidiToAudio::make can report what is wrong
      // with it.
      if (!ids.empty()) return ids;
    }
  }
  return tracks_of(session, session.edit.selected_tracks);
}

}  // namespace

// Unknown ids and tracks that do not convert drop out; the order stays, and an id given twice is
// kept twice.
std::vector<davud_model::TrackId> tracks_of(const davud_model::session::Session& session,
                                            std::span<const davud_model::TrackId> ids) {
  std::vector<davud_model::TrackId> kept;
  for (const auto id : ids) {
    const auto index = session.track_index(id);
    if (index && davud_engine::io::to_audio::converts_to_audio(session.tracks[*index])) kept.push_back(id);
  }
  return kept;
}

std::expected<nlohmann::ordered_json, std::string> start(AppCore& core, const jobs::Host& host,
                                                         const nlohmann::ordered_json& params) {
  if (host.jobs.exporting || host.jobs.converting) return std::unexpected(std::string("A render is already running"));
  auto ids = chosen_tracks(core.engine, params);
  if (ids.empty()) return std::unexpected(std::string("Select a MIDI track with notes first"));
  host.capture_plugin_states();
  // Only the first track is set up here, so its fault is returned to the caller. The others are
  // set up when their turn comes, and a fault there ends up in the status.
  auto first = MidiToAudio::make(core.engine.session(), ids.front());
  if (!first) return std::unexpected(first.error().display());
  if (core.engine.transport().playing) host.stop_play();
  const std::size_t total = ids.size();
  ids.erase(ids.begin());
  host.jobs.converting.emplace(Conversion{std::move(*first), std::move(ids), {}, total});
  return nlohmann::ordered_json{{"started", total}};
}

// `placed` must equal the number of undo steps this conversion pushed last, since that many are
// joined: after 3 tracks a single undo takes back all 3. With one or none there is nothing to
// join.
void close(AppCore& core, std::size_t placed, const std::optional<std::string>& error) {
  if (placed > 1) core.engine.join_last_undo_steps(placed, std::string(kUndoLabel));
  if (error) {
    core.status = *error;
  } else if (placed == 1) {
    core.status = "Converted 1 track to audio";
  } else {
    core.status = "Converted " + std::to_string(placed) + " tracks to audio";
  }
}

void step(AppCore& core, const jobs::Host& host) {
  if (!host.jobs.converting) return;
  Conversion& job = *host.jobs.converting;
  const auto deadline = bounce::slice();
  while (!job.current.finished()) {
    job.current.step();
    // The deadline is tested after the work, so each call makes at least one step of progress even
    // if the slice is already used up.
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  if (!job.current.finished()) {
    core.repaint_wanted = true;
    return;
  }
  // The conversion is moved out and the slot emptied, so each early return below leaves no job
  // behind. `job` must not be used from here on.
  Conversion done = std::move(*host.jobs.converting);
  host.jobs.converting.reset();
  // The snapshot has to precede place, because it is the state that undo returns to.
  const davud_engine::Snapshot before = core.engine.snapshot();
  auto placed = std::move(done.current).place(core.engine.session_mut());
  if (!placed) {
    close(core, done.placed.size(), placed.error().display());
    return;
  }
  done.placed.push_back(*placed);
  // Selects every track placed so far, not just the newest.
  core.engine.session_mut().edit.selected_tracks = done.placed;
  core.engine.push_undo(std::string(kUndoLabel), before);
  if (done.remaining.empty()) {
    close(core, done.placed.size(), std::nullopt);
    return;
  }
  // The next track is built from the session as it stands after the placement.
  auto next = MidiToAudio::make(core.engine.session(), done.remaining.front());
  if (!next) {
    close(core, done.placed.size(), next.error().display());
    return;
  }
  done.remaining.erase(done.remaining.begin());
  host.jobs.converting.emplace(
      Conversion{std::move(*next), std::move(done.remaining), std::move(done.placed), done.total});
  core.repaint_wanted = true;
}

void cancel(AppCore& core, const jobs::Host& host) {
  if (!host.jobs.converting) return;
  // The count is read before the reset destroys it; close needs it to join the undo steps.
  const std::size_t placed = host.jobs.converting->placed.size();
  host.jobs.converting.reset();
  close(core, placed, std::string("Conversion cancelled"));
}

// With a total of 3 and one track placed, the line reads the name followed by "(2/3)". A single
// track shows its name alone.
std::string track_line(const Conversion& conversion) {
  if (conversion.total < 2) return conversion.current.name();
  return conversion.current.name() + " (" + std::to_string(conversion.placed.size() + 1) + "/" +
         std::to_string(conversion.total) + ")";
}

void show(AppCore& core, const jobs::Host& host) {
  if (!host.jobs.converting) return;
  bool cancelled = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  const Conversion& job = *host.jobs.converting;
  const float fraction = job.current.progress();
  // jobs::dialog_name returns this same text while a conversion exists, so the two have to change
  // together.
  constexpr const char* kId = "to_audio_progress";
  if (!ImGui::IsPopupOpen(kId)) ImGui::OpenPopup(kId);
  ImGui::SetNextWindowSizeConstraints(ImVec2(kMinWidth, 0.0F), ImVec2(1.0e6F, 1.0e6F));
  if (ImGui::BeginPopupModal(kId, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) {
    const theme::FontId bold = theme::bold(kTitleSize);
    ImGui::PushFont(bold.font, bold.size);
    ImGui::TextUnformatted(std::string(i18n::tr("Converting MIDI to audio")).c_str());
    ImGui::PopFont();
    ImGui::PushStyleColor(ImGuiCol_Text, theme::Tokens::current()[theme::Token::text_dim]);
    ImGui::TextUnformatted(track_line(job).c_str());
    ImGui::PopStyleColor();
    ImGui::ProgressBar(std::clamp(fraction, 0.0F, 1.0F), ImVec2(-1.0F, 0.0F), "");
    char percent[16];
    std::snprintf(percent, sizeof percent, "%.0f%%", static_cast<double>(fraction) * 100.0);
    const bool settling = job.current.settling() && !job.current.finished();
    // The temporary string lives until the end of the full expression, so its c_str() is valid for
    // this call but must not be stored in a variable first.
    ImGui::TextUnformatted(settling ? std::string(i18n::tr("Getting the instruments ready")).c_str() : percent);
    ImGui::SameLine();
    if (ImGui::Button(std::string(i18n::tr("Cancel")).c_str())) cancelled = true;
    ImGui::EndPopup();
  }
  if (cancelled) cancel(core, host);
}

}  // namespace davud_ui::to_audio
