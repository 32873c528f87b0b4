/*
 * Loads an audio file dropped on an open sampler window into that track's sampler. offer_drops
 * finds the target track, takes one matching file out of the shared drop list and runs the load
 * command, and sample_loaded turns the result into a status text and an open instrument window.
 * Files it does not take stay in the list for the caller.
 */
#include "davud/ui/panels/sampler_drops.h"

#include <algorithm>

#include "davud/audio-io/format.h"
#include "davud/model/session.h"
#include "davud/ui/panels/floating.h"
#include "davud/ui/panels/windows/browser.h"

namespace davud_ui::panels::sampler_window {

// Judges by the name alone, without opening the file. The last dot counts: "kick.old.wav" is
// tested as "wav", while ".wav" and "kick." are refused.
bool is_audio_name(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name == "..") return false;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string extension = name.substr(dot + 1);
  if (extension.empty() || !windows::valid_text(std::filesystem::path(extension))) return false;
  return davud_audio_io::from_extension(extension).has_value();
}

void sample_loaded(AppCore& core, davud_model::TrackId track, const std::string& path,
                   const std::expected<nlohmann::ordered_json, std::string>& result) {
  if (!result) {
    core.status = path + ": " + result.error();
    return;
  }
  const WindowKey window{track.value, kInstrumentSlot};
  auto& open = core.state.plugin_windows;
  // The window is added only if it is not listed yet, so loading again does not duplicate it.
  if (std::find(open.begin(), open.end(), window) == open.end()) open.push_back(window);
  // The command's reported name is preferred; the path stands in when it is absent or not a
  // string.
  const auto name = result->find("name");
  core.status =
      (name != result->end() && name->is_string() ? name->get<std::string>() : path) + " loaded into the sampler";
}

void offer_drops(AppCore& core, std::vector<std::filesystem::path>& dropped_files,
                 std::span<const DropTarget> announced, std::optional<std::array<float, 2>> release_point) {
  if (dropped_files.empty()) return;
  // The open instrument windows whose instrument is the sampler.
  std::vector<davud_model::TrackId> samplers;
  const auto& session = core.engine.session();
  for (const auto& [track, slot] : core.state.plugin_windows) {
    if (slot != kInstrumentSlot) continue;
    const auto* t = session.track(davud_model::TrackId{track});
    // The track may be gone or hold another instrument, so each step is checked before the next is
    // read.
    if (t != nullptr && t->instrument && t->instrument->plugin == "sampler") samplers.push_back(t->id);
  }
  const auto target = drop_track(announced, release_point, samplers);
  if (!target) return;
  const auto audio =
      std::find_if(dropped_files.begin(), dropped_files.end(), [](const auto& file) { return is_audio_name(file); });
  if (audio == dropped_files.end()) return;
  // Copied before the erase, which invalidates the iterator. Only the first audio file is taken
  // per call.
  const std::filesystem::path file = *audio;
  dropped_files.erase(audio);
  const std::string path = file.native();
  // The file is already off the list here, so a name that is not valid Unicode is consumed and
  // reported. The replace handler lets dump write such a name instead of throwing.
  if (!windows::valid_text(file)) {
    core.status =
        nlohmann::json(path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + " is not valid Unicode";
    return;
  }
  sample_loaded(core, *target, path, core.run("mix.sampler_load", {{"track", target->value}, {"path", path}}));
}

}  // namespace davud_ui::panels::sampler_window
