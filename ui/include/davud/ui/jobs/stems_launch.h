#pragma once
// Starting a stem separation from the UI: the "ui.stems_start" command, the
// audio clips it may separate and the one it picks when none is named, and
// the stems window's per-frame entry.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/ids.h"
#include "davud/ui/widgets/region.h"

namespace davud_model::session {
struct Session;
}

namespace davud_ui {
struct AppCore;
}
namespace davud_ui::stems_ui {
class StemsJobs;
}

namespace davud_ui::stems_ui {

struct Candidate {
  davud_model::ClipId clip;
  davud_model::TrackId track;
  std::int64_t length = 0;  // samples
};

// Every audio clip of each track's active version, in session order.
std::vector<Candidate> audio_clips(const davud_model::session::Session& session);
// The longest candidate among the selected clips, else among the clips on
// selected tracks, else among all; the later one of equally long clips.
std::optional<davud_model::ClipId> default_clip(const davud_model::session::Session& session,
                                                const std::vector<Candidate>& candidates);

// "ui.stems_start": {"clip"?, "drum_pieces"?, "mute_original"?} -> {"clip"}, started
// in `jobs` with its files under `autosave_dir`.
std::expected<nlohmann::ordered_json, std::string> start_command(
    AppCore& core, StemsJobs& jobs, const std::optional<std::filesystem::path>& autosave_dir,
    const nlohmann::ordered_json& params);

// The stems window shows nothing of its own: the job's progress and outcome
// reach the status line; the flag "window.stems" sets is cleared.
void window(AppCore& core, widgets::Kit& kit);

}  // namespace davud_ui::stems_ui
