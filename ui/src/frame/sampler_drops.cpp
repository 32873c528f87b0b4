/*
 * Routes audio files dropped on the window to a sampler track. While drawing, drop_target
 * registers each sampler's rectangle and outlines it under a hovering file. On release,
 * offer_drops has drop_track choose the track from those rectangles, takes one audio file out of
 * the app's dropped list and runs the load command, whose outcome sample_loaded reports. Files it
 * does not take stay in the list for other code.
 */
#include "davud/ui/state/drop_targets.h"

#include <algorithm>

#include <imgui.h>

#include "davud/audio-io/format.h"
#include "davud/model/session.h"
#include "davud/ui/panels/floating.h"
#include "davud/ui/panels/windows/browser.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::panels::sampler_window {

bool is_audio_name(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name == "..") return false;
  const auto dot = name.rfind('.');
  // A leading dot is no extension: ".wav" is refused, while "take.1.wav" gives "wav".
  if (dot == std::string::npos || dot == 0) return false;
  const std::string extension = name.substr(dot + 1);
  if (extension.empty() || !windows::valid_text(std::filesystem::path(extension))) return false;
  return davud_audio_io::from_extension(extension).has_value();
}

bool drop_target(SoundApp& app, const widgets::Rect& rect, davud_model::TrackId track) {
  // Registered even with no file hovering, because the release is matched against these rectangles
  // later.
  app.drop_targets.push_back({rect, track});
  if (!app.file_hover) return false;
  const auto [x, y] = *app.file_hover;
  if (x < rect.left || x > rect.right || y < rect.top || y > rect.bottom) return false;
  // A 2-point outline inside the edge, over everything else of the window.
  ImDrawList& painter = *ImGui::GetForegroundDrawList(ImGui::GetMainViewport());
  const auto colour = widgets::themed(widgets::opaque(62, 116, 180), widgets::opaque(120, 126, 255));
  painter.AddRect(ImVec2(rect.left + 1.0F, rect.top + 1.0F), ImVec2(rect.right - 1.0F, rect.bottom - 1.0F),
                  widgets::packed(colour), 2.0F, 2.0F);
  return true;
}

std::optional<davud_model::TrackId> drop_track(std::span<const DropTarget> targets, std::optional<std::array<float, 2>> at,
                                               std::span<const davud_model::TrackId> open_samplers) {
  if (!at) {
    // Without a pointer position the drop is unambiguous only when exactly one sampler is open.
    if (open_samplers.size() == 1) return open_samplers.front();
    return std::nullopt;
  }
  const auto [x, y] = *at;
  // Searched backwards so that where rectangles overlap or share an edge, the one registered last
  // wins.
  for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
    const auto& r = it->rect;
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return it->track;
  }
  return std::nullopt;
}

void sample_loaded(SoundApp& app, davud_model::TrackId track, const std::string& path,
                   const std::expected<nlohmann::ordered_json, std::string>& result) {
  if (!result) {
    app.status = path + ": " + result.error();
    return;
  }
  const WindowKey window{track.value, kInstrumentSlot};
  auto& open = app.state.plugin_windows;
  // An instrument window already open is not listed twice.
  if (std::find(open.begin(), open.end(), window) == open.end()) open.push_back(window);
  const auto name = result->find("name");
  app.status = (name != result->end() && name->is_string() ? name->get<std::string>() : path) + " loaded into the sampler";
}

void offer_drops(SoundApp& app, std::optional<std::array<float, 2>> release_point) {
  if (app.dropped_files.empty()) return;
  // The open instrument windows whose instrument is the sampler.
  std::vector<davud_model::TrackId> samplers;
  const auto& session = app.engine.session();
  for (const auto& [track, slot] : app.state.plugin_windows) {
    if (slot != kInstrumentSlot) continue;
    const auto* t = session.track(davud_model::TrackId{track});
    if (t != nullptr && t->instrument && t->instrument->plugin == "sampler") samplers.push_back(t->id);
  }
  const auto target = drop_track(app.drop_targets, release_point, samplers);
  if (!target) return;
  // Only the first audio file is taken: of "notes.txt", "a.wav" and "b.wav", "a.wav" loads and the
  // other two stay.
  const auto audio = std::find_if(app.dropped_files.begin(), app.dropped_files.end(),
                                  [](const auto& file) { return is_audio_name(file); });
  if (audio == app.dropped_files.end()) return;
  // Copied before the erase, which invalidates the iterator.
  const std::filesystem::path file = *audio;
  app.dropped_files.erase(audio);
  const std::string path = file.native();
  // is_audio_name checked only the extension's text, so the rest of the path can still be invalid
  // here. The file is already off the list, so a refused one is not offered elsewhere.
  if (!windows::valid_text(file)) {
    app.status = nlohmann::json(path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                 " is not valid Unicode";
    return;
  }
  sample_loaded(app, *target, path, app.run("mix.sampler_load", {{"track", target->value}, {"path", path}}));
}

}  // namespace davud_ui::panels::sampler_window
