#include "davud/ui/edit_window/lane_drops.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/place_clip.h"
#include "davud/ui/edit_window/hit_test.h"
#include "davud/ui/state/drop_targets.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/state/main_window.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::edit_window::input {

namespace lane_drops_detail {

using davud_model::session::EditMode;
using Json = nlohmann::ordered_json;
namespace kit = davud_kit::ui;

std::string lower_extension(const std::filesystem::path& file) {
  std::string out = file.extension().string();
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_midi_file(const std::filesystem::path& file) {
  const std::string extension = lower_extension(file);
  return extension == ".mid" || extension == ".midi" || extension == ".smf";
}

bool command_held() {
  const ImGuiIO& io = ImGui::GetIO();
  return io.KeyCtrl || io.KeySuper;
}

// The outline of a lane that would take the dragged source.
void outline(const layout::Rect& lane) {
  const auto colour = widgets::themed(widgets::opaque(62, 116, 180), widgets::opaque(120, 126, 255));
  // A 2-point stroke drawn inside the rectangle: its centre line lies 1 point in.
  ImGui::GetWindowDrawList()->AddRect(ImVec2(lane.left + 1.0F, lane.top + 1.0F),
                                      ImVec2(lane.right - 1.0F, lane.bottom - 1.0F), widgets::packed(colour), 0.0F,
                                      2.0F);
}

void run_all(SoundApp& app, const std::vector<MenuStep>& steps) {
  for (const auto& step : steps) (void)app.run(step.command, step.params);
}

// A source dragged from the clip list and released over the lane.
void source_dropped(SoundApp& app, const davud_model::track::Track& track, const layout::Rect& lane,
                    kit::Id lane_id, float timeline_left) {
  if (!ImGui::BeginDragDropTargetCustom(ImRect(lane.left, lane.top, lane.right, lane.bottom), lane_id)) return;
  const std::string type(state::DragSource::payload_type);
  const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(type.c_str(), ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
  const ImGuiIO& io = ImGui::GetIO();
  if (payload != nullptr && payload->DataSize == sizeof(state::DragSource) && ImGui::IsMousePosValid(&io.MousePos)) {
    state::DragSource source{};
    std::memcpy(&source, payload->Data, sizeof(source));
    const auto snapshot = app.engine.snapshot();
    const auto& session = *snapshot;
    const std::int64_t at = drop_position(session, sample_at(session, timeline_left, io.MousePos.x), command_held());
    // In the Place At mode the dialog asks where it goes; elsewhere it lands at once.
    auto placed = dialogs::place_at::PlaceAt::source(session, davud_model::SourceId{source.entry_id}, track.id, at);
    if (placed && session.edit.edit_mode == EditMode::PlaceAt) {
      app.dialogs->pending = std::move(*placed);
    } else if (const auto step = source_drop(session, source.entry_id, track.id, at)) {
      run_all(app, {*step});
    }
  }
  ImGui::EndDragDropTarget();
}

bool source_dragged() {
  const ImGuiPayload* payload = ImGui::GetDragDropPayload();
  return payload != nullptr && payload->IsDataType(std::string(state::DragSource::payload_type).c_str());
}

// Files from the desktop released over the lane: those that are not projects
// are taken from the window's drop list and imported here.
void files_dropped(SoundApp& app, const davud_model::track::Track& track, const kit::Response& response,
                   float timeline_left) {
  if (app.dropped_files.empty() || !response.hovered) return;
  const ImGuiIO& io = ImGui::GetIO();
  if (!ImGui::IsMousePosValid(&io.MousePos)) return;
  std::vector<std::filesystem::path> taken;
  std::vector<std::filesystem::path> left;
  for (auto& file : app.dropped_files) (opens_as_project(file) ? left : taken).push_back(std::move(file));
  app.dropped_files = std::move(left);
  if (taken.empty()) return;
  const auto snapshot = app.engine.snapshot();
  const auto& session = *snapshot;
  const std::int64_t at = drop_position(session, sample_at(session, timeline_left, io.MousePos.x), command_held());
  run_all(app, file_drop(taken, track.id, at));
}

}  // namespace lane_drops_detail

std::int64_t drop_position(const davud_model::session::Session& session, std::int64_t at, bool command) {
  using lane_drops_detail::EditMode;
  const EditMode mode = session.edit.edit_mode;
  const bool grid_mode = mode == EditMode::Grid || mode == EditMode::GridRelative;
  if (grid_mode == command) return at;
  return session.snap_to_grid_excluding(at, {});
}

std::optional<MenuStep> source_drop(const davud_model::session::Session& session, std::uint64_t source,
                                    davud_model::TrackId track, std::int64_t at) {
  const auto placed = dialogs::place_at::PlaceAt::source(session, davud_model::SourceId{source}, track, at);
  if (!placed) return std::nullopt;
  auto call = placed->command(session);
  if (!call) return std::nullopt;
  return MenuStep{std::move(call->first), std::move(call->second)};
}

bool opens_as_project(const std::filesystem::path& file) {
  const std::string extension = lane_drops_detail::lower_extension(file);
  return extension == ".kelx" || extension == ".klx";
}

std::vector<MenuStep> file_drop(std::span<const std::filesystem::path> files, davud_model::TrackId track,
                                std::int64_t at) {
  using lane_drops_detail::Json;
  std::vector<MenuStep> out;
  Json audio = Json::array();
  for (const auto& file : files) {
    if (opens_as_project(file)) continue;
    if (lane_drops_detail::is_midi_file(file)) {
      out.push_back({"file.import_midi", Json{{"path", file.string()}, {"track", track.value}, {"at", at}}});
    } else {
      audio.push_back(file.string());
    }
  }
  if (!audio.empty()) {
    out.insert(out.begin(), MenuStep{"file.import_audio", Json{{"paths", std::move(audio)}, {"track", track.value},
                                                               {"at", at}, {"new_tracks", false}}});
  }
  return out;
}

void lane_menu_and_drops(SoundApp& app, davud_kit::ui::Id lane_id, const davud_model::track::Track& track,
                         const layout::Rect& lane, const davud_kit::ui::Response& response, float timeline_left) {
  using namespace lane_drops_detail;
  lane_menu(app, lane_id, track, response, timeline_left);
  source_dropped(app, track, lane, lane_id, timeline_left);
  if (track.kind == davud_model::track::TrackKind::Instrument) {
    (void)panels::sampler_window::drop_target(app, {lane.left, lane.top, lane.right, lane.bottom}, track.id);
  }
  files_dropped(app, track, response, timeline_left);
  const ImGuiIO& io = ImGui::GetIO();
  const bool contains = ImGui::IsMousePosValid(&io.MousePos) && io.MousePos.x >= lane.left &&
                        io.MousePos.x <= lane.right && io.MousePos.y >= lane.top && io.MousePos.y <= lane.bottom;
  if (contains && source_dragged()) outline(lane);
}

}  // namespace davud_ui::edit_window::input
