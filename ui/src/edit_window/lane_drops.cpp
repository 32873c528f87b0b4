/*
 * Takes what is dropped on a track's lane or header, a source from the clip list or files from the
 * desktop, and turns it into commands. source_drop, file_drop and the position functions only
 * decide on steps, while the functions that take a Host read the pointer and run them.
 * host.dropped_files is shared: each handler removes the files it takes and puts the rest back for
 * whoever looks next. lane_menu_and_drops serves one lane, and header_midi_drops looks for the row
 * under the pointer itself.
 */
#include "davud/ui/edit_window/lane_drops.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include <imgui.h>

#include "davud/kit/imgui/items.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/place_clip.h"
#include "davud/ui/edit_window/hit_test.h"
#include "davud/ui/state/main_window.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::edit_window::input {

namespace {

using davud_model::session::EditMode;
using Json = nlohmann::ordered_json;
namespace kit = davud_kit::ui;

std::string lower_extension(const std::filesystem::path& file) {
  std::string out = file.extension().string();
  // The parameter is an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can hold.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool holds_midi(const davud_model::track::Track& track) {
  using davud_model::track::TrackKind;
  return track.kind == TrackKind::Midi || track.kind == TrackKind::Instrument;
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

void run_all(AppCore& core, const std::vector<MenuStep>& steps) {
  // The steps run in order and the results are dropped, so a failed step doesn't stop the ones
  // after it.
  for (const auto& step : steps) (void)core.run(step.command, step.params);
}

// A source dragged from the clip list and released over the lane.
void source_dropped(const Host& host, const davud_model::track::Track& track, const layout::Rect& lane, kit::Id lane_id,
                    float timeline_left) {
  // EndDragDropTarget may only be called when a target was begun, hence the early return here and
  // the single exit at the end.
  if (!davud_kit::imgui::begin_drop_target({lane.left, lane.top, lane.right, lane.bottom}, lane_id)) return;
  const std::string type(state::DragSource::payload_type);
  // With these flags ImGui returns the payload only on the frame of the release. The flag also
  // turns off ImGui's own frame, as outline draws one.
  const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(type.c_str(), ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
  const ImGuiIO& io = ImGui::GetIO();
  // The payload is raw bytes, so its size has to match before it is copied into a DragSource.
  if (payload != nullptr && payload->DataSize == sizeof(state::DragSource) && ImGui::IsMousePosValid(&io.MousePos)) {
    state::DragSource source{};
    std::memcpy(&source, payload->Data, sizeof(source));
    // The local pointer keeps the snapshot alive while session refers into it.
    const auto snapshot = host.core().engine.snapshot();
    const auto& session = *snapshot;
    const std::int64_t at = drop_position(session, sample_at(session, timeline_left, io.MousePos.x), command_held());
    // In the Place At mode the dialog asks where it goes; elsewhere it lands at once.
    auto placed = dialogs::place_at::PlaceAt::source(session, davud_model::SourceId{source.entry_id}, track.id, at);
    if (placed && session.edit.edit_mode == EditMode::PlaceAt) {
      // Only stores the dialog as pending; no command is run on this path.
      host.dialogs.pending = std::move(*placed);
    } else if (const auto step = source_drop(session, source.entry_id, track.id, at)) {
      run_all(host.core(), {*step});
    }
  }
  ImGui::EndDragDropTarget();
}

bool source_dragged() {
  const ImGuiPayload* payload = ImGui::GetDragDropPayload();
  return payload != nullptr && payload->IsDataType(std::string(state::DragSource::payload_type).c_str());
}

// Files from the desktop released over the lane: those the lane imports are
// taken from the window's drop list; projects, and MIDI files over a track
// that holds no MIDI, stay there for the opener.
void files_dropped(const Host& host, const davud_model::track::Track& track, const kit::Response& response,
                   float timeline_left) {
  // A lane that isn't hovered leaves the list untouched, so the files remain for the lane under
  // the pointer.
  if (host.dropped_files.empty() || !response.hovered) return;
  const ImGuiIO& io = ImGui::GetIO();
  if (!ImGui::IsMousePosValid(&io.MousePos)) return;
  const bool midi = holds_midi(track);
  std::vector<std::filesystem::path> taken;
  std::vector<std::filesystem::path> left;
  for (auto& file : host.dropped_files) {
    // A MIDI file is taken only with an absolute path and over a track that holds MIDI. Any file
    // that is neither a project nor MIDI is taken as audio.
    const bool stays = opens_as_project(file) || (is_midi_file(file) && (!midi || !file.is_absolute()));
    (stays ? left : taken).push_back(std::move(file));
  }
  // The loop has moved every path out of the list, so this must come before the early return, or
  // files that stay would be lost. It also precedes the commands, so the taken files aren't found
  // again.
  host.dropped_files = std::move(left);
  if (taken.empty()) return;
  const auto snapshot = host.core().engine.snapshot();
  const auto& session = *snapshot;
  const std::int64_t pointed = sample_at(session, timeline_left, io.MousePos.x);
  // MIDI files start on a bar line and audio files at the drop position, so one drop can use two
  // positions.
  const std::optional<std::int64_t> midi_at =
      midi ? std::optional<std::int64_t>(midi_drop_position(session, pointed)) : std::nullopt;
  run_all(host.core(), file_drop(taken, track.id, drop_position(session, pointed, command_held()), midi_at));
}

}  // namespace

// Command reverses what the edit mode does: in the grid modes it switches snapping off, in the
// others on. The position is returned as it is when both or neither apply.
std::int64_t drop_position(const davud_model::session::Session& session, std::int64_t at, bool command) {
  const EditMode mode = session.edit.edit_mode;
  const bool grid_mode = mode == EditMode::Grid || mode == EditMode::GridRelative;
  if (grid_mode == command) return at;
  return session.snap_to_grid_excluding(at, {});
}

// Gives none when the source can't be placed or the placement yields no command, so the caller
// then does nothing.
std::optional<MenuStep> source_drop(const davud_model::session::Session& session, std::uint64_t source,
                                    davud_model::TrackId track, std::int64_t at) {
  const auto placed = dialogs::place_at::PlaceAt::source(session, davud_model::SourceId{source}, track, at);
  if (!placed) return std::nullopt;
  auto call = placed->command(session);
  if (!call) return std::nullopt;
  return MenuStep{std::move(call->first), std::move(call->second)};
}

// Goes back to the start of the bar: with bars of 96000 samples, 200000 gives 192000. Positions
// before zero count as zero.
std::int64_t midi_drop_position(const davud_model::session::Session& session, std::int64_t at) {
  using namespace davud_time::grid;
  const GridValue bar{Note{NoteValue::Bar, false, false}};
  const std::int64_t line = bar.line_at_or_before(std::max<std::int64_t>(at, 0), session.sample_rate.hz,
                                                  session.tempo, session.frame_rate);
  return std::max<std::int64_t>(line, 0);
}

// Goes by the extension alone, in any letter case; the file isn't opened.
bool is_midi_file(const std::filesystem::path& file) {
  const std::string extension = lower_extension(file);
  return extension == ".mid" || extension == ".midi" || extension == ".smf";
}

bool opens_as_project(const std::filesystem::path& file) {
  const std::string extension = lower_extension(file);
  return extension == ".kelx" || extension == ".klx";
}

// All audio files share one import step, while each MIDI file gets its own. Projects are skipped,
// and so are MIDI files when midi_at is empty.
std::vector<MenuStep> file_drop(std::span<const std::filesystem::path> files, davud_model::TrackId track,
                                std::int64_t at, std::optional<std::int64_t> midi_at) {
  std::vector<MenuStep> out;
  Json audio = Json::array();
  for (const auto& file : files) {
    if (opens_as_project(file)) continue;
    if (is_midi_file(file)) {
      if (midi_at) {
        out.push_back({"file.import_midi", Json{{"path", file.string()}, {"track", track.value}, {"at", *midi_at}}});
      }
    } else {
      audio.push_back(file.string());
    }
  }
  if (!audio.empty()) {
    // The audio step goes to the front wherever its files stood in the drop: a.wav, b.mid, c.wav
    // gives one import of a and c, followed by b.
    out.insert(out.begin(), MenuStep{"file.import_audio", Json{{"paths", std::move(audio)}, {"track", track.value},
                                                               {"at", at}, {"new_tracks", false}}});
  }
  return out;
}

void header_midi_drops(const Host& host, const layout::EditLayout& layout, float headers_left) {
  if (host.dropped_files.empty()) return;
  const ImGuiIO& io = ImGui::GetIO();
  if (!ImGui::IsMousePosValid(&io.MousePos)) return;
  const float x = io.MousePos.x;
  const float y = io.MousePos.y;
  if (x < headers_left || x >= layout.timeline.left || y < layout.timeline.top || y >= layout.timeline.bottom) return;
  // A row's top belongs to it and its bottom doesn't, so a pointer on the border between two rows
  // finds the lower one.
  const auto row = std::find_if(layout.rows.begin(), layout.rows.end(),
                                [&](const auto& entry) { return entry.second.top <= y && y < entry.second.bottom; });
  if (row == layout.rows.end()) return;
  const auto snapshot = host.core().engine.snapshot();
  const auto* track = snapshot->track(row->first);
  // Returns before the list is touched, so files over a track without MIDI stay in it.
  if (track == nullptr || !holds_midi(*track)) return;
  std::vector<std::filesystem::path> taken;
  std::vector<std::filesystem::path> left;
  for (auto& file : host.dropped_files) {
    (is_midi_file(file) && file.is_absolute() ? taken : left).push_back(std::move(file));
  }
  // As in files_dropped, the paths were moved out and have to be put back before any return.
  host.dropped_files = std::move(left);
  if (taken.empty()) return;
  // A pointer over a header gives no time, so the start of the selection decides the bar.
  const std::int64_t at = midi_drop_position(*snapshot, snapshot->edit.selection.start);
  // Only MIDI files were taken, so the audio position passed here goes unused.
  run_all(host.core(), file_drop(taken, track->id, at, at));
}

// Runs the menu and the drop handlers for one lane on each call and draws the outline last, above
// anything they drew in the same draw list.
void lane_menu_and_drops(const Host& host, davud_kit::ui::Id lane_id, const davud_model::track::Track& track,
                         const layout::Rect& lane, const davud_kit::ui::Response& response, float timeline_left) {
  lane_menu(host, lane_id, track, response, timeline_left);
  source_dropped(host, track, lane, lane_id, timeline_left);
  // Only an instrument lane also offers itself to the mix as a drop target.
  if (track.kind == davud_model::track::TrackKind::Instrument) {
    (void)host.mix.drop_target({lane.left, lane.top, lane.right, lane.bottom}, track.id);
  }
  files_dropped(host, track, response, timeline_left);
  const ImGuiIO& io = ImGui::GetIO();
  // Tests the pointer against the lane directly and not through response.hovered. The position is
  // checked for validity first, since ImGui may not know it.
  const bool contains = ImGui::IsMousePosValid(&io.MousePos) && io.MousePos.x >= lane.left &&
                        io.MousePos.x <= lane.right && io.MousePos.y >= lane.top && io.MousePos.y <= lane.bottom;
  if (contains && source_dragged()) outline(lane);
}

}  // namespace davud_ui::edit_window::input
